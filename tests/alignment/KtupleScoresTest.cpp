// The fast pairwise scores: hand-worked pairs, the diagonal sort whose ties decide which diagonals
// are kept, the fragment cap taken from the lengths read, and the distances of a whole set.
#include <gtest/gtest.h>

#include <random>

#include "AlignmentTestUtil.h"
#include "alignment/KtupleScores.h"

namespace kauri::alignment {
namespace {

using test::LoadSequences;

// The distance a path score gives, as the stage computes it.
double FromScore(int score, int l1, int l2) {
  return (100.0 - static_cast<double>(score) / std::min(l1, l2) * 100.0) / 100.0;
}

struct PairCase {
  const char* label;
  bool is_dna;
  int ktuple;  // 0: the default of the type (DNA 2, protein 1)
  std::string a, b;
  double distance;
};

TEST(KtupleScores, HandWorkedPairs) {
  const std::vector<PairCase> cases = {
      {"identical protein", false, 0, "ACDEFGHIKL", "ACDEFGHIKL", 0.0},
      // Nine matches on the main diagonal, the substitution skipped along it.
      {"one substitution", false, 0, "ACDEFGHIKL", "ACDEWGHIKL", FromScore(9, 10, 10)},
      // ACDE on one diagonal, GHIKL on the next: 4 + 5 less one change of diagonal (3).
      {"one gap", false, 0, "ACDEFGHIKL", "ACDEGHIKL", FromScore(6, 10, 9)},
      {"nothing in common", false, 0, "ACDE", "FGHI", 1.0},
      // Words AC, CG, GT overlap: 2, then 1 more for each word along the diagonal.
      {"overlapping words", true, 0, "ACGT", "ACGT", 0.0},
      {"shorter than a word", true, 0, "A", "ACGT", 1.0},
      // CN and NG are no words: AC (2) and GT (2) on the same diagonal.
      {"ambiguity letter", true, 0, "ACNGT", "ACNGT", FromScore(4, 5, 5)},
      {"U pairs with T", true, 0, "ACGU", "ACGT", 0.0},
      // AACCG chains to 5 on its diagonal; the second diagonal never beats it (worked by hand).
      {"repeated words", true, 0, "AACCGGTTAC", "AACCGTTAC", FromScore(5, 10, 9)},
      // ZZ has the highest code of all, 576, in a table of 577 entries.
      {"highest word codes", false, 2, "ZZY", "ZZY", 0.0},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.label);
    AlignmentContext context;
    if (c.ktuple != 0) (c.is_dna ? context.settings.ktuple_dna : context.settings.ktuple_protein) = c.ktuple;
    AlignmentState state(context);
    LoadSequences(state, {c.a, c.b}, c.is_dna);
    ASSERT_TRUE(score_all_pairs_ktuple(state, 0, 2, 0, 2));
    EXPECT_DOUBLE_EQ(state.sequences.tmat[1][2], c.distance);
    EXPECT_DOUBLE_EQ(state.sequences.tmat[2][1], c.distance);
    EXPECT_EQ(state.sequences.tmat[1][1], 0.0);
  }
}

TEST(KtupleScores, SortKeepsItsTieOrder) {
  // Traced by hand: the quicksort leaves the tied counts 2 with diagonals 5, 3, 2, so the two
  // best diagonals are 3 and 2 (a stable sort would keep 3 and 5).
  int counts[] = {0, 1, 2, 2, 1, 2};
  int numbers[] = {0, 1, 2, 3, 4, 5};
  sort_diagonals(counts, numbers, 5);
  EXPECT_EQ(std::vector<int>(counts + 1, counts + 6), (std::vector<int>{1, 1, 2, 2, 2}));
  EXPECT_EQ(std::vector<int>(numbers + 1, numbers + 6), (std::vector<int>{4, 1, 5, 3, 2}));

  // The partial sort leaves the top positions exactly as the whole sort does.
  std::mt19937 random(5);
  for (const int size : {1, 2, 7, 40, 999}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int> c(static_cast<std::size_t>(size) + 1), n(static_cast<std::size_t>(size) + 1);
      for (int d = 1; d <= size; ++d) {
        c[static_cast<std::size_t>(d)] = static_cast<int>(random() % 6);
        n[static_cast<std::size_t>(d)] = d;
      }
      std::vector<int> full_c = c, full_n = n;
      sort_diagonals(full_c.data(), full_n.data(), size);
      for (int d = 1; d < size; ++d) ASSERT_LE(full_c[static_cast<std::size_t>(d)], full_c[static_cast<std::size_t>(d) + 1]);
      const int from = std::max(1, size - static_cast<int>(random() % 8));
      sort_diagonals_from(c.data(), n.data(), size, from);
      for (int d = from; d <= size; ++d) {
        ASSERT_EQ(c[static_cast<std::size_t>(d)], full_c[static_cast<std::size_t>(d)]) << size << " " << d;
        ASSERT_EQ(n[static_cast<std::size_t>(d)], full_n[static_cast<std::size_t>(d)]) << size << " " << d;
      }
    }
  }
}

TEST(KtupleScores, FragmentCapComesFromTheLengthsRead) {
  // Two runs of 20 A: every word matches on every kept diagonal, far more fragments than the
  // cap of 2 x max_alignment_length = 80 allows, so the path stops short of 20.
  const std::string a(20, 'A');
  const KtupleParameters p{2, 4, 4, 5};
  std::vector<std::uint8_t> codes(a.size() + 2);
  encode_dna_sequence(a, codes);
  KtupleIndex index;
  KtupleScorer capped(p, true, 20);
  capped.Index(index, codes.data(), 20);
  const int score = capped.score_pair_ktuple(index, 20, index, 20);
  EXPECT_EQ(capped.fragment_limit(), 80);
  EXPECT_EQ(capped.fragments().count(), 79);
  EXPECT_LT(score, 20);
  KtupleScorer roomy(p, true, 1000);
  EXPECT_EQ(roomy.score_pair_ktuple(index, 20, index, 20), 20);

  // The stage takes the cap from the sequences, whatever a later stage made of the state's
  // maximum alignment length.
  AlignmentContext context;
  AlignmentState state(context);
  LoadSequences(state, {a, a}, true);
  for (const int stale : {0, 40, 1000000}) {
    state.max_alignment_length = stale;
    ASSERT_TRUE(score_all_pairs_ktuple(state, 0, 2, 0, 2));
    EXPECT_DOUBLE_EQ(state.sequences.tmat[1][2], FromScore(score, 20, 20)) << stale;
  }
}

TEST(KtupleScores, WholeSetDistances) {
  for (const bool is_dna : {true, false}) {
    SCOPED_TRACE(is_dna ? "DNA" : "protein");
    AlignmentContext context;
    AlignmentState state(context);
    LoadSequences(state, test::RandomFamily(12, 80, is_dna, 3, true), is_dna);
    ASSERT_TRUE(score_all_pairs_ktuple(state, 0, 12, 0, 12));
    DistanceMatrix& t = state.sequences.tmat;
    for (int i = 1; i <= 12; ++i) {
      EXPECT_EQ(t[i][i], 0.0);
      for (int j = i + 1; j <= 12; ++j) {
        EXPECT_EQ(t[i][j], t[j][i]);
        EXPECT_GE(t[i][j], 0.0);
        EXPECT_LE(t[i][j], 1.0);
        EXPECT_LT(t[i][j], 1.0) << "related sequences share words " << i << " " << j;
      }
    }
  }
}

TEST(KtupleScores, WordLengthOutsideTheDialogRangeIsRefused) {
  AlignmentContext context;
  context.settings.ktuple_protein = 3;
  AlignmentState state(context);
  LoadSequences(state, {"ACDE", "ACDE"}, false);
  state.report.Clear();
  EXPECT_FALSE(score_all_pairs_ktuple(state, 0, 2, 0, 2));
  EXPECT_EQ(state.report.engine_status, kStatusError);
  EXPECT_EQ(state.report.engine_message, "The k-tuple size must be 1 or 2.");
  EXPECT_EQ(state.sequences.tmat[1][2], 0.0);
}

}  // namespace
}  // namespace kauri::alignment
