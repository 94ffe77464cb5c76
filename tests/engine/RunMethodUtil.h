// A run of the method runner with the arguments the engine tests vary, and what it gave back:
// status, tree metric, statistics, edges, messages and progress.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri::testing {

struct RunResult {
  int status = 0;
  PackedDistances T;
  FitStatistics stats;
  EdgeList edges;
  std::vector<RecordedMessage> messages;
  std::vector<int> positions;
  std::vector<ProgressEvent> events;
  std::vector<double> sums, crits;
};

// The arguments of a run that the tests vary.
struct RunArgs {
  int runMode = 0;
  bool progress = false;
  int mwOption = 1;
  int weightMode = 1;
  std::vector<double> weights;
  double p = 0.0;
  int criterion = 1;
  int K = 0;
  int threads = 0;  // the engine's worker threads (0: every processor)
};

inline RunResult RunWith(const PackedDistances& D, int n, int method, const RunArgs& args) {
  RecordingUi ui;
  EngineContext ctx(ui);
  ctx.threads = args.threads;
  CMyFunctions f(ctx);
  RunResult r;
  r.T = MakePacked(n);
  const int room = std::max(args.K, 0);
  r.edges = EdgeList(2 * n + room);
  r.sums.assign(room + 8, -1.0);
  r.crits.assign(room + 8, -1.0);
  r.status = f.RunMethod(D, n, method, args.mwOption, args.weightMode, args.weights, args.p, r.T, r.stats,
                         r.edges.vertices, r.edges.lengths, r.edges.count, args.runMode, args.criterion, args.K, r.sums,
                         r.crits, args.progress);
  r.messages = ui.Messages();
  r.positions = ui.ProgressPositions();
  r.events = ui.ProgressEvents();
  EXPECT_EQ(ui.ProgressWindowsAlive(), 0) << "the run left a progress window behind";
  return r;
}

inline RunResult RunOnce(const PackedDistances& D, int n, int method, int runMode = 0, bool progress = false) {
  RunArgs args;
  args.runMode = runMode;
  args.progress = progress;
  return RunWith(D, n, method, args);
}

}  // namespace kauri::testing
