// Deterministic random dissimilarity matrices for the benchmarks.
#pragma once

#include <cstdint>
#include <random>

#include "engine/DataForms.h"

namespace kauri::bench {

// n objects, every dissimilarity uniform in [0.1, 1) from a fixed seed. The 53-bit values make
// equal entries, and so ties between candidate joins, practically impossible.
[[nodiscard]] inline PackedDistances RandomMatrix(int n, std::uint64_t seed = 20240611) {
  std::mt19937_64 generator(seed + static_cast<std::uint64_t>(n));
  PackedDistances packed = MakePacked(n);
  for (std::size_t k = 1; k < packed.size(); ++k) {
    const double unit = static_cast<double>(generator() >> 11) * 0x1.0p-53;  // [0, 1), the same everywhere
    packed[k] = 0.1 + 0.9 * unit;
  }
  return packed;
}

}  // namespace kauri::bench
