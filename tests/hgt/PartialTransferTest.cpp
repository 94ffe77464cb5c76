#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hgt/HgtPartialTransfer.h"
#include "tests/hgt/HgtTestUtil.h"
#include "tests/hgt/PlainPartialTransfer.h"

namespace kauri {
namespace {

using testing::HgtFixture;

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Runs the library's search on G and the rooted species metric T over m species.
struct Search {
  explicit Search(int m, const SquareDistances& G, const SquareDistances& T, int passes, int K = 1000)
      : m(m), vertices(4 * m + 3), lengths(2 * m + 3), records(static_cast<std::size_t>(K) + 1), fitted(m) {
    CHgtPartialTransfer method(f.context);
    method.m_nPasses = passes;
    const SquareDistances W = testing::UnitWeights(m + 1);
    int n = m + 1;
    k = K;
    status = method.SearchTransfers(G, T, vertices, lengths, W, records, k, n, rootA, rootB, fitted);
    candidates = method.Candidates();
  }
  HgtFixture f;
  int m;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<TransferRecord> records, candidates;
  SquareDistances fitted;
  int k = 0, status = 0, rootA = 0, rootB = 0;
};

TEST(PartialTransfer, TheSearchIsThePlainProcedureToTheBit) {
  struct Case {
    int m;
    unsigned seed;
    double noise;
    int passes;
  };
  for (const Case& c : {Case{5, 1, 0.0, 0}, Case{6, 2, 0.05, 1}, Case{7, 3, 0.1, 3}, Case{9, 4, 0.02, 5},
                        Case{12, 5, 0.1, 5}, Case{10, 6, 0.3, 1}}) {
    SCOPED_TRACE(::testing::Message() << "m=" << c.m << " seed=" << c.seed << " passes=" << c.passes);
    const SquareDistances G = testing::NoisyTreeMetric(c.m, c.seed, c.noise);
    const SquareDistances T = testing::RootedSpeciesMetric(c.m, c.seed + 100);
    Search s(c.m, G, T, c.passes);
    ASSERT_EQ(s.status, 1);
    const SquareDistances W = testing::UnitWeights(c.m + 1);
    testing::PlainPartialTransfer plain(G, W, c.m, c.passes);
    const std::vector<std::int32_t> v(s.vertices.begin(), s.vertices.begin() + 2 * (2 * c.m - 3));
    const std::vector<double> l(s.lengths.begin(), s.lengths.begin() + (2 * c.m - 3));
    const std::vector<TransferRecord> expected = plain.Search(v, l);
    ASSERT_EQ(s.candidates.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      const TransferRecord& x = s.candidates[k];
      const TransferRecord& y = expected[k];
      EXPECT_EQ(x.edgeA1, y.edgeA1);
      EXPECT_EQ(x.edgeB2, y.edgeB2);
      EXPECT_TRUE(SameBits(x.leastSquares, y.leastSquares)) << x.leastSquares << " " << y.leastSquares;
      EXPECT_TRUE(SameBits(x.criterion, y.criterion));
      EXPECT_TRUE(SameBits(x.attachA, y.attachA));
      EXPECT_TRUE(SameBits(x.attachB, y.attachB));
      EXPECT_TRUE(SameBits(x.relativeA, y.relativeA));
      EXPECT_TRUE(SameBits(x.relativeB, y.relativeB)) << x.relativeB << " " << y.relativeB;
      EXPECT_TRUE(SameBits(x.lengthA, y.lengthA));
    }
  }
}

}  // namespace
}  // namespace kauri
