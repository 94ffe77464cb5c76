// The complete-transfer search at n = 10, 20, 40 and 80 species, the gene tree two or four moved
// subtrees away from the species tree, for each criterion and scenario; and the plain rendering of
// the same search (tests/hgt/PlainCompleteTransfer.h: a closure over 2n vertices, the dense refit
// and the split table of every candidate, one thread) at n = 10 and 20 for the ratio. Both matrices
// carry noise so that the fits have work to do; K = 5.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/WorkFolder.h"
#include "hgt/HgtCompleteTransfer.h"
#include "tests/hgt/CompleteTransferFixture.h"
#include "tests/hgt/PlainCompleteTransfer.h"

namespace kauri {
namespace {

constexpr int kTransfers = 5;
const char* const kCriteria[] = {"LS", "RF"};
const char* const kScenarios[] = {"unique", "multiple"};

std::string Label(const benchmark::State& state) {
  return "n=" + std::to_string(state.range(0)) + " moves=" + std::to_string(state.range(1)) + " " +
         kCriteria[state.range(2)] + " " + kScenarios[state.range(3)];
}

HgtOptionRecord OptionsOf(const benchmark::State& state) {
  return testing::Options(state.range(2) == 1, state.range(3) == 1, false, false, false);
}

// The species and gene data of a run: n species, the gene tree `moves` moved subtrees away.
testing::TransferCase CaseOf(const benchmark::State& state, testing::HgtFixture& f) {
  const int N = static_cast<int>(state.range(0));
  return testing::MakeTransferCase(f.context, N, static_cast<int>(state.range(1)), 4000 + static_cast<unsigned>(N),
                                   0.05);
}

void Report(benchmark::State& state, int kept, double first) {
  state.SetLabel(Label(state));
  state.counters["K'"] = kept;
  state.counters["first_S"] = first;
}

void Library(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  testing::HgtFixture f;
  const testing::TransferCase c = CaseOf(state, f);
  const HgtOptionRecord o = OptionsOf(state);
  double first = 0;
  int kept = 0;
  for (auto _ : state) {
    CHgtCompleteTransfer search(f.context);
    search.transferCount = kTransfers;
    std::vector<std::int32_t> sv, gv;
    std::vector<double> sl, gl;
    std::vector<TransferRecord> records(kTransfers + 1);
    CompleteTransferMainRun main;
    main.speciesNames = main.geneNames = &c.names;
    f.context.leafCount = N + 1;
    if (search.SearchTransfers(c.G, c.T, sv, sl, gv, gl, c.W, records, o, &main) != 0) {
      state.SkipWithError("the search failed");
      return;
    }
    kept = search.transferCount;
    first = records[0].leastSquares;
  }
  Report(state, kept, first);
}

void Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  testing::HgtFixture f;
  const testing::TransferCase c = CaseOf(state, f);
  const HgtOptionRecord o = OptionsOf(state);
  double first = 0;
  int kept = 0;
  for (auto _ : state) {
    f.context.leafCount = N + 1;
    testing::PlainCompleteTransfer plain(f.context);
    const testing::PlainResult r = plain.Search(c.G, c.T, c.W, o, kTransfers, false, 0, 0);
    kept = r.kept;
    first = r.records[0].leastSquares;
  }
  Report(state, kept, first);
}

// The whole run with its validation: n species, 100 replicate gene trees (the gene tree with its
// lengths varied, every third one a further move away), Robinson and Foulds or least squares in the
// unique scenario without root choices; the replicates on every processor or on one. The run
// writes its two files in a current folder of its own, made in the temporary folder.
void Validated(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const bool rf = state.range(1) == 1;
  const int threads = static_cast<int>(state.range(2));
  constexpr int kReplicates = 100;
  testing::HgtFixture f;
  const testing::TransferCase c = testing::MakeTransferCase(f.context, N, 2, 4000 + static_cast<unsigned>(N), 0.05);
  const std::vector<std::string> trees = testing::ReplicateTrees(c, kReplicates, 17);
  PackedDistances S = MakePacked(N), G = MakePacked(N);
  {
    SquareDistances s(N), g(N);
    for (int i = 1; i <= N; ++i)
      for (int j = 1; j <= N; ++j) {
        s[i][j] = c.S[i][j];
        g[i][j] = c.G[i][j];
      }
    s.Pack(S);
    g.Pack(G);
  }
  std::string error;
  const std::optional<bench::WorkFolder> folder = bench::WorkFolder::Make("kauri-bench-validation", error);
  if (!folder) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder->Path());
  int kept = 0, support = 0;
  for (auto _ : state) {
    std::vector<std::string> speciesNames = c.names, geneNames = c.names;
    CompleteTransferRequest q;
    q.speciesNames = &speciesNames;
    q.geneNames = &geneNames;
    q.criterion = rf ? 0 : 1;
    q.validation = true;
    q.replicates = kReplicates;
    q.geneTrees = &trees;
    q.validationThreads = threads;
    int K = kTransfers, n = N + 1, a = 0, b = 0;
    std::vector<TransferRecord> records(kTransfers + 1);
    std::vector<std::int32_t> v(4 * static_cast<std::size_t>(N) + 3);
    std::vector<double> l(2 * static_cast<std::size_t>(N) + 3);
    CHgtCompleteTransfer method(f.context);
    if (method.RunCompleteTransfer(S, G, v, l, records, K, n, a, b, q) != 1) {
      state.SkipWithError("the run failed");
      break;
    }
    kept = K;
    support = K >= 1 ? records[1].support : 0;
  }
  std::filesystem::current_path(previous);
  state.SetLabel("n=" + std::to_string(N) + (rf ? " RF" : " LS") + " replicates=100 threads=" +
                 (threads == 0 ? std::string("all") : std::to_string(threads)));
  state.counters["K'"] = kept;
  state.counters["support1"] = support;
}

BENCHMARK(Validated)->ArgsProduct({{20, 40}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(Library)
    ->ArgsProduct({{10, 20, 40, 80}, {2, 4}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Plain)->ArgsProduct({{10, 20}, {2, 4}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace kauri

BENCHMARK_MAIN();
