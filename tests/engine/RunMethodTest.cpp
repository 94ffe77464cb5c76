// The method runner end to end: recovery of tree metrics, orientation, scaling, run modes,
// progress, and its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

struct RunResult {
  int status = 0;
  PackedDistances T;
  FitStatistics stats;
  EdgeList edges;
  std::vector<RecordedMessage> messages;
  std::vector<int> positions;
  std::vector<ProgressEvent> events;
};

RunResult RunOnce(const PackedDistances& D, int n, int method, int runMode = 0, bool progress = false) {
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  RunResult r;
  r.T = MakePacked(n);
  r.edges = EdgeList(2 * n);
  std::vector<double> sums(8), crits(8);
  r.status = f.RunMethod(D, n, method, 1, 1, {}, 0.0, r.T, r.stats, r.edges.vertices, r.edges.lengths, r.edges.count,
                         runMode, 1, 0, sums, crits, progress);
  r.messages = ui.Messages();
  r.positions = ui.ProgressPositions();
  r.events = ui.ProgressEvents();
  EXPECT_EQ(ui.ProgressWindowsAlive(), 0) << "the run left a progress window behind";
  return r;
}

const int kTreeMethods[] = {kMethodAddtree, kMethodNj, kMethodUnj, kMethodBioNj};

// Each method returns the tree metric of a tree it is given, with its topology and lengths,
// pendant edges reading (inner vertex, leaf).
TEST(RunMethod, RecoversHandMadeAndRandomTrees) {
  for (int method : kTreeMethods) {
    for (int n : {3, 4, 5, 8, 13}) {
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("method " + std::to_string(method) + " n " + std::to_string(n) + " seed " + std::to_string(seed));
        const testing::RandomTree tree = testing::MakeRandomTree(n, seed * 31 + n);
        const int m = 2 * n - 3;
        const SquareDistances truth = testing::TreeMetricOf(tree.vertices, tree.lengths, m, n);
        const RunResult r = RunOnce(testing::Packed(truth), n, method);
        ASSERT_EQ(r.status, 1);
        EXPECT_TRUE(r.messages.empty());
        ASSERT_EQ(r.edges.count, m);
        const double tol = method == kMethodBioNj ? 1e-5 : 1e-9;
        for (int i = 1; i <= n; ++i)
          for (int j = i + 1; j <= n; ++j) EXPECT_NEAR(r.T[PackedIndex(i, j, n)], truth[i][j], tol);
        EXPECT_EQ(testing::Splits(r.edges.vertices, m, n), testing::Splits(tree.vertices, m, n));
        double total = 0;
        for (double l : tree.lengths) total += l;
        EXPECT_NEAR(r.stats.totalLength, total, tol * n);
        EXPECT_NEAR(r.stats.leastSquares, 0.0, tol);
        EXPECT_NEAR(r.stats.maxDeviation, 0.0, tol);
        for (int k = 0; k < m; ++k) {
          const int a = r.edges.vertices[2 * k], b = r.edges.vertices[2 * k + 1];
          EXPECT_FALSE(a <= n && b > n) << "edge " << k + 1 << " reads (leaf, inner vertex)";
          EXPECT_GE(r.edges.lengths[k], 0.0);
        }
      }
    }
  }
}

// Random matrices that are no tree metric still give a valid binary tree with the statistics of
// its fitted metric.
TEST(RunMethod, RandomMatricesGiveValidTreesAndConsistentStatistics) {
  for (int method : kTreeMethods) {
    const int n = method == kMethodAddtree ? 12 : 40;
    const SquareDistances D = testing::RandomMatrix(n, 5 + method, 0.0, 3.0);
    const RunResult r = RunOnce(testing::Packed(D), n, method);
    ASSERT_EQ(r.status, 1);
    const int m = 2 * n - 3;
    ASSERT_EQ(r.edges.count, m);
    EXPECT_EQ(testing::Splits(r.edges.vertices, m, n).size(), static_cast<std::size_t>(n - 3));
    const SquareDistances metric = testing::TreeMetricOf(r.edges.vertices, r.edges.lengths, m, n);
    double ls = 0, mean = 0, mx = 0, total = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        EXPECT_NEAR(r.T[PackedIndex(i, j, n)], metric[i][j], 1e-9);
        const double e = std::abs(D[i][j] - r.T[PackedIndex(i, j, n)]);
        ls += e * e;
        mean += e;
        mx = std::max(mx, e);
      }
    for (int k = 0; k < m; ++k) total += r.edges.lengths[k];
    EXPECT_NEAR(r.stats.leastSquares, ls, 1e-9);
    EXPECT_NEAR(r.stats.meanDeviation, 2 * mean / n / (n - 1), 1e-12);
    EXPECT_NEAR(r.stats.maxDeviation, mx, 1e-12);
    EXPECT_NEAR(r.stats.totalLength, total, 1e-9);
  }
}

TEST(RunMethod, TwoObjectsGiveOneEdgeAndNoDialog) {
  PackedDistances D = MakePacked(2);
  D[1] = 0.37;
  for (int method : kTreeMethods) {
    const RunResult r = RunOnce(D, 2, method, 0, true);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.edges.count, 1);
    EXPECT_EQ(r.edges.vertices[0], 1);
    EXPECT_EQ(r.edges.vertices[1], 2);
    EXPECT_EQ(r.edges.lengths[0], 0.37);
    EXPECT_EQ(r.T[0], 2.0);
    EXPECT_EQ(r.T[1], 0.37);
    EXPECT_EQ(r.stats.leastSquares, 0.0);
    EXPECT_EQ(r.stats.meanDeviation, 0.0);
    EXPECT_EQ(r.stats.maxDeviation, 0.0);
    EXPECT_EQ(r.stats.totalLength, 0.37);
    EXPECT_TRUE(r.events.empty());
  }
}

TEST(RunMethod, NegativeValuesCountAsZero) {
  const int n = 6;
  SquareDistances D = testing::RandomMatrix(n, 3);
  SquareDistances Z = D;
  D[2][5] = D[5][2] = -99.0;
  D[1][3] = D[3][1] = -0.5;
  Z[2][5] = Z[5][2] = 0.0;
  Z[1][3] = Z[3][1] = 0.0;
  const RunResult a = RunOnce(testing::Packed(D), n, kMethodNj);
  const RunResult b = RunOnce(testing::Packed(Z), n, kMethodNj);
  ASSERT_EQ(a.status, 1);
  EXPECT_EQ(a.T, b.T);
  EXPECT_EQ(a.stats.leastSquares, b.stats.leastSquares);
}

TEST(RunMethod, ScaleExponentAtTheBoundaries) {
  const struct {
    double max;
    double exponent;
  } cases[] = {{0.0, 0}, {0.05, 2}, {1.0, 1}, {0.999, 1}, {1.5, 0}, {100000.0, 0}, {100001.0, -6},
               {250000.0, -6}, {2e9, -10}, {1e-7, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = 3;
    SquareDistances D(3);
    D[1][2] = D[2][1] = c.max;
    D[1][3] = D[3][1] = c.max / 2;
    EXPECT_EQ(f.ScaleMatrix(D), c.exponent);
    EXPECT_EQ(D[2][1], D[1][2]);
    if (c.max > 0) {
      EXPECT_GT(D[1][2], c.exponent < 0 ? 0.1 : (c.exponent > 0 ? 1.0 : 0.0));
      EXPECT_LE(D[1][2], c.exponent < 0 ? 1.0 : (c.exponent > 0 ? 10.0 : 100000.0));
    }
  }
}

// A matrix of small values is worked on scaled up and its results come back in its own units.
TEST(RunMethod, ResultsComeBackInTheInputUnits) {
  const int n = 9;
  const SquareDistances big = testing::RandomMatrix(n, 17, 1.0, 5.0);  // not scaled
  SquareDistances small(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) small[i][j] = big[i][j] / 100;  // largest value 0.05 or less
  for (int method : kTreeMethods) {
    const RunResult a = RunOnce(testing::Packed(big), n, method);
    const RunResult b = RunOnce(testing::Packed(small), n, method);
    ASSERT_EQ(a.status, 1);
    ASSERT_EQ(b.status, 1);
    const double tol = method == kMethodBioNj ? 1e-6 : 1e-12;
    for (std::size_t k = 1; k < a.T.size(); ++k) EXPECT_NEAR(b.T[k], a.T[k] / 100, tol);
    // The edges may come in another order when a near-tie of the circular order falls the other way.
    std::vector<double> la(a.edges.lengths.begin(), a.edges.lengths.begin() + a.edges.count);
    std::vector<double> lb(b.edges.lengths.begin(), b.edges.lengths.begin() + b.edges.count);
    std::sort(la.begin(), la.end());
    std::sort(lb.begin(), lb.end());
    for (std::size_t k = 0; k < la.size(); ++k) EXPECT_NEAR(lb[k], la[k] / 100, tol);
    EXPECT_NEAR(b.stats.leastSquares, a.stats.leastSquares / 10000, tol);
    EXPECT_NEAR(b.stats.meanDeviation, a.stats.meanDeviation / 100, tol);
    EXPECT_NEAR(b.stats.maxDeviation, a.stats.maxDeviation / 100, tol);
    EXPECT_NEAR(b.stats.totalLength, a.stats.totalLength / 100, tol);
  }
}

TEST(RunMethod, ZeroMatrixIsNotScaledAndGivesAZeroTree) {
  const int n = 7;
  const PackedDistances D = MakePacked(n);
  for (int method : kTreeMethods) {
    const RunResult r = RunOnce(D, n, method);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.edges.count, 2 * n - 3);
    for (int k = 0; k < r.edges.count; ++k) EXPECT_TRUE(std::isfinite(r.edges.lengths[k]));
  }
}

TEST(RunMethod, ProgressPositionsAndDialogProtocol) {
  const int n = 10;
  const PackedDistances D = testing::Packed(testing::RandomMatrix(n, 8));
  const struct {
    int method;
    const char* title;
    std::vector<int> positions;
  } cases[] = {
      {kMethodNj, "Computation in progress. NJ method running...", {0, 100, 200, 300, 400, 500, 600, 700, 900, 1000}},
      {kMethodUnj, "Computation in progress. UNJ method running...", {0, 100, 200, 300, 400, 500, 600, 700, 900, 1000}},
      {kMethodAddtree, "Computation in progress. ADDTREE method running...",
       {0, 100, 200, 300, 400, 500, 600, 700, 900, 1000}},
      {kMethodBioNj, "Computation in progress. BioNJ method running...",
       {0, 0, 100, 200, 300, 400, 500, 600, 850, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const RunResult r = RunOnce(D, n, c.method, 0, true);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.positions, c.positions);
    std::vector<std::string> calls;
    for (const ProgressEvent& e : r.events) {
      if (e.what == "title" && e.text == c.title) calls.push_back("title");
      if (e.what == "show" || e.what == "hide" || e.what == "destroy" || e.what == "create") calls.push_back(e.what);
      if (e.what == "range") {
        EXPECT_EQ(e.a, 0);
        EXPECT_EQ(e.b, 1000);
      }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"create", "title", "show", "hide", "destroy"}));
  }
  // Three objects: one position before the refit (666 for NJ, 500 for BioNJ).
  const PackedDistances D3 = testing::Packed(testing::RandomMatrix(3, 2));
  EXPECT_EQ(RunOnce(D3, 3, kMethodNj, 0, true).positions, (std::vector<int>{0, 666, 1000}));
  EXPECT_EQ(RunOnce(D3, 3, kMethodBioNj, 0, true).positions, (std::vector<int>{0, 500, 1000}));
  // With progress off nothing is shown.
  EXPECT_TRUE(RunOnce(D, n, kMethodNj, 0, false).events.empty());
}

TEST(RunMethod, ReticulogramModeOnATreeMetricBuildsTheTreeOnly) {
  const int n = 8;
  const testing::RandomTree t = testing::MakeRandomTree(n, 4);
  const PackedDistances D = testing::Packed(testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n));
  const RunResult r = RunOnce(D, n, kMethodNj, kRunModeReticulogram);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.edges.count, 2 * n - 3);
}

// The rooted run adds object n at 10000 from all others and keeps the method's own tree.
TEST(RunMethod, RootedRunAddsTheRootObject) {
  const int n = 7;  // six objects and the root
  const SquareDistances D6 = testing::RandomMatrix(n - 1, 21);
  PackedDistances packed = testing::Packed(D6);
  for (int method : kTreeMethods) {
    SCOPED_TRACE(method);
    const RunResult r = RunOnce(packed, n, method, kRunModeRooted);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.T[0], static_cast<double>(n));
    ASSERT_EQ(r.edges.count, 2 * n - 3);
    // The edges are the rooted tree's own, and they give the returned metric.
    const SquareDistances metric = testing::TreeMetricOf(r.edges.vertices, r.edges.lengths, 2 * n - 3, n);
    double total = 0;
    for (int k = 0; k < r.edges.count; ++k) {
      EXPECT_GE(r.edges.vertices[2 * k], 1);
      EXPECT_LE(r.edges.vertices[2 * k], 2 * n - 2);
      total += r.edges.lengths[k];
    }
    EXPECT_NEAR(r.stats.totalLength, total, 1e-6);
    for (int i = 1; i < n; ++i) {
      EXPECT_GT(r.T[PackedIndex(i, n, n)], 5000.0);
      // The edge builder writes lengths up to 0.00002 as 0.
      EXPECT_NEAR(r.T[PackedIndex(i, n, n)], metric[i][n], method == kMethodBioNj ? 1e-2 : 1e-4);
    }
  }
}

TEST(RunMethod, RefusesWhatItCannotDo) {
  const int n = 5;
  const PackedDistances D = testing::Packed(testing::RandomMatrix(n, 1));
  const struct {
    int method;
    int runMode;
    int n;
  } cases[] = {{kMethodCircularOrder, 0, n}, {kMethodMw, 0, n}, {9, 0, n}, {kMethodNj, 0, 1}};
  for (const auto& c : cases) {
    const RunResult r = RunOnce(D, c.n, c.method, c.runMode);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.messages.size(), 1u);
  }
  // A reticulogram of a matrix that is no tree metric is not available yet: refused, not faked.
  const RunResult ret = RunOnce(D, n, kMethodNj, kRunModeReticulogram, true);
  EXPECT_EQ(ret.status, -1);
  EXPECT_EQ(ret.messages.size(), 1u);
}

TEST(RunMethod, ArraysTooSmallForTheRunAreRefused) {
  const int n = 2'000'000;
  PackedDistances D = MakePacked(3);
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  // The arrays are too small for n: the runner must not read or write them.
  std::vector<double> T(PackedSize(3)), lengths(10);
  std::vector<std::int32_t> vertices(20);
  FitStatistics stats;
  int count = -7;
  const int status = f.RunMethod(D, n, kMethodNj, 1, 1, {}, 0.0, T, stats, vertices, lengths, count, 0, 1, 0, {}, {},
                                 true);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(ctx.runStatus, -1);
  EXPECT_EQ(count, -7);
  ASSERT_EQ(ui.Messages().size(), 1u);
}

}  // namespace
}  // namespace kauri
