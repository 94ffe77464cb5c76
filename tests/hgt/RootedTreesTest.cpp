/*
 * Checks the rooted-tree helpers against a six-leaf tree worked out by hand, then two
 * least-squares routines against reference results. The first tests share kCaterpillar, so a test
 * that roots the tree does it on a copy. Distances from the same tree fill the bipartition table
 * of the clade test. The later tests draw seeded random trees and compare with a dense elimination
 * within a tolerance, or with the engine's sweeps byte by byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hgt/RootedTrees.h"
#include "hgt/TransferLeastSquares.h"
#include "hgt/UnitWeightSweeps.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri {
namespace {

// The caterpillar ((((1,2),3),4),5,6) as the transfer reader numbers it: 7 = (1,2), 8 = (7,3),
// 9 = (8,4), 10 = (9,5,6).
const std::vector<std::int32_t> kCaterpillar = {7, 1, 7, 2, 8, 7, 8, 3, 9, 8, 9, 4, 10, 9, 10, 5, 10, 6};

TEST(RootedTrees, NodeTreesGrowSmallerNeighboursLeftAndCountTheirLeaves) {
  const std::vector<double> l(9, 1.0);
  const TreeAdjacency A = TreeAdjacency::FromEdges(kCaterpillar, l, 9, 10);
  // A leaf whose only edge is cut is a single leaf node.
  const RootedTree leaf = RootedTree::Grow(A, 5, 5, 10);
  EXPECT_TRUE(leaf.IsLeaf(leaf.Root()));
  EXPECT_EQ(leaf.CountTreeLeaves(leaf.Root()), 1);
  // From 9 away from 10: 9 -> (4, 8), 8 -> (3, 7), 7 -> (1, 2).
  const RootedTree t = RootedTree::Grow(A, 9, 9, 10);
  EXPECT_EQ(t.CountTreeLeaves(t.Root()), 4);
  EXPECT_EQ(t.Node(t.Node(t.Root()).left).vertex, 4);
  EXPECT_EQ(t.Node(t.Node(t.Root()).right).vertex, 8);
  const int seven = t.FindTreeNode(t.Root(), 7);
  ASSERT_GE(seven, 0);
  EXPECT_EQ(t.Node(seven).vertex, 7);
  EXPECT_EQ(t.CountTreeLeaves(seven), 2);
  // Leaves 5 and 6 lie beyond vertex 10, outside this tree, so the search gives -1 and the count
  // below sees just 1 and 4.
  EXPECT_EQ(t.FindTreeNode(t.Root(), 5), -1);
  EXPECT_EQ(t.CountLeavesInSet(t.Root(), std::vector<int>{1, 4, 5}), 2);
  // Right subtree before left.
  EXPECT_EQ(t.WriteLeafList(t.Root()), (std::vector<int>{2, 1, 3, 4}));
  std::vector<SubtreeBlock> blocks;
  // Rooted on edge 9-10, a vertex's block lists the leaves on its side away from that edge, in
  // rising order.
  LeafSetsRootedOnEdge(A, 9, 10, 6, blocks);
  EXPECT_EQ(blocks[9].leaves, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(blocks[10].leaves, (std::vector<int>{5, 6}));
  EXPECT_EQ(blocks[8].leaves, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(blocks[3].leaves, (std::vector<int>{3}));
}

TEST(RootedTrees, RootingSplitsTheEdgeWithItsFloorsAndRenumbers) {
  struct Case {
    double length, first, second;
  };
  // A length of 2 halves evenly. Half of 0.00003 would be 0.000015, and both parts are raised to
  // 0.00002; at 0.00008 the first part is 0.00004 but the second is expected at 0.00002, so the
  // two parts follow different floors.
  for (const Case& c : {Case{0.00008, 0.00004, 0.00002}, Case{0.00012, 0.00006, 0.00006}, Case{0.00003, 0.00002, 0.00002},
                        Case{2.0, 1.0, 1.0}}) {
    SCOPED_TRACE(c.length);
    std::vector<std::int32_t> v = kCaterpillar;
    std::vector<double> l(9, 1.0);
    // RootTreeOnEdge gets its room from the caller: 11 edges instead of 9, for the other half of
    // the split edge and for the root leaf's edge.
    v.resize(2 * 11);
    l.resize(11);
    l[4] = c.length;  // edge 5 = (9, 8)
    int r = 9, s = 8;
    ASSERT_EQ(RootTreeOnEdge(v, l, 6, r, s), 12);
    // The root leaf takes number 7, so the inner vertices move up by one: old 9 is 10, old 8 is 9,
    // and the new root is 12. r and s are updated in place to the new numbers.
    EXPECT_EQ(r, 10);
    EXPECT_EQ(s, 9);
    EXPECT_EQ(v[8], 12);
    EXPECT_EQ(v[9], 10);
    EXPECT_EQ(l[4], c.first);
    EXPECT_EQ(v[18], 12);
    EXPECT_EQ(v[19], 9);
    EXPECT_EQ(l[9], c.second);
    EXPECT_EQ(v[20], 12);
    EXPECT_EQ(v[21], 7);
    EXPECT_EQ(l[10], 10.0);
    // Vertex 7 only on the root leaf's edge; inner vertices 8..12.
    EXPECT_EQ(std::count(v.begin(), v.end(), 7), 1);
    for (std::int32_t x : v) EXPECT_TRUE(x <= 7 || (x >= 8 && x <= 12));
  }
  std::vector<std::int32_t> v = kCaterpillar;
  std::vector<double> l(9, 1.0);
  v.resize(22);
  l.resize(11);
  int r = 1, s = 2;  // not an edge
  // A pair that is no edge gives 0 and leaves the 18 old entries as they were.
  EXPECT_EQ(RootTreeOnEdge(v, l, 6, r, s), 0);
  EXPECT_EQ(std::vector<std::int32_t>(v.begin(), v.begin() + 18), kCaterpillar);
}

// Without a saved split the answer is 3, although edge 5 = (9, 8) divides the leaves 3 | 3: the
// first inner edge in list order wins over the most even one.
TEST(RootedTrees, GeneRootEdgeIsTheFirstBalancedEdgeOrTheSavedSplit) {
  const std::vector<double> l(9, 1.0);
  const TreeAdjacency A = TreeAdjacency::FromEdges(kCaterpillar, l, 9, 10);
  // Edges 1, 2, 4, 6, 8, 9 are pendant (1 | 5); edge 3 = (8, 7) splits 2 | 4.
  EXPECT_EQ(FindGeneRootEdge(kCaterpillar, 6, A, nullptr), 3);
  const std::vector<int> split = {1, 2, 3};
  EXPECT_EQ(FindGeneRootEdge(kCaterpillar, 6, A, &split), 5);
  const std::vector<int> leaf = {6};
  EXPECT_EQ(FindGeneRootEdge(kCaterpillar, 6, A, &leaf), 9);
  const std::vector<int> none = {2, 5};
  EXPECT_EQ(FindGeneRootEdge(kCaterpillar, 6, A, &none), -1);
  // An empty split is a saved one that matches no edge, unlike nullptr, which asks for the default
  // choice.
  const std::vector<int> empty;
  EXPECT_EQ(FindGeneRootEdge(kCaterpillar, 6, A, &empty), -1);

  // The saved split: u's side of the edge, and still u's side once the tree is rooted on it.
  EXPECT_EQ(WriteGeneRoot(A, 9, 10), (std::vector<int>{2, 1, 3, 4}));
  std::vector<std::int32_t> v = kCaterpillar;
  std::vector<double> lengths = l;
  v.resize(22);
  lengths.resize(11);
  int r = 9, s = 10;
  ASSERT_EQ(RootTreeOnEdge(v, lengths, 6, r, s), 12);
  const TreeAdjacency rooted = TreeAdjacency::FromEdges(v, lengths, 11, 12);
  // r is the old 9, now 10: its side keeps leaves 1 to 4, whatever the root vertex 12.
  EXPECT_EQ(r, 10);
  std::vector<int> side = WriteGeneRoot(rooted, r, s);
  std::sort(side.begin(), side.end());
  EXPECT_EQ(side, (std::vector<int>{1, 2, 3, 4}));
  std::vector<SubtreeBlock> blocks;
  // The root leaf 7 shows up in none of the blocks checked, not even the root's. Old vertices 8
  // and 10 are now found at 9 and 11.
  LeafSetsRootedAtVertex(rooted, 12, 7, blocks);
  EXPECT_EQ(blocks[12].leaves, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(blocks[10].leaves, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(blocks[9].leaves, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(blocks[11].leaves, (std::vector<int>{5, 6}));
}

TEST(RootedTrees, CladeTestFindsOneSideOfARowAndUsesUpTheTable) {
  const int n = 6;
  const std::vector<double> l(9, 1.0);
  const SquareDistances P = testing::TreeMetricOf(kCaterpillar, l, 9, n);
  BipartitionMatrix table(n);
  std::vector<int> order;
  ASSERT_EQ(BipartitionTable(P, table, order, n), 9);
  struct Case {
    std::vector<int> leaves;
    bool clade;
  };
  // 2 and 3 are no clade because 1 sits with 2; all six leaves fail as well, since every edge
  // leaves something on both sides.
  for (const Case& c : {Case{{3}, true}, Case{{1, 2}, true}, Case{{1, 2, 3}, true}, Case{{5, 6}, true},
                        Case{{2, 3}, false}, Case{{1, 5}, false}, Case{{1, 2, 3, 4, 5, 6}, false}}) {
    BipartitionMatrix copy = table;
    SubtreeBlock block;
    EXPECT_EQ(ExtractCladeMatrix(c.leaves, copy, n, block, P), c.clade) << c.leaves.size();
    if (c.clade) {
      EXPECT_EQ(block.leaves, c.leaves);
      // Block places count from 0 while P counts leaves from 1: place 0 of {5, 6} is leaf 5.
      for (int a = 0; a < block.Count(); ++a)
        for (int b = 0; b < block.Count(); ++b) EXPECT_EQ(block.At(a, b), P[c.leaves[a]][c.leaves[b]]);
    }
  }
  // The test writes 2 into the rows it examines: callers give it a copy.
  SubtreeBlock block;
  ASSERT_TRUE(ExtractCladeMatrix(std::vector<int>{1, 2, 3}, table, n, block, P));
  int twos = 0;
  for (int r = 1; r <= 2 * n - 3; ++r)
    for (int x = 1; x <= n; ++x) twos += table[r][x] == 2;
  EXPECT_GE(twos, 3);
}

TEST(RootedTrees, SmallSorts) {
  // The repeated 1 checks that sorting keeps duplicates.
  std::vector<int> list = {5, 1, 4, 1, 3};
  BubbleSortInts(list);
  EXPECT_EQ(list, (std::vector<int>{1, 1, 3, 4, 5}));
  EXPECT_EQ(MergeSortedLeaves(std::vector<int>{1, 4, 9}, std::vector<int>{2, 3, 10}),
            (std::vector<int>{1, 2, 3, 4, 9, 10}));
}

// The dense normal equations solved by elimination: the unconstrained least-squares optimum.
std::vector<double> DenseOptimum(const lsq::EdgeTree& tree, const SquareDistances& D) {
  const int m = tree.m;
  std::vector<double> M, b;
  lsq::NormalEquations(tree, D, testing::UnitWeights(tree.n), M, b);
  // M is stored row by row, with row r, column c at r * m + c. Rows are not swapped: the normal
  // equations of a full-rank fit are positive definite, so no pivot is zero.
  for (int c = 0; c < m; ++c) {
    for (int r = c + 1; r < m; ++r) {
      const double f = M[static_cast<std::size_t>(r) * m + c] / M[static_cast<std::size_t>(c) * m + c];
      for (int k = c; k < m; ++k) M[static_cast<std::size_t>(r) * m + k] -= f * M[static_cast<std::size_t>(c) * m + k];
      b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(c)];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(m));
  // Solved from the last unknown upwards, since each row needs the ones after it.
  for (int c = m - 1; c >= 0; --c) {
    double s = b[static_cast<std::size_t>(c)];
    for (int k = c + 1; k < m; ++k) s -= M[static_cast<std::size_t>(c) * m + k] * x[static_cast<std::size_t>(k)];
    x[static_cast<std::size_t>(c)] = s / M[static_cast<std::size_t>(c) * m + c];
  }
  return x;
}

TEST(UnconstrainedFit, IsTheLeastSquaresOptimumAndBoundsEveryNonNegativeRefit) {
  for (int n : {4, 7, 15, 30}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(n * 10 + static_cast<int>(seed));
      const testing::RandomTree t = testing::MakeRandomTree(n, seed);
      const SquareDistances D = testing::RandomMatrix(n, seed + 40);
      lsq::EdgeTree tree;
      ASSERT_TRUE(lsq::BuildEdgeTree(t.vertices, n, tree));
      // The sum of squares with all lengths at zero, the part of the criterion that does not
      // depend on the lengths.
      double squares = 0.0;
      for (int i = 1; i < n; ++i)
        for (int j = i + 1; j <= n; ++j) squares += D[i][j] * D[i][j];
      UnconstrainedFit fit;
      const double bound = fit.Fit(tree, D, squares);
      const std::vector<double> x = DenseOptimum(tree, D);
      for (int e = 0; e < tree.m; ++e) EXPECT_NEAR(fit.Lengths()[static_cast<std::size_t>(e)], x[static_cast<std::size_t>(e)], 1e-9);
      // The refit with lengths of at least 0.00002 never comes below it.
      std::vector<double> A, b, length = t.lengths;
      lsq::NormalEquations(tree, D, testing::UnitWeights(n), A, b);
      // These sweeps need not have converged: the unconstrained minimum is at most the sum for any
      // lengths, and raising them to 0.00002 keeps that true. The 1e-12 below allows for rounding.
      lsq::SweepDense(A, b, tree.m, 100, length);
      for (double& v : length) v = std::max(v, 0.00002);
      SquareDistances T(n);
      lsq::TreeMetric(tree, length, T);
      EXPECT_LE(bound, LeastSquaresSum(D, T, testing::UnitWeights(n), n) + 1e-12);
    }
  }
}

TEST(UnitWeightSweeps, GiveTheEnginesLengthsToTheBitAloneAndTogether) {
  // The plans outlive the loop, so planning again for another size must replace what the last one
  // left.
  std::vector<lsq::EdgeTree> trees(3);
  std::vector<std::vector<double>> diagonal(3), rhs(3), mine(3), engine(3);
  std::vector<UnitWeightSweeps> plans(3);
  for (int n : {3, 5, 12, 33}) {
    std::vector<UnitWeightSweeps::Lane> lanes;
    for (int k = 0; k < 3; ++k) {
      const testing::RandomTree t = testing::MakeRandomTree(n, static_cast<unsigned>(7 * n + k));
      const SquareDistances D = testing::NoisyTreeMetric(n, static_cast<unsigned>(n + k), 0.05);
      ASSERT_TRUE(lsq::BuildEdgeTree(t.vertices, n, trees[static_cast<std::size_t>(k)]));
      lsq::DiagonalAndRightHandSide(trees[static_cast<std::size_t>(k)], D, testing::UnitWeights(n),
                                    diagonal[static_cast<std::size_t>(k)], rhs[static_cast<std::size_t>(k)]);
      engine[static_cast<std::size_t>(k)] = mine[static_cast<std::size_t>(k)] = t.lengths;
      lsq::SweepUnitWeights(trees[static_cast<std::size_t>(k)], diagonal[static_cast<std::size_t>(k)],
                            rhs[static_cast<std::size_t>(k)], 37, engine[static_cast<std::size_t>(k)]);
      plans[static_cast<std::size_t>(k)].Plan(trees[static_cast<std::size_t>(k)]);
      // A lane holds pointers, not copies. The outer vectors keep their three elements throughout,
      // so the pointers stay good until RunTogether.
      lanes.push_back({&plans[static_cast<std::size_t>(k)], &diagonal[static_cast<std::size_t>(k)],
                       &rhs[static_cast<std::size_t>(k)], &mine[static_cast<std::size_t>(k)]});
    }
    // Copied before RunTogether overwrites mine[0], which still holds the starting lengths here.
    std::vector<double> alone = mine[0];
    plans[0].Run(diagonal[0], rhs[0], 37, alone);
    UnitWeightSweeps::RunTogether(lanes, 37);
    // The bytes are compared, so even the last bit of a length or the sign of a zero counts.
    EXPECT_EQ(std::memcmp(alone.data(), engine[0].data(), alone.size() * sizeof(double)), 0) << n;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(std::memcmp(mine[static_cast<std::size_t>(k)].data(), engine[static_cast<std::size_t>(k)].data(),
                            engine[static_cast<std::size_t>(k)].size() * sizeof(double)),
                0)
          << n << " lane " << k;
  }
}

}  // namespace
}  // namespace kauri
