/*
 * Runs a job on a worker thread while the calling thread polls a progress window; a mutex-guarded
 * flag signals the end, and an exception from the job is carried back to the caller.
 */
#include "platform/BackgroundWork.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kauri {

void RunWithProgress(ProgressWindow& window, const std::function<void()>& work, const std::function<int()>& position,
                     const std::function<void()>& cancel) {
  bool cancelled = false;
  const auto watch = [&] {
    if (!cancelled && window.CancelRequested()) {
      cancelled = true;
      cancel();
    }
  };
  watch();
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr error;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work();
      } catch (...) {
        // An exception leaving a thread function would end the program. The join makes this
        // unlocked write visible before it is read.
        error = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      ended.notify_all();
    });
  } catch (...) {
    work();
    return;
  }
  int shown = -1;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate also catches an end signalled before the wait began.
      if (ended.wait_for(lock, std::chrono::milliseconds(40), [&] { return done; })) break;
    }
    const int now = position();
    if (now != shown) window.SetPosition(shown = now);
    window.Refresh();
    watch();
  }
  worker.join();
  window.SetPosition(position());
  if (error) std::rethrow_exception(error);
}

}  // namespace kauri
