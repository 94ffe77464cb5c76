#include "alignment/ParallelTasks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kauri::alignment {

int ResolveThreadCount(int requested) {
  if (requested > 0) return requested;
  if (const char* env = std::getenv("KAURI_THREADS")) {
    const int v = std::atoi(env);
    if (v > 0) return std::min(v, 64);
  }
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}

void RunTasks(int tasks, int threads, const std::function<void(const NextTask& next)>& worker) {
  if (tasks <= 0) return;
  std::atomic<int> counter{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr error;
  const NextTask next = [&](int& t) {
    if (failed.load(std::memory_order_relaxed)) return false;
    t = counter.fetch_add(1, std::memory_order_relaxed);
    return t < tasks;
  };
  const auto run = [&] {
    try {
      worker(next);
    } catch (...) {
      failed = true;
      std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
    }
  };

  const int count = std::min(ResolveThreadCount(threads), tasks);
  std::vector<std::thread> helpers;
  for (int i = 1; i < count; ++i) {
    try {
      helpers.emplace_back(run);
    } catch (...) {
      break;  // fewer threads: the others take the tasks
    }
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace kauri::alignment
