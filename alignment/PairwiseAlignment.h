// The slow pairwise stage. Every pair of sequences is aligned by dynamic programming with affine
// gap penalties: a local pass finds the end of the best-scoring segment pair, a reverse pass its
// start, and the segment pair is aligned globally in linear space by recursive halving. The
// share of identical residues along that alignment becomes the pair's distance in tmat.
// Scores are integers, so the vectorised rows give exactly what the plain recurrences give.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

// The score matrix of the stage: Gonnet 250 at scale 10 for proteins; for nucleotides IUB at
// scale 100 with the transitions (A-G, C-T, C-U) at the A-A score times `transweight`. Negative
// values are kept. `negated_average_mismatch` is that of this expansion; the gap penalties read it.
struct PairwiseScoring {
  ScoreMatrix matrix{};
  int scale = 0;
  int negated_average_mismatch = 0;
  int residues = 0;  // expand_score_matrix's count: 1 means the table held no residue
};

[[nodiscard]] PairwiseScoring pairwise_scoring(const EngineSettings& settings, const ResidueTables& residues,
                                               bool is_dna);

// g opens a gap, gh is paid for each gapped residue: a gap of k residues costs g + k x gh.
struct PairGapPenalties {
  int g = 0;
  int gh = 0;
};

// The penalties of a pair of stored lengths l1 and l2 (proteins grow g with ln(min(l1, l2))).
[[nodiscard]] PairGapPenalties pair_gap_penalties(const EngineSettings& settings, const PairwiseScoring& scoring,
                                                  bool is_dna, int l1, int l2);

// What the alignment of one pair gives.
struct FullPairResult {
  int best = 0;  // the best local score; 0: nothing in common, an empty path
  int end1 = 0, end2 = 0;
  int start1 = 1, start2 = 1;
  int segment_score = 0;  // the global score of the segment pair
  // 0: one residue of each aligned; +k: k residues of the second sequence opposite gaps; -k: k
  // residues of the first.
  std::vector<int> path;
  int identities = 0;
  double distance = 1.0;
};

// Which rows the aligner computes with. Fastest picks vectorised 32-bit rows (sixteen lanes where
// the processor has AVX-512, eight otherwise) whenever the scores of the pair cannot leave 32
// bits, plain 64-bit rows otherwise; the others force a form (tests).
enum class RowKernel { Fastest, Vector8, Plain32, Plain64 };

// The work space of the stage for sequences of at most `longest` codes, made once and reused for
// every pair: score rows, the profiles of the second sequence and the path.
class FullPairAligner {
 public:
  FullPairAligner(const ScoreMatrix& matrix, int longest, RowKernel kernel = RowKernel::Fastest);
  ~FullPairAligner();
  FullPairAligner(const FullPairAligner&) = delete;
  FullPairAligner& operator=(const FullPairAligner&) = delete;

  // The second sequence of the pairs that follow: codes b[1..l2].
  void SetSecond(const std::uint8_t* b, int l2);

  // Aligns a[1..l1] (the first sequence) with the second one; r1 and r2 are the residue counts of
  // the two (positions that are not gaps). Fills every field of `result`.
  void Align(const std::uint8_t* a, int l1, int r1, int r2, PairGapPenalties gaps, FullPairResult& result);

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// The positions of codes[1..length] that are not gaps.
[[nodiscard]] int residue_count(const std::uint8_t* codes, int length);

// Aligns every pair i < j with istart < i <= iend and jstart + 1 < j <= jend (sequence i first)
// and writes its distance into tmat[i][j] and tmat[j][i]; the run passes (0, n, 0, n). The pairs
// are spread over the context's worker threads, each writing its own cells. Returns 1; -1 without
// touching tmat when the matrix holds no residue, and -1 with the message "Insufficient memory
// capacity." (status 0) when the work space cannot be made.
int align_all_pairs_full(AlignmentState& state, int istart, int iend, int jstart, int jend);

}  // namespace kauri::alignment
