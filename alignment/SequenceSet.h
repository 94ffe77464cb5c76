// The sequences that the alignment engine works on, numbered 1 to n: names, titles, residue codes,
// the order of the output rows, the weights and the pairwise distance matrix. The readers fill
// it, the pairwise stages fill the distances and the aligner rewrites the codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kauri::alignment {

inline constexpr int kMaxNameLength = 30;
inline constexpr int kMaxTitleLength = 60;

// Rows and columns 1..n of doubles, all 0.0 at first. The cells are made at the first access, so
// a set that never reaches the pairwise stage costs nothing for them.
class DistanceMatrix {
 public:
  void Reset(int n) {
    n_ = n;
    cells_.clear();
    cells_.shrink_to_fit();
  }
  [[nodiscard]] int n() const { return n_; }
  // Row i (1..n), entries 1..n; may throw std::bad_alloc at the first access.
  [[nodiscard]] double* operator[](int i) {
    if (cells_.empty() && n_ > 0) cells_.assign(static_cast<std::size_t>(n_ + 1) * (n_ + 1), 0.0);
    return cells_.data() + static_cast<std::size_t>(i) * (n_ + 1);
  }
  [[nodiscard]] double at(int i, int j) const {
    return cells_.empty() ? 0.0 : cells_[static_cast<std::size_t>(i) * (n_ + 1) + j];
  }

 private:
  int n_ = 0;
  std::vector<double> cells_;
};

struct SequenceSet {
  // The n the arrays were made for (the loaded count can lag behind after a failed read).
  int allocated = 0;
  std::vector<std::string> seq_names;   // at most 30 characters
  std::vector<std::string> seq_titles;  // at most 60 characters
  std::vector<int> seq_lengths;
  // Sequence i: byte 0 unused, 1..length the codes, length + 1 sequence_end_code.
  std::vector<std::vector<std::uint8_t>> seq_codes;
  std::vector<int> output_order;
  // Entry i - 1 holds the weight of sequence i.
  std::vector<int> seq_weights;
  DistanceMatrix tmat;
};

// Makes the arrays for n sequences: empty names and titles, lengths 0, no codes, output order 0,
// weights 100, distances 0.0. May throw std::bad_alloc.
void alloc_sequence_arrays(SequenceSet& set, int n);
// Releases everything; nothing happens when n is 0.
void free_sequence_arrays(SequenceSet& set, int n);
// Gives sequence i a fresh zero-filled block for `length` codes.
void alloc_sequence(SequenceSet& set, int i, int length);
// Resizes sequence i's block for `length` codes, keeping its contents.
void realloc_sequence(SequenceSet& set, int i, int length);

}  // namespace kauri::alignment
