// Timings of the reconstruction engine on random matrices: the whole runner for NJ, BioNJ, the
// search methods (circular order, MW) and the reticulogram, each method alone, and the
// least-squares refit alone. Every benchmark reports the peak resident memory of its own run
// (peak_kb).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/PeakMemory.h"
#include "bench/RandomMatrix.h"
#include "bench/SilentUi.h"
#include "bench/TreeRun.h"

namespace {

using kauri::CMyFunctions;
using kauri::EngineContext;
using kauri::PackedDistances;
using kauri::SquareDistances;
using kauri::bench::SilentUi;

// Worker threads of the engine: KAURI_THREADS, or 0 (every processor).
int EngineThreads() {
  const char* value = std::getenv("KAURI_THREADS");
  return value != nullptr ? std::max(0, std::atoi(value)) : 0;
}

// peak_kb: getrusage's ru_maxrss. The high-water mark was lowered to the resident size before the
// timed loop, so on Linux it is this benchmark's own peak (input matrices included); where the
// lowering is refused (peak_reset = 0) it is the peak of the whole process so far.
void ReportMemory(benchmark::State& state, bool peakWasReset, int threads) {
  state.counters["peak_kb"] = benchmark::Counter(static_cast<double>(kauri::bench::ProcessPeakKb()));
  state.counters["peak_reset"] = benchmark::Counter(peakWasReset ? 1.0 : 0.0);
  state.counters["threads"] = benchmark::Counter(
      static_cast<double>(threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency())));
}

// An engine on the random matrix of n objects, unpacked and scaled as the runner does, with a
// result matrix C, ready to run one method alone.
struct ScaledRun {
  ScaledRun(int n, int method) : context(ui), engine(context), D(n), C(n) {
    context.threads = EngineThreads();
    kauri::bench::UnpackAsRunner(kauri::bench::RandomMatrix(n), D);
    (void)engine.ScaleMatrix(D);
    engine.m_n = n;
    engine.m_nMethod = method;
    engine.m_bShowProgress = false;
  }
  SilentUi ui;
  EngineContext context;
  CMyFunctions engine;
  SquareDistances D, C;
};

// The whole runner, plain tree, no progress.
void BM_RunMethod(benchmark::State& state, int method) {
  const int n = static_cast<int>(state.range(0));
  const PackedDistances D = kauri::bench::RandomMatrix(n);
  SilentUi ui;
  EngineContext context(ui);
  context.threads = EngineThreads();
  CMyFunctions engine(context);
  kauri::bench::TreeBuffers buffers(n);
  const bool reset = kauri::bench::ResetPeak();
  for (auto _ : state) {
    if (kauri::bench::RunWholeMethod(engine, D, n, method, buffers) != 1) {
      state.SkipWithError("RunMethod failed");
      break;
    }
    benchmark::DoNotOptimize(buffers.treeMetric.data());
    benchmark::ClobberMemory();
  }
  ReportMemory(state, reset, context.threads);
}

// One method alone on the scaled square matrix, as the runner calls it.
void BM_MethodAlone(benchmark::State& state, int method) {
  const int n = static_cast<int>(state.range(0));
  ScaledRun run(n, method);
  auto& [ui, context, engine, D, C] = run;
  (void)ui;
  const bool reset = kauri::bench::ResetPeak();
  for (auto _ : state) {
    context.runStatus = 1;
    kauri::bench::CallMethod(engine, method, D, C);
    if (context.runStatus != 1) {
      state.SkipWithError("the method failed");
      break;
    }
    benchmark::DoNotOptimize(C[1]);
    benchmark::ClobberMemory();
  }
  ReportMemory(state, reset, context.threads);
}

// The least-squares refit of an NJ tree with the runner's unit weights and sweep count.
void BM_Refit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ScaledRun run(n, kauri::kMethodNj);
  auto& [ui, context, engine, D, C] = run;
  (void)ui;
  engine.RunNJ(D, C);
  if (context.runStatus != 1) {
    state.SkipWithError("NJ failed before the refit");
    return;
  }
  SquareDistances W = SquareDistances::Constant(n, 1.0);
  W[0][0] = 1.0;  // the runner's switch while a method runs: least squares and length only
  SquareDistances T(n);
  const int sweeps = n <= 10 ? 30 : 3 * n;
  kauri::bench::TreeBuffers buffers(n);
  const bool reset = kauri::bench::ResetPeak();
  for (auto _ : state) {
    context.runStatus = 1;
    if (engine.RefitEdgeLengths(D, C, T, W, sweeps, buffers.edges.vertices, buffers.edges.lengths) != 1 ||
        context.runStatus != 1) {
      state.SkipWithError("the refit failed");
      break;
    }
    benchmark::DoNotOptimize(T[1]);
    benchmark::ClobberMemory();
  }
  state.counters["sweeps"] = benchmark::Counter(sweeps);
  ReportMemory(state, reset, context.threads);
}

// The search methods and the reticulogram through the whole runner, without progress.
enum class Search { CircularOrder, MwLocal, MwGlobal, ReticulogramK5, ReticulogramMinimised };

void BM_Search(benchmark::State& state, int variant) {
  const Search search = static_cast<Search>(variant);
  const int n = static_cast<int>(state.range(0));
  const PackedDistances D = kauri::bench::RandomMatrix(n);
  SilentUi ui;
  EngineContext context(ui);
  context.threads = EngineThreads();
  CMyFunctions engine(context);
  const bool reticulogram = search == Search::ReticulogramK5 || search == Search::ReticulogramMinimised;
  const int pmax = (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
  const int K = search == Search::ReticulogramK5 ? 5 : reticulogram ? pmax : 0;
  const int method = search == Search::CircularOrder ? kauri::kMethodCircularOrder
                     : reticulogram                  ? kauri::kMethodNj
                                                     : kauri::kMethodMw;
  const int mwOption = search == Search::MwLocal ? 2 : 1;
  PackedDistances T = kauri::MakePacked(n);
  kauri::FitStatistics stats;
  kauri::EdgeList edges(2 * n - 3 + K);
  std::vector<double> sums(K + 1), criteria(K + 1);
  const bool reset = kauri::bench::ResetPeak();
  for (auto _ : state) {
    if (engine.RunMethod(D, n, method, mwOption, /*weightMode=*/1, {}, /*p=*/2.0, T, stats, edges.vertices,
                         edges.lengths, edges.count, reticulogram ? kauri::kRunModeReticulogram : 0,
                         /*criterion=*/1, K, sums, criteria, false) != 1) {
      state.SkipWithError("RunMethod failed");
      break;
    }
    benchmark::DoNotOptimize(T.data());
    benchmark::ClobberMemory();
  }
  if (reticulogram) state.counters["reticulations"] = benchmark::Counter(edges.count - (2 * n - 3));
  ReportMemory(state, reset, context.threads);
}

void Register(const std::string& name, void (*function)(benchmark::State&, int), int method, int n) {
  // A few iterations: one run takes seconds at n = 2000.
  benchmark::RegisterBenchmark(name.c_str(), function, method)
      ->Arg(n)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(n <= 500 ? 3 : n <= 1000 ? 2 : 1)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  for (int n : {500, 1000, 2000}) {
    Register("RunMethod/NJ", BM_RunMethod, kauri::kMethodNj, n);
    Register("RunMethod/BioNJ", BM_RunMethod, kauri::kMethodBioNj, n);
    Register("RunNJ", BM_MethodAlone, kauri::kMethodNj, n);
    Register("RunBioNJ", BM_MethodAlone, kauri::kMethodBioNj, n);
    benchmark::RegisterBenchmark("RefitEdgeLengths/NJ", BM_Refit)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }
  const struct {
    const char* name;
    Search search;
  } searches[] = {{"Search/CircularOrder", Search::CircularOrder},
                  {"Search/MwLocal", Search::MwLocal},
                  {"Search/MwGlobal", Search::MwGlobal},
                  {"Search/ReticulogramK5", Search::ReticulogramK5},
                  {"Search/ReticulogramMinimised", Search::ReticulogramMinimised}};
  for (const auto& s : searches) {
    for (int n : {50, 100, 200}) {
      benchmark::RegisterBenchmark(s.name, BM_Search, static_cast<int>(s.search))
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
    }
  }
  // A long MW: the local search on 400 objects (399 trial trees and the final one).
  benchmark::RegisterBenchmark("Search/MwLocal", BM_Search, static_cast<int>(Search::MwLocal))
      ->Arg(400)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
