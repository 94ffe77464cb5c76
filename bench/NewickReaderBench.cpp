// Timings of reading a Newick tree of n leaves: a caterpillar, whose innermost group lies at the
// start of the text, and a balanced tree. Run: build/bench/bench_newick
#include <benchmark/benchmark.h>

#include <string>

#include "app/NewickReader.h"
#include "platform/RecordingUi.h"

namespace {

using namespace kauri;

std::string Leaf(int i) { return "T" + std::to_string(i) + ":0.125"; }

// (((..(T0,T1):0.5,T2):0.5..),T[n-2],T[n-1]);
std::string Caterpillar(int n) {
  std::string text(static_cast<std::size_t>(n - 3), '(');
  text += Leaf(0);
  for (int i = 1; i <= n - 3; ++i) text += "," + Leaf(i) + "):0.5";
  return "(" + text + "," + Leaf(n - 2) + "," + Leaf(n - 1) + ");";
}

// Leaves [first, first + count) as a rooted binary subtree.
std::string Balanced(int first, int count) {
  if (count == 1) return Leaf(first);
  const int left = count / 2;
  return "(" + Balanced(first, left) + "," + Balanced(first + left, count - left) + "):0.5";
}

void Read(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    RecordingUi ui;
    NewickTree tree;
    if (ParseNewickText(text, tree, ui) != 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(tree.lengths.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_Caterpillar(benchmark::State& state) { Read(state, Caterpillar(static_cast<int>(state.range(0)))); }

void BM_Balanced(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int third = n / 3;
  Read(state, "(" + Balanced(0, third) + "," + Balanced(third, third) + "," + Balanced(2 * third, n - 2 * third) + ");");
}

BENCHMARK(BM_Caterpillar)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Balanced)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
