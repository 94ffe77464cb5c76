#include "engine/WorkerPool.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kauri {
namespace {

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Polls `ready` until it holds or `spin` has passed; whether it holds. Between short runs of
// polls the processor is offered to any other thread that waits for it.
template <class Ready>
bool SpinFor(std::chrono::microseconds spin, Ready&& ready) {
  if (spin.count() <= 0) return ready();
  const auto until = std::chrono::steady_clock::now() + spin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Relax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
    std::this_thread::yield();
  }
}

std::uint32_t RoundOf(std::uint64_t claim) { return static_cast<std::uint32_t>(claim >> 32); }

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
    stop_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Finished() {
  if (remaining_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (callerWaiting_) done_.notify_one();
}

void WorkerPool::Drain(std::uint32_t round) {
  std::uint64_t claim = claim_.load(std::memory_order_acquire);
  for (;;) {
    if (RoundOf(claim) != round) return;
    const int t = static_cast<int>(claim & 0xffffffffu);
    // The task count of a later round would let the exchange claim past the end of this one.
    const std::uint64_t tasks = tasks_.load(std::memory_order_acquire);
    if (RoundOf(tasks) != round || t >= static_cast<int>(tasks & 0xffffffffu)) return;
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      continue;
    }
    // The round cannot end before this task does, so task_ is still its own.
    (*task_)(t);
    Finished();
    claim = claim_.load(std::memory_order_acquire);
  }
}

void WorkerPool::WorkerLoop() {
  std::uint32_t seen = 0;
  auto news = [&] {
    return stop_.load(std::memory_order_relaxed) || RoundOf(claim_.load(std::memory_order_acquire)) != seen;
  };
  for (;;) {
    if (!SpinFor(spin_, news)) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, news);
      --sleeping_;
    }
    if (stop_.load(std::memory_order_relaxed)) return;
    seen = RoundOf(claim_.load(std::memory_order_acquire));
    Drain(seen);
  }
}

void WorkerPool::Run(int tasks, const std::function<void(int)>& task) {
  if (tasks <= 0) return;
  if (workers_.empty() || tasks == 1) {
    for (int t = 0; t < tasks; ++t) task(t);
    return;
  }
  // The previous round has ended: every claim of it was finished before its Run returned, and
  // a worker that comes late finds the round number changed and claims nothing.
  task_ = &task;
  const std::uint32_t round = RoundOf(claim_.load(std::memory_order_relaxed)) + 1;
  remaining_.store(tasks, std::memory_order_relaxed);
  tasks_.store(static_cast<std::uint64_t>(round) << 32 | static_cast<std::uint32_t>(tasks), std::memory_order_release);
  claim_.store(static_cast<std::uint64_t>(round) << 32, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sleeping_ > 0) wake_.notify_all();
  }
  Drain(round);
  auto done = [&] { return remaining_.load(std::memory_order_acquire) == 0; };
  if (!SpinFor(spin_, done)) {
    std::unique_lock<std::mutex> lock(mutex_);
    callerWaiting_ = true;
    done_.wait(lock, done);
    callerWaiting_ = false;
  }
  task_ = nullptr;
}

}  // namespace kauri
