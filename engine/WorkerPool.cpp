#include "engine/WorkerPool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kauri {
namespace {

// Polls `ready` until it holds or `spin` has passed. Between short runs of polls the processor
// is offered to any other thread that waits for it.
template <class Ready>
void SpinFor(std::chrono::microseconds spin, Ready&& ready) {
  if (spin.count() <= 0) return;
  const auto until = std::chrono::steady_clock::now() + spin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return;
#if defined(__x86_64__) || defined(__i386__)
      _mm_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::yield();
  }
}

}  // namespace

int WorkerPool::ResolveThreads(int requested) {
  if (requested > 0) return requested;
  if (const char* env = std::getenv("KAURI_THREADS")) {
    const int v = std::atoi(env);
    if (v > 0) return std::min(v, 64);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(hw), 1, 16);
}

WorkerPool::WorkerPool(int threads, std::chrono::microseconds spin) : spin_(spin) {
  const int count = ResolveThreads(threads);
  for (int i = 1; i < count; ++i) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (...) {
      break;  // fewer threads; the work still gets done
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Drain() {
  for (;;) {
    const int t = next_.fetch_add(1, std::memory_order_relaxed);
    if (t >= tasks_) break;
    try {
      (*task_)(t);
    } catch (...) {
      // Every task below t was handed out before it, so the lowest that throws is kept whatever
      // the timing.
      next_.store(tasks_, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_ || t < errorTask_) {
        error_ = std::current_exception();
        errorTask_ = t;
      }
    }
  }
}

void WorkerPool::WorkerLoop() {
  unsigned seen = 0;
  for (;;) {
    SpinFor(spin_, [&] { return stop_ || generation_ != seen; });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    Drain();
    {
      // Every worker reports each round, so none is still in this round when the next begins.
      std::lock_guard<std::mutex> lock(mutex_);
      if (++finished_ == static_cast<int>(workers_.size())) done_.notify_one();
    }
  }
}

void WorkerPool::Run(int tasks, const std::function<void(int)>& task) { Run(tasks, task, nullptr); }

void WorkerPool::Run(int tasks, const std::function<void(int)>& task, const std::function<void()>& whileWaiting) {
  if (tasks <= 0) return;
  if (workers_.empty() || tasks == 1) {
    for (int t = 0; t < tasks; ++t) task(t);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    finished_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  Drain();
  SpinFor(spin_, [&] { return finished_ == static_cast<int>(workers_.size()); });
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ended = [&] { return finished_ == static_cast<int>(workers_.size()); };
  if (whileWaiting) {
    while (!done_.wait_for(lock, std::chrono::milliseconds(25), ended)) {
      lock.unlock();
      whileWaiting();
      lock.lock();
    }
  } else {
    done_.wait(lock, ended);
  }
  task_ = nullptr;
  if (error_) {
    const std::exception_ptr error = std::exchange(error_, nullptr);
    lock.unlock();
    std::rethrow_exception(error);
  }
}

}  // namespace kauri
