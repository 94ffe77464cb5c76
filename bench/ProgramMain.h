// What the command-line programs of the benchmarks share: the main routine that turns an exception
// into a message and status 1, and the line of figures they end with on stderr.
#pragma once

#include <cstdio>
#include <exception>

#include "bench/PeakMemory.h"

namespace kauri::bench {

// run(argc, argv), or 1 after "program: what" on stderr when it throws.
inline int RunGuarded(const char* program, int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", program);
  }
  return 1;
}

// "seconds=S peak_kb=K" on stderr.
inline void ReportFigures(double seconds) {
  std::fprintf(stderr, "seconds=%.6f peak_kb=%ld\n", seconds, ProcessPeakKb());
}

}  // namespace kauri::bench
