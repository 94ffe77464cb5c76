// The partial-transfer search at m = 20, 40 and 80 species for each optimisation level, and the
// plain rendering of the same search (tests/hgt/PlainPartialTransfer.h: a dense closure per
// candidate, every criterion summed over every leaf pair, one thread) at m = 20 and 40 for the
// ratio. Species and gene trees are random trees of different topologies; the gene distances
// carry noise so that the fits have work to do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hgt/HgtPartialTransfer.h"
#include "hgt/TransferTrees.h"
#include "tests/hgt/HgtTestUtil.h"
#include "tests/hgt/PlainPartialTransfer.h"

namespace kauri {
namespace {

constexpr int kPasses[] = {0, 1, 3, 5};
const char* const kLevels[] = {"NONE", "LOW", "MEDIUM", "HIGH"};

struct Data {
  explicit Data(int m) : m(m), G(testing::NoisyTreeMetric(m, 1000 + m, 0.05)), T(testing::RootedSpeciesMetric(m, 2000 + m)),
                          W(testing::UnitWeights(m + 1)) {}
  int m;
  SquareDistances G, T, W;
};

void Library(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int passes = kPasses[state.range(1)];
  const Data data(m);
  testing::HgtFixture f;
  double best = 0;
  for (auto _ : state) {
    CHgtPartialTransfer method(f.context);
    method.m_nPasses = passes;
    std::vector<std::int32_t> v(4 * m + 3);
    std::vector<double> l(2 * m + 3);
    std::vector<TransferRecord> records(11);
    SquareDistances fitted(m);
    int n = m + 1, K = 10, rootA = 0, rootB = 0;
    if (method.SearchTransfers(data.G, data.T, v, l, data.W, records, K, n, rootA, rootB, fitted) != 1) {
      state.SkipWithError("the search failed");
      return;
    }
    best = records[0].leastSquares;
  }
  state.SetLabel(std::string("m=") + std::to_string(m) + " " + kLevels[state.range(1)]);
  state.counters["best_S"] = best;
}

void Plain(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int passes = kPasses[state.range(1)];
  const Data data(m);
  testing::HgtFixture f;
  // The species tree that the search starts from, as the library builds it.
  std::vector<std::int32_t> v(4 * m + 3);
  std::vector<double> l(2 * m + 3);
  SquareDistances fitted(m);
  int n = m + 1;
  if (BuildRootedSpeciesTree(f.context, kPartialTransferTrees, data.G, data.T, fitted, data.W, 100, v, l, n) != 1) {
    state.SkipWithError("no species tree");
    return;
  }
  v.resize(2 * static_cast<std::size_t>(2 * m - 3));
  l.resize(static_cast<std::size_t>(2 * m - 3));
  double best = 0;
  for (auto _ : state) {
    testing::PlainPartialTransfer plain(data.G, data.W, m, passes);
    std::vector<TransferRecord> pool = plain.Search(v, l);
    SortCandidates(pool);
    best = pool.front().leastSquares;
  }
  state.SetLabel(std::string("m=") + std::to_string(m) + " " + kLevels[state.range(1)]);
  state.counters["best_S"] = best;
}

BENCHMARK(Library)
    ->ArgsProduct({{20, 40, 80}, {0, 1, 2, 3}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(Plain)->ArgsProduct({{20, 40}, {0, 1, 2, 3}})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace kauri

BENCHMARK_MAIN();
