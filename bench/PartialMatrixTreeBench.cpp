// Timings of the methods for matrices with missing values: each method through the whole entry
// CPartialMatrixTree::ReconstructWithMissing on the tree metric of a random tree of n objects
// with 10% of its pairs missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/SilentUi.h"
#include "engine/PartialMatrixTree.h"

namespace {

using kauri::PackedDistances;
using kauri::PackedIndex;

// The tree metric of a random binary tree (random cherries joined, branch lengths uniform in
// [0.1, 1)) with 10% of the pairs set to -99, never leaving an object with fewer than two values.
PackedDistances RandomTreeWithMissing(int n, std::uint64_t seed = 20261215) {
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
  PackedDistances packed = kauri::MakePacked(n);
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) packed[PackedIndex(i, j, n)] = at(i, j);
  const int pairs = n * (n - 1) / 2;
  std::vector<int> known(n + 1, n - 1);
  for (int removed = 0, tries = 0; removed < pairs / 10 && tries < 100 * pairs; ++tries) {
    const int i = 1 + static_cast<int>(rng() % n), j = 1 + static_cast<int>(rng() % n);
    if (i == j) continue;
    double& v = packed[PackedIndex(std::min(i, j), std::max(i, j), n)];
    if (v == kauri::kMissingDistance || known[i] <= 2 || known[j] <= 2) continue;
    v = kauri::kMissingDistance;
    --known[i];
    --known[j];
    ++removed;
  }
  return packed;
}

void BM_ReconstructWithMissing(benchmark::State& state, int method) {
  const int n = static_cast<int>(state.range(0));
  const PackedDistances D = RandomTreeWithMissing(n);
  kauri::bench::SilentUi ui;
  kauri::EngineContext context(ui);
  PackedDistances T = kauri::MakePacked(n);
  kauri::FitStatistics stats;
  kauri::EdgeList edges(2 * n - 3);
  for (auto _ : state) {
    kauri::CPartialMatrixTree tree(context);
    if (tree.ReconstructWithMissing(D, n, method, T, stats, edges.vertices, edges.lengths) != 1) {
      state.SkipWithError("the method failed (its message is on the standard error stream)");
      break;
    }
    benchmark::DoNotOptimize(T.data());
    benchmark::ClobberMemory();
  }
  state.counters["least_squares"] = benchmark::Counter(stats.leastSquares);
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    int method;
  } methods[] = {{"Partial/Triangle", kauri::kPartialTriangle},
                 {"Partial/UltrametricNJ", kauri::kPartialUltrametricNj},
                 {"Partial/AdditiveNJ", kauri::kPartialAdditiveNj},
                 {"Partial/MwStar", kauri::kPartialMwStar}};
  for (const auto& m : methods) {
    for (int n : {50, 100, 200}) {
      benchmark::RegisterBenchmark(m.name, BM_ReconstructWithMissing, m.method)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(n <= 100 ? 3 : 1)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
