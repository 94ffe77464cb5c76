// Whether the numbers of a transfer computation stay in the finite range. Distances near the top
// of the double range overflow in the sums and squares of the trees and the fits; the searches
// stop with kDistancesTooLarge as soon as a value they decide on or deliver is infinite or NaN.
#pragma once

#include <cmath>
#include <span>

#include "engine/DataForms.h"

namespace kauri {

inline constexpr const char* kDistancesTooLarge =
    "Horizontal gene transfers cannot be inferred: the distances are too large to be computed.";

// Every value of the span is finite.
[[nodiscard]] inline bool FiniteValues(std::span<const double> values) {
  for (double x : values)
    if (!std::isfinite(x)) return false;
  return true;
}

// The sum of the squares of the values of a packed matrix (from element 1) is finite. A transfer
// run reports least-squares sums of that size in the user's unit; data whose squares overflow
// there are too large, whatever unit the run computes in.
[[nodiscard]] inline bool FiniteSquares(std::span<const double> packed) {
  double sum = 0.0;
  for (std::size_t k = 1; k < packed.size(); ++k) sum += packed[k] * packed[k];
  return std::isfinite(sum);
}

// Every cell of rows and columns 1..n of M is finite.
[[nodiscard]] inline bool FiniteMatrix(const SquareDistances& M, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (!std::isfinite(M[i][j])) return false;
  return true;
}

}  // namespace kauri
