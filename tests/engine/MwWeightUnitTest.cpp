// MW's weights count only up to a common factor: weights that vanish below the doubles or whose
// sums would overflow are taken in a unit of their own, and the statistics go back to theirs.
// Weights that no unit holds are refused with a message that says why.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "tests/engine/RunMethodUtil.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

using testing::RunArgs;
using testing::RunResult;
using testing::RunWith;

// A packed matrix of n objects whose value of (i, j) is f(i, j).
template <class F>
PackedDistances PackedOf(int n, F f) {
  PackedDistances M = MakePacked(n);
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) M[PackedIndex(i, j, n)] = f(i, j);
  return M;
}

// Whole exponents in [lo, hi], the same for every run of the tests.
std::vector<int> Exponents(int n, unsigned seed, int lo, int hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(lo, hi);
  std::vector<int> a(PackedSize(n));
  for (std::size_t k = 1; k < a.size(); ++k) a[k] = pick(rng);
  return a;
}

// The dissimilarities of examples/sample.phy, packed.
PackedDistances SampleMatrix() {
  std::ifstream in(std::string(KAURI_SOURCE_DIR) + "/examples/sample.phy");
  int n = 0;
  in >> n;
  SquareDistances D(n);
  for (int i = 1; i <= n; ++i) {
    std::string name;
    in >> name;
    for (int j = 1; j <= n; ++j) in >> D[i][j];
  }
  EXPECT_TRUE(in) << "examples/sample.phy could not be read";
  return testing::Packed(D);
}

// The length of the pendant edge of object x.
double PendantLength(const RunResult& r, int x) {
  for (int k = 0; k < r.edges.count; ++k)
    if (r.edges.vertices[2 * k + 1] == x) return r.edges.lengths[k];
  ADD_FAILURE() << "no pendant edge of object " << x;
  return std::nan("");
}

void ExpectFiniteTree(const RunResult& r, int n) {
  ASSERT_EQ(r.status, 1) << (r.messages.empty() ? "" : r.messages[0].text);
  EXPECT_TRUE(r.messages.empty());
  ASSERT_GE(r.edges.count, 2 * n - 3);
  for (int k = 0; k < r.edges.count; ++k) EXPECT_TRUE(std::isfinite(r.edges.lengths[k])) << "edge " << k + 1;
  EXPECT_EQ(testing::Splits(r.edges.vertices, 2 * n - 3, n).size(), static_cast<std::size_t>(n - 3));
}

// Two runs whose weights differ by the factor 2^k give the same tree to the bit, and statistics
// 2^k times (Q1's 2^(k/2), as it is a square root): tree, reticulogram by Q1 and by Q2.
TEST(MwWeightUnit, WeightsTimesAPowerOfTwoGiveTheSameTree) {
  const int n = 7;
  // Dissimilarities 2^a (values from 2 to 65536 are not scaled), so that (1/D)^p = 2^(-p a)
  // exactly: a in [10, 16], every weight (1/D)^100 from 2^-1000 down to 2^-1600, most of them
  // below the doubles; a in [10, 13] and one pair at 2^16; a in [1, 5], (1/D)^-100 up to 2^500.
  const std::vector<int> thousands = Exponents(n, 5, 10, 16), ones = Exponents(n, 6, 1, 5);
  std::vector<int> far = Exponents(n, 7, 10, 13);
  far[PackedIndex(2, 5, n)] = 16;
  auto matrix = [&](const std::vector<int>& a) {
    return PackedOf(n, [&](int i, int j) { return std::ldexp(1.0, a[PackedIndex(i, j, n)]); });
  };
  // The weights (1/D)^p times 2^K in a file: 2^(K - p a).
  auto powerFile = [&](const std::vector<int>& a, int p, int K) {
    return PackedOf(n, [&](int i, int j) { return std::ldexp(1.0, K - p * a[PackedIndex(i, j, n)]); });
  };
  // Weights 2^b, b in [-10, top]: the largest in [1, 2) or [2, 4), where a unit of their own
  // leaves them as they are.
  const std::vector<int> b = Exponents(n, 8, -10, 1);
  auto file = [&](int top, int k) {
    return PackedOf(n, [&](int i, int j) { return std::ldexp(1.0, std::min(b[PackedIndex(i, j, n)], top) + k); });
  };
  struct Case {
    const char* name;
    std::vector<int> a;  // D = 2^a
    double p;            // of the first run's weights (1/D)^p; NaN: its weights are `first`
    PackedDistances first, second;
    int k;  // the second run's weights are 2^k times the first's
  };
  const double inFile = std::nan("");
  const Case cases[] = {
      {"(1/D)^100, and 2^(1000 - 100 a) in a file that fit", thousands, 100, {}, powerFile(thousands, 100, 1000), 1000},
      {"(1/D)^100, and 2^(1600 - 100 a) that overflow", thousands, 100, {}, powerFile(thousands, 100, 1600), 1600},
      {"(1/D)^100, and 2^(2000 - 100 a) that overflow", thousands, 100, {}, powerFile(thousands, 100, 2000), 2000},
      {"(1/D)^100, and 2^(560 - 100 a), the least below the normal doubles", thousands, 100, {},
       powerFile(thousands, 100, 560), 560},
      {"one pair far, (1/D)^100, and 2^(1000 - 100 a)", far, 100, {}, powerFile(far, 100, 1000), 1000},
      {"one pair far, (1/D)^100, and 2^(1600 - 100 a)", far, 100, {}, powerFile(far, 100, 1600), 1600},
      {"one pair far, (1/D)^90, and 2^(1000 - 90 a)", far, 90, {}, powerFile(far, 90, 1000), 1000},
      {"(1/D)^-100, and 2^(100 a - 500) that fit", ones, -100, {}, powerFile(ones, -100, -500), -500},
      {"(1/D)^-100, and 2^(100 a - 1160), the least below the normal doubles", ones, -100, {}, powerFile(ones, -100, -1160),
       -1160},
      {"weights of largest 2, times 2^900", thousands, inFile, file(1, 0), file(1, 900), 900},
      {"weights of largest 2, times 2^-1060", thousands, inFile, file(1, 0), file(1, -1060), -1060},
      {"weights of largest 1, times 2^900", thousands, inFile, file(0, 0), file(0, 900), 900},
      {"weights of largest 1, times 2^-1064", thousands, inFile, file(0, 0), file(0, -1064), -1064},
  };
  for (const Case& c : cases) {
    const PackedDistances D = matrix(c.a);
    for (const auto& [runMode, criterion] : {std::pair{0, 1}, std::pair{kRunModeReticulogram, 1},
                                             std::pair{kRunModeReticulogram, 2}}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", run mode " << runMode << ", criterion " << criterion);
      RunArgs first, second;
      first.runMode = second.runMode = runMode;
      first.criterion = second.criterion = criterion;
      first.K = second.K = 3;
      if (std::isnan(c.p)) {
        first.weightMode = 2;
        first.weights = c.first;
      } else {
        first.p = c.p;
      }
      second.weightMode = 2;
      second.weights = c.second;
      const RunResult x = RunWith(D, n, kMethodMw, first), y = RunWith(D, n, kMethodMw, second);
      ExpectFiniteTree(x, n);
      ExpectFiniteTree(y, n);
      if (x.status != 1 || y.status != 1) continue;
      EXPECT_EQ(x.T, y.T);
      EXPECT_EQ(x.edges.count, y.edges.count);
      EXPECT_EQ(x.edges.vertices, y.edges.vertices);
      EXPECT_EQ(x.edges.lengths, y.edges.lengths);
      // The figures of the run in the smaller unit are those of the other taken down to it, with
      // the one rounding of a figure below the doubles.
      const auto same = [&](double inX, double inY, int k) {
        return k >= 0 ? std::ldexp(inY, -k) == inX : std::ldexp(inX, k) == inY;
      };
      EXPECT_GT(c.k >= 0 ? y.stats.leastSquares : x.stats.leastSquares, 0.0);
      EXPECT_PRED3(same, x.stats.leastSquares, y.stats.leastSquares, c.k);
      EXPECT_PRED3(same, x.stats.meanDeviation, y.stats.meanDeviation, c.k);
      EXPECT_PRED3(same, x.stats.maxDeviation, y.stats.maxDeviation, c.k);
      EXPECT_EQ(x.stats.totalLength, y.stats.totalLength);
      if (runMode != kRunModeReticulogram) continue;
      const int steps = x.edges.count - (2 * n - 3);
      EXPECT_EQ(steps, 3);
      for (int s = 0; s <= steps; ++s) {
        SCOPED_TRACE(::testing::Message() << "step " << s);
        EXPECT_PRED3(same, x.sums[s], y.sums[s], c.k);
        EXPECT_PRED3(same, x.crits[s], y.crits[s], criterion == 2 ? c.k : c.k / 2);
      }
      EXPECT_EQ(x.sums[steps], x.stats.leastSquares);
    }
  }
}

// The weights of the shapes: (1/D)^p that vanish below the doubles give the tree of
// their own unit; those that no unit holds are refused with the message that names p.
TEST(MwWeightUnit, WeightsThatVanishBelowTheDoublesGiveATreeOrAReason) {
  const PackedDistances sample = SampleMatrix();
  // Six objects, their values 4552 ... 85016: every (1/D)^100 below 1e-324.
  const PackedDistances thousands = {6,     4552,  18230, 30117, 52044, 85016, 16871, 28757, 50685,
                                     83657, 15012, 36939, 69912, 25650, 58623, 44191};
  // Values 1000 ... 9000 and one pair at 60000.
  PackedDistances far = PackedOf(6, [](int i, int j) { return 1000.0 + 500.0 * ((3 * i + 5 * j) % 17); });
  far[PackedIndex(2, 5, 6)] = 60000.0;
  struct Case {
    const char* name;
    PackedDistances D;
    int runMode;
    int mwOption;
    double p;
    bool refused;
  };
  const Case cases[] = {
      {"rooted examples/sample.phy, p = 100, global", sample, kRunModeRooted, 1, 100.0, true},
      {"rooted examples/sample.phy, p = 100, local", sample, kRunModeRooted, 2, 100.0, true},
      {"rooted examples/sample.phy, p = 80, global", sample, kRunModeRooted, 1, 80.0, false},
      {"rooted examples/sample.phy, p = 80, local", sample, kRunModeRooted, 2, 80.0, false},
      {"rooted examples/sample.phy, p = 12", sample, kRunModeRooted, 1, 12.0, false},
      {"six objects 4552 ... 85016, p = 100", thousands, 0, 1, 100.0, false},
      {"six objects 4552 ... 85016, p = 100, reticulogram", thousands, kRunModeReticulogram, 1, 100.0, false},
      {"values 1000 ... 9000 and 60000, p = 100", far, 0, 1, 100.0, false},
      {"values 1000 ... 9000 and 60000, p = 90", far, 0, 1, 90.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.D[0]) + (c.runMode == kRunModeRooted ? 1 : 0);
    RunArgs args;
    args.runMode = c.runMode;
    args.mwOption = c.mwOption;
    args.p = c.p;
    args.K = 2;
    const RunResult r = RunWith(c.D, n, kMethodMw, args);
    if (c.refused) {
      EXPECT_EQ(r.status, -1);
      EXPECT_EQ(r.messages.size(), 1u);
      if (!r.messages.empty()) {
        EXPECT_EQ(r.messages[0].text, MwWeightsTooFarApart(c.p));
      }
      continue;
    }
    ExpectFiniteTree(r, n);
    if (r.status != 1) continue;
    if (c.runMode == kRunModeRooted) {
      // The root object lies 10000 from every other.
      EXPECT_NEAR(PendantLength(r, n), 10000.0, 1.0);
      continue;
    }
    // The pair of least dissimilarity weighs most: the tree gives it its value.
    std::size_t least = 1;
    for (std::size_t k = 2; k < c.D.size(); ++k)
      if (c.D[k] < c.D[least]) least = k;
    EXPECT_NEAR(r.T[least], c.D[least], 1e-9 * c.D[least]);
  }
}

}  // namespace
}  // namespace kauri
