// Circular order reconstruction and MW: the insertion builds (MW's against a plain rendering of
// its rules), the scan over start pairs with its tie rule (checked against a plain serial scan
// through the public steps), threads that do not change the result, start options, weights and
// their failures.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/ReferenceMw.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

double Squares(const SquareDistances& D, const SquareDistances& T, const SquareDistances& W, int n) {
  double s = 0.0;
  for (int a = 1; a < n; ++a)
    for (int b = a + 1; b <= n; ++b) {
      const double e = D[a][b] - T[a][b];
      s += W[a][b] * (e * e);
    }
  return s;
}

struct Result {
  SquareDistances T;
  EdgeList edges;
};

// The method as its steps describe it, one trial after the other: build, refit with 10 sweeps,
// score, keep the first of equal scores; then the final build and refit.
Result SerialScan(CMyFunctions& f, const SquareDistances& D, const SquareDistances& W, int method) {
  const int n = f.m_n;
  SquareDistances Tw(n), T(n);
  EdgeList edges(2 * n);
  std::vector<int> order(n + 1, 0);
  const int sweeps = 10;
  bool found = false;
  double best = 0.0;
  int bi = 0, bj = 0;
  auto build = [&](int i, int j) {
    if (method == kMethodCircularOrder) {
      f.CircularOrder(D, order, i, j);
      f.CircularOrderMethodCore(D, Tw, order);
    } else {
      order[0] = 1;
      order[1] = i;
      order[2] = j;
      EXPECT_EQ(f.MwBuildFromPair(D, Tw, order, W), 1);
    }
  };
  const bool local = method == kMethodMw && D[0][0] == 2.0;
  for (int i = 1; i <= (local ? 1 : n); ++i) {
    for (int j = method == kMethodMw ? i + 1 : 1; j <= n; ++j) {
      if (j == i || (method == kMethodMw && W[i][j] == 0)) continue;
      build(i, j);
      EXPECT_EQ(f.RefitEdgeLengths(D, Tw, T, W, sweeps, edges.vertices, edges.lengths), 1);
      const double s = method == kMethodMw ? Squares(D, T, W, n) : Squares(D, T, SquareDistances::Constant(n, 1.0), n);
      if (!found || s < best) {
        found = true;
        best = s;
        bi = i;
        bj = j;
      }
    }
  }
  Result r{SquareDistances(n), EdgeList(2 * n)};
  build(bi, bj);
  const int finalSweeps = n <= 10 ? 15 : 2 * n - 3;
  EXPECT_EQ(f.RefitEdgeLengths(D, Tw, r.T, W, finalSweeps, r.edges.vertices, r.edges.lengths), 1);
  return r;
}

Result RunSearch(CMyFunctions& f, const SquareDistances& D, const SquareDistances& W, int method) {
  const int n = f.m_n;
  Result r{SquareDistances(n), EdgeList(2 * n)};
  const int sweeps = 10;
  if (method == kMethodCircularOrder) {
    f.RunCircularOrder(D, W, r.T, sweeps, r.edges.vertices, r.edges.lengths);
  } else {
    f.RunMW(D, W, r.T, sweeps, r.edges.vertices, r.edges.lengths);
  }
  return r;
}

// A matrix of small integers: many trial trees tie exactly.
SquareDistances IntegerMatrix(int n, unsigned seed) {
  SquareDistances M = testing::RandomMatrix(n, seed, 1.0, 4.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) M[i][j] = i == j ? 0.0 : std::floor(M[i][j]);
  return M;
}

// The winner and its tree are those of the serial scan, to the bit, with and without threads.
TEST(SearchMethods, ScanMatchesTheSerialStepsWithAndWithoutThreads) {
  const struct {
    const char* name;
    int method;
    double option;  // D[0][0]: the MW start option
    int n;
    std::function<SquareDistances(int)> matrix;
    bool zeroPair;  // MW: W[1][2] = 0 must be skipped
  } cases[] = {
      {"circular random", kMethodCircularOrder, 0.0, 14, [](int n) { return testing::RandomMatrix(n, 3); }, false},
      {"circular integers", kMethodCircularOrder, 0.0, 13, [](int n) { return IntegerMatrix(n, 4); }, false},
      {"circular all equal", kMethodCircularOrder, 0.0, 12, [](int n) {
         SquareDistances M(n);
         for (int i = 1; i <= n; ++i)
           for (int j = 1; j <= n; ++j) M[i][j] = i == j ? 0.0 : 1.0;
         return M;
       }, false},
      {"circular three", kMethodCircularOrder, 0.0, 3, [](int n) { return testing::RandomMatrix(n, 5); }, false},
      {"MW global", kMethodMw, 1.0, 14, [](int n) { return testing::RandomMatrix(n, 6); }, false},
      {"MW local", kMethodMw, 2.0, 14, [](int n) { return testing::RandomMatrix(n, 6); }, false},
      {"MW integers", kMethodMw, 1.0, 13, [](int n) { return IntegerMatrix(n, 7); }, false},
      {"MW zero-weight pair", kMethodMw, 1.0, 12, [](int n) { return testing::RandomMatrix(n, 8); }, true},
      {"MW three", kMethodMw, 1.0, 3, [](int n) { return testing::RandomMatrix(n, 9); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    SquareDistances D = c.matrix(n);
    D[0][0] = c.option;
    SquareDistances W = c.method == kMethodMw ? SquareDistances(n) : SquareDistances::Constant(n, 1.0);
    if (c.method == kMethodMw) {
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) W[i][j] = i == j ? 1.0 : 1.0 / (D[i][j] * D[i][j]);
      if (c.zeroPair) W[1][2] = W[2][1] = 0.0;
    }
    W[0][0] = 1.0;
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = n;
    f.m_nMethod = c.method;
    const Result expected = SerialScan(f, D, W, c.method);
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      ctx.threads = threads;
      const Result got = RunSearch(f, D, W, c.method);
      ASSERT_EQ(ctx.runStatus, 1);
      EXPECT_TRUE(ui.Messages().empty());
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) ASSERT_EQ(got.T[i][j], expected.T[i][j]) << i << "," << j;
      for (int k = 0; k < 2 * n - 3; ++k) {
        EXPECT_EQ(got.edges.vertices[2 * k], expected.edges.vertices[2 * k]);
        EXPECT_EQ(got.edges.lengths[k], expected.edges.lengths[k]);
      }
    }
    if (c.method == kMethodMw && c.option == 1.0) {
      // D's start option is only read.
      EXPECT_EQ(D[0][0], 1.0);
    }
  }
}

// Each MW build, with its pruned scans, gives the insertion order and tree metric of the rules
// read one pair at a time: random values, small integers (exact ties between places), weights of
// 1 (ties everywhere) and weights with zeros, on sizes where a step's pairs span several vectors.
TEST(SearchMethods, MwBuildMatchesThePlainRules) {
  const struct {
    const char* name;
    int n;
    bool integers;
    int weights;  // 0: 1 / D^2, 1: every weight 1, 2: 1 / D^2 with every third pair 0
  } cases[] = {{"reals", 37, false, 0},         {"integers", 30, true, 0},     {"unit weights", 33, true, 1},
               {"zero weights", 29, false, 2},  {"reals larger", 70, false, 0}, {"reals unit weights", 52, false, 1},
               {"zero weights larger", 61, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const SquareDistances D = c.integers ? IntegerMatrix(n, 21) : testing::RandomMatrix(n, 22);
    SquareDistances W(n);
    int count = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        double w = c.weights == 1 ? 1.0 : 1.0 / (D[i][j] * D[i][j]);
        if (c.weights == 2 && ++count % 3 == 0) w = 0.0;
        W[i][j] = W[j][i] = w;
      }
    for (int i = 1; i <= n; ++i) W[i][i] = 1.0;
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = n;
    const std::pair<int, int> starts[] = {{1, 2}, {3, n}, {n - 1, n}, {5, 9}};
    for (const auto& [i, j] : starts) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      std::vector<int> expectedOrder;
      SquareDistances expected(n), got(n);
      testing::ReferenceMwBuild(D, W, n, i, j, expectedOrder, expected);
      std::vector<int> record(n + 1, 0);
      record[0] = 1;
      record[1] = i;
      record[2] = j;
      ASSERT_EQ(f.MwBuildFromPair(D, got, record, W), 1);
      for (int k = 1; k <= n; ++k) ASSERT_EQ(record[k], expectedOrder[k]) << "insertion " << k;
      for (int x = 1; x <= n; ++x)
        for (int y = 1; y <= n; ++y) ASSERT_EQ(got[x][y], expected[x][y]) << x << "," << y;
    }
  }
}

// The first two objects of an order are joined at max(D, 0.0002 (n-1)); D keeps its zero.
TEST(SearchMethods, StartEdgeHasAFloorAndDIsOnlyRead) {
  for (int n : {3, 6}) {
    SCOPED_TRACE(n);
    SquareDistances D = testing::RandomMatrix(n, 11);
    D[1][2] = D[2][1] = 0.0;
    const SquareDistances before = D;
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = n;
    SquareDistances Tw(n);
    std::vector<int> order(n + 1);
    for (int k = 1; k <= n; ++k) order[k] = k;
    f.CircularOrderMethodCore(D, Tw, order);
    EXPECT_EQ(Tw[1][2], 0.0002 * (n - 1));
    const SquareDistances W = SquareDistances::Constant(n, 1.0);
    std::vector<int> record(n + 1, 0);
    record[0] = 1;
    record[1] = 1;
    record[2] = 2;
    SquareDistances Tm(n);
    ASSERT_EQ(f.MwBuildFromPair(D, Tm, record, W), 1);
    // Every later insertion leaves the start edge or splits it; the pair keeps its path.
    EXPECT_GE(Tm[1][2], 0.0002 * (n - 1) - 1e-12);
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) EXPECT_EQ(D[i][j], before[i][j]);
    // The insertion list holds every object once.
    std::vector<int> seen(n + 1, 0);
    for (int k = 1; k <= n; ++k) ++seen[record[k]];
    for (int k = 1; k <= n; ++k) EXPECT_EQ(seen[k], 1);
  }
}

// On a tree metric both builds find the tree: the right topology, distances within the floors.
TEST(SearchMethods, BuildsRecoverATreeMetric) {
  for (int n : {4, 7, 12}) {
    const testing::RandomTree t = testing::MakeRandomTree(n, 50 + n);
    const SquareDistances D = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = n;
    const SquareDistances W = SquareDistances::Constant(n, 1.0);
    for (int method : {kMethodCircularOrder, kMethodMw}) {
      SCOPED_TRACE(std::to_string(method) + " n " + std::to_string(n));
      SquareDistances Tw(n);
      std::vector<int> order(n + 1, 0);
      if (method == kMethodCircularOrder) {
        f.CircularOrder(D, order, 2, n);
        f.CircularOrderMethodCore(D, Tw, order);
      } else {
        order[0] = 1;
        order[1] = 2;
        order[2] = n;
        ASSERT_EQ(f.MwBuildFromPair(D, Tw, order, W), 1);
      }
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) EXPECT_NEAR(Tw[i][j], D[i][j], 0.0002 * n * n);
      EdgeList e(2 * n);
      ASSERT_EQ(f.BuildEdgesFromTreeMetric(Tw, e.vertices, e.lengths, n), 1);
      EXPECT_EQ(testing::Splits(e.vertices, 2 * n - 3, n), testing::Splits(t.vertices, 2 * n - 3, n));
    }
  }
}

// An object whose weights are all zero still gets a place; nothing turns into a NaN.
TEST(SearchMethods, ZeroWeightsOfAnObjectGiveAValidTree) {
  const int n = 8;
  SquareDistances D = testing::RandomMatrix(n, 12);
  D[0][0] = 1.0;
  SquareDistances W(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) W[i][j] = (i == 5 || j == 5) && i != j ? 0.0 : 1.0;
  W[0][0] = 1.0;
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  f.m_n = n;
  const Result r = RunSearch(f, D, W, kMethodMw);
  ASSERT_EQ(ctx.runStatus, 1);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_TRUE(std::isfinite(r.T[i][j]));
  EXPECT_EQ(testing::Splits(r.edges.vertices, 2 * n - 3, n).size(), static_cast<std::size_t>(n - 3));
}

}  // namespace
}  // namespace kauri
