// Feeds CMyFunctions::RunMethod every method, run mode and MW option with matrices a reader can deliver.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/MyFunctions.h"
#include "fuzz/FuzzBytes.h"
#include "platform/RecordingUi.h"

namespace {

using kauri::fuzz::Bytes;

// A value the text reader can hand over: small integers for ties, or a special value.
double Value(Bytes& in) {
  static const double kSpecial[] = {0.0, 1e-5, 0.5, 1e-300, 1e300, 4.9e-324, 1e-320, 1.7e308, -1.0, -99.0,
                                    100000.0, 1e6, 1e-15, 3.0000001, -0.0, 1e15,
                                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 2.2250738585072014e-308};
  return kauri::fuzz::Value(in, 0xC0, kSpecial);
}

bool Finite(const std::vector<double>& v, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to && k < v.size(); ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const int method = 1 + in.Next() % 6;
  const std::uint8_t modeByte = in.Next();
  const int runMode = modeByte % 3 == 0 ? 0 : modeByte % 3 == 1 ? kauri::kRunModeReticulogram : kauri::kRunModeRooted;
  const std::uint8_t opt = in.Next();
  const int mwOption = 1 + (opt & 1);
  const int weightMode = 1 + ((opt >> 1) & 1);
  const int criterion = 1 + ((opt >> 2) & 1);
  const int threads = 1 + ((opt >> 3) & 1);
  const bool progress = (opt >> 4) & 1;
  const bool additive = (opt >> 5) & 1;
  // Beside the usual exponents, those of the dialogs' ends, whose weights (1/D)^p fall below the
  // doubles or overflow them.
  static const double kP[] = {0.0, 1.0,  2.0,  0.5,  -1.0,   10.0,  400.0, -400.0,
                              100, 80.0, 90.0, 50.0, -100.0, -80.0, 400.0, 12.0};
  const double p = kP[in.Next() & 15];
  const int n = 2 + in.Next() % 11;
  const std::uint8_t kByte = in.Next();
  const int kmax = n < 3 ? 0 : (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
  const int K = kByte >= 0xF0 ? kmax : kByte % 8;

  const int rows = runMode == kauri::kRunModeRooted ? n - 1 : n;
  std::vector<double> D = kauri::MakePacked(rows);
  if (additive) {
    // A caterpillar tree metric with small integer lengths, a few entries replaced.
    std::vector<double> pos(n + 1), pendant(n + 1);
    for (int i = 1; i <= n; ++i) pos[i] = in.Next() % 8, pendant[i] = in.Next() % 4;
    for (int i = 1; i <= rows; ++i)
      for (int j = i + 1; j <= rows; ++j)
        D[kauri::PackedIndex(i, j, rows)] = pendant[i] + pendant[j] + std::fabs(pos[i] - pos[j]);
    for (int r = D.size() > 1 ? in.Next() % 4 : 0; r > 0; --r) {
      const std::size_t k = 1 + in.Next() % (D.size() - 1);
      D[k] = Value(in);
    }
  } else {
    for (std::size_t k = 1; k < D.size(); ++k) D[k] = Value(in);
  }
  std::vector<double> W;
  if (weightMode == 2) {
    W = kauri::MakePacked(n);
    for (std::size_t k = 1; k < W.size(); ++k) W[k] = Value(in);
  }
  // A finite matrix and weight matrix give finite lengths or a refusal, whatever the weights' range.
  const bool finite = Finite(D, 1, D.size()) && Finite(W, 1, W.size());

  kauri::RecordingUi ui;
  kauri::EngineContext context(ui);
  context.threads = threads;
  kauri::CMyFunctions engine(context);
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t room = static_cast<std::size_t>(K);
  std::vector<double> T(nn * (nn + 1) / 2 + 1, 0.0);
  std::vector<std::int32_t> vertices(2 * (2 * nn + room) + 6, 0);
  std::vector<double> lengths(2 * nn + room + 3, 0.0), sums(2 * nn + room + 3, 0.0), crits(2 * nn + room + 3, 0.0);
  kauri::FitStatistics stats;
  int edges = n;
  const int status = engine.RunMethod(D, n, method, mwOption, weightMode, W, p, T, stats, vertices, lengths, edges,
                                      runMode, criterion, K, sums, crits, progress);
  if (status != 1 && status != -1) std::abort();
  if (status == 1) {
    if (edges < 0 || static_cast<std::size_t>(edges) > lengths.size()) std::abort();
    if (finite && std::getenv("KAURI_FUZZ_FINITE") != nullptr && !Finite(lengths, 0, edges)) {
      std::fprintf(stderr, "non-finite edge length after a finite input\n");
      std::abort();
    }
  }
  return 0;
}
