#include "engine/DataForms.h"

#include <cmath>
#include <new>

namespace kauri {

int RoundToNearest(double x) {
  const double f = std::floor(x);
  const double c = std::ceil(x);
  return static_cast<int>(std::abs(x - c) < std::abs(x - f) ? c : f);
}

PackedDistances MakePacked(int n) {
  PackedDistances packed(PackedSize(n), 0.0);
  packed[0] = n;
  return packed;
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
  m.stride_ = 0;
  m.constant_ = true;
  m.data_ = LargeBuffer<double>(static_cast<std::size_t>(n < 0 ? 0 : n) + 1);
  for (std::size_t k = 0; k < m.data_.size(); ++k) m.data_[k] = value;
  return m;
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
