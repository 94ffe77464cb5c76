// What the tree and complete-transfer commands call for sequence input: one reading plus model
// in ComputeSequenceDistances, the split table of a tree and the count of reference splits met
// in a replicate tree (the replicate file is named by file_name_stem of platform/FileNames.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileNames.h"
#include "platform/Ui.h"
#include "sequences/AlignedSequences.h"

namespace kauri {

struct EngineContext;

// Reads the sequences from `in` (positioned after the two counts) into `data`, allocated by
// the caller for n and length, and fills data.matrix under `model`. Returns 0, the buffers
// then being the caller's; or -1 after a message, the buffers released. `nucleotide`, when
// given, carries the data type from one reading to the next: an empty value receives the type
// that the reader finds, a set value is the type the data are taken as (the replicates of a
// file are read as the file was, whatever sites they drew). With a run, the reading and the
// model look at its window as they go and throw RunCancelled once it is cancelled.
int ComputeSequenceDistances(std::istream& in, AlignedSequences& data, int n, int length, int model, double penalty,
                             int missingMode, double a, bool quiet, Ui& ui, int threads = 0,
                             std::optional<bool>* nucleotide = nullptr, EngineContext* run = nullptr);

// Rows 1..2n-3 (one per edge), columns 1..n (one per leaf); row e holds 1 for the leaves on the
// side of edge e that holds its first vertex (a pendant edge: its leaf alone).
class SplitTable {
 public:
  SplitTable() = default;
  // Rows are edges 1..2n-3 and columns leaves 1..n, so the side is the larger of 2n-2 and n+1
  // (n + 1 only for a tree of two leaves).
  explicit SplitTable(int n)
      : n_(n), size_(std::max({2 * n - 2, n + 1, 1})), cells_(static_cast<std::size_t>(size_) * size_, 0) {}
  [[nodiscard]] int& at(int row, int col) { return cells_[static_cast<std::size_t>(row) * size_ + col]; }
  [[nodiscard]] int at(int row, int col) const { return cells_[static_cast<std::size_t>(row) * size_ + col]; }
  [[nodiscard]] int n() const { return n_; }

 private:
  int n_ = 0;
  int size_ = 0;
  std::vector<int> cells_;
};

// Fills `table` from the vertex pairs of a tree's 2n-3 edges (edge e joins vertices[2e-2] and
// vertices[2e-1]); leaves 1..n, inner vertices n+1..2n-2. With a run, looks at its window
// between edges.
void ComputeSplits(const std::vector<std::int32_t>& vertices, SplitTable& table, int n,
                   EngineContext* run = nullptr);

// For each reference row k adds 1 to supports[k] when `replicate` holds the same split (or its
// complement). supports has 2n-2 entries, 1..2n-3 used. With a run, looks at its window between
// rows.
void CountMatchingSplits(const SplitTable& reference, const SplitTable& replicate, std::vector<int>& supports, int n,
                         EngineContext* run = nullptr);

}  // namespace kauri
