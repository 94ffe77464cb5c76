// The tree routines of the transfer methods under the complete and the partial numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hgt/TransferTrees.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri {
namespace {

using testing::HgtFixture;

SquareDistances Metric(const std::vector<std::int32_t>& v, const std::vector<double>& l, int n) {
  return testing::TreeMetricOf(v, l, static_cast<int>(l.size()), n);
}

TEST(TransferTrees, NeighborJoiningFloorsAtTwiceTheEngineFloor) {
  HgtFixture f;
  // Three objects: no join, the three pendant lengths; the one of 0.000015 becomes 0.00002.
  SquareDistances D(3), T(3);
  D[1][2] = D[2][1] = 1.000015;
  D[1][3] = D[3][1] = 1.000015;
  D[2][3] = D[3][2] = 2.0;
  ASSERT_EQ(NeighborJoining(f.context, D, T, 3), 1);
  EXPECT_EQ(f.context.leafCount, 3);
  EXPECT_DOUBLE_EQ(T[1][2], 1.00002);
  EXPECT_DOUBLE_EQ(T[2][3], 2.0);
  // n = 0 reads the context's count.
  SquareDistances T2(3);
  ASSERT_EQ(NeighborJoining(f.context, D, T2, 0), 1);
  EXPECT_EQ(T2[1][3], T[1][3]);
}

TEST(TransferTrees, EdgeBuilderNumbersOfBothMethods) {
  HgtFixture f;
  // ((1,2),(3,4)) with a zero inner edge: the complete numbers give it 0.00002, the partial 0.
  const SquareDistances T = Metric({5, 1, 5, 2, 6, 3, 6, 4, 5, 6}, {0.3, 0.4, 0.5, 0.6, 0.0}, 4);
  struct Case {
    const TransferTreeSettings* settings;
    double inner;
  };
  for (const Case& c : {Case{&kCompleteTransferTrees, 0.00002}, Case{&kPartialTransferTrees, 0.0}}) {
    std::vector<std::int32_t> v(10);
    std::vector<double> l(5);
    ASSERT_EQ(BuildEdgesFromTreeMetric(f.context, *c.settings, T, v, l, 4), 1);
    for (int k = 0; k < 5; ++k) {
      if (v[2 * k] > 4 && v[2 * k + 1] > 4) {
        EXPECT_EQ(l[k], c.inner);
      }
    }
    // Every length of at most 0.00003 is 0.00002 under the complete numbers.
    if (c.settings == &kCompleteTransferTrees) {
      for (double x : l) EXPECT_GE(x, 0.00002);
    }
  }
  // The circular order: ties go to the highest-numbered object.
  SquareDistances star(4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) star[i][j] = i == j ? 0 : 2;
  std::vector<int> order(5);
  CircularOrder(star, order, 1, 4, 4);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TransferTrees, RootedSpeciesTreeOfFourSpecies) {
  // Species 1..4 as ((1,2),(3,4)); the root object 5 hangs in the middle of the inner edge
  // (case "inner"), or halfway along the pendant edge of species 3 (case "pendant").
  struct Case {
    const char* what;
    std::vector<std::int32_t> vertices;
    std::vector<double> lengths;
    bool rootOnPendantOfThree;
  };
  const Case cases[] = {
      {"inner", {6, 1, 6, 2, 7, 3, 7, 4, 8, 6, 8, 7, 8, 5}, {0.3, 0.4, 0.5, 0.6, 0.35, 0.35, 5000}, false},
      {"pendant", {6, 1, 6, 2, 7, 4, 6, 7, 8, 5, 7, 8, 8, 3}, {0.3, 0.4, 0.6, 0.7, 5000, 0.25, 0.25}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HgtFixture f;
    const SquareDistances Tin = Metric(c.vertices, c.lengths, 5);
    // Fitted to the species distances themselves: the lengths come back.
    SquareDistances D(4), Tout(4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) D[i][j] = Tin[i][j];
    const SquareDistances W = testing::UnitWeights(4);
    std::vector<std::int32_t> v(14);
    std::vector<double> l(7);
    int n = 5;
    ASSERT_EQ(BuildRootedSpeciesTree(f.context, kPartialTransferTrees, D, Tin, Tout, W, 100, v, l, n), 1);
    EXPECT_EQ(n, 4);
    for (int k = 0; k < 10; ++k) {
      EXPECT_GE(v[k], 1);
      EXPECT_LE(v[k], 6);  // inner vertices 5 and 6
    }
    const int r0 = v[8], r1 = v[9];
    if (c.rootOnPendantOfThree) {
      EXPECT_TRUE(r0 == 3 || r1 == 3) << r0 << " " << r1;
    } else {
      EXPECT_TRUE(r0 > 4 && r1 > 4);
    }
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) EXPECT_NEAR(Tout[i][j], D[i][j], 1e-9);
    for (int k = 0; k < 5; ++k) EXPECT_GE(l[k], 0.00001);
  }
}

TEST(TransferTrees, RootedSpeciesTreeFloorsItsFittedLengths) {
  // Species distances that want a negative pendant length for species 1: the partial floor is
  // 0.00001 (at most 0.00001), the complete one 0.00002 (below 0.00002).
  const SquareDistances Tin = Metric({6, 1, 6, 2, 7, 3, 7, 4, 8, 6, 8, 7, 8, 5}, {0.3, 0.4, 0.5, 0.6, 0.35, 0.35, 5000}, 5);
  SquareDistances D(4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) D[i][j] = Tin[i][j];
  for (int j = 2; j <= 4; ++j) D[1][j] = D[j][1] = D[1][j] - 0.5;
  for (const auto& [settings, floor] : {std::pair{&kPartialTransferTrees, 0.00001}, std::pair{&kCompleteTransferTrees, 0.00002}}) {
    HgtFixture f;
    SquareDistances Tout(4);
    std::vector<std::int32_t> v(14);
    std::vector<double> l(7);
    int n = 5;
    ASSERT_EQ(BuildRootedSpeciesTree(f.context, *settings, D, Tin, Tout, testing::UnitWeights(4), 100, v, l, n), 1);
    EXPECT_EQ(*std::min_element(l.begin(), l.begin() + 5), floor);
  }
}

}  // namespace
}  // namespace kauri
