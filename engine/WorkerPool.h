// A small pool of threads for the independent parts of a computation. Run() hands out task
// numbers and returns when all are done; callers write each task's result to its own slot and
// combine the slots in a fixed order, so results never depend on the number of threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kauri {

class WorkerPool {
 public:
  // `threads` <= 0 picks the machine's count (or KAURI_THREADS when set); 1 runs everything on the caller.
  // For `spin` after a round, idle workers keep watching for the next one (and the caller for
  // the end of its round) before they sleep: a computation of many short rounds with short
  // pauses between them then pays no wake-up per round.
  explicit WorkerPool(int threads, std::chrono::microseconds spin = std::chrono::microseconds{0});
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  [[nodiscard]] int Size() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(t) for t = 0..tasks-1, spread over the pool and the calling thread. A task that
  // throws ends the round: no task is handed out after it, and once the tasks handed out are done
  // Run throws on the calling thread what the lowest of them threw, as a loop over the tasks would.
  void Run(int tasks, const std::function<void(int)>& task);
  // The same; while the caller waits for the other threads to end their tasks, it calls
  // `whileWaiting` (which must not throw) every few hundredths of a second, so that a caller on
  // the user-interface thread keeps the windows painted and hears the Cancel button.
  void Run(int tasks, const std::function<void(int)>& task, const std::function<void()>& whileWaiting);

  // The number of threads a pool made with `requested` would have.
  [[nodiscard]] static int ResolveThreads(int requested);

 private:
  void WorkerLoop();
  void Drain();

  std::vector<std::thread> workers_;
  std::chrono::microseconds spin_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* task_ = nullptr;
  int tasks_ = 0;
  std::atomic<int> next_{0};
  // The exception of the lowest task that threw this round, under mutex_.
  std::exception_ptr error_;
  int errorTask_ = 0;
  // Changed under mutex_; read without it while spinning.
  std::atomic<int> finished_{0};
  std::atomic<unsigned> generation_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace kauri
