// The long steps of the engine look at the run's window as they go: each step below, run alone on
// one thread under a window that offers Cancel and sets no position, polls it at least twice; a
// Cancel at its middle poll ends the step there (RunCancelled), and the same step run afterwards
// gives what it gives on a fresh engine, so nothing it keeps between calls is left half set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TreeTestUtil.h"
#include "engine/MyFunctions.h"
#include "engine/PairSearch.h"
#include "engine/PartialMatrixTree.h"
#include "engine/ProgressDlg.h"
#include "platform/RecordingUi.h"
#include "platform/RunStop.h"

namespace kauri {
namespace {

using Result = std::vector<double>;

// Adds the cells 1..n by 1..n row by row, n * n values with the diagonal. Both halves go in, so a
// step that leaves its matrix asymmetric differs from the fresh result.
void Append(Result& r, const SquareDistances& M, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) r.push_back(M[i][j]);
}

// Entries are turned into doubles so that vertex numbers, records and lengths fit in one Result. A
// double holds a 32-bit integer exactly, so comparing results with == loses nothing. Entry 0 is
// included, unlike in the matrix form.
template <class T>
void Append(Result& r, const std::vector<T>& v) {
  for (const T& x : v) r.push_back(static_cast<double>(x));
}

// An engine over n objects with no progress of its own, on one thread.
struct Engine {
  // The thread count is written into the caller's context, not into a copy. Progress is switched
  // off so that the engine sets no window position, which RunUnderWindow checks after a Cancel.
  Engine(EngineContext& context, int n) : engine(context) {
    context.threads = 1;
    engine.m_n = n;
    engine.m_bShowProgress = false;
  }
  CMyFunctions engine;
};

// The NJ tree metric of D (n objects).
SquareDistances NjMetric(const SquareDistances& D, int n) {
  // The window and context are local, so polls made while this input is prepared are not counted
  // for the step under test, and its Cancel cannot fall here.
  RecordingUi ui;
  EngineContext context(ui);
  Engine e(context, n);
  SquareDistances C(n);
  e.engine.RunNJ(D, C);
  return C;
}

// One step to run several times over. Its run must give the same values on each call, so it makes
// its inputs itself from fixed seeds and returns the outputs to be compared.
struct LongStep {
  // Just a pointer is kept, so the text must outlive the list; string literals do.
  const char* name;
  std::function<Result(EngineContext&)> run;
  // The step opens its own window (the partial-data entry); otherwise the test gives it one.
  bool ownWindow = false;
};

// The functions are called after this one has returned, so they capture loop variables by value; a
// captured reference would dangle. Sizes are set per step, as each must be long enough to poll
// twice.
std::vector<LongStep> LongSteps() {
  std::vector<LongStep> steps;
  steps.push_back({"an MW build", [](EngineContext& c) {
                     const int n = 100;
                     const SquareDistances D = testing::RandomMatrix(n, 11);
                     const SquareDistances W = SquareDistances::Constant(n, 1.0);
                     Engine e(c, n);
                     SquareDistances Tw(n);
                     std::vector<int> record(n + 1, 0);
                     record[0] = 1;
                     record[1] = 3;
                     record[2] = 17;
                     // A cancelled build leaves by exception, so this check is reached by a build
                     // that runs to its end. The record is then compared along with the tree
                     // metric.
                     EXPECT_EQ(e.engine.MwBuildFromPair(D, Tw, record, W), 1);
                     Result r;
                     Append(r, Tw, n);
                     Append(r, record);
                     return r;
                   }});
  for (const bool weighted : {true, false}) {
    steps.push_back({weighted ? "a weighted refit" : "a refit with unit weights", [weighted](EngineContext& c) {
                       const int n = weighted ? 60 : 200;
                       const SquareDistances D = testing::RandomMatrix(n, 12);
                       // The tree to refit comes from NjMetric, under a context of its own, so the
                       // polls counted are those of the refit.
                       const SquareDistances T = NjMetric(D, n);
                       SquareDistances W = weighted ? testing::RandomMatrix(n, 13, 0.5, 2.0)
                                                    : SquareDistances::Constant(n, 1.0);
                       Engine e(c, n);
                       SquareDistances T2(n);
                       // A binary tree with n leaves has 2n - 3 edges, and each takes two vertex
                       // entries and one length. With n = 60 that is 117 lengths and 234 vertex
                       // entries.
                       std::vector<std::int32_t> vertices(2 * (2 * n - 3));
                       std::vector<double> lengths(2 * n - 3);
                       const int sweeps = weighted ? 30 : 3 * n;
                       EXPECT_EQ(e.engine.RefitEdgeLengths(D, T, T2, W, sweeps, vertices, lengths), 1);
                       Result r;
                       Append(r, T2, n);
                       Append(r, vertices);
                       Append(r, lengths);
                       return r;
                     }});
  }
  const struct {
    const char* name;
    int method, n;
  } methods[] = {{"NJ", kMethodNj, 300}, {"UNJ", kMethodUnj, 300}, {"ADDTREE", kMethodAddtree, 40},
                 {"BioNJ", kMethodBioNj, 300}};
  for (const auto& m : methods) {
    steps.push_back({m.name, [m](EngineContext& c) {
                       const SquareDistances D = testing::RandomMatrix(m.n, 14);
                       Engine e(c, m.n);
                       SquareDistances C(m.n);
                       switch (m.method) {
                         case kMethodNj: e.engine.RunNJ(D, C); break;
                         case kMethodUnj: e.engine.RunUNJ(D, C); break;
                         case kMethodAddtree: e.engine.RunADDTREE(D, C); break;
                         default: e.engine.RunBioNJ(D, C); break;
                       }
                       Result r;
                       Append(r, C, m.n);
                       return r;
                     }});
  }
  steps.push_back({"the first lists of the pair search", [](EngineContext& c) {
                     // What the search asks of a method to fill its lists: the distance type.
                     struct Method {
                       using Value = double;
                     };
                     const int n = 300;
                     const SquareDistances D = testing::RandomMatrix(n, 22);
                     pairs::Search<Method> search(n, c);
                     // The callback offers object x its partners y > x, so each pair is offered
                     // once: 299 entries for x = 1, none for x = 300, and 44850 in all.
                     search.FillAll(n, nullptr, [&](int x, std::vector<std::pair<double, int>>& entries) {
                       for (int y = x + 1; y <= n; ++y) entries.emplace_back(D[x][y], y);
                     });
                     Result r;
                     for (const auto& list : search.lists) {
                       Append(r, list.value);
                       Append(r, list.partner);
                     }
                     return r;
                   }});
  steps.push_back({"the search of reticulations", [](EngineContext& c) {
                     const int n = 20, K = 3;
                     const SquareDistances D = testing::RandomMatrix(n, 15);
                     SquareDistances T = NjMetric(D, n);
                     const SquareDistances W = SquareDistances::Constant(n, 1.0);
                     Engine e(c, n);
                     // The arrays have room for the tree's 2n - 3 edges and for K more: with n =
                     // 20 and K = 3, 37 + 3 = 40 lengths and 80 vertex entries. LS and Q have K +
                     // 1 entries, one more than the reticulations allowed.
                     std::vector<std::int32_t> vertices(2 * (2 * n - 3 + K));
                     std::vector<double> lengths(2 * n - 3 + K), LS(K + 1), Q(K + 1);
                     int count = 0;
                     e.engine.BuildReticulogram(n, D, T, vertices, lengths, 1, W, K, count, LS, Q);
                     Result r;
                     Append(r, T, n);
                     Append(r, vertices);
                     Append(r, lengths);
                     Append(r, LS);
                     r.push_back(count);
                     return r;
                   }});
  for (const bool additive : {false, true}) {
    steps.push_back({additive ? "a pass of the additive estimation" : "a pass of the ultrametric estimation",
                     [additive](EngineContext& c) {
                       const int n = additive ? 60 : 100;
                       SquareDistances E = testing::WithMissing(testing::RandomMatrix(n, 16), n, 17);
                       // A cell is flagged 1 when its distance is known, and the diagonal counts
                       // as known whatever E holds there. The flags must be taken before the
                       // estimation, which works on E itself.
                       KnownFlags K(n);
                       for (int i = 1; i <= n; ++i)
                         for (int j = 1; j <= n; ++j) K[i][j] = i == j || E[i][j] != kMissingDistance ? 1 : 0;
                       // The estimators are static and get no context, so the poll that ties them
                       // to the run's window is passed in.
                       WorkPoll poll(c);
                       int before = 0, after = 0;
                       if (additive) {
                         CPartialMatrixTree::EstimateAdditive(before, after, n, K, E, &poll);
                       } else {
                         CPartialMatrixTree::EstimateUltrametric(before, after, n, K, E, &poll);
                       }
                       Result r;
                       Append(r, E, n);
                       r.push_back(before);
                       r.push_back(after);
                       return r;
                     }});
  }
  steps.push_back({"the pre-filling of MW*", [](EngineContext& c) {
                     const int n = 60;
                     SquareDistances D = testing::WithMissing(testing::RandomMatrix(n, 18), n, 19);
                     SquareDistances W(n);
                     // A missing distance gets weight 0 and a known one weight 1. This has to come
                     // before the filling, since D is passed to it for its gaps to be filled and
                     // the marker would no longer show where they were.
                     for (int i = 1; i <= n; ++i)
                       for (int j = 1; j <= n; ++j) W[i][j] = D[i][j] == kMissingDistance ? 0.0 : 1.0;
                     CPartialMatrixTree tree(c);
                     c.threads = 1;
                     const int missing = tree.FillMissingBeforeMw(D, W);
                     Result r;
                     Append(r, D, n);
                     Append(r, W, n);
                     r.push_back(missing);
                     return r;
                   }});
  steps.push_back({"the growth of a large buffer (an MW batch's)", [](EngineContext& c) {
                     std::vector<double> v = {1.5, 2.5, 3.5};
                     // Grows the buffer from 3 to 3 + 4 * 262144 + 5 = 1048584 cells. Neither size
                     // is a multiple of 262144, so the work does not divide into whole blocks of
                     // that size.
                     ResizePolling(v, 3 + 4 * (std::size_t{1} << 18) + 5, c);
                     // The size, the three old values and one count stand for the whole buffer,
                     // which saves comparing a million cells: 1048584, 1.5, 2.5, 3.5 and the
                     // count.
                     Result r = {static_cast<double>(v.size())};
                     r.insert(r.end(), v.begin(), v.begin() + 3);
                     double sum = 0;
                     for (std::size_t i = 3; i < v.size(); ++i) sum += v[i] != 0.0 ? 1.0 : 0.0;
                     r.push_back(sum);  // the new cells that are not zero: none
                     return r;
                   }});
  // The names are indexed by the method constant, with an empty entry at 0, so the constants must
  // run from 1 to 4 in the order of the names. A method added to the range needs its name here
  // too.
  for (int method = kPartialTriangle; method <= kPartialMwStar; ++method) {
    static const char* const names[] = {"", "the Triangle method", "ultrametric estimation + NJ",
                                        "additive estimation + NJ", "MW*"};
    steps.push_back({names[method],
                     [method](EngineContext& c) {
                       const int n = 40;
                       const testing::RandomTree t = testing::MakeRandomTree(n, 20);
                       const SquareDistances M = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
                       const PackedDistances D = testing::Packed(testing::WithMissing(M, n, 21));
                       c.threads = 1;
                       CPartialMatrixTree tree(c);
                       PackedDistances T = MakePacked(n);
                       FitStatistics stats;
                       std::vector<std::int32_t> vertices(2 * (2 * n - 3));
                       std::vector<double> lengths(2 * n - 3);
                       EXPECT_EQ(tree.ReconstructWithMissing(D, n, method, T, stats, vertices, lengths), 1);
                       Result r(T.begin(), T.end());
                       Append(r, vertices);
                       Append(r, lengths);
                       return r;
                     },
                     true});
  }
  return steps;
}

// Runs the step under a window that offers Cancel, which the user presses at the poll `cancelAt`
// (0: never). Returns the polls made, or -1 when the step was cancelled.
int RunUnderWindow(const LongStep& step, int cancelAt, Result& result) {
  RecordingUi ui;
  EngineContext context(ui);
  // Declared after the ui and the context, so the window is closed before either is destroyed,
  // also when a Cancel is caught. The context has just a plain pointer to it.
  std::unique_ptr<CProgressDlg> dlg;
  if (!step.ownWindow) {
    dlg = CProgressDlg::Open(ui, "Computation in progress");
    context.progressDlg = dlg.get();
  }
  // Cancel is tied to the polls alone. Both settings are made before the step runs, because a step
  // with its own window opens it inside run.
  ui.CancelProgressAtStep(0);
  ui.CancelProgressAtPoll(cancelAt);
  try {
    // When RunCancelled is thrown the assignment does not take place, so the caller's result stays
    // as it was; the test relies on this to find it empty.
    result = step.run(context);
  } catch (const RunCancelled&) {
    // The step must end at the very poll that reports the Cancel. A higher count would mean that
    // it went on polling afterwards.
    EXPECT_EQ(ui.CancelablePolls(), cancelAt);
    if (!step.ownWindow) {
      EXPECT_EQ(ui.CancelableSteps(), 0) << "the step sets no position";
    }
    return -1;
  }
  EXPECT_TRUE(ui.Messages().empty());
  return ui.CancelablePolls();
}

// Each step runs four times: without a Cancel window for the reference, watched to count its
// polls, cancelled halfway, and watched again. Results are compared exactly, so polling may not
// change a single value.
TEST(CancelPolls, EveryLongStepPollsAsItGoesAndStopsAtTheMiddlePoll) {
  for (const LongStep& step : LongSteps()) {
    SCOPED_TRACE(step.name);
    // What the step gives with no window at all.
    Result fresh;
    {
      RecordingUi ui;
      EngineContext context(ui);
      fresh = step.run(context);
    }
    Result watched;
    const int polls = RunUnderWindow(step, 0, watched);
    EXPECT_EQ(watched, fresh);
    // This must end the test on failure: with one poll, polls / 2 would be 0, which means no
    // Cancel at all. With 5 polls the Cancel comes at poll 2.
    ASSERT_GE(polls, 2);
    Result cancelled;
    EXPECT_EQ(RunUnderWindow(step, polls / 2, cancelled), -1);
    EXPECT_TRUE(cancelled.empty());
    // The step again in the same process (its buffers kept from the cancelled call).
    Result again;
    // The ui, context and engine are new for each run, so a difference here points to state that
    // outlives them. The poll count must also repeat, so polls have to follow the work done and
    // not the clock.
    EXPECT_EQ(RunUnderWindow(step, 0, again), polls);
    EXPECT_EQ(again, fresh);
  }
}

}  // namespace
}  // namespace kauri
