/*
 * Runs numbered tasks on the calling thread plus helper threads, either as a flat list or as a
 * graph with prerequisites. The flat form shares an atomic counter; the graph form shares a queue
 * of ready tasks under one mutex and a condition variable. In both, an exception is caught inside
 * the worker, the first one is kept, and it is rethrown on the calling thread once the helpers are
 * joined.
 */
#include "alignment/ParallelTasks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace kauri::alignment {

int ResolveThreadCount(int requested) {
  if (requested > 0) return requested;
  // Text that is not a number reads as 0 and falls through to the processor count, which the clamp
  // lifts to 1 when the library reports 0.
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
  // Relaxed order is enough: fetch_add alone makes the numbers unique, and the joins below make
  // the workers' results visible to the caller.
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
  // `run` lets no exception out, so the joins are reached; destroying a thread that is still
  // joinable would end the program.
  for (std::thread& t : helpers) t.join();
  if (error) std::rethrow_exception(error);
}

void RunTaskGraph(int tasks, const std::vector<std::vector<int>>& prerequisites, int threads,
                  const std::function<bool(int)>& run) {
  if (tasks <= 0) return;
  std::vector<int> waiting(static_cast<std::size_t>(tasks), 0);
  std::vector<std::vector<int>> followers(static_cast<std::size_t>(tasks));
  std::priority_queue<int, std::vector<int>, std::greater<>> ready;
  for (int t = 0; t < tasks; ++t) {
    for (const int p : prerequisites[static_cast<std::size_t>(t)]) followers[static_cast<std::size_t>(p)].push_back(t);
    waiting[static_cast<std::size_t>(t)] = static_cast<int>(prerequisites[static_cast<std::size_t>(t)].size());
    if (waiting[static_cast<std::size_t>(t)] == 0) ready.push(t);
  }
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool stop = false;
  std::exception_ptr error;
  const auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // An empty queue ends a worker only when nothing is running, since a running task may still
      // release followers.
      changed.wait(lock, [&] { return stop || !ready.empty() || running == 0; });
      if (stop || ready.empty()) break;
      const int t = ready.top();
      ready.pop();
      ++running;
      lock.unlock();
      // Stays false when run throws, so an exception stops the graph just as a false return does.
      bool go_on = false;
      try {
        go_on = run(t);
      } catch (...) {
        lock.lock();
        if (!error) error = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      --running;
      if (!go_on) stop = true;
      for (const int f : followers[static_cast<std::size_t>(t)])
        if (--waiting[static_cast<std::size_t>(f)] == 0) ready.push(f);
      changed.notify_all();
    }
    changed.notify_all();
  };

  const int count = std::min(ResolveThreadCount(threads), tasks);
  std::vector<std::thread> helpers;
  for (int i = 1; i < count; ++i) {
    try {
      helpers.emplace_back(worker);
    } catch (...) {
      break;
    }
  }
  worker();
  for (std::thread& t : helpers) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace kauri::alignment
