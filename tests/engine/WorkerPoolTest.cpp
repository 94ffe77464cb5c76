// The worker pool: every task of every round runs once, and its results are there when Run returns;
// a task that throws (memory that runs out) ends the round, and Run throws it on the caller's thread;
// a caller that waits for its workers calls its own work meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/WorkerPool.h"
#include "tests/AwaitFor.h"

namespace kauri {
namespace {

using testing::AwaitFor;

// Rounds of changing sizes one after the other, as the agglomerative methods run them, with
// workers that sleep between rounds and with workers that watch for the next one.
TEST(WorkerPool, EveryTaskOfEveryRoundRunsOnce) {
  for (int spin : {0, 200}) {
    SCOPED_TRACE(spin);
    WorkerPool pool(8, std::chrono::microseconds{spin});
    std::vector<int> runs(64, 0);
    std::vector<long> values(64, 0);
    for (int round = 0; round < 1000; ++round) {
      const int tasks = 1 + (round * 7) % 40;
      pool.Run(tasks, [&](int t) {
        ++runs[t];
        long v = 0;
        for (int k = 0; k <= (t * 31 + round) % 200; ++k) v += k;
        values[t] = v;
      });
      for (int t = 0; t < tasks; ++t) {
        ASSERT_EQ(runs[t], 1) << "round " << round << " task " << t;
        const int last = (t * 31 + round) % 200;
        ASSERT_EQ(values[t], static_cast<long>(last) * (last + 1) / 2);
        runs[t] = 0;
      }
      for (int t = tasks; t < 64; ++t) ASSERT_EQ(runs[t], 0);
    }
  }
}

// Tasks that throw, on the workers or on the caller: Run throws what the lowest of them threw, as
// the tasks run one after the other would, once no task it handed out still runs; the pool then
// runs the next round whole.
TEST(WorkerPool, ATaskThatThrowsEndsTheRoundOnTheCallersThread) {
  for (int spin : {0, 200}) {
    SCOPED_TRACE(spin);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      WorkerPool pool(threads, std::chrono::microseconds{spin});
      for (int round = 0; round < 50; ++round) {
        const int first = 3 + round % 40, second = first + 1 + round % 7;
        std::atomic<int> running{0};
        struct Running {
          std::atomic<int>& count;
          explicit Running(std::atomic<int>& c) : count(c) { ++count; }
          ~Running() { --count; }
        };
        try {
          pool.Run(60, [&](int t) {
            const Running task(running);
            // The later task throws at once, the lower one after a while.
            if (t == second) throw std::bad_alloc();
            if (t == first) {
              volatile long v = 0;
              for (int k = 0; k < 100000; ++k) v = v + k;
              throw std::runtime_error("task " + std::to_string(t));
            }
          });
          ADD_FAILURE() << "no throw in round " << round;
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), "task " + std::to_string(first));
        } catch (const std::bad_alloc&) {
          ADD_FAILURE() << "the later task's exception in round " << round;
        }
        EXPECT_EQ(running.load(), 0);
        std::vector<int> runs(30, 0);
        pool.Run(30, [&](int t) { ++runs[t]; });
        for (int t = 0; t < 30; ++t) ASSERT_EQ(runs[t], 1) << "round " << round << " task " << t;
      }
    }
  }
}

// Once a task has thrown, the pool hands out no other task: its thread, worker or caller, takes
// none after it, though many are left (without that, the thread would go on with the next).
TEST(WorkerPool, ATaskThatThrowsHandsOutNoTaskAfterIt) {
  WorkerPool pool(4);
  for (int round = 0; round < 200; ++round) {
    const int thrower = round % 8;
    std::atomic<bool> thrown{false};
    std::atomic<std::thread::id> throwerThread{};
    std::atomic<int> after{0}, ran{0};
    EXPECT_THROW(pool.Run(100000,
                          [&](int t) {
                            if (thrown && std::this_thread::get_id() == throwerThread.load()) ++after;
                            ++ran;
                            if (t != thrower) return;
                            throwerThread = std::this_thread::get_id();
                            thrown = true;
                            throw std::runtime_error("task " + std::to_string(t));
                          }),
                 std::runtime_error);
    ASSERT_EQ(after.load(), 0) << "round " << round;
    EXPECT_GT(ran.load(), thrower);
  }
}

// While the caller waits for a worker's task, it calls `whileWaiting` (which keeps the windows
// painted): here the worker's task ends only once it has, and the caller's own task only once the
// worker has one, so that the caller is left waiting.
TEST(WorkerPool, TheCallerWaitingForItsWorkersCallsWhileWaiting) {
  WorkerPool pool(2);
  ASSERT_EQ(pool.Size(), 2);
  const std::thread::id caller = std::this_thread::get_id();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> workerBusy{false}, waited{false}, hung{false};
    std::atomic<int> calls{0};
    pool.Run(
        2,
        [&](int) {
          if (std::this_thread::get_id() == caller) {
            if (!AwaitFor([&] { return workerBusy.load(); })) hung = true;
          } else {
            workerBusy = true;
            if (!AwaitFor([&] { return waited.load(); })) hung = true;
          }
        },
        [&] {
          ++calls;
          waited = true;
        });
    ASSERT_FALSE(hung);
    EXPECT_GE(calls.load(), 1);
  }
}

}  // namespace
}  // namespace kauri
