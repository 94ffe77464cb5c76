#include <gtest/gtest.h>

#include <sstream>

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
      {"LogDet on proteins", "2 4\na ARND\nb ARNE\n", kModelLogDet, "This method is not applicable with proteins"},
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
