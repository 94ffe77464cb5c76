// Deterministic random dissimilarity matrices for the benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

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

// The tree metric of a random binary tree (random cherries joined, branch lengths uniform in
// [0.1, 1)) with 10% of the pairs set to -99, never leaving an object with fewer than two values.
[[nodiscard]] inline PackedDistances RandomTreeWithMissing(int n, std::uint64_t seed = 20261215) {
  std::mt19937_64 rng(seed + static_cast<std::uint64_t>(n));
  auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
  // Distances between clusters grow as clusters join: d(x, y) = h(x) + h(y) over the join.
  std::vector<std::vector<int>> clusters;
  for (int i = 1; i <= n; ++i) clusters.push_back({i});
  std::vector<double> height(n + 1, 0.0);
  std::vector<double> d(static_cast<std::size_t>(n + 1) * (n + 1), 0.0);
  auto at = [&](int i, int j) -> double& { return d[static_cast<std::size_t>(i) * (n + 1) + j]; };
  while (clusters.size() > 1) {
    const std::size_t a = rng() % clusters.size();
    std::size_t b = rng() % (clusters.size() - 1);
    if (b >= a) ++b;
    const double la = 0.1 + 0.9 * unit(), lb = clusters.size() == 2 ? 0.0 : 0.1 + 0.9 * unit();
    for (int x : clusters[a]) height[x] += la;
    for (int y : clusters[b]) height[y] += lb;
    for (int x : clusters[a])
      for (int y : clusters[b]) at(x, y) = at(y, x) = height[x] + height[y];
    clusters[a].insert(clusters[a].end(), clusters[b].begin(), clusters[b].end());
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(b));
  }
  PackedDistances packed = MakePacked(n);
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) packed[PackedIndex(i, j, n)] = at(i, j);
  const int pairs = n * (n - 1) / 2;
  std::vector<int> known(n + 1, n - 1);
  for (int removed = 0, tries = 0; removed < pairs / 10 && tries < 100 * pairs; ++tries) {
    const int i = 1 + static_cast<int>(rng() % n), j = 1 + static_cast<int>(rng() % n);
    if (i == j) continue;
    double& v = packed[PackedIndex(std::min(i, j), std::max(i, j), n)];
    if (v == kMissingDistance || known[i] <= 2 || known[j] <= 2) continue;
    v = kMissingDistance;
    --known[i];
    --known[j];
    ++removed;
  }
  return packed;
}

}  // namespace kauri::bench
