// Timings of the methods for matrices with missing values: each method through the whole entry
// CPartialMatrixTree::ReconstructWithMissing on the tree metric of a random tree of n objects
// with 10% of its pairs missing.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/RandomMatrix.h"
#include "bench/SilentUi.h"
#include "engine/PartialMatrixTree.h"

namespace {

using kauri::PackedDistances;

void BM_ReconstructWithMissing(benchmark::State& state, int method) {
  const int n = static_cast<int>(state.range(0));
  const PackedDistances D = kauri::bench::RandomTreeWithMissing(n);
  kauri::bench::SilentUi ui;
  kauri::EngineContext context(ui);
  // The result buffers are made once, outside the timed loop, and every iteration writes into the
  // same ones.
  PackedDistances T = kauri::MakePacked(n);
  kauri::FitStatistics stats;
  kauri::EdgeList edges(2 * n - 3);
  for (auto _ : state) {
    // A new object for each iteration: its construction is part of the time, and none of its own
    // state carries over.
    kauri::CPartialMatrixTree tree(context);
    if (tree.ReconstructWithMissing(D, n, method, T, stats, edges.vertices, edges.lengths) != 1) {
      state.SkipWithError("the method failed (its message is on the standard error stream)");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(T.data());
    benchmark::ClobberMemory();
  }
  // The fit of the last iteration, shown beside the time so that speed can be weighed against
  // quality.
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
      // The iteration count is fixed rather than left to the library: 3 for n = 50 and 100, 1 for
      // n = 200.
      benchmark::RegisterBenchmark(m.name, BM_ReconstructWithMissing, m.method)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(n <= 100 ? 3 : 1)
          ->UseRealTime();
    }
  }
  // Initialize takes the library's own flags out of argv, so an argument still left is
  // unrecognized and ends the program before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
