// The stop of a long computation that the user cancels. The progress window's Cancel button (or
// Escape, or the question when the main window closes) asks for it; the computation looks at it
// between steps and in its long loops, on any of its threads, and unwinds by throwing
// RunCancelled, which the command that started the run catches.
#pragma once

#include <atomic>

namespace kauri {

// Thrown where a cancelled computation stops. It is not a std::exception, so that no handler
// of failures (a lack of memory, a bad file) takes it for one of them.
struct RunCancelled {};

class RunStop {
 public:
  void Stop() { stopped_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Safe on any thread.
  void ThrowIfStopped() const {
    if (Stopped()) throw RunCancelled{};
  }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace kauri
