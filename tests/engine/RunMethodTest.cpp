// The method runner end to end: recovery of tree metrics, orientation, scaling, run modes,
// progress, and its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/RunMethodUtil.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

using testing::RunArgs;
using testing::RunOnce;
using testing::RunResult;
using testing::RunWith;

const int kTreeMethods[] = {kMethodAddtree, kMethodNj, kMethodCircularOrder, kMethodMw, kMethodUnj, kMethodBioNj};

// The search methods build their trials with the costlier weighted fit: smaller matrices keep the tests quick.
int RandomSize(int method) {
  return method == kMethodAddtree ? 12 : (method == kMethodCircularOrder || method == kMethodMw) ? 20 : 40;
}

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
    const int n = RandomSize(method);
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
  D[4][6] = D[6][4] = -HUGE_VAL;
  Z[2][5] = Z[5][2] = 0.0;
  Z[1][3] = Z[3][1] = 0.0;
  Z[4][6] = Z[6][4] = 0.0;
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

// Values near the ends of the double range: the scale factor alone would overflow or be
// subnormal, yet the star's results are finite and come back in the input's units.
TEST(RunMethod, MatricesAtTheEndsOfTheDoubleRange) {
  const int n = 4;
  for (double x : {1e-320, 4.9e-324, 1e300, 1.7e308}) {
    PackedDistances D = MakePacked(n);
    for (std::size_t k = 1; k < D.size(); ++k) D[k] = x;
    for (int method : kTreeMethods) {
      SCOPED_TRACE(::testing::Message() << x << ", method " << method);
      const RunResult r = RunOnce(D, n, method);
      ASSERT_EQ(r.status, 1);
      for (int k = 0; k < r.edges.count; ++k) {
        EXPECT_TRUE(std::isfinite(r.edges.lengths[k]));
        EXPECT_LE(r.edges.lengths[k], x);
      }
      for (std::size_t k = 1; k < r.T.size(); ++k) EXPECT_NEAR(r.T[k], x, 0.01 * x);
      // The sum of squares may overflow near the top of the range; it is never NaN.
      EXPECT_GE(r.stats.leastSquares, 0.0);
      EXPECT_TRUE(std::isfinite(r.stats.maxDeviation));
      if (x < 1e308) {
        EXPECT_NEAR(r.stats.totalLength, 2 * x, 0.01 * x);
      }
    }
  }
}

// A matrix of small values is worked on scaled up and its results come back in its own units.
TEST(RunMethod, ResultsComeBackInTheInputUnits) {
  const int n = 9;
  // Multiples of 1/1024 up to 0.05: scaled by 100 they are exactly the larger matrix, so both runs
  // work on the same numbers (MW's choice between the edges at a vertex turns on the last bit).
  SquareDistances small = testing::RandomMatrix(n, 17, 10.0, 51.0);
  SquareDistances big(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      small[i][j] = std::floor(small[i][j]) / 1024;
      big[i][j] = small[i][j] * 100;  // not scaled
    }
  for (int method : kTreeMethods) {
    SCOPED_TRACE(method);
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

// MW from the pairs (1, j) spends the whole run on one row: the bar steps over its pairs, a batch
// of eight for each worker at a time, never back, and the tree is the one built without the bar,
// on one thread or on several.
TEST(RunMethod, MwLocalStepsTheBarOverItsPairs) {
  const int n = 30;
  const PackedDistances D = testing::Packed(testing::RandomMatrix(n, 12));
  RunArgs quiet;
  quiet.mwOption = 2;
  quiet.p = 2.0;
  quiet.threads = 1;
  const RunResult expected = RunWith(D, n, kMethodMw, quiet);
  ASSERT_EQ(expected.status, 1);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RunArgs shown = quiet;
    shown.progress = true;
    shown.threads = threads;
    const RunResult r = RunWith(D, n, kMethodMw, shown);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.T, expected.T);
    EXPECT_EQ(r.edges.vertices, expected.edges.vertices);
    EXPECT_EQ(r.edges.lengths, expected.edges.lengths);
    EXPECT_TRUE(std::is_sorted(r.positions.begin(), r.positions.end()));
    ASSERT_GE(r.positions.size(), 4u);
    // The row's own position first, then the pairs done, the last of them all 29.
    EXPECT_EQ(r.positions[1], 33);
    EXPECT_EQ(r.positions[r.positions.size() - 2], 1000);
    EXPECT_EQ(r.positions.back(), 1000);
    // One worker: after 8, 16, 24 and 29 of the 29 pairs.
    if (threads == 1) {
      EXPECT_EQ(r.positions, (std::vector<int>{0, 33, 275, 551, 827, 1000, 1000}));
    }
  }
}

// The bar over the refit of a run of at most 10 objects (30 sweeps): from 0 again, one step before
// each sweep, then 1000 when the refit is done.
std::vector<int> AndRefit(std::vector<int> positions) {
  for (int sweep = 0; sweep < 30; ++sweep) positions.push_back(sweep * 1000 / 30);
  positions.push_back(1000);
  return positions;
}

TEST(RunMethod, ProgressPositionsAndDialogProtocol) {
  const int n = 10;
  const PackedDistances D = testing::Packed(testing::RandomMatrix(n, 8));
  const struct {
    int method;
    const char* title;
    std::vector<int> positions;
  } cases[] = {
      {kMethodNj, "Computation in progress. NJ method running...",
       AndRefit({0, 100, 200, 300, 400, 500, 600, 700, 900})},
      {kMethodUnj, "Computation in progress. UNJ method running...",
       AndRefit({0, 100, 200, 300, 400, 500, 600, 700, 900})},
      {kMethodAddtree, "Computation in progress. ADDTREE method running...",
       AndRefit({0, 100, 200, 300, 400, 500, 600, 700, 900})},
      {kMethodBioNj, "Computation in progress. BioNJ method running...",
       AndRefit({0, 0, 100, 200, 300, 400, 500, 600, 850})},
      {kMethodCircularOrder, "Computation in progress. Circular order method running...",
       {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000}},
      {kMethodMw, "Computation in progress. MW method running...",
       {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000}},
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
    // Every position set while computing (after the opening one) is followed by a repaint of the bar.
    bool opened = false;
    for (std::size_t k = 0; k < r.events.size(); ++k) {
      if (r.events[k].what == "pos" && !std::exchange(opened, true)) continue;
      if (r.events[k].what == "pos") {
        ASSERT_LT(k + 1, r.events.size());
        EXPECT_EQ(r.events[k + 1].what, "refresh");
      }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"create", "title", "show", "hide", "destroy"}));
  }
  // A larger run: after the method's last position (995 for NJ of 200 objects) the bar runs from 0
  // over the refit's 600 sweeps, rising at each, and ends at 1000 as before; the tree is the one a
  // run without progress builds.
  {
    const int n200 = 200;
    const PackedDistances D200 = testing::Packed(testing::RandomMatrix(n200, 5));
    const RunResult shown = RunOnce(D200, n200, kMethodNj, 0, true);
    const RunResult silent = RunOnce(D200, n200, kMethodNj, 0, false);
    ASSERT_EQ(shown.status, 1);
    EXPECT_EQ(shown.T, silent.T);
    EXPECT_EQ(shown.edges.vertices, silent.edges.vertices);
    EXPECT_EQ(shown.edges.lengths, silent.edges.lengths);
    const std::vector<int>& p = shown.positions;
    const auto restart = std::find(p.begin() + 1, p.end(), 0);
    ASSERT_NE(restart, p.end());
    EXPECT_EQ(restart[-1], 995);
    const std::vector<int> refit(restart, p.end() - 1);
    EXPECT_EQ(refit.size(), 600u);
    EXPECT_TRUE(std::is_sorted(refit.begin(), refit.end(), std::less_equal<>()));
    EXPECT_LT(refit.back(), 1000);
    EXPECT_EQ(p.back(), 1000);
  }
  // Three objects: one position before the refit (666 for NJ, 500 for BioNJ).
  const PackedDistances D3 = testing::Packed(testing::RandomMatrix(3, 2));
  EXPECT_EQ(RunOnce(D3, 3, kMethodNj, 0, true).positions, AndRefit({0, 666}));
  EXPECT_EQ(RunOnce(D3, 3, kMethodBioNj, 0, true).positions, AndRefit({0, 500}));
  // MW from the pairs (1, j) only: one row, whose nine pairs the bar steps over eight at a time.
  RunArgs local;
  local.progress = true;
  local.mwOption = 2;
  EXPECT_EQ(RunWith(D, n, kMethodMw, local).positions, (std::vector<int>{0, 100, 888, 1000, 1000}));
  // The reticulogram after the tree: its own caption, then one per reticulation, each from 0 over
  // the vertices u = 1..2n-3.
  {
    const int n5 = 5;
    RunArgs ret;
    ret.progress = true;
    ret.runMode = kRunModeReticulogram;
    ret.K = 1;
    const RunResult r = RunWith(testing::Packed(testing::RandomMatrix(n5, 9)), n5, kMethodNj, ret);
    ASSERT_EQ(r.status, 1);
    ASSERT_EQ(r.edges.count, 2 * n5 - 3 + 1);
    std::vector<int> expected = AndRefit({0, 200, 400, 800});
    expected.insert(expected.end(), {0, 0, 142, 285, 428, 571, 714, 857, 1000});
    EXPECT_EQ(r.positions, expected);
    std::vector<std::string> titles;
    for (const ProgressEvent& e : r.events)
      if (e.what == "title") titles.push_back(e.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"Computation in progress", "Computation in progress. NJ method running...",
                                                "Computation in progress. Reticulogram reconstruction method running...",
                                                "Computation in progress. Adding reticulation number 1 ..."}));
  }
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
  PackedDistances negative = MakePacked(n), zeros = MakePacked(n);
  for (std::size_t k = 1; k < negative.size(); ++k) negative[k] = 1.0;
  negative[3] = -0.5;
  PackedDistances withNaN = D, withInf = D;
  withNaN[4] = std::nan("");
  withInf[2] = HUGE_VAL;
  const struct {
    const char* name;
    int method;
    int n;
    int weightMode;
    PackedDistances weights;
    PackedDistances D = {};  // empty: the random matrix
  } cases[] = {
      {"unknown method", 9, n, 1, {}},
      {"one object", kMethodNj, 1, 1, {}},
      {"unknown weight mode", kMethodMw, n, 3, {}},
      {"weight file too small", kMethodMw, n, 2, MakePacked(3)},
      {"negative weight", kMethodMw, n, 2, negative},
      {"no start pair of nonzero weight", kMethodMw, n, 2, zeros},
      {"value that is no number", kMethodNj, n, 1, {}, withNaN},
      {"value that is no number", kMethodMw, n, 1, {}, withNaN},
      {"infinite value", kMethodAddtree, n, 1, {}, withInf},
      {"infinite value", kMethodCircularOrder, n, 1, {}, withInf},
      {"infinite value", kMethodUnj, n, 1, {}, withInf},
      {"infinite value", kMethodBioNj, n, 1, {}, withInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunArgs args;
    args.weightMode = c.weightMode;
    args.weights = c.weights;
    const RunResult r = RunWith(c.D.empty() ? D : c.D, c.n, c.method, args);
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(r.messages.size(), 1u);
    if (!c.D.empty()) {
      EXPECT_EQ(r.messages[0].text, kNonFiniteValues);
    }
  }
}

// MW: the weights from a file or from the scaled dissimilarities, the start options, and the
// statistics weighted by them.
TEST(RunMethod, MwWeightsAndStartOptions) {
  const int n = 9;
  const SquareDistances D = testing::RandomMatrix(n, 13, 0.2, 2.0);
  const PackedDistances packed = testing::Packed(D);
  PackedDistances ones = MakePacked(n);
  for (std::size_t k = 1; k < ones.size(); ++k) ones[k] = 1.0;
  RunArgs file;
  file.weightMode = 2;
  file.weights = ones;
  RunArgs power;  // (1/D)^0 = 1 everywhere
  const RunResult a = RunWith(packed, n, kMethodMw, file);
  const RunResult b = RunWith(packed, n, kMethodMw, power);
  ASSERT_EQ(a.status, 1);
  ASSERT_EQ(b.status, 1);
  EXPECT_EQ(a.T, b.T);

  // With p = 2 the statistics are weighted by (1/D)^2 of the scaled matrix (here not scaled).
  RunArgs weighted;
  weighted.p = 2.0;
  for (int option : {1, 2}) {
    weighted.mwOption = option;
    const RunResult r = RunWith(packed, n, kMethodMw, weighted);
    ASSERT_EQ(r.status, 1);
    double ls = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        const double e = std::abs(D[i][j] - r.T[PackedIndex(i, j, n)]);
        ls += e * std::pow(1.0 / D[i][j], 2.0) * e;
      }
    EXPECT_NEAR(r.stats.leastSquares, ls, 1e-12);
    EXPECT_EQ(testing::Splits(r.edges.vertices, 2 * n - 3, n).size(), static_cast<std::size_t>(n - 3));
  }
}

// Weights whose range lies beyond the doubles: (1/D)^p of values far apart, weights near 1e300
// in a file. MW gives finite lengths, or ends with a message that says why when the weights of
// some objects count as nothing against the largest; never lengths that are no numbers.
TEST(RunMethod, MwWeightsBeyondTheDoubleRangeGiveNumbersOrAReason) {
  const PackedDistances three = {3, 1e-15, 1e4, 1e4};  // A-B, A-C, B-C
  const PackedDistances pair = {2, 1e-15};              // the rooted run adds the root at 10000
  // Six objects, their values 1, 0.1, 0.01 and 0.001: (1/D)^100 from 1e-100 to 1e200 once scaled.
  PackedDistances decades = MakePacked(6);
  for (int i = 1; i <= 6; ++i)
    for (int j = i + 1; j <= 6; ++j) decades[PackedIndex(i, j, 6)] = std::pow(10.0, -((i + j) % 4));
  const PackedDistances five = {5, 3, 7, 8, 9, 6, 7, 8, 5, 6, 3};  // a tree metric
  auto weights = [](double value, double first) {
    PackedDistances W = MakePacked(5);
    for (std::size_t k = 1; k < W.size(); ++k) W[k] = value;
    W[1] = first;
    return W;
  };
  // A caterpillar tree metric of eleven objects with whole lengths: (1/D)^400 from 1 (and 0.000001
  // for a zero) down to subnormal weights, the fit's sums left with rounding alone.
  const PackedDistances spread = {11, 8,  5, 3, 3,  6, 3,  8, 4, 13, 12, 7, 5, 5, 8, 5, 2, 6,  7, 6,  2, 2, 5, 2,
                                  7,  3, 12, 11, 0, 3, 0, 5, 1, 10, 9, 3, 0, 5, 1, 10, 9, 3, 8, 4, 13, 12, 5, 1,
                                  10, 9, 6, 5, 4, 11, 10, 7};
  PackedDistances spreadWeights = MakePacked(11);
  for (std::size_t k = 1; k < spread.size(); ++k)
    spreadWeights[k] = spread[k] > 0 ? std::pow(1.0 / spread[k], 400.0) : 0.000001;
  // Two groups of objects that weigh nothing against each other.
  auto grouped = [](double value) {
    PackedDistances W = MakePacked(5);
    for (int i = 1; i <= 5; ++i)
      for (int j = i + 1; j <= 5; ++j) W[PackedIndex(i, j, 5)] = (i <= 3) == (j <= 3) ? value : 0.0;
    return W;
  };
  const PackedDistances groups = grouped(1e300), tinyGroups = grouped(1e-310);
  const std::string notFinite = "The exponent p of the MW weights (1/D)^p is not a finite number.";
  const struct {
    const char* name;
    PackedDistances D;
    int runMode;
    int weightMode;
    PackedDistances weights;
    double p;
    std::string refusal;  // empty: finite lengths
    int threads = 0;
    bool progress = false;
  } cases[] = {
      {"three objects, p = 100", three, 0, 1, {}, 100.0, MwWeightsTooFarApart(100.0)},
      {"three objects, p = 50", three, 0, 1, {}, 50.0, MwWeightsTooFarApart(50.0)},
      {"three objects, p = 100, reticulogram", three, kRunModeReticulogram, 1, {}, 100.0, MwWeightsTooFarApart(100.0)},
      // The pair's weight (1e-15)^100 lies 1e1900 below the others'.
      {"three objects, p = -100", three, 0, 1, {}, -100.0, MwWeightsTooFarApart(-100.0)},
      {"rooted pair, p = 100", pair, kRunModeRooted, 1, {}, 100.0, MwWeightsTooFarApart(100.0)},
      {"rooted three, p = 100", three, kRunModeRooted, 1, {}, 100.0, MwWeightsTooFarApart(100.0)},
      // The fuzz seed engine_methods_fuzz/mw-rooted-p400-overflow.bin.
      {"rooted pair, p = 400, two threads, progress", pair, kRunModeRooted, 1, {}, 400.0,
       MwWeightsTooFarApart(400.0), 2, true},
      // The fuzz seed engine_methods_fuzz/mw-rooted-p400-spread.bin.
      {"rooted caterpillar, p = 400, two threads, progress", spread, kRunModeRooted, 1, {}, 400.0,
       MwWeightsTooFarApart(400.0), 2, true},
      // Weights from 1 down to 13^-400, 1e-445: a unit of their own holds them.
      {"caterpillar, p = 400", spread, 0, 1, {}, 400.0, ""},
      {"caterpillar, its weights (1/D)^400 in a file", spread, 0, 2, spreadWeights, 0.0, kMwWeightsBeyondTheFit},
      {"four decades, p = 100", decades, 0, 1, {}, 100.0, ""},
      {"rooted three, p = 12: the weights of the far objects are held", three, kRunModeRooted, 1, {}, 12.0, ""},
      {"four decades, p = 100, reticulogram", decades, kRunModeReticulogram, 1, {}, 100.0, ""},
      {"four decades, p = -100", decades, 0, 1, {}, -100.0, ""},
      {"weights 1e300", five, 0, 2, weights(1e300, 1e300), 0.0, ""},
      {"weights 1.7e308, reticulogram", five, kRunModeReticulogram, 2, weights(1.7e308, 1.7e308), 0.0, ""},
      {"one weight 1e300, the others 1", five, 0, 2, weights(1.0, 1e300), 0.0, ""},
      {"one weight 1e300, the others 1e-300", five, 0, 2, weights(1e-300, 1e300), 0.0, kMwWeightFileTooFarApart},
      {"weights 1e300 within objects 1-3 and 4-5, 0 between", five, 0, 2, groups, 0.0, ""},
      {"weights 1e-310 within objects 1-3 and 4-5, 0 between", five, 0, 2, tinyGroups, 0.0, ""},
      // Weights 2^(-p log2 D) whose exponents the doubles no longer hold as whole numbers.
      {"p = 1e300", five, 0, 1, {}, 1e300, MwWeightsTooFarApart(1e300)},
      {"p = -1e300", five, 0, 1, {}, -1e300, MwWeightsTooFarApart(-1e300)},
      {"p no number", five, 0, 1, {}, std::nan(""), notFinite},
      {"p infinite", five, 0, 1, {}, HUGE_VAL, notFinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.D[0]) + (c.runMode == kRunModeRooted ? 1 : 0);
    RunArgs args;
    args.runMode = c.runMode;
    args.weightMode = c.weightMode;
    args.weights = c.weights;
    args.p = c.p;
    args.K = 2;
    args.threads = c.threads;
    args.progress = c.progress;
    const RunResult r = RunWith(c.D, n, kMethodMw, args);
    const std::string shown = r.messages.empty() ? "" : r.messages[0].text;
    if (!c.refusal.empty()) {
      EXPECT_EQ(r.status, -1);
      EXPECT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(shown, c.refusal);
      continue;
    }
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_TRUE(r.messages.empty()) << shown;
    if (r.status != 1 || r.edges.count < 2 * n - 3) continue;
    for (int k = 0; k < r.edges.count; ++k) EXPECT_TRUE(std::isfinite(r.edges.lengths[k])) << "edge " << k + 1;
    for (std::size_t k = 1; k < r.T.size(); ++k) EXPECT_TRUE(std::isfinite(r.T[k])) << "tree metric " << k;
    EXPECT_EQ(testing::Splits(r.edges.vertices, 2 * n - 3, n).size(), static_cast<std::size_t>(n - 3));
  }
  // Weights count up to a common factor: equal weights of 1e300 fit the tree metric as weights of 1 do.
  RunArgs huge, unit;
  huge.weightMode = unit.weightMode = 2;
  huge.weights = weights(1e300, 1e300);
  unit.weights = weights(1.0, 1.0);
  const RunResult a = RunWith(five, 5, kMethodMw, huge), b = RunWith(five, 5, kMethodMw, unit);
  ASSERT_EQ(a.status, 1);
  ASSERT_EQ(b.status, 1);
  for (std::size_t k = 1; k < a.T.size(); ++k) EXPECT_NEAR(a.T[k], five[k], 1e-9);
  EXPECT_EQ(testing::Splits(a.edges.vertices, 7, 5), testing::Splits(b.edges.vertices, 7, 5));
}

// Run mode 1 on a matrix that is no tree metric: the tree, then K reticulations after it, with the
// per-step arrays in the input's units and every reticulation oriented (inner vertex, leaf).
TEST(RunMethod, ReticulogramAfterTheTree) {
  const int n = 8;
  const SquareDistances big = testing::RandomMatrix(n, 23, 1.0, 5.0);
  SquareDistances small(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) small[i][j] = big[i][j] / 100;
  RunArgs args;
  args.runMode = kRunModeReticulogram;
  args.K = 4;
  for (int criterion : {1, 2}) {
    SCOPED_TRACE(criterion);
    args.criterion = criterion;
    const RunResult a = RunWith(testing::Packed(big), n, kMethodNj, args);
    const RunResult b = RunWith(testing::Packed(small), n, kMethodNj, args);
    ASSERT_EQ(a.status, 1);
    ASSERT_EQ(b.status, 1);
    ASSERT_EQ(a.edges.count, 2 * n - 3 + 4);
    ASSERT_EQ(b.edges.count, a.edges.count);
    for (int k = 0; k <= 4; ++k) {
      EXPECT_NEAR(b.sums[k], a.sums[k] / 10000, 1e-12);
      EXPECT_NEAR(b.crits[k], a.crits[k] / (criterion == 2 ? 10000 : 100), 1e-12);
      if (k > 0) {
        EXPECT_LT(a.sums[k], a.sums[k - 1]);
      }
    }
    double total = 0;
    for (int k = 0; k < a.edges.count; ++k) {
      EXPECT_FALSE(a.edges.vertices[2 * k] <= n && a.edges.vertices[2 * k + 1] > n);
      total += a.edges.lengths[k];
    }
    EXPECT_NEAR(a.stats.totalLength, total, 1e-9);
    EXPECT_NEAR(a.stats.leastSquares, a.sums[4], 1e-9);
  }
  // K = 0: only the tree's sum and criterion, also in the input's units.
  args.K = 0;
  args.criterion = 1;
  const RunResult a = RunWith(testing::Packed(big), n, kMethodNj, args);
  const RunResult b = RunWith(testing::Packed(small), n, kMethodNj, args);
  ASSERT_EQ(b.edges.count, 2 * n - 3);
  EXPECT_NEAR(b.sums[0], a.sums[0] / 10000, 1e-12);
  EXPECT_NEAR(b.crits[0], a.crits[0] / 100, 1e-12);
  EXPECT_NEAR(b.sums[0], b.stats.leastSquares, 1e-12);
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
