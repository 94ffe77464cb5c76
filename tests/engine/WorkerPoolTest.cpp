// The worker pool: every task of every round runs once, and its results are there when Run returns.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/WorkerPool.h"

namespace kauri {
namespace {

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

}  // namespace
}  // namespace kauri
