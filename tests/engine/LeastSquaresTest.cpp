// Circular order, the edge builder and the least-squares refit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/LeastSquares.h"
#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

// The declaration order matters: members are initialised from top to bottom, ctx is built from ui,
// and f from ctx.
struct Fixture {
  RecordingUi ui;
  EngineContext ctx{ui};
  CMyFunctions f{ctx};
};

TEST(CircularOrder, FourObjectTree) {
  // ((1,2),(3,4)) with unit branch lengths.
  SquareDistances T(4);
  // Row and column 0 are padding for indices that start at 1. Neighbours lie 1 + 1 = 2 apart; the
  // other pairs also cross the inner edge, which gives 3.
  const double d[5][5] = {{0}, {0, 0, 2, 3, 3}, {0, 2, 0, 3, 3}, {0, 3, 3, 0, 2}, {0, 3, 3, 2, 0}};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) T[i][j] = d[i][j];
  Fixture fx;
  fx.f.m_n = 4;
  std::vector<int> order(5);
  fx.f.CircularOrder(T, order, 1, 4);
  // Element 0 is padding and keeps its initial 0; the order itself fills 1 to 4.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(EdgeBuilder, ThreeObjectsAndShortEdges) {
  SquareDistances T(3);
  T[1][2] = T[2][1] = 3.0;  // star with lengths 1, 2, 0.000015
  T[1][3] = T[3][1] = 1.000015;
  T[2][3] = T[3][2] = 2.000015;
  Fixture fx;
  EdgeList e(3);
  ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(T, e.vertices, e.lengths, 3), 1);
  // Edge k joins vertices[2k] and vertices[2k + 1], and 4 is the inner vertex. The edges are thus
  // those of objects 2, 1 and 3, in the order of the lengths checked below.
  EXPECT_EQ(e.vertices, (std::vector<std::int32_t>{4, 2, 1, 4, 4, 3}));
  EXPECT_NEAR(e.lengths[0], 2.0, 1e-12);
  EXPECT_NEAR(e.lengths[1], 1.0, 1e-12);
  EXPECT_EQ(e.lengths[2], 0.0);  // 0.000015 lies within 0.00001 of 0.00001
}

TEST(EdgeBuilder, RecoversRandomTreesAndSurvivesNonMetrics) {
  Fixture fx;
  for (int n : {4, 7, 30, 120}) {
    const testing::RandomTree t = testing::MakeRandomTree(n, n);
    // An unrooted tree with n leaves and inner vertices of degree three has n pendant and n - 3
    // inner edges.
    const int m = 2 * n - 3;
    const SquareDistances T = testing::TreeMetricOf(t.vertices, t.lengths, m, n);
    EdgeList e(m);
    ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(T, e.vertices, e.lengths, n), 1);
    // Splits compare the topologies by how edges divide the leaves, so edge order and inner vertex
    // numbers may differ from the generated tree.
    EXPECT_EQ(testing::Splits(e.vertices, m, n), testing::Splits(t.vertices, m, n));
    const SquareDistances back = testing::TreeMetricOf(e.vertices, e.lengths, m, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(back[i][j], T[i][j], 1e-9);
    // New inner vertices are numbered in the order they are made.
    for (int k = 0; k < 2 * m; ++k) EXPECT_LE(e.vertices[k], 2 * n - 2);
  }
  // A matrix that is no tree metric (branch points past the path's end) still gives 2n-3 edges.
  const int n = 25;
  // Random distances up to 10 follow no tree, so only the shape of the result is tested here, not
  // its lengths.
  const SquareDistances R = testing::RandomMatrix(n, 3, 0.0, 10.0);
  EdgeList e(2 * n - 3);
  ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(R, e.vertices, e.lengths, n), 1);
  lsq::EdgeTree tree;
  // Having 2n - 3 = 47 edges is not enough: they must also connect into a tree that the refit's
  // own structure can be built from.
  EXPECT_TRUE(lsq::BuildEdgeTree(e.vertices, n, tree));
}

// Brute force: the weight of the leaf pairs whose path crosses both edges.
double CrossingWeight(const std::vector<std::int32_t>& vertices, int m, int n, int e, int f,
                      const SquareDistances& W) {
  // Walks the tree from one end of the edge without stepping over that edge, so the leaves reached
  // are exactly those on that end's side. The arrays have 2n - 1 places because vertices run from
  // 1 to 2n - 2 and index 0 is unused.
  auto side = [&](int edge) {
    // Leaves on the side of end0 of `edge`.
    std::vector<std::vector<std::pair<int, int>>> adj(2 * n - 1);
    for (int k = 0; k < m; ++k) {
      adj[vertices[2 * k]].push_back({vertices[2 * k + 1], k});
      adj[vertices[2 * k + 1]].push_back({vertices[2 * k], k});
    }
    std::vector<bool> seen(2 * n - 1, false), leaf(n + 1, false);
    std::vector<int> stack{vertices[2 * edge]};
    seen[vertices[2 * edge]] = true;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (v <= n) leaf[v] = true;
      for (auto [w, k] : adj[v])
        if (k != edge && !seen[w]) {
          seen[w] = true;
          stack.push_back(w);
        }
    }
    return leaf;
  };
  // In a tree, the path between two leaves crosses an edge exactly when the leaves lie on opposite
  // sides of it. With e equal to f this gives the weight crossing a single edge, the diagonal
  // coefficient.
  const std::vector<bool> se = side(e), sf = side(f);
  double total = 0;
  for (int x = 1; x <= n; ++x)
    for (int y = x + 1; y <= n; ++y)
      if (se[x] != se[y] && sf[x] != sf[y]) total += W[x][y];
  return total;
}

TEST(NormalEquations, EachCoefficientIsTheWeightOfThePairsCrossingBothEdges) {
  for (int n : {3, 4, 5, 9, 16}) {
    for (bool unit : {true, false}) {
      SCOPED_TRACE(n);
      const testing::RandomTree t = testing::MakeRandomTree(n, 100 + n);
      const int m = 2 * n - 3;
      Fixture fx;
      EdgeList e(m);
      ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(testing::TreeMetricOf(t.vertices, t.lengths, m, n), e.vertices,
                                              e.lengths, n),
                1);
      lsq::EdgeTree tree;
      ASSERT_TRUE(lsq::BuildEdgeTree(e.vertices, n, tree));
      ASSERT_EQ(tree.postOrder.size(), static_cast<std::size_t>(m));
      EXPECT_EQ(tree.postOrder.back(), tree.root);
      // The pendant edges come first, every inner edge after its two children, and each leaf once
      // in the leaf sequence.
      std::vector<int> position(m);
      // Inverts the post-order, so that the placement of a child can be compared with that of its
      // parent.
      for (int p = 0; p < m; ++p) position[tree.postOrder[p]] = p;
      for (int p = 0; p < m; ++p) {
        const int edge = tree.postOrder[p];
        // For n = 5 the seven placements split into 0 to 4 for pendant edges and 5 and 6 for inner
        // ones, with the root at 6. For n = 3 every edge is pendant, and the child checks are not
        // reached.
        EXPECT_EQ(tree.pendantPlacement[edge], p < n) << "placement " << p;
        if (!tree.pendantPlacement[edge] && edge != tree.root) {
          EXPECT_LT(position[tree.child1[edge]], p);
          EXPECT_LT(position[tree.child2[edge]], p);
        }
      }
      // Sorts a copy, because the tree is still needed in its own order for the equations below.
      std::vector<int> leaves = tree.leafSequence;
      std::sort(leaves.begin(), leaves.end());
      for (int x = 1; x <= n; ++x) EXPECT_EQ(leaves[x - 1], x);
      // With unit weights a coefficient is a plain count of pairs: in a tree of four objects the
      // inner edge has 2 * 2 = 4 on the diagonal and a pendant edge 3. Random weights catch code
      // that counts pairs instead of adding their weights.
      const SquareDistances W = unit ? SquareDistances::Constant(n, 1.0) : testing::RandomMatrix(n, 7, 0.5, 2.0);
      const SquareDistances D = testing::RandomMatrix(n, 8);
      std::vector<double> A, b;
      lsq::NormalEquations(tree, D, W, A, b);
      for (int k = 0; k < m; ++k) {
        for (int q = 0; q < m; ++q) {
          // A is a full m by m matrix stored row after row, so both (k, q) and (q, k) are checked.
          EXPECT_NEAR(A[k * m + q], CrossingWeight(e.vertices, m, n, k, q, W), 1e-9) << k << "," << q;
        }
        double rhs = 0;  // weighted dissimilarities of the pairs crossing edge k
        for (int x = 1; x <= n; ++x)
          for (int y = x + 1; y <= n; ++y) {
            // A weight matrix with a single nonzero pair turns CrossingWeight into a yes-or-no
            // question: does the path from x to y cross edge k?
            SquareDistances one(n);
            one[x][y] = one[y][x] = 1;
            if (CrossingWeight(e.vertices, m, n, k, k, one) > 0) rhs += W[x][y] * D[x][y];
          }
        EXPECT_NEAR(b[k], rhs, 1e-9);
      }
    }
  }
}

TEST(Refit, ExactTreeMetricStaysUnchanged) {
  for (int n : {3, 6, 25}) {
    const testing::RandomTree t = testing::MakeRandomTree(n, 40 + n, 0.01, 1.0);
    const int m = 2 * n - 3;
    const SquareDistances D = testing::TreeMetricOf(t.vertices, t.lengths, m, n);
    Fixture fx;
    // RefitEdgeLengths takes no object count among its arguments, so m_n is set before the call.
    fx.f.m_n = n;
    EdgeList built(m), fitted(m);
    ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(D, built.vertices, built.lengths, n), 1);
    SquareDistances T2(n);
    const int sweeps = 3 * n;
    // D serves both as the data and as the metric that fixes the topology. The built lengths
    // already fit with zero error, so the sweeps have nothing to correct.
    ASSERT_EQ(fx.f.RefitEdgeLengths(D, D, T2, SquareDistances::Constant(n, 1.0), sweeps, fitted.vertices,
                                    fitted.lengths),
              1);
    // Equal vertex lists mean that index k names the same edge in both results, which the
    // comparison of lengths relies on.
    EXPECT_EQ(fitted.vertices, built.vertices);
    for (int k = 0; k < m; ++k) EXPECT_NEAR(fitted.lengths[k], built.lengths[k], 1e-9);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(T2[i][j], D[i][j], 1e-9);
  }
}

TEST(Refit, NegativeLeastSquaresLengthBecomesZero) {
  // Four objects whose least-squares inner edge would be negative: the quartet prefers the other
  // pairing, and the topology forced by T is ((1,2),(3,4)).
  const int n = 4;
  SquareDistances T(n), D(n);
  const double t[5][5] = {{0}, {0, 0, 2, 3, 3}, {0, 2, 0, 3, 3}, {0, 3, 3, 0, 2}, {0, 3, 3, 2, 0}};
  // For the topology ((1,2),(3,4)) the unconstrained inner length is the mean of the four cross
  // pairs less half the sum of the two cherries: (2 + 3 + 3 + 2) / 4 - (3 + 3) / 2 = -0.5.
  const double d[5][5] = {{0}, {0, 0, 3, 2, 3}, {0, 3, 0, 3, 2}, {0, 2, 3, 0, 3}, {0, 3, 2, 3, 0}};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      T[i][j] = t[i][j];
      D[i][j] = d[i][j];
    }
  Fixture fx;
  fx.f.m_n = n;
  EdgeList e(5);
  SquareDistances T2(n);
  ASSERT_EQ(fx.f.RefitEdgeLengths(D, T, T2, SquareDistances::Constant(n, 1.0), 30, e.vertices, e.lengths), 1);
  // Finds the inner edge by its two ends above n, so the test does not depend on where the builder
  // places it.
  int inner = -1;
  for (int k = 0; k < 5; ++k)
    if (e.vertices[2 * k] > n && e.vertices[2 * k + 1] > n) inner = k;
  ASSERT_GE(inner, 0);
  EXPECT_EQ(e.lengths[inner], 0.0);
  for (int k = 0; k < 5; ++k) {
    EXPECT_GE(e.lengths[k], 0.0);
    if (k != inner) {
      // With the inner edge at 0 the tree is a star. Each object's distances sum to 8 and the
      // star's total length is 16 / 3, so 2x + 16 / 3 = 8 gives x = 4 / 3. Clamping the inner edge
      // alone would not do: the pendant edges must be fitted again around it.
      EXPECT_NEAR(e.lengths[k], 4.0 / 3.0, 1e-9);  // the star's least-squares lengths
    }
  }
}

TEST(Refit, ZeroSweepsKeepTheBuildersLengths) {
  const int n = 12;
  // A random matrix is no tree metric, so the builder's lengths are not already the fitted ones
  // and a stray sweep would show up as a change.
  const SquareDistances D = testing::RandomMatrix(n, 2);
  Fixture fx;
  fx.f.m_n = n;
  EdgeList built(2 * n - 3), fitted(2 * n - 3);
  ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(D, built.vertices, built.lengths, n), 1);
  SquareDistances T2(n);
  const int zero = 0;
  ASSERT_EQ(fx.f.RefitEdgeLengths(D, D, T2, SquareDistances::Constant(n, 1.0), zero, fitted.vertices, fitted.lengths),
            1);
  EXPECT_EQ(fitted.lengths, built.lengths);
  const SquareDistances metric = testing::TreeMetricOf(built.vertices, built.lengths, 2 * n - 3, n);
  // Even without sweeps, T2 must be filled with the path lengths of the returned edges, not with a
  // copy of the input D.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(T2[i][j], metric[i][j], 1e-12);
}

// The unit-weight sweeps form each row's sum from tree sums; they must agree with the plain
// sweeps over the dense equations.
TEST(Refit, UnitWeightSweepsAgreeWithTheDenseOnes) {
  for (int n : {4, 11, 37, 90}) {
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(n);
      const SquareDistances D = testing::RandomMatrix(n, seed * 7 + n, 0.0, 2.0);
      Fixture fx;
      fx.f.m_n = n;
      SquareDistances C(n);
      // Neighbor Joining turns the random data into a tree metric C. The topology comes from C,
      // while the equations are formed from D, so the sweeps have real errors to reduce.
      fx.f.RunNJ(D, C);
      const int m = 2 * n - 3;
      EdgeList e(m);
      ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(C, e.vertices, e.lengths, n), 1);
      lsq::EdgeTree tree;
      ASSERT_TRUE(lsq::BuildEdgeTree(e.vertices, n, tree));
      const SquareDistances W = SquareDistances::Constant(n, 1.0);
      std::vector<double> A, b, diag, rhs;
      lsq::NormalEquations(tree, D, W, A, b);
      lsq::DiagonalAndRightHandSide(tree, D, W, diag, rhs);
      // Compared exactly: the shortcut that forms only the diagonal and right-hand side must give
      // the same bits as the full equations.
      EXPECT_EQ(rhs, b);
      for (int k = 0; k < m; ++k) EXPECT_EQ(diag[k], A[k * m + k]);
      // Both sweeps work in place, so each gets its own copy of the same starting lengths. After
      // equal numbers of sweeps the results are comparable even if neither has converged.
      std::vector<double> dense(e.lengths.begin(), e.lengths.end()), fast = dense;
      const int sweeps = 3 * n;
      lsq::SweepDense(A, b, m, sweeps, dense);
      lsq::SweepUnitWeights(tree, diag, rhs, sweeps, fast);
      double scale = 0;
      for (double v : dense) scale = std::max(scale, std::abs(v));
      // The two sweeps add their terms in different ways and round differently, so the tolerance
      // is relative to the longest edge instead of demanding equal bits.
      for (int k = 0; k < m; ++k) EXPECT_NEAR(fast[k], dense[k], 1e-9 * scale) << "edge " << k;
    }
  }
}

// The runner's plain trees keep their matrices in triangular storage: the edges, the refit and
// the statistics there are those of the square forms with every weight 1, to the bit.
TEST(Refit, TriangularStorageGivesTheSquareResults) {
  for (int n : {3, 4, 12, 45}) {
    SCOPED_TRACE(n);
    const SquareDistances D = testing::RandomMatrix(n, 60 + n, 0.0, 2.0);
    Fixture fx;
    fx.f.m_n = n;
    SquareDistances C(n);
    fx.f.RunNJ(D, C);
    PackedDistances d = testing::Packed(D), c = testing::Packed(C);
    // The views work on the storage of d and c, so these vectors must outlive them, and a write
    // through Ct replaces the metric held in c.
    const TriangleView Dt(d.data(), n), Ct(c.data(), n);
    const int m = 2 * n - 3;
    EdgeList square(m), triangle(m);
    ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(C, square.vertices, square.lengths, n), 1);
    // Must come before the refit below, which overwrites the metric that this call reads.
    ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(Ct, triangle.vertices, triangle.lengths, n), 1);
    EXPECT_EQ(triangle.vertices, square.vertices);
    EXPECT_EQ(triangle.lengths, square.lengths);

    SquareDistances W = SquareDistances::Constant(n, 1.0);
    W[0][0] = 1.0;
    SquareDistances T(n);
    const int sweeps = 3 * n;
    // The square refit writes to a separate T and leaves C alone, which makes T the reference for
    // the result that the triangular form stores over its own input.
    ASSERT_EQ(fx.f.RefitEdgeLengths(D, C, T, W, sweeps, square.vertices, square.lengths), 1);
    // The refitted metric goes over the method's own, which is read first.
    ASSERT_EQ(fx.f.RefitEdgeLengthsUnitWeights(Dt, Ct, Ct, sweeps, triangle.vertices, triangle.lengths), 1);
    EXPECT_EQ(triangle.vertices, square.vertices);
    EXPECT_EQ(triangle.lengths, square.lengths);
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) ASSERT_EQ(Ct.Cell(i, j), T[i][j]) << i << "," << j;

    // Switch 0 asks for the mean and the maximum over all pairs. The triangular overload takes no
    // weights and is expected to give these full figures.
    W[0][0] = 0.0;
    FitStatistics expected, got;
    fx.f.ComputeFitStatistics(D, T, expected, W, square.lengths, m);
    fx.f.ComputeFitStatistics(Dt, Ct, got, triangle.lengths, m);
    EXPECT_EQ(got.leastSquares, expected.leastSquares);
    EXPECT_EQ(got.meanDeviation, expected.meanDeviation);
    EXPECT_EQ(got.maxDeviation, expected.maxDeviation);
    EXPECT_EQ(got.totalLength, expected.totalLength);
  }
}

TEST(Refit, EdgeNoPairCrossesKeepsItsLength) {
  // Weights of zero on every pair that crosses the pendant edge of object 1.
  const int n = 5;
  const testing::RandomTree t = testing::MakeRandomTree(n, 3);
  const int m = 2 * n - 3;
  const SquareDistances T = testing::TreeMetricOf(t.vertices, t.lengths, m, n);
  SquareDistances W(n), D = testing::RandomMatrix(n, 4);
  // The pendant edge of object 1 is crossed by the pairs (1, y) only. With these at weight 0 its
  // diagonal coefficient and right-hand side are both 0, and dividing one by the other would give
  // NaN.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) W[i][j] = (i == 1 || j == 1) ? 0.0 : 1.0;
  Fixture fx;
  fx.f.m_n = n;
  EdgeList built(m), fitted(m);
  ASSERT_EQ(fx.f.BuildEdgesFromTreeMetric(T, built.vertices, built.lengths, n), 1);
  SquareDistances T2(n);
  ASSERT_EQ(fx.f.RefitEdgeLengths(D, T, T2, W, 15, fitted.vertices, fitted.lengths), 1);
  for (int k = 0; k < m; ++k) {
    EXPECT_TRUE(std::isfinite(fitted.lengths[k]));
    if (fitted.vertices[2 * k] == 1 || fitted.vertices[2 * k + 1] == 1) {
      // Exact equality, since the edge must be skipped and not merely refitted to something close.
      // The other edges only have to stay finite.
      EXPECT_EQ(fitted.lengths[k], built.lengths[k]);
    }
  }
}

TEST(FitStatistics, PerfectFitStarAndSwitch) {
  // Star of three objects with lengths 1, 2 and 3.
  SquareDistances D(3), T(3);
  // Each distance is the sum of two arms: 1 + 2 = 3, 1 + 3 = 4 and 2 + 3 = 5.
  const double d[4][4] = {{0}, {0, 0, 3, 4}, {0, 3, 0, 5}, {0, 4, 5, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) D[i][j] = T[i][j] = d[i][j];
  Fixture fx;
  fx.f.m_n = 3;
  const std::vector<double> lengths{1, 2, 3};
  SquareDistances W = SquareDistances::Constant(3, 1.0);
  W[0][0] = 0.0;
  FitStatistics s;
  fx.f.ComputeFitStatistics(D, T, s, W, lengths, 3);
  EXPECT_EQ(s.leastSquares, 0.0);
  EXPECT_EQ(s.meanDeviation, 0.0);
  EXPECT_EQ(s.maxDeviation, 0.0);
  EXPECT_EQ(s.totalLength, 6.0);
  // Deviations 0.5, 0, 1 on the pairs (1,2), (1,3), (2,3).
  T[1][2] = T[2][1] = 3.5;
  // Only T moves, so the edge lengths, and with them the total of 6, stay as they were.
  T[2][3] = T[3][2] = 4.0;
  fx.f.ComputeFitStatistics(D, T, s, W, lengths, 3);
  // The squares give 0.25 + 0 + 1 = 1.25, and the mean is (0.5 + 0 + 1) / 3 = 0.5.
  EXPECT_DOUBLE_EQ(s.leastSquares, 1.25);
  EXPECT_DOUBLE_EQ(s.meanDeviation, 0.5);
  EXPECT_DOUBLE_EQ(s.maxDeviation, 1.0);
  // Any other switch value: only the sum and the length; the maximum keeps the pair (1, 2).
  W[0][0] = 1.0;
  fx.f.ComputeFitStatistics(D, T, s, W, lengths, 3);
  EXPECT_DOUBLE_EQ(s.leastSquares, 1.25);
  EXPECT_EQ(s.meanDeviation, 0.0);
  // The pair (2, 3) deviates by 1, yet the figure stays at |3 - 3.5| = 0.5, so with this switch it
  // must not be read as the maximum over all pairs.
  EXPECT_DOUBLE_EQ(s.maxDeviation, 0.5);
  EXPECT_EQ(s.totalLength, 6.0);
}

}  // namespace
}  // namespace kauri
