// The least-squares primitives of the transfer methods on hand-made trees.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hgt/TransferLeastSquares.h"
#include "hgt/TransferRecord.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri {
namespace {

using testing::HgtFixture;

TEST(TransferLeastSquares, CriterionCopyAndClosure) {
  SquareDistances A(5), B(5);
  B[1][2] = 2.0;  // one pair off by 2: S = 4
  B[2][1] = 99.0;  // the lower triangle is not read
  const SquareDistances W = testing::UnitWeights(5);
  struct Case {
    int k;
    double Q;
  };
  for (const Case& c : {Case{7, 2.0 / 3}, Case{10, kCriterionNotAvailable}, Case{12, kCriterionNotAvailable}}) {
    double S = 0, Q = 0;
    LeastSquaresCriterion(A, B, W, 5, c.k, S, Q);
    EXPECT_EQ(S, 4.0);
    EXPECT_DOUBLE_EQ(Q, c.Q) << c.k;
  }
  double S = 1, Q = 1;
  LeastSquaresCriterion(A, A, W, 5, 7, S, Q);
  EXPECT_EQ(S, 0.0);
  EXPECT_EQ(Q, 0.0);

  SquareDistances copy(5);
  A[0][3] = 7.0;
  A[4][0] = 8.0;
  CopyMatrix(A, copy, 5);
  EXPECT_EQ(copy[0][3], 7.0);
  EXPECT_EQ(copy[4][0], 8.0);

  // A tree of n = 3 leaves (vertex 4 inner) with the edge to leaf 3 missing, and its two transfer
  // vertices 5 and 6 unconnected.
  SquareDistances adjacency(6), closed(6);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) adjacency[i][j] = kNoEdge;
  adjacency[1][4] = adjacency[4][1] = 1.0;
  adjacency[2][4] = adjacency[4][2] = 2.0;
  CloseTreeDistancesWithTransfer(adjacency, closed, 3);
  EXPECT_EQ(closed[1][2], 3.0);
  EXPECT_GE(closed[1][3], kNoEdge);
  EXPECT_GE(closed[5][1], kNoEdge);
  CloseTreeDistances(adjacency, closed, 3);
  EXPECT_EQ(closed[2][1], 3.0);
  EXPECT_EQ(MinDouble(2.0, 2.0), 2.0);
  EXPECT_EQ(MinDouble(3.0, 2.0), 2.0);
}

TEST(TransferLeastSquares, ApplyTransferMovesASubtreeToTheMiddleOfAnEdge) {
  // ((1,2)5,(3,4)6): vertex 5 leaves 1 and 2 ... leaf 1 moves with 5 to the middle of edge 3-6.
  // Tree of n = 4 leaves: edges 1 (5,1), 2 (5,2), 3 (6,3), 4 (6,4), 5 (5,6).
  HgtFixture f;
  f.context.leafCount = 4;
  std::vector<std::int32_t> v{5, 1, 5, 2, 6, 3, 6, 4, 5, 6};
  std::vector<double> l{0.1, 0.2, 0.00003, 0.4, 0.5};
  SquareDistances adjacency(8);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j) adjacency[i][j] = kNoEdge;
  // Row 5 lists its neighbours other than leaf 1, which moves with it.
  adjacency[5][2] = 0.2;
  adjacency[5][6] = 0.5;
  int p1 = 0, p2 = 0;
  ASSERT_TRUE(ApplyTransfer(f.context, adjacency, v, l, 5, 3, 6, 3, 4, p1, p2));
  EXPECT_EQ(p1, 2);
  EXPECT_EQ(p2, 6);
  EXPECT_EQ(v, (std::vector<std::int32_t>{5, 1, 2, 6, 6, 5, 6, 4, 3, 5}));
  EXPECT_DOUBLE_EQ(l[1], 0.7);
  EXPECT_EQ(l[2], 0.00002);  // half of 0.00003, floored
  EXPECT_EQ(l[4], 0.00002);
  EXPECT_EQ(l[3], 0.2);
  // A vertex with fewer than two neighbours is refused and nothing changes.
  const std::vector<std::int32_t> before = v;
  adjacency[5][6] = kNoEdge;
  EXPECT_FALSE(ApplyTransfer(f.context, adjacency, v, l, 5, 3, 6, 3, 4, p1, p2));
  EXPECT_EQ(v, before);
}

TEST(TransferLeastSquares, FitTreeRecoversAnAdditiveMatrixAndKeepsItsFloors) {
  HgtFixture f;
  const testing::RandomTree t = testing::MakeRandomTree(8, 9, 0.1, 1.0);
  const int edges = 13;
  const SquareDistances D = testing::TreeMetricOf(t.vertices, t.lengths, edges, 8);
  const SquareDistances W = testing::UnitWeights(8);
  SquareDistances Tout(8);
  {
    std::vector<std::int32_t> v = t.vertices;
    std::vector<double> l(edges, 0.5);
    ASSERT_EQ(FitTree(f.context, D, D, Tout, W, 2000, v, l, true, 8), 1);
    EXPECT_EQ(f.context.leafCount, 8);
    for (int k = 0; k < edges; ++k) EXPECT_NEAR(l[k], t.lengths[k], 1e-9);
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 8; ++j) EXPECT_NEAR(Tout[i][j], D[i][j], 1e-9);
  }
  {
    // The edges built from the tree metric itself.
    std::vector<std::int32_t> v(2 * edges);
    std::vector<double> l(edges);
    ASSERT_EQ(FitTree(f.context, D, D, Tout, W, 100, v, l, false, 0), 1);
    double total = 0, expected = 0;
    for (int k = 0; k < edges; ++k) total += l[k], expected += t.lengths[k];
    EXPECT_NEAR(total, expected, 1e-6);
  }
  {
    // 0 sweeps: the starting lengths, floored, and their path lengths; a negative least-squares
    // length comes out at 0.00002.
    std::vector<std::int32_t> v = t.vertices;
    std::vector<double> l(edges, 0.00001);
    ASSERT_EQ(FitTree(f.context, D, D, Tout, W, 0, v, l, true, 8), 1);
    for (double x : l) EXPECT_EQ(x, 0.00002);
    SquareDistances shrunk(8);
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 8; ++j) shrunk[i][j] = i == j ? 0 : 0.0001;
    std::vector<double> l2 = t.lengths;
    ASSERT_EQ(FitTree(f.context, shrunk, shrunk, Tout, W, 50, v, l2, true, 8), 1);
    for (double x : l2) EXPECT_GE(x, 0.00002);
  }
}

}  // namespace
}  // namespace kauri
