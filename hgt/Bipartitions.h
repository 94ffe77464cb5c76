// Bipartition (split) tables of tree metrics and the Robinson and Foulds distance between two of
// them, and the comparison of the species and gene trees that a transfer run makes before it
// looks for transfers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/DataForms.h"
#include "engine/EngineContext.h"

namespace kauri {

// Rows 1..2n-3, columns 1..n: entry [r][j] is 1 when object j lies on the side of edge r that
// does not hold object 1. (Not the SplitTable of the sequence commands, whose rows follow the
// edge list: one name for each, or the two would break the rule of one definition.)
class BipartitionMatrix {
 public:
  BipartitionMatrix() = default;
  // Room for the splits of a tree of n objects, all cleared; throws std::bad_alloc.
  explicit BipartitionMatrix(int n);
  [[nodiscard]] int n() const { return n_; }
  [[nodiscard]] std::uint8_t* operator[](int row) { return cells_.data() + static_cast<std::size_t>(row) * stride_; }
  [[nodiscard]] const std::uint8_t* operator[](int row) const {
    return cells_.data() + static_cast<std::size_t>(row) * stride_;
  }
  void Clear();

 private:
  int n_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> cells_;
};

// The circular order between objects 1 and n that the table builder inserts along.
void CircularOrderForTable(const SquareDistances& T, std::span<int> order, int n);

// The splits of the tree of the n-object tree metric T, rebuilt by inserting the objects along
// the circular order: B gets rows 1..m, `order` (2n-2 entries) their row numbers in ascending
// order of their splits (object n the most significant digit). An inner edge of length at most
// 0.00001 gives no split of its own. Returns m, or 0 when T is not additive (a Gromov product at
// or below -0.01).
[[nodiscard]] int BipartitionTable(const SquareDistances& T, BipartitionMatrix& B, std::vector<int>& order, int n);

// m1 + m2 - 2 x (the splits of both tables), from a merge of the ordered lists.
[[nodiscard]] int RobinsonFouldsDistance(const BipartitionMatrix& B1, const BipartitionMatrix& B2,
                                         const std::vector<int>& L1, const std::vector<int>& L2, int m1, int m2,
                                         int n);

// The Robinson and Foulds distance between the trees of the packed tree metrics S and G of n
// objects: 0 for identical topologies; -1 after "Data matrix is too large" or after the message
// that a matrix is not additive.
[[nodiscard]] int TopologicalDistance(EngineContext& context, std::span<const double> S, std::span<const double> G,
                                      int n);

}  // namespace kauri
