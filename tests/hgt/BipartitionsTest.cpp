// Split tables and the Robinson and Foulds distance, against distances computed once by an
// independent tool (tests/hgt/make_rf_pairs.py), and the rules of the table builder.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/Bipartitions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

using Edges = std::vector<std::tuple<int, int, double>>;

// Flattens the edge tuples into the layout TreeMetricOf takes: edge k has its two vertices at 2k
// and 2k + 1 of one list and its length at k of the other. Leaves are numbered 1 to n and inner
// vertices follow from n + 1.
SquareDistances MetricOf(const Edges& edges, int n) {
  std::vector<std::int32_t> v;
  std::vector<double> l;
  for (const auto& [a, b, length] : edges) {
    v.push_back(a);
    v.push_back(b);
    l.push_back(length);
  }
  return testing::TreeMetricOf(v, l, static_cast<int>(l.size()), n);
}

// Builds one split table per matrix and hands both, with their order vectors and row counts, to
// the distance. A refused matrix gives no rows; the checks are EXPECT because ASSERT cannot be
// used in a function that returns a value, so the distance is still computed after a failure.
int Rf(const SquareDistances& A, const SquareDistances& B, int n) {
  BipartitionMatrix b1(n), b2(n);
  std::vector<int> l1, l2;
  const int m1 = BipartitionTable(A, b1, l1, n), m2 = BipartitionTable(B, b2, l2, n);
  EXPECT_GT(m1, 0);
  EXPECT_GT(m2, 0);
  return RobinsonFouldsDistance(b1, b2, l1, l2, m1, m2, n);
}

// The distance counts splits found in one tree only. Two binary trees on n leaves share the n
// pendant splits and can differ in n - 3 inner ones each, so 2(n - 3) is the limit: 10 for the
// pair on 8 leaves, which has no inner split in common, while 12 of 14 on 10 leaves means one
// shared split. An interchange replaces one split by another and gives 2.
TEST(Bipartitions, RobinsonFouldsDistancesOfRandomTreePairs) {
  struct Case {
    int n;
    Edges first, second;
    int rf;
  };
  // Same topology with other lengths, one nearest-neighbour interchange, unrelated trees.
  const Case cases[] = {
      {6, {{7, 5, 0.43}, {7, 3, 0.29}, {8, 4, 0.52}, {8, 7, 0.12}, {9, 2, 0.96}, {9, 6, 0.48}, {10, 1, 0.86}, {10, 8, 0.25}, {10, 9, 0.16}},
       {{7, 5, 0.62}, {7, 3, 0.55}, {8, 4, 0.48}, {8, 7, 0.97}, {9, 2, 0.87}, {9, 6, 0.20}, {10, 1, 0.33}, {10, 8, 0.25}, {10, 9, 0.13}}, 0},
      {7, {{8, 2, 0.10}, {8, 3, 0.40}, {9, 5, 0.63}, {9, 8, 0.61}, {10, 4, 0.89}, {10, 7, 0.97}, {11, 9, 0.41}, {11, 6, 0.17}, {12, 1, 0.83}, {12, 10, 0.43}, {12, 11, 0.57}},
       {{8, 2, 0.10}, {8, 3, 0.40}, {9, 5, 0.63}, {9, 8, 0.61}, {12, 4, 0.89}, {10, 7, 0.97}, {11, 9, 0.41}, {11, 6, 0.17}, {10, 1, 0.83}, {12, 10, 0.43}, {12, 11, 0.57}}, 2},
      {8, {{9, 7, 0.37}, {9, 2, 0.78}, {10, 3, 0.97}, {10, 5, 0.17}, {11, 10, 0.13}, {11, 8, 0.52}, {12, 11, 0.56}, {12, 9, 0.22}, {13, 12, 0.66}, {13, 6, 0.52}, {14, 1, 0.17}, {14, 4, 0.24}, {14, 13, 0.82}},
       {{9, 3, 0.17}, {9, 6, 0.94}, {10, 8, 0.51}, {10, 4, 0.99}, {11, 2, 0.11}, {11, 9, 0.52}, {12, 11, 0.40}, {12, 1, 0.41}, {13, 10, 0.77}, {13, 7, 0.64}, {14, 5, 0.99}, {14, 12, 0.15}, {14, 13, 0.80}}, 10},
      {9, {{10, 3, 0.42}, {10, 2, 0.43}, {11, 1, 0.68}, {11, 7, 0.43}, {12, 9, 0.27}, {12, 11, 0.21}, {13, 5, 0.54}, {13, 6, 0.66}, {14, 12, 0.16}, {14, 13, 0.19}, {15, 10, 0.30}, {15, 4, 0.73}, {16, 8, 0.88}, {16, 14, 0.98}, {16, 15, 0.62}},
       {{10, 3, 0.42}, {10, 2, 0.43}, {11, 1, 0.68}, {11, 7, 0.43}, {14, 9, 0.27}, {12, 11, 0.21}, {13, 5, 0.54}, {13, 6, 0.66}, {14, 12, 0.16}, {12, 13, 0.19}, {15, 10, 0.30}, {15, 4, 0.73}, {16, 8, 0.88}, {16, 14, 0.98}, {16, 15, 0.62}}, 2},
      {10, {{11, 3, 0.89}, {11, 5, 0.17}, {12, 11, 0.67}, {12, 1, 0.52}, {13, 4, 0.57}, {13, 7, 0.63}, {14, 2, 0.46}, {14, 12, 0.10}, {15, 9, 0.31}, {15, 8, 0.37}, {16, 13, 0.62}, {16, 10, 0.86}, {17, 6, 0.86}, {17, 14, 0.50}, {18, 15, 0.64}, {18, 16, 0.45}, {18, 17, 0.20}},
       {{11, 10, 0.62}, {11, 1, 0.83}, {12, 9, 0.48}, {12, 6, 0.41}, {13, 11, 0.79}, {13, 8, 0.30}, {14, 13, 0.48}, {14, 2, 0.48}, {15, 12, 0.32}, {15, 4, 0.65}, {16, 14, 0.97}, {16, 7, 0.34}, {17, 16, 0.69}, {17, 15, 0.13}, {18, 3, 0.41}, {18, 5, 0.10}, {18, 17, 0.23}}, 12},
      {12, {{13, 6, 0.27}, {13, 10, 0.50}, {14, 12, 0.40}, {14, 7, 0.77}, {15, 11, 0.77}, {15, 9, 0.12}, {16, 1, 0.66}, {16, 2, 0.33}, {17, 3, 0.76}, {17, 16, 0.45}, {18, 4, 0.93}, {18, 13, 0.46}, {19, 8, 0.99}, {19, 5, 0.96}, {20, 18, 0.33}, {20, 17, 0.33}, {21, 19, 0.15}, {21, 15, 0.90}, {22, 14, 0.31}, {22, 20, 0.89}, {22, 21, 0.22}},
       {{13, 1, 0.29}, {13, 6, 0.46}, {14, 3, 0.51}, {14, 11, 0.73}, {15, 9, 0.42}, {15, 14, 0.57}, {16, 7, 0.60}, {16, 5, 0.83}, {17, 13, 0.30}, {17, 16, 0.88}, {18, 8, 0.71}, {18, 2, 0.50}, {19, 15, 0.97}, {19, 4, 0.41}, {20, 18, 0.43}, {20, 19, 0.47}, {21, 17, 0.69}, {21, 10, 0.78}, {22, 12, 0.71}, {22, 20, 0.69}, {22, 21, 0.84}}, 18},
      {15, {{16, 14, 0.55}, {16, 13, 0.51}, {17, 16, 0.91}, {17, 9, 0.99}, {18, 11, 0.11}, {18, 5, 0.92}, {19, 15, 0.19}, {19, 2, 0.10}, {20, 4, 0.98}, {20, 1, 0.80}, {21, 17, 0.48}, {21, 3, 0.61}, {22, 8, 0.48}, {22, 12, 0.21}, {23, 10, 0.98}, {23, 6, 0.25}, {24, 23, 0.16}, {24, 20, 0.19}, {25, 19, 0.39}, {25, 18, 0.86}, {26, 24, 0.86}, {26, 22, 0.28}, {27, 7, 0.47}, {27, 21, 0.97}, {28, 25, 0.23}, {28, 26, 0.61}, {28, 27, 0.67}},
       {{16, 13, 0.76}, {16, 12, 0.78}, {17, 6, 0.72}, {17, 9, 0.19}, {18, 17, 0.70}, {18, 10, 0.56}, {19, 11, 0.22}, {19, 14, 0.83}, {20, 18, 0.84}, {20, 15, 0.10}, {21, 7, 0.69}, {21, 4, 0.49}, {22, 16, 0.77}, {22, 21, 0.79}, {23, 19, 0.90}, {23, 2, 0.31}, {24, 8, 0.80}, {24, 23, 0.34}, {25, 20, 0.59}, {25, 5, 0.31}, {26, 3, 0.27}, {26, 24, 0.32}, {27, 25, 0.11}, {27, 26, 0.95}, {28, 1, 0.36}, {28, 22, 0.29}, {28, 27, 0.76}}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const SquareDistances A = MetricOf(c.first, c.n), B = MetricOf(c.second, c.n);
    EXPECT_EQ(Rf(A, B, c.n), c.rf);
    // The distance must not depend on which table comes first, and a tree against itself must give
    // 0.
    EXPECT_EQ(Rf(B, A, c.n), c.rf);
    EXPECT_EQ(Rf(A, A, c.n), 0);
    // A binary tree with positive lengths: 2n-3 different splits.
    BipartitionMatrix table(c.n);
    std::vector<int> order;
    // Six leaves give 9 rows, 6 pendant and 3 inner. This is an ASSERT because the loop below
    // reads that many rows of the table.
    ASSERT_EQ(BipartitionTable(A, table, order, c.n), 2 * c.n - 3);
    std::set<std::vector<std::uint8_t>> splits;
    for (int r = 1; r <= 2 * c.n - 3; ++r) {
      // Object 1 is on the 0 side in each row. This gives a split a single form, so equal splits
      // are equal rows and need no comparison with the complement.
      EXPECT_EQ(table[r][1], 0);
      // Rows and columns count from 1: the copy takes columns 1 to n and leaves out column 0.
      splits.insert(std::vector<std::uint8_t>(table[r] + 1, table[r] + c.n + 1));
    }
    // The set drops duplicates, so its size equals the row count only if no split was entered
    // twice.
    EXPECT_EQ(splits.size(), static_cast<std::size_t>(2 * c.n - 3));
  }
}

TEST(Bipartitions, ShortInnerEdgesAndNonAdditiveMatrices) {
  // ((1,2),(3,4)),(5,6) with the inner edge 7-8 of the given length, against the same tree with
  // that edge at 0.5: an edge at or below 0.00001 is contracted.
  auto tree = [](double inner) {
    // Vertex 10 joins the three pairs. Only the edge from 10 to 7 varies, and it carries the split
    // of leaves 1 and 2 from the other four.
    return Edges{{7, 1, 0.3}, {7, 2, 0.4}, {8, 3, 0.5}, {8, 4, 0.2}, {9, 5, 0.3}, {9, 6, 0.6},
                 {10, 7, inner}, {10, 8, 0.3}, {10, 9, 0.2}};
  };
  const SquareDistances binary = MetricOf(tree(0.5), 6);
  for (const auto& [inner, rf] : {std::pair{0.0, 1}, std::pair{0.000005, 1}, std::pair{0.00002, 0}}) {
    SCOPED_TRACE(inner);
    // A contracted edge takes its split out of one table while the binary tree keeps it, which
    // gives an odd distance of 1. At 0.00002 the split stays and the distance is 0.
    EXPECT_EQ(Rf(MetricOf(tree(inner), 6), binary, 6), rf);
  }
  // Three objects: three pendant splits.
  SquareDistances three(3);
  // The distances 3, 4 and 5 fit a star with pendant lengths 1, 2 and 3; for object 3 that is (4 +
  // 5 - 3) / 2.
  three[1][2] = three[2][1] = 3;
  three[1][3] = three[3][1] = 4;
  three[2][3] = three[3][2] = 5;
  BipartitionMatrix t3(3);
  std::vector<int> o3;
  EXPECT_EQ(BipartitionTable(three, t3, o3, 3), 3);
  EXPECT_EQ(Rf(three, three, 3), 0);

  // A Gromov product of -0.01 or less is refused; -0.005 reads as a length of 0.
  for (const auto& [excess, splits] : {std::pair{0.03, 0}, std::pair{0.01, 3}}) {
    // d(1,2) beyond d(1,3) + d(2,3): the pendant length of 3 comes out as -excess/2.
    SquareDistances D(3);
    // Each round starts from a fresh copy, so the change to d(1,2) does not carry over to the next
    // excess.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) D[i][j] = three[i][j];
    // The length of 3 is (4 + 5 - d(1,2)) / 2. An excess of 0.03 makes it -0.015, which is refused
    // with 0 rows; 0.01 makes it -0.005, and all three splits remain, so a pendant edge read as 0
    // is not contracted like an inner one.
    D[1][2] = D[2][1] = 4 + 5 + excess;
    BipartitionMatrix t(3);
    std::vector<int> o;
    EXPECT_EQ(BipartitionTable(D, t, o, 3), splits) << excess;
  }
}

// Runs the same comparison through the packed form of the matrices and the context, where a
// refusal reaches the user interface. The 15 passed with 9 leaves is the edge count 2 * 9 - 3.
TEST(Bipartitions, TopologicalDistanceOfPackedTreeMetrics) {
  RecordingUi ui;
  EngineContext context(ui);
  const testing::RandomTree t = testing::MakeRandomTree(9, 3);
  const SquareDistances A = testing::TreeMetricOf(t.vertices, t.lengths, 15, 9);
  PackedDistances packed = MakePacked(9);
  A.Pack(packed);
  EXPECT_EQ(TopologicalDistance(context, packed, packed, 9), 0);
  const testing::RandomTree u = testing::MakeRandomTree(9, 4);
  PackedDistances other = MakePacked(9);
  testing::TreeMetricOf(u.vertices, u.lengths, 15, 9).Pack(other);
  EXPECT_GT(TopologicalDistance(context, packed, other, 9), 0);
  // Checked before the refused matrix is tried, so the single message expected at the end can only
  // come from that call.
  EXPECT_TRUE(ui.Messages().empty());
  // Not additive: reported in a message box, -1.
  SquareDistances bad(4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) bad[i][j] = i == j ? 0.0 : 1.0;
  // With all other distances at 1, a value of 9 breaks the triangle inequality: the pendant length
  // of 3 would be (1 + 1 - 9) / 2 = -3.5.
  bad[1][2] = bad[2][1] = 9.0;
  PackedDistances badPacked = MakePacked(4), fine = MakePacked(4);
  bad.Pack(badPacked);
  // Leaves 1 and 2 hang on vertex 5, leaves 3 and 4 on vertex 6, and all five edges have length 1.
  // This matrix is additive, so the refusal is due to the first argument alone.
  testing::TreeMetricOf(std::vector<std::int32_t>{5, 1, 5, 2, 6, 3, 6, 4, 5, 6}, std::vector<double>{1, 1, 1, 1, 1}, 5, 4)
      .Pack(fine);
  // A distance is a count and cannot be negative, so -1 is free to mark the refusal.
  EXPECT_EQ(TopologicalDistance(context, badPacked, fine, 4), -1);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, "This is not an additive distance");
}

}  // namespace
}  // namespace kauri
