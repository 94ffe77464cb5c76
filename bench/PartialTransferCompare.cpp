// Compares the partial-transfer search with its plain rendering (tests/hgt/PlainPartialTransfer.h)
// on many random cases: every candidate record must be the same to the bit. The cases mix trees
// with noise, gene distances rounded so that thresholds and levels tie, gene distances equal to
// the species tree's, matrices that are no tree metric, short edges near the length floors and
// large scales.
//
//   partial_transfer_compare [CASES [FIRST_SEED [LARGEST_M]]]
//
// Prints one line per failing case and a closing count; exits 1 when a case fails, 2 after the
// usage when an argument is no whole number of its range.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ProgramMain.h"
#include "hgt/HgtPartialTransfer.h"
#include "hgt/TransferTrees.h"
#include "tests/hgt/HgtTestUtil.h"
#include "tests/hgt/PlainPartialTransfer.h"

namespace kauri {
namespace {

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// The metric of a random tree on m + 1 leaves, leaf m + 1 far away; `shortEdges` makes about a
// third of the other edges 0 to 0.00004 long.
SquareDistances SpeciesMetric(int m, unsigned seed, bool shortEdges) {
  testing::RandomTree t = testing::MakeRandomTree(m + 1, seed);
  std::mt19937 rng(seed * 3 + 7);
  std::uniform_real_distribution<double> tiny(0.0, 0.00004);
  for (std::size_t k = 0; k < t.lengths.size(); ++k) {
    if (t.vertices[2 * k] == m + 1 || t.vertices[2 * k + 1] == m + 1) {
      t.lengths[k] = 5000.0;
    } else if (shortEdges && rng() % 3 == 0) {
      t.lengths[k] = tiny(rng);
    }
  }
  return testing::TreeMetricOf(t.vertices, t.lengths, static_cast<int>(t.lengths.size()), m + 1);
}

struct Case {
  int m = 0, passes = 0, shape = 0;
  unsigned seed = 0;
  SquareDistances G, T;
};

Case MakeCase(unsigned seed, int largestM) {
  std::mt19937 rng(seed);
  Case c;
  c.seed = seed;
  c.m = 4 + static_cast<int>(rng() % static_cast<unsigned>(largestM - 3));
  const int passes[] = {0, 1, 3, 5};
  c.passes = passes[rng() % 4];
  c.shape = static_cast<int>(rng() % 8);
  const int m = c.m;
  const double noises[] = {0.0, 0.01, 0.1, 0.5};
  const double noise = noises[rng() % 4];
  c.T = SpeciesMetric(m, seed + 1, c.shape == 4);
  c.G = testing::NoisyTreeMetric(m, seed + 2, noise);
  switch (c.shape) {
    case 1:  // rounded: equal thresholds and levels
      for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) c.G[i][j] = std::round(c.G[i][j] * 4) / 4;
      break;
    case 2:  // the species tree's own distances, with or without noise
      for (int i = 1; i <= m; ++i)
        for (int j = i + 1; j <= m; ++j) c.G[i][j] = c.G[j][i] = c.T[i][j] + (noise > 0.05 ? 0.001 * (i + j) : 0);
      break;
    case 3: {  // no tree metric
      std::uniform_real_distribution<double> u(0.5, 2.0);
      for (int i = 1; i <= m; ++i)
        for (int j = i + 1; j <= m; ++j) c.G[i][j] = c.G[j][i] = u(rng);
      break;
    }
    case 5:  // large scale, rounded
      for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) c.G[i][j] = std::round(c.G[i][j] * 1000);
      break;
    case 6: {  // small integers: many ties
      std::uniform_int_distribution<int> u(1, 4);
      for (int i = 1; i <= m; ++i)
        for (int j = i + 1; j <= m; ++j) c.G[i][j] = c.G[j][i] = u(rng);
      break;
    }
    case 7:  // the gene tree close to the species tree: most fits at the floor
      for (int i = 1; i <= m; ++i)
        for (int j = i + 1; j <= m; ++j) c.G[i][j] = c.G[j][i] = c.T[i][j] + 0.5 * (c.G[i][j] - c.T[i][j]) * 1e-4;
      break;
    default:
      break;
  }
  return c;
}

// Empty when the library's candidates are the plain ones, else what differs first.
std::string Compare(const Case& c) {
  testing::HgtFixture f;
  const int m = c.m;
  CHgtPartialTransfer method(f.context);
  method.m_nPasses = c.passes;
  const SquareDistances W = testing::UnitWeights(m + 1);
  std::vector<std::int32_t> vertices(4 * m + 3);
  std::vector<double> lengths(2 * m + 3);
  std::vector<TransferRecord> records(2);
  SquareDistances fitted(m);
  int n = m + 1, K = 1, rootA = 0, rootB = 0;
  if (method.SearchTransfers(c.G, c.T, vertices, lengths, W, records, K, n, rootA, rootB, fitted) != 1)
    return "the search failed";
  const std::vector<std::int32_t> v(vertices.begin(), vertices.begin() + 2 * (2 * m - 3));
  const std::vector<double> l(lengths.begin(), lengths.begin() + (2 * m - 3));
  testing::PlainPartialTransfer plain(c.G, W, m, c.passes);
  const std::vector<TransferRecord> expected = plain.Search(v, l);
  const std::vector<TransferRecord>& got = method.Candidates();
  if (got.size() != expected.size()) return "candidate count";
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const TransferRecord& x = got[k];
    const TransferRecord& y = expected[k];
    const std::string at = "candidate " + std::to_string(k) + ": ";
    if (x.edgeA1 != y.edgeA1 || x.edgeA2 != y.edgeA2 || x.edgeB1 != y.edgeB1 || x.edgeB2 != y.edgeB2)
      return at + "edges";
    const std::pair<const char*, std::pair<double, double>> fields[] = {
        {"leastSquares", {x.leastSquares, y.leastSquares}}, {"criterion", {x.criterion, y.criterion}},
        {"attachA", {x.attachA, y.attachA}},                {"attachB", {x.attachB, y.attachB}},
        {"relativeA", {x.relativeA, y.relativeA}},          {"relativeB", {x.relativeB, y.relativeB}},
        {"lengthA", {x.lengthA, y.lengthA}},                {"lengthB", {x.lengthB, y.lengthB}}};
    for (const auto& [name, values] : fields) {
      if (!SameBits(values.first, values.second)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %.17g != %.17g", name, values.first, values.second);
        return at + text;
      }
    }
  }
  return {};
}

}  // namespace
}  // namespace kauri

namespace {

constexpr const char* kUsage =
    "usage: partial_transfer_compare [CASES [FIRST_SEED [LARGEST_M]]]\n"
    "  CASES       the random cases compared, 1 to 1000000 (200)\n"
    "  FIRST_SEED  the seed of the first case, 0 to 4294967295 (1)\n"
    "  LARGEST_M   the most species of a case, 5 to 1000 (14)\n";

int Run(int argc, char** argv) {
  struct Argument {
    const char* name;
    long low, high, value;
  } arguments[] = {{"CASES", 1, 1000000, 200}, {"FIRST_SEED", 0, 4294967295L, 1}, {"LARGEST_M", 5, 1000, 14}};
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    kauri::bench::Print(kUsage);
    return 0;
  }
  if (argc > 4) {
    std::fprintf(stderr, "partial_transfer_compare: unexpected argument \"%s\"\n%s", argv[4], kUsage);
    return 2;
  }
  for (int a = 1; a < argc; ++a) {
    Argument& argument = arguments[a - 1];
    if (!kauri::bench::WholeNumber(argv[a], argument.low, argument.high, argument.value)) {
      std::fprintf(stderr, "partial_transfer_compare: %s wants a whole number from %ld to %ld, not \"%s\"\n%s",
                   argument.name, argument.low, argument.high, argv[a], kUsage);
      return 2;
    }
  }
  const int cases = static_cast<int>(arguments[0].value);
  const auto first = static_cast<unsigned>(arguments[1].value);
  const int largestM = static_cast<int>(arguments[2].value);
  int failed = 0;
  for (int k = 0; k < cases; ++k) {
    const kauri::Case c = kauri::MakeCase(first + static_cast<unsigned>(k), largestM);
    const std::string diff = kauri::Compare(c);
    if (!diff.empty()) {
      ++failed;
      kauri::bench::Printf("seed %u m=%d passes=%d shape=%d: %s\n", c.seed, c.m, c.passes, c.shape, diff.c_str());
    }
  }
  kauri::bench::Printf("%d passed, %d failed\n", cases - failed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("partial_transfer_compare", Run, argc, argv); }
