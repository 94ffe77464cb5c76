// Independent tasks spread over a few worker threads. Each worker takes task numbers from one
// shared counter until none are left; callers write every task's result to its own place, so
// what they compute never depends on the number of threads.
#pragma once

#include <functional>
#include <vector>

namespace kauri::alignment {

// The worker threads for `requested`: itself when positive, else KAURI_THREADS when set, else the
// machine's processors (at most 16).
[[nodiscard]] int ResolveThreadCount(int requested);

// Hands out task numbers 0..tasks-1. next(t) gives the next one and returns false when all are
// taken (or a worker has failed).
using NextTask = std::function<bool(int&)>;

// Runs worker(next) on up to ResolveThreadCount(threads) threads, the calling thread among them;
// each worker sets up its own work space once and then loops on next. Returns when every worker
// has ended. An exception thrown by a worker stops the others from taking new tasks and is
// thrown again here. When no thread can be started the calling thread does all the work.
void RunTasks(int tasks, int threads, const std::function<void(const NextTask& next)>& worker);

// Runs tasks 0..tasks-1 of a graph on up to ResolveThreadCount(threads) threads, the calling
// thread among them: task t starts once every task in prerequisites[t] (all lower-numbered) has
// ended, the lowest ready task first. run(t) returns false to keep further tasks from starting.
// Exceptions as RunTasks.
void RunTaskGraph(int tasks, const std::vector<std::vector<int>>& prerequisites, int threads,
                  const std::function<bool(int)>& run);

}  // namespace kauri::alignment
