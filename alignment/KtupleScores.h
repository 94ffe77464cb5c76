// The fast pairwise stage. For every pair of sequences the words of `ktuple` residues that both
// hold are counted along the diagonals of their comparison matrix; the `topdiags` best diagonals
// and their neighbours within `window` are kept, and the matching words on them are chained into
// the best-scoring path, each change of diagonal costing `pairgap`. The path score as a
// percentage of the shorter sequence becomes the pair's distance in tmat.
#pragma once

#include <cstdint>
#include <vector>

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

struct KtupleParameters {
  int ktuple = 1;
  int window = 5;
  int topdiags = 5;
  int pairgap = 3;
};

// The DNA or the protein values of the settings (the stage's own copy of the active values).
[[nodiscard]] KtupleParameters ktuple_parameters(const EngineSettings& settings, bool is_dna);

// The words of one sequence. code[p] is the code of the word starting at p (0: no valid word
// there); codes run from 1 to B^ktuple. The starts of word c are positions[first[c] ..
// first[c + 1] - 1], in increasing order (read backwards they are the chain from the word's last
// start to its first).
struct KtupleIndex {
  std::vector<int> code;
  std::vector<int> first;
  std::vector<int> positions;

  [[nodiscard]] int count(int c) const { return first[static_cast<std::size_t>(c) + 1] - first[static_cast<std::size_t>(c)]; }
};

// Builds the index of residues codes[1..length]. Proteins: a residue's digit is its code (0..23),
// base 24. Nucleotides: A 0, C 1, G 2, T and U 3, base 4. A word holding any other code (a gap,
// an ambiguity letter) is not valid. The tables are reused from call to call.
void index_protein_ktuples(KtupleIndex& index, const std::uint8_t* codes, int length, int ktuple);
void index_dna_ktuples(KtupleIndex& index, const std::uint8_t* codes, int length, int ktuple);

// Sorts counts[1..size] in ascending order, numbers[1..size] moving with them, by the in-place
// quicksort whose handling of equal counts decides which diagonals are kept.
void sort_diagonals(int* counts, int* numbers, int size);
// The same sort without the ranges that lie wholly below position `from`: positions from..size
// end exactly as sort_diagonals leaves them, in time linear on average.
void sort_diagonals_from(int* counts, int* numbers, int size, int from);

// The fragments of the paths of one pair, rows 1.. (grown as they are stored), linked in descending score order from head
// (0: empty list; among equal scores the newer fragment comes first).
class FragmentTable {
 public:
  struct Row {
    int score = 0;
    int pos1 = 0;
    int pos2 = 0;
    int predecessor = 0;
    int next = 0;  // the next fragment in score order, 0 at the end
  };

  FragmentTable() : rows_(1) {}
  // Empties the list; the rows keep their memory for the next pair.
  void clear() {
    rows_.resize(1);
    head_ = 0;
  }
  [[nodiscard]] int head() const { return head_; }
  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()) - 1; }
  [[nodiscard]] const Row& operator[](int f) const { return rows_[static_cast<std::size_t>(f)]; }
  // The best path score: that of the head, 0 when nothing is stored.
  [[nodiscard]] int best_score() const { return head_ == 0 ? 0 : rows_[static_cast<std::size_t>(head_)].score; }

  // Stores a fragment in the next row and links it in by its score.
  void insert_fragment(int score, int pos1, int pos2, int predecessor);

 private:
  std::vector<Row> rows_;  // row 0 unused
  int head_ = 0;
};

inline void FragmentTable::insert_fragment(int score, int pos1, int pos2, int predecessor) {
  const int f = static_cast<int>(rows_.size());
  rows_.push_back({score, pos1, pos2, predecessor, 0});
  Row& row = rows_.back();
  if (head_ == 0) {
    head_ = f;
    return;
  }
  if (score >= rows_[static_cast<std::size_t>(head_)].score) {
    row.next = head_;
    head_ = f;
    return;
  }
  int before = head_;
  int next = rows_[static_cast<std::size_t>(before)].next;
  while (next != 0 && score < rows_[static_cast<std::size_t>(next)].score) {
    before = next;
    next = rows_[static_cast<std::size_t>(next)].next;
  }
  row.next = next;
  rows_[static_cast<std::size_t>(before)].next = f;
}

// True when the stored fragment starting at (f1, f2) comes before a match starting at (p1, p2):
// on the same diagonal when it starts earlier, on another when it ends before the match in both
// sequences.
[[nodiscard]] inline bool fragment_precedes(int p1, int p2, int f1, int f2, int ktuple) {
  if (p1 - p2 == f1 - f2) return f1 < p1;
  return f1 + ktuple - 1 < p1 && f2 + ktuple - 1 < p2;
}

// The work tables of the fast stage for sequences of at most `longest` residues, set up once and
// reused for every pair. The fragment table is capped at 2 x max_alignment_length fragments, that
// maximum being twice `longest`, the length of the longest sequence read.
class KtupleScorer {
 public:
  KtupleScorer(const KtupleParameters& parameters, bool is_dna, int longest);

  // The index of a sequence with the scorer's word length and residue type.
  void Index(KtupleIndex& index, const std::uint8_t* codes, int length) const;

  // Scores the pair (first of length l1, second of length l2) and returns the best path score,
  // 0 when the two share no word on a kept diagonal.
  int score_pair_ktuple(const KtupleIndex& first, int l1, const KtupleIndex& second, int l2);

  // The pair's distance: (100 - score / min(l1, l2) x 100) / 100, and 1.0 for a score of 0.
  double Distance(const KtupleIndex& first, int l1, const KtupleIndex& second, int l2);

  [[nodiscard]] const FragmentTable& fragments() const { return fragments_; }
  [[nodiscard]] int fragment_limit() const { return fragment_limit_; }

 private:
  KtupleParameters p_;
  bool is_dna_;
  int fragment_limit_;
  std::vector<int> counts_, numbers_;
  std::vector<std::uint8_t> flags_;
  std::vector<int> ranges_;  // the flagged diagonals as [low, high] pairs in increasing order
  FragmentTable fragments_;
};

// Scores each pair i < j with istart < i <= iend and jstart + 1 < j <= jend (sequence i first)
// and writes its distance into tmat[i][j] and tmat[j][i]; the run passes (0, n, 0, n). The pairs
// are spread over the context's worker threads. False, with a message, when the word length of
// the settings is not 1 or 2.
bool score_all_pairs_ktuple(AlignmentState& state, int istart, int iend, int jstart, int jend);

}  // namespace kauri::alignment
