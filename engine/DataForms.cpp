/*
 * Rounds to the nearest int and converts distance matrices between the packed and the square form.
 * Pack and Unpack go through PackedIndex, which relies on RoundToNearest for its result, while
 * TriangleView replaces that computation with one stored offset per row. Square matrices take
 * their cells from LargeBuffer, so a failed allocation surfaces as std::bad_alloc.
 */
#include "engine/DataForms.h"

#include <cmath>
#include <limits>
#include <new>

namespace kauri {

int RoundToNearest(double x) {
  const double f = std::floor(x);
  const double c = std::ceil(x);
  const double r = std::abs(x - c) < std::abs(x - f) ? c : f;
  // Beyond the range of int (never met by the callers) the nearest int stands in; NaN gives 0.
  if (!(r >= static_cast<double>(std::numeric_limits<int>::min()))) return r != r ? 0 : std::numeric_limits<int>::min();
  if (r > static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

PackedDistances MakePacked(int n) {
  PackedDistances packed(PackedSize(n), 0.0);
  packed[0] = n;
  return packed;
}

ObjectPair FirstMissingPair(std::span<const double> packed, int n) {
  std::size_t k = 1;
  for (int i = 1; i < n; ++i) {
    // The pairs lie row by row in the packed form, so k just steps along; its bound also ends the
    // scan on a short span.
    for (int j = i + 1; j <= n && k < packed.size(); ++j, ++k) {
      if (packed[k] == kMissingDistance) return {i, j};
    }
  }
  return {};
}

namespace {

std::size_t SquareCells(int n) {
  const std::size_t side = static_cast<std::size_t>(n < 0 ? 0 : n) + 1;
  if (side > (std::size_t{1} << 31)) throw std::bad_alloc();  // far beyond any memory
  return side * side;
}

}  // namespace

SquareDistances::SquareDistances(int n)
    : n_(n), stride_(static_cast<std::size_t>(n < 0 ? 0 : n) + 1), data_(SquareCells(n)) {}

SquareDistances SquareDistances::Constant(int n, double value) {
  SquareDistances m;
  m.n_ = n;
  // With stride 0, operator[] returns the same row for every i.
  m.stride_ = 0;
  m.constant_ = true;
  m.data_ = LargeBuffer<double>(static_cast<std::size_t>(n < 0 ? 0 : n) + 1);
  for (std::size_t k = 0; k < m.data_.size(); ++k) m.data_[k] = value;
  return m;
}

TriangleView::TriangleView(double* packed, int n) : data_(packed), n_(n), offset_(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, 0) {
  // (i-1)n - i(i-1)/2 + (j-i) = offset(i) + j, the index PackedIndex gives.
  for (int i = 1; i <= n; ++i) {
    const std::ptrdiff_t di = i;
    // For n = 4, row 2 gets 4 - 1 - 2 = 1, so the pair (2, 3) lies at 1 + 3 = 4. Row 1 gets -1,
    // hence the signed type.
    offset_[static_cast<std::size_t>(i)] = (di - 1) * n - di * (di - 1) / 2 - di;
  }
}

void SquareDistances::Unpack(std::span<const double> packed) {
  for (int i = 1; i <= n_; ++i) {
    double* row = (*this)[i];
    row[i] = 0.0;
    for (int j = i + 1; j <= n_; ++j) {
      const double v = packed[PackedIndex(i, j, n_)];
      row[j] = v;
      (*this)[j][i] = v;
    }
  }
}

void SquareDistances::Pack(std::span<double> packed) const {
  packed[0] = n_;
  for (int i = 1; i <= n_; ++i) {
    const double* row = (*this)[i];
    for (int j = i + 1; j <= n_; ++j) packed[PackedIndex(i, j, n_)] = row[j];
  }
}

}  // namespace kauri
