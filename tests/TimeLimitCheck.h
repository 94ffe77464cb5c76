// The check that every test of a build has a time limit of its own (TIMEOUT), so that a test that
// hangs fails instead of stalling the run, and none is shorter than the build's limit of a test:
// it reads ctest's listing of the tests (ctest --show-only=json-v1) once, in one pass.
#pragma once

#include <string>
#include <string_view>

namespace kauri::testing {

struct TimeLimitVerdict {
  bool passed = false;
  std::string message;  // what the check found, without a line end
};

// The verdict on `listing`, ctest's JSON listing of the tests of the build folder `build`: every
// test has a TIMEOUT above 0 and none under `least` seconds (a number, as the messages show it).
// A test without a limit fails before one whose limit is too short; the message names them all.
[[nodiscard]] TimeLimitVerdict CheckTimeLimits(std::string_view listing, std::string_view least,
                                               std::string_view build);

}  // namespace kauri::testing
