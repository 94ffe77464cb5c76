// The peak resident memory of this process, for the figures the benchmarks print.
#pragma once

namespace kauri::bench {

// Peak resident set size of the process so far, in kilobytes (getrusage ru_maxrss).
[[nodiscard]] long ProcessPeakKb();

// Lowers the kernel's resident high-water mark to the current size, so that ProcessPeakKb()
// measures the stretch of work that follows. Returns false where the system does not allow it.
bool ResetPeak();

}  // namespace kauri::bench
