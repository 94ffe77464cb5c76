// FIFOs for the tests of readers and probes: a call that must not wait for a writer is run so
// that, should it wait, it is let go again and the test fails instead of hanging; and a writer
// that feeds a FIFO from a thread of its own.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "tests/TimeLimits.h"

namespace kauri::testing {

// Runs `call` on a thread of its own. Should it still run after a second (times the build's
// factor, tests/TimeLimits.h), and should a reader then hold `fifo` open, it is waiting for a
// writer: a writer opens the FIFO and closes it again (as often as needed) so that the call goes
// on and ends. True when the call ended without one.
inline bool EndsWithoutAWriter(const std::string& fifo, const std::function<void()>& call) {
  using namespace std::chrono_literals;
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  bool waited = false;
  if (done.wait_for(HangGuard(1s)) != std::future_status::ready) {
    while (done.wait_for(50ms) != std::future_status::ready) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        waited = true;
        close(fd);
      }
    }
  }
  runner.join();
  done.get();
  return !waited;
}

// Writes `bytes` into `fifo` from a thread of its own once a reader has opened it (for at most
// ten seconds times the build's factor), then closes it. A reader that stops early costs the
// writer no signal.
inline std::thread FeedFifo(const std::string& fifo, std::string bytes) {
  std::signal(SIGPIPE, SIG_IGN);
  return std::thread([fifo, bytes = std::move(bytes)] {
    using namespace std::chrono_literals;
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + HangGuard(10s);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(5ms);
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    close(fd);
  });
}

}  // namespace kauri::testing
