// BioNJ against a rendering of its rules built from the method's own member routines with the
// plain pair search, and its helpers on hand-made working matrices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

using F = CMyFunctions;

BioNJMatrix MakeDelta(const SquareDistances& D, int n) {
  BioNJMatrix delta;
  delta.n = n;
  delta.stride = n + 1;
  delta.cells = LargeBuffer<float>(delta.stride * delta.stride);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (i != j) delta[i][j] = static_cast<float>(D[i][j]);
  return delta;
}

SquareDistances ReferenceBioNJ(const SquareDistances& D, int n) {
  SquareDistances C(n);
  BioNJMatrix delta = MakeDelta(D, n);
  std::vector<int> slot(n + 1);
  std::vector<double> height(n + 1, 0.0);
  for (int x = 1; x <= n; ++x) slot[x] = x;
  for (int r = n; r > 3; --r) {
    F::BioNJComputeRowSums(delta, n);
    int a, b;
    F::BioNJFindBestPair(delta, r, n, a, b);
    const float vab = F::BioNJVariance(delta, a, b);
    float la = F::BioNJBranchLength(delta, a, b, r);
    float lb = F::BioNJBranchLength(delta, b, a, r);
    const double lambda = F::BioNJLambda(delta, a, b, vab, n, r);
    for (int k = 1; k <= n; ++k) {
      if (k == a || k == b || F::BioNJIsRemoved(delta, k)) continue;
      const float dk = F::BioNJReducedDistance(delta, a, la, b, lb, k, lambda);
      const float vk = F::BioNJReducedVariance(delta, a, b, k, lambda, vab);
      (a > k ? delta[a][k] : delta[k][a]) = dk;
      (a > k ? delta[k][a] : delta[a][k]) = vk;
    }
    if (la < 0.00001f) la = 0.00001f;
    if (lb < 0.00001f) lb = 0.00001f;
    for (int x = 1; x <= n; ++x) {
      if (slot[x] == b) height[x] += lb;
      if (slot[x] == a) height[x] += la;
    }
    for (int x = 1; x <= n; ++x)
      for (int y = 1; y <= n; ++y)
        if (slot[x] == b && slot[y] == a) C[x][y] = C[y][x] = height[x] + height[y];
    for (int x = 1; x <= n; ++x)
      if (slot[x] == b) slot[x] = a;
    delta[b][0] = 1.0f;
    for (int y = 1; y < b; ++y) delta[b][y] = 0.0f;
    for (int x = b + 1; x <= n; ++x) delta[x][b] = 0.0f;
  }
  BioNJLastThree last = F::BioNJFinalLengths(delta, n);
  double l[3] = {std::max(last.l1, 0.00001), std::max(last.l2, 0.00001), std::max(last.l3, 0.00001)};
  const int s[3] = {last.i1, last.i2, last.i3};
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y)
      for (int p = 0; p < 3; ++p)
        for (int q = p + 1; q < 3; ++q)
          if (slot[x] == s[p] && slot[y] == s[q]) C[x][y] = C[y][x] = height[x] + height[y] + l[p] + l[q];
  for (int x = 1; x <= n; ++x) C[x][x] = 0;
  return C;
}

// Above a few hundred objects the pairs are found without scanning every pair and the row sums
// are kept up to date; small values (criteria near 0, where the rule's 0.000001 matters) go
// through the plain scan.
TEST(BioNJ, FastSearchMatchesThePlainRuleToTheBit) {
  enum Values { kReals, kIntegers, kOnes, kSmall };
  const struct {
    int n;
    unsigned seed;
    int threads;
    Values values;
  } cases[] = {{4, 1, 1, kReals},      {9, 2, 1, kIntegers},   {33, 3, 1, kReals},    {60, 4, 1, kIntegers},
               {640, 5, 8, kReals},    {620, 6, 8, kIntegers}, {600, 7, 1, kReals},   {520, 8, 1, kIntegers},
               {300, 9, 8, kOnes},     {300, 10, 1, kSmall},   {1600, 11, 8, kReals}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    SquareDistances D = testing::RandomMatrix(c.n, c.seed);
    for (int i = 1; i <= c.n; ++i) {
      for (int j = 1; j <= c.n; ++j) {
        if (i == j) continue;
        if (c.values == kIntegers) D[i][j] = std::floor(D[i][j] * 3.0) + 1;
        if (c.values == kOnes) D[i][j] = 1.0;
        if (c.values == kSmall) D[i][j] *= 1e-4;
      }
    }
    RecordingUi ui;
    EngineContext ctx(ui);
    ctx.threads = c.threads;
    CMyFunctions f(ctx);
    f.m_n = c.n;
    SquareDistances C(c.n);
    f.RunBioNJ(D, C);
    const SquareDistances R = ReferenceBioNJ(D, c.n);
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j) ASSERT_EQ(C[i][j], R[i][j]) << i << "," << j;
    // The half-size form the runner uses, whose working matrix is filled on the threads.
    PackedDistances work = testing::Packed(D), tree = MakePacked(c.n);
    f.RunBioNJOnTriangle(TriangleView(work.data(), c.n), TriangleView(tree.data(), c.n));
    const TriangleView T(tree.data(), c.n);
    for (int i = 1; i <= c.n; ++i)
      for (int j = i + 1; j <= c.n; ++j) ASSERT_EQ(T.Cell(i, j), R[i][j]) << i << "," << j;
  }
}

TEST(BioNJ, PairSearchKeepsTheFirstUnlessALaterOneIsClearlySmaller) {
  // Four slots whose criteria are set through the distances; row sums fixed by hand.
  SquareDistances D(4);
  BioNJMatrix delta = MakeDelta(D, 4);
  for (int i = 1; i <= 4; ++i) delta[i][i] = 0.0f;
  // Q(x, y) = 2 d(x, y) with zero row sums; the scan order is (2,1), (3,1), (3,2), (4,1), ...
  auto setQ = [&](int x, int y, double q) { delta[x][y] = static_cast<float>(q / 2); };
  for (int x = 2; x <= 4; ++x)
    for (int y = 1; y < x; ++y) setQ(x, y, 10.0);
  setQ(3, 1, 5.0);
  setQ(4, 2, 5.0 - 0.0000004);  // smaller, but by less than 0.000001
  int a, b;
  F::BioNJFindBestPair(delta, 4, 4, a, b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
  setQ(4, 2, 5.0 - 0.0001);  // clearly smaller
  F::BioNJFindBestPair(delta, 4, 4, a, b);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 2);
}

TEST(BioNJ, LambdaHalfWithoutVarianceAndClampedOtherwise) {
  SquareDistances D = testing::RandomMatrix(5, 7);
  BioNJMatrix delta = MakeDelta(D, 5);
  EXPECT_EQ(F::BioNJLambda(delta, 2, 1, 0.0f, 5, 5), 0.5);
  // v(b, i) far above v(a, i): lambda above 1 becomes 1; the reverse gives 0.
  for (int i = 3; i <= 5; ++i) {
    delta[1][i] = 100.0f;  // v(1, i)
    delta[2][i] = 0.0f;    // v(2, i)
  }
  EXPECT_EQ(F::BioNJLambda(delta, 2, 1, 0.5f, 5, 5), 1.0);
  EXPECT_EQ(F::BioNJLambda(delta, 1, 2, 0.5f, 5, 5), 0.0);
  // With lambda 0.5 the new distance is the plain average of the two reduced distances.
  const float d = F::BioNJReducedDistance(delta, 2, 0.1f, 1, 0.2f, 4, 0.5);
  EXPECT_FLOAT_EQ(d, 0.5f * ((delta[4][2] - 0.1f) + (delta[4][1] - 0.2f)));
}

TEST(BioNJ, RecoversATreeMetric) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const int n = 20;
    const testing::RandomTree t = testing::MakeRandomTree(n, seed);
    const SquareDistances D = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = n;
    SquareDistances C(n);
    f.RunBioNJ(D, C);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(C[i][j], D[i][j], 1e-4 * (1 + D[i][j]));
  }
}

}  // namespace
}  // namespace kauri
