// A small pool of threads for the independent parts of a computation. Run() hands out task
// numbers and returns when all are done; callers write each task's result to its own slot and
// combine the slots in a fixed order, so results never depend on the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kauri {

class WorkerPool {
 public:
  // `threads` <= 0 picks the machine's count (or KAURI_THREADS when set); 1 runs everything on the caller.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  [[nodiscard]] int Size() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(t) for t = 0..tasks-1, spread over the pool and the calling thread.
  void Run(int tasks, const std::function<void(int)>& task);

  // The number of threads a pool made with `requested` would have.
  [[nodiscard]] static int ResolveThreads(int requested);

 private:
  void WorkerLoop();
  void Drain();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* task_ = nullptr;
  int tasks_ = 0;
  std::atomic<int> next_{0};
  int finished_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

}  // namespace kauri
