// A wait between threads of a test, with a hang guard: the verdict comes from what happened,
// never from how fast.
#pragma once

#include <chrono>
#include <thread>

#include "tests/TimeLimits.h"

namespace kauri::testing {

// Waits until `done` holds, for at most half a minute (times the build's factor); false when it
// did not.
template <class Done>
bool AwaitFor(Done&& done) {
  const auto until = std::chrono::steady_clock::now() + HangGuard(std::chrono::seconds(30));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace kauri::testing
