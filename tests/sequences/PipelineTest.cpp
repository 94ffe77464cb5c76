#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>

#include "SequenceTestUtil.h"
#include "sequences/DistanceMethode.h"
#include "sequences/SequencePipeline.h"

namespace kauri {
namespace {

// Reads and computes from a whole file text, as the commands do.
int Compute(const std::string& text, int model, int missing, AlignedSequences& data, RecordingUi& ui) {
  std::istringstream in(text);
  int n = 0, length = 0;
  if (ReadSequenceCounts(in, n, length, ui) != 0) return -2;
  EXPECT_TRUE(data.Allocate(n, length));
  return ComputeSequenceDistances(in, data, n, length, model, 0.5, missing, -1.0, false, ui, 1);
}

const std::string kWithMissing = "3 8\na ACGTAC?T\nb ACG?ACGA\nc ACGTTCGT\n";

TEST(ComputeSequenceDistances, MissingModeChoosesTheEstimation) {
  for (const int model : {kModelJukesCantor, kModelKimura2p}) {
    SCOPED_TRACE(model);
    RecordingUi ui;
    AlignedSequences ignore, estimate;
    ASSERT_EQ(Compute(kWithMissing, model, 1, ignore, ui), 0);
    ASSERT_EQ(Compute(kWithMissing, model, 0, estimate, ui), 0);
    AlignedSequences direct = test::Buffers({"ACGTAC?T", "ACG?ACGA", "ACGTTCGT"});
    if (model == kModelJukesCantor) CDistanceMethode(1).JukesCantorPemv(direct.sequences, direct.matrix, 3, 8, 0.5);
    else CDistanceMethode(1).Kimura2pPemv(direct.sequences, direct.matrix, 3, 8);
    EXPECT_EQ(estimate.matrix[1][2], direct.matrix[1][2]);
    EXPECT_NE(ignore.matrix[1][2], estimate.matrix[1][2]);
    EXPECT_TRUE(ui.Messages().empty());
  }
}

TEST(ComputeSequenceDistances, LengthZeroKeepsTheMatrixAsRead) {
  RecordingUi ui;
  AlignedSequences data;
  ASSERT_EQ(Compute("2 0\nfirst 0 0.5\nsecond 0.5 0\n", kModelF84, 1, data, ui), 0);
  EXPECT_EQ(data.names[2], "second");
  EXPECT_EQ(data.matrix[1][2], 0.5);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST(ComputeSequenceDistances, RefusalsReleaseTheBuffers) {
  struct Case {
    const char* label;
    std::string text;
    int model;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Kimura protein on nucleotides", "2 4\na ACGT\nb ACGA\n", kModelKimuraProtein,
       "This method is not applicable with nucleotides"},
      {"LogDet on proteins", "2 4\na ARND\nb ARNE\n", kModelLogDet,
       "This method is not applicable with proteins\nThe letter 'R' of object a is not a base."},
      // The letter named is the first one that is no base: a gap or a missing site before it is none.
      {"a protein row that starts with a gap", "2 4\na -MKL\nb MKIV\n", kModelKimura2p,
       "This method is not applicable with proteins\nThe letter 'M' of object a is not a base."},
      {"a protein row that starts with a missing site", "2 4\na ?MKL\nb MKIV\n", kModelTamura,
       "This method is not applicable with proteins\nThe letter 'M' of object a is not a base."},
      {"a refused reading", "2 4\na ACGX\nb ACGA\n", kModelF84, "Character X is not a protein or nucleotide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingUi ui;
    AlignedSequences data;
    EXPECT_EQ(Compute(c.text, c.model, 1, data, ui), -1);
    EXPECT_FALSE(data.allocated());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, c.message);
  }
}

// Reads and computes with a given penalty; `nucleotide` as ComputeSequenceDistances takes it.
int ComputeWith(const std::string& text, int model, int missing, double penalty, AlignedSequences& data,
                RecordingUi& ui, std::optional<bool>* nucleotide = nullptr) {
  std::istringstream in(text);
  int n = 0, length = 0;
  if (ReadSequenceCounts(in, n, length, ui) != 0) return -2;
  EXPECT_TRUE(data.Allocate(n, length));
  return ComputeSequenceDistances(in, data, n, length, model, penalty, missing, -1.0, false, ui, 1, nucleotide);
}

// A PHYLIP text of the sequences, named s1, s2...
std::string PhylipText(const std::vector<std::string>& seqs) {
  std::string text = std::to_string(seqs.size()) + " " + std::to_string(seqs[0].size()) + "\n";
  for (std::size_t i = 0; i < seqs.size(); ++i) {
    text += 's';
    text += std::to_string(i + 1);
    text += ' ';
    text += seqs[i];
    text += '\n';
  }
  return text;
}

bool IsAmbiguityCode(char c) {
  return std::string_view("BDHKMNRSVWYbdhkmnrsvwy").find(c) != std::string_view::npos;
}

// DNA with N, R and Y (either case): the codes are missing bases. a-b: 8 compared sites, 6 equal,
// one transition (A-G), one transversion (C-A); a-c: 8 compared, all equal; b-c: 6 compared, 4
// equal, one transition, one transversion.
const std::string kAmbiguous = "3 10\na ACGTACGTAC\nb ACGNACRTGA\nc ACGTAnGyAC\n";
// Letters that are all ambiguity codes or bases, but fewer than half bases: a protein.
const std::string kProteinOfCodes = "2 8\na NDHKMRSA\nb NDHKMRTT\n";

TEST(AmbiguityCodes, HandWorkedDistances) {
  struct Case {
    const char* label;
    const std::string& text;
    int model;
    int missing;
    std::vector<double> upper;  // d12, d13, d23, or empty when refused
    std::string message;
  };
  const double kJc12 = -0.75 * std::log(5.0 / 9.0), kJc13 = -0.75 * std::log(23.0 / 27.0);
  const double kJc23 = -0.75 * std::log(1.0 / 3.0);
  const double kK12 = -0.5 * std::log(0.625 * std::sqrt(0.75));
  const double kK23 = -0.5 * std::log(0.5 * std::sqrt(2.0 / 3.0));
  const std::vector<Case> cases = {
      {"uncorrected", kAmbiguous, kModelUncorrected, 1, {1.0 - 6.0 / 9.0, 1.0 - 8.0 / 9.0, 1.0 - 4.0 / 8.0}, ""},
      {"Jukes-Cantor", kAmbiguous, kModelJukesCantor, 1, {kJc12, kJc13, kJc23}, ""},
      {"Kimura 2-parameter", kAmbiguous, kModelKimura2p, 1, {kK12, 0.0, kK23}, ""},
      // A protein made of letters that happen to be ambiguity codes counts every letter.
      {"uncorrected on proteins", kProteinOfCodes, kModelUncorrected, 1, {0.25}, ""},
      {"Jukes-Cantor on proteins", kProteinOfCodes, kModelJukesCantor, 0, {-0.95 * std::log(1.0 - 0.25 / 0.95)}, ""},
      {"Kimura 2-parameter on proteins", kProteinOfCodes, kModelKimura2p, 1, {},
       "This method is not applicable with proteins\nThe ambiguity codes B, D, H, K, M, R, S, V, W and Y make 11 of "
       "the 14 letters other than N, more than a tenth."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingUi ui;
    AlignedSequences data;
    const int result = ComputeWith(c.text, c.model, c.missing, 0.5, data, ui);
    if (c.upper.empty()) {
      EXPECT_EQ(result, -1);
      ASSERT_EQ(ui.Messages().size(), 1u);
      EXPECT_EQ(ui.Messages()[0].text, c.message);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(ui.Messages().empty()) << ui.MessageTexts().front();
    const int n = data.n;
    std::size_t k = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j, ++k) {
        EXPECT_NEAR(data.matrix[i][j], c.upper[k], 1e-14) << i << "," << j;
        EXPECT_EQ(data.matrix[j][i], data.matrix[i][j]);
      }
  }
}

// For every model, missing-base mode and penalty, ambiguity codes give the distances of the same
// data with '?' in their place; where a model leaves missing bases out (penalty 0), that is the
// distance of the pair with those sites taken out. The data are read as DNA, as the replicates of
// a DNA file are (so many random codes would make them proteins).
TEST(AmbiguityCodes, SameAsMissingBasesForEveryModel) {
  std::mt19937 rng(46);
  const std::string bases = "ACGTACGTACGTACGTacgt-?";
  const std::string codes = "BDHKMNRSVWYbdhkmnrsvwy";
  for (const int length : {1, 64, 130}) {
    std::vector<std::string> coded(6), masked(6);
    std::string root(static_cast<std::size_t>(length), 'A');
    for (char& c : root) c = bases[rng() % bases.size()];
    for (int i = 0; i < 6; ++i) {
      coded[i] = root;
      for (char& c : coded[i]) {
        if (rng() % 4 == 0) c = bases[rng() % bases.size()];
        if (rng() % 8 == 0) c = codes[rng() % codes.size()];
      }
      masked[i] = coded[i];
      for (char& c : masked[i])
        if (IsAmbiguityCode(c)) c = '?';
    }
    for (int model = kModelUncorrected; model <= kModelF84; ++model)
      for (const int missing : {0, 1})
        for (const double penalty : {0.0, 0.5}) {
          SCOPED_TRACE(::testing::Message() << "length " << length << ", model " << model << ", missing " << missing
                                            << ", penalty " << penalty);
          RecordingUi ui;
          AlignedSequences withCodes, withMissing;
          std::optional<bool> dna = true;
          const int a = ComputeWith(PhylipText(coded), model, missing, penalty, withCodes, ui, &dna);
          const int b = ComputeWith(PhylipText(masked), model, missing, penalty, withMissing, ui);
          ASSERT_EQ(a, b);
          ASSERT_EQ(a, model == kModelKimuraProtein ? -1 : 0);
          if (a != 0) continue;
          for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) ASSERT_EQ(withCodes.matrix[i][j], withMissing.matrix[i][j]) << i << "," << j;

          // LogDet takes no penalty and estimates nothing: it always leaves them out.
          const bool leavesOut = model == kModelLogDet ||
                                 (penalty == 0.0 && model != kModelF84 &&
                                  !(missing == 0 && (model == kModelJukesCantor || model == kModelKimura2p)));
          if (!leavesOut) continue;
          std::vector<std::string> pair(2);
          for (int k = 0; k < length; ++k)
            if (!IsAmbiguityCode(coded[0][k]) && !IsAmbiguityCode(coded[1][k])) {
              pair[0] += coded[0][k];
              pair[1] += coded[1][k];
            }
          if (pair[0].empty()) continue;
          AlignedSequences takenOut;
          ASSERT_EQ(ComputeWith(PhylipText(pair), model, missing, penalty, takenOut, ui), 0);
          EXPECT_EQ(withCodes.matrix[1][2], takenOut.matrix[1][2]);
        }
  }
}

// The type of a first reading carries over to the next ones (the replicates of a file): a
// replicate that drew mostly ambiguity codes stays DNA, one of protein that drew only A, C, G and
// T stays protein.
TEST(AmbiguityCodes, AGivenDataTypeHoldsForTheReading) {
  const std::string mostlyCodes = "2 8\na ARRRRRAC\nb GRRRRRAC\n";
  const std::string onlyBases = "2 4\na ACGT\nb ACGA\n";
  RecordingUi ui;
  std::optional<bool> type;
  AlignedSequences file;
  ASSERT_EQ(ComputeWith(kAmbiguous, kModelKimura2p, 1, 0.5, file, ui, &type), 0);
  EXPECT_EQ(type, std::optional<bool>(true));

  AlignedSequences replicate;
  ASSERT_EQ(ComputeWith(mostlyCodes, kModelKimura2p, 1, 0.5, replicate, ui, &type), 0);
  EXPECT_EQ(type, std::optional<bool>(true));
  EXPECT_NEAR(replicate.matrix[1][2], -0.5 * std::log(1.0 / 3.0), 1e-14);  // one transition in 3 sites
  AlignedSequences alone;
  EXPECT_EQ(ComputeWith(mostlyCodes, kModelKimura2p, 1, 0.5, alone, ui), -1);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text,
            "This method is not applicable with proteins\nThe ambiguity codes B, D, H, K, M, R, S, V, W and Y make 10 "
            "of the 16 letters other than N, more than a tenth.");

  ui.Clear();
  type.reset();
  AlignedSequences protein;
  ASSERT_EQ(ComputeWith(kProteinOfCodes, kModelJukesCantor, 1, 0.5, protein, ui, &type), 0);
  EXPECT_EQ(type, std::optional<bool>(false));
  AlignedSequences drawn;
  ASSERT_EQ(ComputeWith(onlyBases, kModelJukesCantor, 1, 0.5, drawn, ui, &type), 0);
  EXPECT_NEAR(drawn.matrix[1][2], -0.95 * std::log(1.0 - 0.25 / 0.95), 1e-14);
  EXPECT_TRUE(ui.Messages().empty());
}

// The data type of DNA padded with N, of real DNA with a few two-base codes and of a protein made
// mostly of A, C, G and T; a pair of DNA gets the distance of the sites both sequences hold.
TEST(DataType, NRichDnaAndLowComplexityProteins) {
  const std::string bases = "ACGTTGCAAGCTTCGAACGT";
  std::string changed = bases;
  changed[7] = 'G';  // one transition in 20 sites
  const std::string pad(30, 'N');
  const std::vector<std::string> nRich = {bases + pad, changed + pad};
  const std::vector<std::string> nRichLower = {pad + bases, std::string(30, 'n') + changed};
  const std::vector<std::string> held = {bases, changed};
  // 60 sites with a run of N, two R and a Y: DNA.
  const std::vector<std::string> realDna = {
      "ACGTTGCAAGCTTCGAACGTACGTTGCAAGCTTCGAACGTACGTTGCAAGCTTCGAACGT",
      "ACGTTGCAAGNNNNNNNNNNACGTTGCAAGCTTCGAACGTACGTTGCRAGCTTCGAACGT",
      "ACGTTGCAAGCTTCGAACGTACGTTGCAAGCTTYGAACGTACGTTGCAAGCTTCGAACRT"};
  const std::vector<std::string> lowComplexity = {"GAGASGAGAYGAGAVGAGAG", "GAGAGSAGAYGAGAGVAGAG"};
  struct Case {
    const char* label;
    const std::vector<std::string>& seqs;
    int model;
    bool nucleotide;
    double d12;  // -1: as the pair over the sites both hold
    std::string message;
  };
  const std::vector<Case> cases = {
      {"60% N, uncorrected", nRich, kModelUncorrected, true, 0.05, ""},
      {"60% N, Kimura 2-parameter", nRich, kModelKimura2p, true, -1, ""},
      {"60% N, LogDet", nRich, kModelLogDet, true, -1, ""},
      {"60% N in lower case, Tajima-Nei", nRichLower, kModelTajimaNei, true, -1, ""},
      {"real DNA with N, R and Y, Kimura 2-parameter", realDna, kModelKimura2p, true, 0.0, ""},
      {"a protein of G, A, S, Y and V, uncorrected", lowComplexity, kModelUncorrected, false, 0.2, ""},
      {"a protein of G, A, S, Y and V, Kimura 2-parameter", lowComplexity, kModelKimura2p, false, 0.0,
       "This method is not applicable with proteins\nThe ambiguity codes B, D, H, K, M, R, S, V, W and Y make 6 of "
       "the 40 letters other than N, more than a tenth."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingUi ui;
    AlignedSequences data;
    std::optional<bool> type;
    const int result = ComputeWith(PhylipText(c.seqs), c.model, 1, 0.0, data, ui, &type);
    EXPECT_EQ(type, std::optional<bool>(c.nucleotide));
    if (!c.message.empty()) {
      EXPECT_EQ(result, -1);
      ASSERT_EQ(ui.Messages().size(), 1u);
      EXPECT_EQ(ui.Messages()[0].text, c.message);
      EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::None);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(ui.Messages().empty());
    if (c.d12 >= 0) {
      EXPECT_NEAR(data.matrix[1][2], c.d12, 1e-15);
      continue;
    }
    AlignedSequences pair;
    ASSERT_EQ(ComputeWith(PhylipText(held), c.model, 1, 0.0, pair, ui), 0);
    EXPECT_EQ(data.matrix[1][2], pair.matrix[1][2]);
    EXPECT_LT(data.matrix[1][2], UndefinedDistance);
  }
}

// Edge e joins vertices[2e-2] and vertices[2e-1].
std::vector<std::int32_t> Edges(std::initializer_list<std::pair<int, int>> pairs) {
  std::vector<std::int32_t> v;
  for (const auto& [a, b] : pairs) {
    v.push_back(a);
    v.push_back(b);
  }
  return v;
}

std::string Row(const SplitTable& t, int e, int n) {
  std::string s;
  for (int leaf = 1; leaf <= n; ++leaf) s += static_cast<char>('0' + t.at(e, leaf));
  return s;
}

TEST(Splits, TableAndSupports) {
  // ((1,2),3,(4,5)) with inner vertices 6, 7, 8.
  const auto reference = Edges({{6, 1}, {6, 2}, {6, 7}, {7, 3}, {7, 8}, {8, 4}, {8, 5}});
  SplitTable ref;
  ComputeSplits(reference, ref, 5);
  const std::vector<std::string> rows = {"10000", "01000", "11000", "00100", "11100", "00010", "00001"};
  for (int e = 1; e <= 7; ++e) EXPECT_EQ(Row(ref, e, 5), rows[e - 1]) << e;

  struct Replicate {
    const char* label;
    std::vector<std::int32_t> edges;
    std::vector<int> added;  // per reference edge
  };
  const std::vector<Replicate> replicates = {
      {"the same tree, inner edges reversed", Edges({{1, 6}, {6, 2}, {7, 6}, {7, 3}, {8, 7}, {8, 4}, {5, 8}}),
       {1, 1, 1, 1, 1, 1, 1}},
      {"((1,3),2,(4,5)): only {4,5} is shared", Edges({{6, 1}, {6, 3}, {6, 7}, {7, 2}, {7, 8}, {8, 4}, {8, 5}}),
       {1, 1, 0, 1, 1, 1, 1}},
  };
  std::vector<int> supports(8, 0);
  std::vector<int> expected(8, 0);
  for (const Replicate& r : replicates) {
    SCOPED_TRACE(r.label);
    SplitTable rep;
    ComputeSplits(r.edges, rep, 5);
    CountMatchingSplits(ref, rep, supports, 5);
    for (int e = 1; e <= 7; ++e) expected[e] += r.added[e - 1];
    EXPECT_EQ(supports, expected);
  }
}

TEST(Splits, TwoLeavesShareTheirOneEdgeInEitherOrder) {
  SplitTable ref, rep;
  ComputeSplits(Edges({{1, 2}}), ref, 2);
  ComputeSplits(Edges({{2, 1}}), rep, 2);
  std::vector<int> supports(2, 0);
  CountMatchingSplits(ref, rep, supports, 2);
  EXPECT_EQ(supports[1], 1);
}

TEST(Splits, EdgesThatAreNoTreeDoNotHang) {
  // Inner edges that do not connect: the sweep stops when it can reach nothing more.
  const auto broken = Edges({{6, 1}, {6, 2}, {6, 7}, {9, 3}, {8, 8}, {8, 4}, {8, 5}});
  SplitTable t;
  ComputeSplits(broken, t, 5);
  EXPECT_EQ(Row(t, 1, 5), "10000");
}

}  // namespace
}  // namespace kauri
