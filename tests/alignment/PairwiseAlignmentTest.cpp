// The full pairwise alignments: the scores and penalties of the stage, hand-worked pairs, a sweep
// against a plain full-matrix rendering of the same recurrences, the forms of the rows (16 and 8
// lanes, plain 32 and 64 bits) against each other, and the distance matrices of both pairwise modes with one and with eight threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "AlignmentTestUtil.h"
#include "alignment/KtupleScores.h"
#include "alignment/PairwiseAlignment.h"

namespace kauri::alignment {
namespace {

using test::LoadSequences;

int Code(char c) { return residue_index(residue_alphabet, c); }

std::vector<std::uint8_t> Codes(const std::string& letters) {
  std::vector<std::uint8_t> codes(letters.size() + 2);
  encode_protein_sequence(letters, codes);
  return codes;
}

TEST(PairwiseScoring, TablesAndGapPenalties) {
  const AlignmentContext context;
  const EngineSettings& s = context.settings;
  const PairwiseScoring dna = pairwise_scoring(s, context.residues, true);
  EXPECT_EQ(dna.scale, 100);
  EXPECT_EQ(dna.matrix[Code('A')][Code('A')], 1000);
  EXPECT_EQ(dna.matrix[Code('A')][Code('C')], -900);  // negative values kept
  for (const auto& [x, y] : {std::pair{'A', 'G'}, {'C', 'T'}, {'C', 'U'}}) {
    EXPECT_EQ(dna.matrix[Code(x)][Code(y)], 500) << x << y;  // 1000 x transweight 0.5
    EXPECT_EQ(dna.matrix[Code(y)][Code(x)], 500) << y << x;
  }
  const PairGapPenalties dna_gaps = pair_gap_penalties(s, dna, true, 300, 500);
  EXPECT_EQ(dna_gaps.g, 3000);
  EXPECT_EQ(dna_gaps.gh, 665);  // 6.66 as a 32-bit float is 6.6599998

  const PairwiseScoring protein = pairwise_scoring(s, context.residues, false);
  EXPECT_EQ(protein.scale, 10);
  EXPECT_EQ(protein.matrix[Code('W')][Code('W')], 1420);
  EXPECT_EQ(protein.negated_average_mismatch, 82);
  // (10 + ln 100) x 2 x 82 = 2395.2; the logarithm takes the shorter length.
  const PairGapPenalties protein_gaps = pair_gap_penalties(s, protein, false, 100, 400);
  EXPECT_EQ(protein_gaps.g, 2395);
  EXPECT_EQ(protein_gaps.gh, 1);
}

struct HandCase {
  const char* label;
  std::string a, b;
  int best;
  int identities;
  double distance;
  std::vector<int> path;
};

TEST(FullPairwise, HandWorkedPairs) {
  // Nucleotides: a match 1000, a transversion -900, a transition 500, a gap 3000 + 665 a residue.
  const std::vector<HandCase> cases = {
      {"identical", "ACGTACGT", "ACGTACGT", 8000, 8, 0.0, std::vector<int>(8, 0)},
      {"one transversion", "ACGTACGTAC", "ACGTCCGTAC", 9 * 1000 - 900, 9, 0.1, std::vector<int>(10, 0)},
      // One residue opposite a gap: 9 identities over the 9 residues of the shorter sequence.
      // Split at row 5, columns 4 and 5 tie at 5335; column 5 wins because its forward score is
      // no gap while its backward one is, so the second G goes opposite the gap.
      {"one gap", "AACCGGTTAC", "AACCGTTAC", 9 * 1000 - 3665, 9, 0.0, {0, 0, 0, 0, 0, -1, 0, 0, 0, 0}},
      {"one of three", "TTGACCAGGGTACCA", "TTGACCAGGTACCA", 14 * 1000 - 3665, 14, 0.0,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0}},
      {"nothing in common", "AAAA", "CCCC", 0, 0, 1.0, {}},
      {"transitions only", "AAAA", "GGGG", 2000, 0, 1.0, std::vector<int>(4, 0)},
      // AC/AC and GT/GT both score 2000: the first in row order ends the segment. The input
      // gap is no residue: 2 identities over 4 residues.
      {"input gap", "AC-GT", "ACGT", 2000, 2, 0.5, {0, 0}},
  };
  const AlignmentContext context;
  const PairwiseScoring scoring = pairwise_scoring(context.settings, context.residues, true);
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto a = Codes(c.a), b = Codes(c.b);
    const int l1 = static_cast<int>(c.a.size()), l2 = static_cast<int>(c.b.size());
    FullPairAligner aligner(scoring.matrix, std::max(l1, l2));
    aligner.SetSecond(b.data(), l2);
    FullPairResult r;
    aligner.Align(a.data(), l1, residue_count(a.data(), l1), residue_count(b.data(), l2),
                  pair_gap_penalties(context.settings, scoring, true, l1, l2), r);
    EXPECT_EQ(r.best, c.best);
    EXPECT_EQ(r.identities, c.identities);
    EXPECT_DOUBLE_EQ(r.distance, c.distance);
    EXPECT_EQ(r.path, c.path);
  }

  // The input-gap pair in detail, and the stage over a set with an empty sequence.
  {
    const auto a = Codes("AC-GT"), b = Codes("ACGT");
    FullPairAligner aligner(scoring.matrix, 5);
    aligner.SetSecond(b.data(), 4);
    FullPairResult r;
    aligner.Align(a.data(), 5, 4, 4, pair_gap_penalties(context.settings, scoring, true, 5, 4), r);
    EXPECT_EQ(std::vector<int>({r.start1, r.start2, r.end1, r.end2}), std::vector<int>({1, 1, 2, 2}));
  }
  AlignmentContext protein_context;
  AlignmentState state(protein_context);
  LoadSequences(state, {"MKVLAAGIVG", "MKVLAAGIVG", ""}, false);
  EXPECT_EQ(align_all_pairs_full(state, 0, 3, 0, 3), 1);
  EXPECT_EQ(state.sequences.tmat[1][2], 0.0);
  EXPECT_EQ(state.sequences.tmat[1][3], 1.0);
  EXPECT_EQ(state.sequences.tmat[3][2], 1.0);
}

// ---------------------------------------------------------------------------------------------
// The same recurrences on full matrices.

struct Oracle {
  const ScoreMatrix& m;
  const std::vector<std::uint8_t>& a;
  const std::vector<std::uint8_t>& b;
  long long g, gh;

  long long S(int i, int j) const { return m[a[static_cast<std::size_t>(i)]][b[static_cast<std::size_t>(j)]]; }

  // The local forward pass: the best score and the first cell in row order that reaches it.
  void Local(int l1, int l2, long long& best, int& e1, int& e2) const {
    std::vector<std::vector<long long>> H(l1 + 1, std::vector<long long>(l2 + 1, 0));
    std::vector<std::vector<long long>> D(l1 + 1, std::vector<long long>(l2 + 1, -g));
    best = 0;
    e1 = e2 = 0;
    for (int i = 1; i <= l1; ++i) {
      long long f = -g;
      for (int j = 1; j <= l2; ++j) {
        f = std::max(f - gh, H[i][j - 1] - g - gh);
        D[i][j] = std::max(D[i - 1][j] - gh, H[i - 1][j] - g - gh);
        H[i][j] = std::max({H[i - 1][j - 1] + S(i, j), f, D[i][j], 0LL});
        if (H[i][j] > best) {
          best = H[i][j];
          e1 = i;
          e2 = j;
        }
      }
    }
  }

  // The reverse pass: from the end cell back, the first cell whose score reaches the best.
  void Reverse(int e1, int e2, long long best, int& s1, int& s2) const {
    const long long none = -1;
    std::vector<std::vector<long long>> H(e1 + 2, std::vector<long long>(e2 + 2, none));
    std::vector<std::vector<long long>> D(e1 + 2, std::vector<long long>(e2 + 2, none));
    H[e1 + 1][e2 + 1] = 0;
    long long cost = 0;
    s1 = s2 = 1;
    for (int i = e1; i >= 1; --i) {
      long long f = -1;
      for (int j = e2; j >= 1; --j) {
        f = std::max(f - gh, H[i][j + 1] - g - gh);
        D[i][j] = std::max(D[i + 1][j] - gh, H[i + 1][j] - g - gh);
        H[i][j] = std::max({H[i + 1][j + 1] + S(i, j), f, D[i][j]});
        if (H[i][j] > cost) {
          cost = H[i][j];
          s1 = i;
          s2 = j;
          if (cost >= best) return;
        }
      }
    }
  }

  // The best global score of a[A+1..A+M] against b[B+1..B+N] when gaps touching the start cost
  // tb + k gh, gaps touching the end te + k gh and the others g + k gh: three states (pair, a
  // residue opposite a gap, b residue opposite a gap), an end gap charged te on its last row or
  // column.
  long long Global(int A, int B, int M, int N, long long tb, long long te) const {
    if (M == 0) return N == 0 ? 0 : -(tb + N * gh);
    if (N == 0) return -(tb + M * gh);
    const long long inf = 1LL << 50;
    std::vector<std::vector<long long>> V(M + 1, std::vector<long long>(N + 1, -inf)), X = V, Y = V;
    V[0][0] = 0;
    for (int j = 1; j <= N; ++j) Y[0][j] = -(tb + j * gh);
    for (int i = 1; i <= M; ++i) X[i][0] = -(tb + i * gh);
    for (int i = 1; i <= M; ++i)
      for (int j = 1; j <= N; ++j) {
        V[i][j] = S(A + i, B + j) + std::max({V[i - 1][j - 1], X[i - 1][j - 1], Y[i - 1][j - 1]});
        const long long open_x = j == N ? te : g, open_y = i == M ? te : g;
        X[i][j] = std::max({V[i - 1][j] - open_x - gh, Y[i - 1][j] - open_x - gh, X[i - 1][j] - gh});
        Y[i][j] = std::max({V[i][j - 1] - open_y - gh, X[i][j - 1] - open_y - gh, Y[i][j - 1] - gh});
      }
    return std::max({V[M][N], X[M][N], Y[M][N]});
  }
};

// Random pairs over a small alphabet (so that ties abound), unrelated or one a mutated copy of
// the other, some with input gaps.
std::pair<std::string, std::string> RandomPair(std::mt19937& random, bool is_dna, int longest) {
  const std::string letters = is_dna ? "ACGTN-" : "ACDEWY-";
  const auto pick = [&] { return letters[random() % letters.size()]; };
  std::string a(random() % static_cast<unsigned>(longest + 1), 'A');
  for (char& c : a) c = pick();
  std::string b;
  if (random() % 2 == 0) {
    for (const char c : a) {
      const unsigned x = random() % 10;
      if (x == 0) continue;
      b += x == 1 ? pick() : c;
      if (x == 2) b += pick();
    }
  } else {
    b.assign(random() % static_cast<unsigned>(longest + 1), 'A');
    for (char& c : b) c = pick();
  }
  return {a, b};
}

TEST(FullPairwise, AgreesWithFullMatrices) {
  std::mt19937 random(11);
  const AlignmentContext context;
  for (const bool is_dna : {true, false}) {
    const PairwiseScoring scoring = pairwise_scoring(context.settings, context.residues, is_dna);
    FullPairAligner fastest(scoring.matrix, 300), lanes8(scoring.matrix, 300, RowKernel::Vector8),
        plain32(scoring.matrix, 300, RowKernel::Plain32), plain64(scoring.matrix, 300, RowKernel::Plain64);
    for (int trial = 0; trial < 400; ++trial) {
      const auto [sa, sb] = RandomPair(random, is_dna, trial % 10 == 0 ? 300 : 60);
      const auto a = Codes(sa), b = Codes(sb);
      const int l1 = static_cast<int>(sa.size()), l2 = static_cast<int>(sb.size());
      if (l1 == 0 || l2 == 0) continue;
      SCOPED_TRACE(sa + " / " + sb);
      const PairGapPenalties gaps = pair_gap_penalties(context.settings, scoring, is_dna, l1, l2);
      const int r1 = residue_count(a.data(), l1), r2 = residue_count(b.data(), l2);
      FullPairResult r, r8, r32, r64;
      for (auto [aligner, result] : {std::pair{&fastest, &r}, {&lanes8, &r8}, {&plain32, &r32}, {&plain64, &r64}}) {
        aligner->SetSecond(b.data(), l2);
        aligner->Align(a.data(), l1, r1, r2, gaps, *result);
      }

      const Oracle oracle{scoring.matrix, a, b, gaps.g, gaps.gh};
      long long best = 0;
      int e1 = 0, e2 = 0;
      oracle.Local(l1, l2, best, e1, e2);
      ASSERT_EQ(r.best, best);
      ASSERT_EQ(r.end1, e1);
      ASSERT_EQ(r.end2, e2);
      if (best > 0) {
        int s1 = 0, s2 = 0;
        oracle.Reverse(e1, e2, best, s1, s2);
        ASSERT_EQ(r.start1, s1);
        ASSERT_EQ(r.start2, s2);
        const int M = e1 - s1 + 1, N = e2 - s2 + 1;
        ASSERT_EQ(r.segment_score, oracle.Global(s1 - 1, s2 - 1, M, N, 0, 0));
        // The path covers the segment exactly, and its pairs hold the identities counted.
        int i = s1, j = s2, same = 0;
        for (const int e : r.path) {
          if (e == 0) {
            same += a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(j)] &&
                    a[static_cast<std::size_t>(i)] != input_gap_code;
            ++i;
            ++j;
          } else {
            (e > 0 ? j : i) += std::abs(e);
          }
        }
        ASSERT_EQ(i, e1 + 1);
        ASSERT_EQ(j, e2 + 1);
        ASSERT_EQ(r.identities, same);
      }
      // Every form of the rows gives the same alignment.
      for (const FullPairResult* other : {&r8, &r32, &r64}) {
        ASSERT_EQ(other->best, r.best);
        ASSERT_EQ(other->start1, r.start1);
        ASSERT_EQ(other->start2, r.start2);
        ASSERT_EQ(other->segment_score, r.segment_score);
        ASSERT_EQ(other->path, r.path);
        ASSERT_EQ(other->distance, r.distance);
      }
    }
  }
}

TEST(PairwiseStages, SameDistancesWithOneAndEightThreads) {
  for (const bool is_dna : {true, false}) {
    for (const bool quick : {false, true}) {
      SCOPED_TRACE(std::string(is_dna ? "DNA" : "protein") + (quick ? " fast" : " full"));
      const auto family = test::RandomFamily(40, 120, is_dna, is_dna ? 21 : 22, true);
      std::vector<std::vector<double>> results;
      for (const int threads : {1, 8}) {
        AlignmentContext context;
        context.threads = threads;
        AlignmentState state(context);
        LoadSequences(state, family, is_dna);
        if (quick)
          ASSERT_TRUE(score_all_pairs_ktuple(state, 0, 40, 0, 40));
        else
          ASSERT_EQ(align_all_pairs_full(state, 0, 40, 0, 40), 1);
        std::vector<double> cells;
        for (int i = 1; i <= 40; ++i)
          for (int j = 1; j <= 40; ++j) cells.push_back(state.sequences.tmat[i][j]);
        results.push_back(cells);
      }
      EXPECT_EQ(results[0], results[1]);
    }
  }
}

}  // namespace
}  // namespace kauri::alignment
