// Equal moves of the complete-transfer search: moves whose sums are equal but for rounding (a move
// and its reverse, one change of the tree described several ways) are chosen by the scan order, so
// the examples pair and the six species of the command tests list the same clades moved to the same
// clades, in the same order, in every unit, and a sum that is 0 but for rounding is 0; sums apart
// by more than rounding, even by only a few times the margin of ties, are no ties in any unit.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hgt/HgtCompleteTransfer.h"
#include "tests/app/TransferMatrices.h"
#include "tests/hgt/CompleteTransferFixture.h"

namespace kauri {
namespace {

using testing::HgtFixture;

struct NamedMatrix {
  std::vector<std::string> names;
  PackedDistances packed;
};

// A square matrix text (the count, then a name and n values a row) times `factor`.
NamedMatrix Parse(const std::string& text, double factor) {
  std::istringstream in(text);
  int n = 0;
  in >> n;
  NamedMatrix m;
  m.packed = MakePacked(n);
  for (int i = 1; i <= n; ++i) {
    std::string name;
    in >> name;
    m.names.push_back(name);
    for (int j = 1; j <= n; ++j) {
      double v = 0.0;
      in >> v;
      if (j > i) m.packed[PackedIndex(i, j, n)] = v * factor;
    }
  }
  return m;
}

std::string ReadExample(const std::string& name) {
  std::ifstream in(std::string(KAURI_SOURCE_DIR) + "/examples/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Options {
  const char* name;
  int criterion, scenario;
  bool speciesRoot, geneRoot, constraint;
  int speciesEdge, geneEdge;
};

struct Listing {
  int status = 0, K = 0;
  std::vector<std::string> moves;  // per transfer: the clades, the edges and the distance
  std::vector<double> sums;
  std::string message;
};

std::string Leaves(const SubtreeBlock& clade, const std::vector<std::string>& names) {
  std::string text;
  for (int leaf : clade.leaves) {
    text += text.empty() ? "" : " ";
    text += leaf >= 1 && leaf <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(leaf) - 1] : "Root";
  }
  return text;
}

Listing RunSearch(const std::string& species, const std::string& gene, double factor, const Options& o, int K = 5) {
  HgtFixture f;
  const NamedMatrix S = Parse(species, factor), G = Parse(gene, factor);
  const int N = static_cast<int>(S.names.size());
  std::vector<std::string> speciesNames = S.names, geneNames = G.names;
  testing::FixedRootChoice roots(o.speciesEdge, o.geneEdge);
  CompleteTransferRequest q = testing::Request(speciesNames, geneNames, o.criterion, o.scenario, o.speciesRoot,
                                               o.geneRoot, o.constraint, &roots);
  Listing listing;
  listing.K = K;
  std::vector<TransferRecord> records(static_cast<std::size_t>(K) + 1);
  std::vector<std::int32_t> vertices(4 * static_cast<std::size_t>(N) + 3, 0);
  std::vector<double> lengths(2 * static_cast<std::size_t>(N) + 3, 0.0);
  int n = N + 1, rootA = 0, rootB = 0;
  CHgtCompleteTransfer method(f.context);
  listing.status =
      method.RunCompleteTransfer(S.packed, G.packed, vertices, lengths, records, listing.K, n, rootA, rootB, q);
  const std::vector<std::string> messages = f.ui.MessageTexts();
  if (!messages.empty()) listing.message = messages.back();
  const std::vector<CladePair>& clades = method.ResultClades();
  for (int m = 0; m < listing.K; ++m) {
    const TransferRecord& r = records[static_cast<std::size_t>(m)];
    std::string move = std::to_string(r.edgeA1) + "-" + std::to_string(r.edgeA2) + " to " + std::to_string(r.edgeB1) +
                       "-" + std::to_string(r.edgeB2) + " rf " + std::to_string(r.rfDistance);
    if (static_cast<std::size_t>(m) < clades.size()) {
      const CladePair& pair = clades[static_cast<std::size_t>(m)];
      move = Leaves(pair.moved, speciesNames) + " to " + Leaves(pair.regraft, speciesNames) + " (" + move + ")";
    }
    listing.moves.push_back(move);
    listing.sums.push_back(r.leastSquares);
  }
  return listing;
}

std::string FactorText(double factor) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", factor);
  return text;
}

TEST(EqualMoves, TheSameCladesMoveInEveryUnit) {
  const Options options[] = {
      {"rf", 0, 0, false, false, false, 1, 1},
      {"ls", 1, 0, false, false, false, 1, 1},
      {"rf multiple", 0, 1, false, false, false, 1, 1},
      {"ls multiple", 1, 1, false, false, false, 1, 1},
      {"rf constraint", 0, 0, false, false, true, 1, 1},
      {"ls constraint", 1, 0, false, false, true, 1, 1},
      {"ls species root 1", 1, 0, true, false, false, 1, 1},
      {"rf species root 3", 0, 0, true, false, false, 3, 1},
      {"ls species root 4 multiple", 1, 1, true, false, false, 4, 1},
      {"rf species root 2 constraint", 0, 0, true, false, true, 2, 1},
      {"ls gene root 2", 1, 0, false, true, false, 1, 2},
      {"rf gene root 1 multiple", 0, 1, false, true, false, 1, 1},
      {"rf both roots 1 1", 0, 0, true, true, false, 1, 1},
      {"ls both roots 2 4", 1, 0, true, true, false, 2, 4},
      {"ls both roots 1 1 multiple", 1, 1, true, true, false, 1, 1},
      {"rf both roots 3 2 multiple", 0, 1, true, true, false, 3, 2},
      {"rf both roots 1 3 constraint", 0, 0, true, true, true, 1, 3},
      {"ls both roots 4 2 constraint", 1, 0, true, true, true, 4, 2},
  };
  struct Data {
    const char* name;
    std::string species, gene;
  };
  const Data data[] = {
      {"examples", ReadExample("sample.phy"), ReadExample("gene.phy")},
      {"six species", testing::kSpecies, testing::kGene},
  };
  const double factors[] = {1e-3, 1e-2, 0.1, 0.5, 2.0, 3.0, 10.0, 100.0, 1e3, 1e6, 1e12};
  for (const Data& d : data) {
    ASSERT_FALSE(d.species.empty()) << d.name;
    for (const Options& o : options) {
      const Listing given = RunSearch(d.species, d.gene, 1.0, o);
      ASSERT_EQ(given.status, 1) << d.name << ", " << o.name << ": " << given.message;
      ASSERT_GT(given.K, 0) << d.name << ", " << o.name;
      for (double factor : factors) {
        SCOPED_TRACE(std::string(d.name) + ", " + o.name + ", factor " + FactorText(factor));
        const Listing b = RunSearch(d.species, d.gene, factor, o);
        ASSERT_EQ(b.status, 1) << b.message;
        EXPECT_EQ(b.moves, given.moves);
        // A sum that is 0 but for rounding is 0 in every unit, and only such a sum.
        ASSERT_EQ(b.sums.size(), given.sums.size());
        for (std::size_t m = 0; m < b.sums.size(); ++m) EXPECT_EQ(b.sums[m] == 0.0, given.sums[m] == 0.0) << m + 1;
      }
    }
  }
}

// The pair as given: the rooted multiple scenario ends at Robinson and Foulds distance 0
// twice, with sums of the order of 1e-24 that are 0 but for rounding.
TEST(EqualMoves, ASumZeroButForRoundingIsZero) {
  const Options o{"ls both roots multiple", 1, 1, true, true, false, 1, 1};
  for (double factor : {1.0, 1e12}) {
    SCOPED_TRACE(FactorText(factor));
    const Listing l = RunSearch(ReadExample("sample.phy"), ReadExample("gene.phy"), factor, o);
    ASSERT_EQ(l.status, 1) << l.message;
    ASSERT_GE(l.K, 3);
    EXPECT_EQ(l.sums[0], 0.0);
    EXPECT_EQ(l.sums[1], 0.0);
    EXPECT_GT(l.sums[2], 0.0);
  }
}

// Five species whose gene data make many moves equal but for rounding. The gene value between s1
// and s2 a little below 3 splits the best of them in two groups: the first group's sums (29/48 but
// for rounding) lie below the second's by 5/6 of what that value lacks of 3, so the first group
// goes before the second whatever their scan order, and within each group the scan order decides.
// At 1e-9 below 3 the groups lie about 1.3e-11 of the gene data's sum of squares apart, at 6e-12
// below about 7.6e-14: a few times the margin of ties, yet far more than the rounding of these
// sums (about 1e-17 of that sum of squares). (Another value, 1e-7 below 1.5, leaves Neighbor
// Joining no tie that rounding would decide.)
constexpr const char* kTiedSpecies =
    "5\n"
    "s1 0   2.5 3.5 1.5 3\n"
    "s2 2.5 0   3   2   2.5\n"
    "s3 3.5 3   0   3   1.5\n"
    "s4 1.5 2   3   0   2.5\n"
    "s5 3   2.5 1.5 2.5 0\n";

// The gene data with `s1s2` for the value x between s1 and s2.
std::string TiedGene(const std::string& s1s2) {
  std::string text =
      "5\n"
      "s1 0   x   2.5       3.5 2.5\n"
      "s2 x   0   3         2.5 2.5\n"
      "s3 2.5 3   0         2   1.4999999\n"
      "s4 3.5 2.5 2         0   2\n"
      "s5 2.5 2.5 1.4999999 2   0\n";
  for (std::size_t at = text.find('x'); at != std::string::npos; at = text.find('x', at)) text.replace(at, 1, s1s2);
  return text;
}

TEST(EqualMoves, SumsApartByMoreThanRoundingAreNoTies) {
  struct Case {
    const char* s1s2;  // the gene value between s1 and s2
    Options options;
    int K;
    std::vector<std::string> moves;
    std::size_t firstGroup;  // how many of the moves listed are the first group's
    double secondSum;        // the sum of the second group's moves listed
  };
  const double first = 29.0 / 48.0;
  const Case cases[] = {
      // The first group's first move, not the second group's, which the scan meets first.
      {"2.999999999", {"ls", 1, 0, false, false, false, 1, 1}, 5, {"s3 s5 to s4 (8-7 to 6-4 rf 0)"}, 1, 0.0},
      {"2.999999999",
       {"ls multiple", 1, 1, false, false, false, 1, 1},
       5,
       {"s3 s5 to s4 (8-7 to 6-4 rf 0)", "s1 to s2 (1-6 to 7-2 rf 0)", "s2 to s1 (7-2 to 1-6 rf 0)",
        "s4 to s3 s5 (6-4 to 8-7 rf 0)", "s2 to s4 (7-2 to 6-4 rf 2)"},
       4,
       first + 5e-9 / 6},
      // Three moves fit the rooted gene data as the rooted starting tree does but for rounding, each
      // a little below its sum: no improvement, so none of them is kept.
      {"2.999999999",
       {"ls gene root 7 multiple", 1, 1, false, true, false, 1, 7},
       20,
       {"s3 to s1 s2 s3 s4 s5 (9-3 to 10-8 rf 2)", "s1 to s2 (1-7 to 8-2 rf 2)", "s2 to s1 (8-2 to 1-7 rf 2)",
        "s3 to s4 (9-3 to 7-4 rf 4)", "s3 to s2 (9-3 to 8-2 rf 4)", "s3 to s1 s4 (9-3 to 7-8 rf 4)",
        "s3 to s1 (9-3 to 1-7 rf 4)", "s4 to s3 (7-4 to 9-3 rf 4)", "s4 to s3 s5 (7-4 to 10-9 rf 4)"},
       0,
       0.0},
      // Groups 5e-12 apart, a few times the margin of ties and far more than rounding: still two.
      {"2.999999999994", {"ls", 1, 0, false, false, false, 1, 1}, 5, {"s3 s5 to s4 (8-7 to 6-4 rf 0)"}, 1, 0.0},
      {"2.999999999994",
       {"ls multiple", 1, 1, false, false, false, 1, 1},
       8,
       {"s3 s5 to s4 (8-7 to 6-4 rf 0)", "s1 to s2 (1-6 to 7-2 rf 0)", "s2 to s1 (7-2 to 1-6 rf 0)",
        "s4 to s3 s5 (6-4 to 8-7 rf 0)", "s2 to s4 (7-2 to 6-4 rf 2)", "s4 to s2 (6-4 to 7-2 rf 2)",
        "s3 s5 to s1 (8-7 to 1-6 rf 2)", "s1 to s3 s5 (1-6 to 8-7 rf 2)"},
       4,
       first + 5e-12},
  };
  for (const Case& c : cases) {
    // The same moves in every unit: the groups are not split by rounding.
    for (double factor : {1.0, 1e3, 1e-3}) {
      SCOPED_TRACE(std::string(c.s1s2) + ", " + c.options.name + ", factor " + FactorText(factor));
      const Listing l = RunSearch(kTiedSpecies, TiedGene(c.s1s2), factor, c.options, c.K);
      EXPECT_EQ(l.status, 1) << l.message;
      EXPECT_EQ(l.moves, c.moves);
      const double squared = factor * factor;
      for (std::size_t m = 0; m < l.sums.size() && c.firstGroup > 0; ++m)
        EXPECT_NEAR(l.sums[m] / squared, m < c.firstGroup ? first : c.secondSum, 1e-13) << m + 1;
    }
  }
}

}  // namespace
}  // namespace kauri
