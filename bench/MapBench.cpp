// Timings of the map display core: one new layout of a tree of n leaves for each map kind, as a
// map window's first paint does it (layout, the map steps of a 'V' map, four fitting passes) and
// one full paint of the elements on the recording surface. Labels are measured with fixed
// metrics. Run: build/bench/bench_map
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "map/MapElements.h"
#include "map/MyFunctionsDraw.h"
#include "platform/RecordingSurface.h"
#include "platform/TextMeasurer.h"

namespace {

using namespace kauri;

// A random unrooted binary tree in EdgeList form (fixed seed): each new leaf splits a random edge.
struct BenchTree {
  int n = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<std::string> names;
};

BenchTree MakeTree(int n) {
  std::mt19937 rng(1234);
  std::vector<std::pair<int, int>> edges = {{n + 1, 1}, {n + 1, 2}, {n + 1, 3}};
  for (int k = 4; k <= n; ++k) {
    const int u = n + k - 2;
    auto& e = edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(rng)];
    const auto old = e;
    e = {old.first, u};
    edges.push_back({u, old.second});
    edges.push_back({u, k});
  }
  BenchTree t;
  t.n = n;
  std::uniform_real_distribution<double> len(0.01, 1.0);
  for (auto [a, b] : edges) {
    t.vertices.push_back(a);
    t.vertices.push_back(b);
    t.lengths.push_back(len(rng));
  }
  for (int i = 1; i <= n; ++i) t.names.push_back("Taxon_" + std::to_string(i));
  return t;
}

void LayoutAndPaint(benchmark::State& state, char kind) {
  const BenchTree tree = MakeTree(static_cast<int>(state.range(0)));
  const FixedTextMeasurer measurer(7, 16);
  const Rect client{0, 0, 1600, 1000};
  MapElements map;
  std::size_t primitives = 0;
  for (auto _ : state) {
    map.DeleteAllElements();
    TreeMapInput in;
    in.edgeVertices = tree.vertices;
    in.edgeLengths = tree.lengths;
    in.n = tree.n;
    in.edgeCount = static_cast<int>(tree.lengths.size());
    in.mapKind = kind == 'V' ? 'H' : kind;
    in.leafNames = true;
    in.names = tree.names;
    CMyFunctionsDraw draw;
    draw.DrawTree(measurer, client, in, map);
    if (kind == 'V') {
      map.SwapMapAxes();
      map.CenterEdgeLabels(0);
    }
    double fitScale = 1.0;
    for (int pass = 0; pass < 4; ++pass) map.FitToWindow(client.right, client.bottom, 0.0, fitScale);
    RecordingSurface surface({client.right, client.bottom});
    surface.SelectFont(Font{"Times New Roman", 16});
    MapDrawOptions options;
    options.scale = fitScale;
    map.DrawElements(surface, options);
    primitives = surface.Primitives().size();
    benchmark::DoNotOptimize(primitives);
  }
  state.counters["elements"] = static_cast<double>(map.EdgeElements().size() + map.LabelElements().size());
  state.counters["primitives"] = static_cast<double>(primitives);
}

void Args(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(LayoutAndPaint, H, 'H')->Apply(Args);
BENCHMARK_CAPTURE(LayoutAndPaint, V, 'V')->Apply(Args);
BENCHMARK_CAPTURE(LayoutAndPaint, A, 'A')->Apply(Args);
BENCHMARK_CAPTURE(LayoutAndPaint, R, 'R')->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
