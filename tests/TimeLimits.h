// The factor on every time limit of the tests (KAURI_TIME_LIMIT_SCALE in tests/CMakeLists.txt): a
// build under the sanitizers runs several times slower, so a wait that a test bounds itself, as a
// guard against a hang, is stretched by the same factor as ctest's limits.
#pragma once

#include <string>

#ifndef KAURI_TIME_LIMIT_SCALE
#define KAURI_TIME_LIMIT_SCALE 1
#endif

namespace kauri::testing {

inline constexpr int kTimeLimitScale = KAURI_TIME_LIMIT_SCALE;
static_assert(kTimeLimitScale >= 1);

// A hang guard of `plain` (a duration or a count of seconds) in this build.
template <class Duration>
[[nodiscard]] constexpr Duration HangGuard(Duration plain) {
  return plain * kTimeLimitScale;
}

// The shell's `timeout SECONDS` that bounds a program run by a test, in this build.
[[nodiscard]] inline std::string TimeoutCommand(int seconds) { return "timeout " + std::to_string(HangGuard(seconds)); }

}  // namespace kauri::testing
