/*
 * Pins down halfway rounding and the two matrix layouts: a packed upper triangle whose pairs start
 * at slot 1, and a square matrix indexed from 1. Slot formulas are checked first, then values go
 * from packed to square form and back. Cell [0][0] belongs to no pair, so it can carry a flag.
 */
#include <gtest/gtest.h>

#include "engine/DataForms.h"

namespace kauri {
namespace {

TEST(RoundToNearest, HalvesGoDown) {
  // The expected values are those of ceil(x - 0.5): -2.5 gives ceil(-3) = -3, and -0.4 gives
  // ceil(-0.9) = 0.
  const struct {
    double x;
    int expected;
  } cases[] = {{2.5, 2}, {-2.5, -3}, {2.5000001, 3}, {3.5, 3}, {3.5000000001, 4}, {-0.5, -1}, {-0.4, 0}, {7.0, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(RoundToNearest(c.x), c.expected);
  }
}

TEST(PackedIndex, RowByRowUpperTriangle) {
  EXPECT_EQ(PackedIndex(1, 2, 3), 1u);
  EXPECT_EQ(PackedIndex(1, 3, 3), 2u);
  EXPECT_EQ(PackedIndex(2, 3, 3), 3u);
  EXPECT_EQ(PackedIndex(3, 4, 4), 6u);
  EXPECT_EQ(PackedSize(4), 7u);
  EXPECT_EQ(PackedSize(2), 2u);
  // Every pair of a large matrix lands on its own slot, in order, in either arithmetic.
  const int n = 3001;
  std::size_t expected = 1;
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      ASSERT_EQ(PackedIndex(i, j, n), expected) << i << "," << j;
      ASSERT_EQ(IntegerPackedIndex(i, j, n), expected) << i << "," << j;
      ++expected;
    }
  }
  // One past the last pair equals the size, as slot 0 holds no pair: 4 objects need 6 + 1 = 7.
  EXPECT_EQ(expected, PackedSize(n));
}

TEST(SquareDistances, UnpackPackRoundTripAndConstantRows) {
  PackedDistances packed = MakePacked(4);
  for (std::size_t k = 1; k < packed.size(); ++k) packed[k] = static_cast<double>(k);
  SquareDistances m(4);
  m.Unpack(packed);
  EXPECT_EQ(m[1][2], 1.0);
  EXPECT_EQ(m[2][1], 1.0);
  EXPECT_EQ(m[3][4], 6.0);
  EXPECT_EQ(m[4][3], 6.0);
  EXPECT_EQ(m[2][2], 0.0);
  PackedDistances back = MakePacked(4);
  m.Pack(back);
  EXPECT_EQ(back, packed);

  SquareDistances w = SquareDistances::Constant(5, 1.0);
  w[0][0] = 0.0;  // the statistics switch
  EXPECT_TRUE(w.IsConstant());
  EXPECT_EQ(w[0][0], 0.0);
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(w[i][j], 1.0);
  }
}

}  // namespace
}  // namespace kauri
