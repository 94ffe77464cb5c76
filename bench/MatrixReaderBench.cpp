// The distance-matrix reader on a PHYLIP matrix of 3000 objects held in memory (about 81 MB, six
// decimals a value, the layout of bench/gen_matrices.py): the counting and the reading pass, the
// checks and the conversion of every number. Reports the bytes read per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/DistanceMatrixReader.h"
#include "bench/SilentUi.h"

namespace {

std::string PhylipText(int n) {
  std::mt19937_64 rng(20240611 + static_cast<unsigned>(n));
  std::vector<int> cells(static_cast<std::size_t>(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      cells[static_cast<std::size_t>(i) * n + j] = cells[static_cast<std::size_t>(j) * n + i] =
          100001 + static_cast<int>(rng() % 899999);
  std::string text = std::to_string(n) + "\n";
  text.reserve(static_cast<std::size_t>(n) * n * 9 + 16 * n);
  char value[16];
  for (int i = 0; i < n; ++i) {
    text += "T" + std::to_string(i + 1);
    for (int j = 0; j < n; ++j) {
      const int v = cells[static_cast<std::size_t>(i) * n + j];
      std::snprintf(value, sizeof value, " %d.%06d", v / 1000000, v % 1000000);
      text += value;
    }
    text += "\n";
  }
  return text;
}

void BM_ReadPhylip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = PhylipText(n);
  kauri::bench::SilentUi ui;
  for (auto _ : state) {
    const kauri::MatrixReadResult r = kauri::ReadDistanceMatrixText(text, kauri::kPhylip, ui);
    if (!r.read) {
      state.SkipWithError("the matrix was not read");
      break;
    }
    benchmark::DoNotOptimize(r.matrix.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ReadPhylip)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
