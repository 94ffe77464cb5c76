/*
 * Reads and resets the process's peak memory through Linux kernel interfaces.
 */
#include "bench/PeakMemory.h"

#include <sys/resource.h>

#include <fstream>

namespace kauri::bench {

long ProcessPeakKb() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss;  // kilobytes on Linux
}

bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  if (!clear) return false;
  clear << "5";
  // The stream buffers, so a refused write shows in its state only after this.
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace kauri::bench
