// The forms in which the engine exchanges matrices and trees: packed and square distance
// matrices, edge lists and fit statistics. Objects are numbered from 1; index 0 carries no object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/LargeBuffer.h"

namespace kauri {

// The integer nearest to x; an exact half goes to the lower integer (2.5 -> 2, -2.5 -> -3).
[[nodiscard]] int RoundToNearest(double x);

// A dissimilarity matrix or tree metric as 1 + n(n-1)/2 doubles: element 0 holds n, the pair
// i < j lies at PackedIndex(i, j, n). A missing value is -99.
using PackedDistances = std::vector<double>;

inline constexpr double kMissingDistance = -99.0;

// The refusal of a matrix that holds an infinite value or one that is no number.
inline constexpr const char* kNonFiniteValues =
    "The dissimilarity matrix contains a value that is not a finite number. Computation is not possible.";

// Index of the pair (i, j), i < j, computed in double precision and rounded, as the engine does.
[[nodiscard]] inline std::size_t PackedIndex(int i, int j, int n) {
  const double di = i, dj = j, dn = n;
  return static_cast<std::size_t>(RoundToNearest((di - 1.0) * (dn - 0.5 * di) + dj - di - 1.0) + 1);
}

// The same index in integer arithmetic, (i - 1)(2n - i) / 2 + j - i: cheaper for reads of a few
// values one by one.
[[nodiscard]] inline std::size_t IntegerPackedIndex(int i, int j, int n) {
  const std::int64_t i64 = i;
  return static_cast<std::size_t>((i64 - 1) * (2 * std::int64_t{n} - i64) / 2 + j - i64);
}

// Number of doubles a packed matrix of n objects needs.
[[nodiscard]] inline std::size_t PackedSize(int n) {
  return 1 + static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0) / 2;
}

// A zero-filled packed matrix of n objects with element 0 set to n.
[[nodiscard]] PackedDistances MakePacked(int n);

// Two objects, numbered from 1; i = 0 for none.
struct ObjectPair {
  int i = 0, j = 0;
  [[nodiscard]] bool Found() const { return i != 0; }
};

// The first pair (i, j), i < j in pair order, whose value in the packed matrix of n objects is the
// missing value -99 exactly, as the matrix reader stores it; none when the matrix is complete.
[[nodiscard]] ObjectPair FirstMissingPair(std::span<const double> packed, int n);

// n+1 rows of n+1 doubles, indexed [i][j] for 1 <= i, j <= n. Cell [0][0] carries an option to
// the routine that receives the matrix (the MW start option, or the statistics switch of a
// weight matrix). Rows are stored contiguously.
class SquareDistances {
 public:
  SquareDistances() = default;
  // Zero-filled; throws std::bad_alloc when the memory cannot be had.
  explicit SquareDistances(int n);

  // A matrix whose every cell reads `value` while taking the memory of one row: all rows share
  // that row. Only cell [0][0] may be written (row and column 0 carry no data).
  [[nodiscard]] static SquareDistances Constant(int n, double value);

  [[nodiscard]] double* operator[](int i) { return data_.data() + static_cast<std::size_t>(i) * stride_; }
  [[nodiscard]] const double* operator[](int i) const {
    return data_.data() + static_cast<std::size_t>(i) * stride_;
  }

  [[nodiscard]] int n() const { return n_; }
  [[nodiscard]] bool empty() const { return data_.empty(); }
  // True for a matrix made by Constant(): every cell off row and column 0 holds the same value.
  [[nodiscard]] bool IsConstant() const { return constant_; }

  // Fills from a packed matrix of this matrix's n objects (both halves, zero diagonal).
  void Unpack(std::span<const double> packed);
  // Writes the pairs i < j into a packed matrix and sets its element 0 to n.
  void Pack(std::span<double> packed) const;

 private:
  int n_ = 0;
  std::size_t stride_ = 0;
  bool constant_ = false;
  LargeBuffer<double> data_;
};

// A symmetric matrix with a zero diagonal held as its upper triangle in the packed layout (element
// 0 unused, the pair i < j at PackedIndex(i, j, n)): half the memory of SquareDistances. A view
// over storage it does not own, such as a packed matrix or a LargeBuffer.
class TriangleView {
 public:
  TriangleView() = default;
  TriangleView(double* packed, int n);

  [[nodiscard]] int n() const { return n_; }
  [[nodiscard]] double* data() const { return data_; }
  // Row i beyond the diagonal: Row(i)[j] is the pair (i, j) for i < j <= n.
  [[nodiscard]] double* Row(int i) const { return data_ + offset_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] double& Cell(int i, int j) const { return i < j ? Row(i)[j] : Row(j)[i]; }  // i != j
  [[nodiscard]] double Get(int i, int j) const { return i == j ? 0.0 : Cell(i, j); }

 private:
  double* data_ = nullptr;
  int n_ = 0;
  std::vector<std::ptrdiff_t> offset_;
};

// A tree or reticulogram: edge k (1-based) joins vertices[2k-2] and vertices[2k-1] and has length
// lengths[k-1]. Leaves are 1..n, inner vertices n+1..2n-2. The engine writes into the caller's
// arrays; this struct is a convenient owner for them.
struct EdgeList {
  EdgeList() = default;
  explicit EdgeList(int maxEdges)
      : vertices(2 * static_cast<std::size_t>(maxEdges)), lengths(static_cast<std::size_t>(maxEdges)) {}
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  int count = 0;
};

// How well a tree fits its dissimilarities, in this order everywhere (saved documents included).
struct FitStatistics {
  double leastSquares = 0.0;   // sum of W (D - T)^2 over the pairs
  double meanDeviation = 0.0;  // sum of W |D - T| divided by n(n-1)/2
  double maxDeviation = 0.0;   // largest W |D - T|
  double totalLength = 0.0;    // sum of the lengths of all edges, reticulations included
};

}  // namespace kauri
