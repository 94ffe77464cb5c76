// Feeds CPartialMatrixTree::ReconstructWithMissing matrices with missing values (-99), ties and degenerate values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/PartialMatrixTree.h"
#include "fuzz/FuzzBytes.h"
#include "platform/RecordingUi.h"

namespace {

using kauri::fuzz::Bytes;

// Three of the twenty special values are -99, the missing value; the others put zeros, subnormals,
// overflowing squares, NaN and both infinities next to it.
double Value(Bytes& in) {
  static const double kSpecial[] = {-99.0, -99.0, -99.0, 0.0, 1e-5, 0.5, 1e-300, 1e300, 4.9e-324, 1.7e308, -1.0,
                                    -98.0, 1e6, 1e-15, -0.0, 1e15,
                                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 2.2250738585072014e-308};
  return kauri::fuzz::Value(in, 0xA0, kSpecial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const int method = in.Next() % 6;  // 0 and 5 are refused
  const std::uint8_t opt = in.Next();
  // From 2 to 12 objects, so D holds at least one distance and the modulo by D.size() - 1 below
  // does not divide by zero.
  const int n = 2 + in.Next() % 11;
  std::vector<double> D = kauri::MakePacked(n);
  if (opt & 1) {
    // A caterpillar tree metric with pairs removed or replaced.
    std::vector<double> pos(n + 1), pendant(n + 1);
    // Positions 0 to 7 on the spine and pendant lengths 0 to 3 make ties and zero distances
    // possible. Positions 2 and 5 with pendants 1 and 3 give 1 + 3 + 3 = 7.
    for (int i = 1; i <= n; ++i) pos[i] = in.Next() % 8, pendant[i] = in.Next() % 4;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        D[kauri::PackedIndex(i, j, n)] = pendant[i] + pendant[j] + std::fabs(pos[i] - pos[j]);
    for (int r = in.Next() % 8; r > 0; --r) {
      const std::size_t k = 1 + in.Next() % (D.size() - 1);
      D[k] = (opt & 2) ? -99.0 : Value(in);
    }
  } else {
    for (std::size_t k = 1; k < D.size(); ++k) D[k] = Value(in);
  }
  // NaN fails the first comparison, so it clears the flag as infinity does; -99 passes as an
  // ordinary value.
  bool finite = true;
  // No scaling here: only values whose squares are normal doubles are checked for finite results.
  for (std::size_t k = 1; k < D.size(); ++k)
    finite = finite && std::fabs(D[k]) <= 1e150 && (D[k] == 0 || std::fabs(D[k]) >= 1e-150);

  kauri::RecordingUi ui;
  kauri::EngineContext context(ui);
  context.threads = 1 + ((opt >> 2) & 1);
  kauri::CPartialMatrixTree tree(context);
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> T(nn * (nn + 1) / 2 + 1, 0.0);
  std::vector<std::int32_t> vertices(4 * nn + 3, 0);
  std::vector<double> lengths(2 * nn + 3, 0.0);
  kauri::FitStatistics stats;
  const int status = tree.ReconstructWithMissing(D, n, method, T, stats, vertices, lengths);
  // A status other than 1 and -1 breaks the contract and counts as a finding.
  if (status != 1 && status != -1) std::abort();
  if (status == 1 && finite && std::getenv("KAURI_FUZZ_FINITE") != nullptr) {
    // n is at least 2, so the unsigned 2n - 3 does not wrap: one edge for n = 2, seven for n = 5.
    for (std::size_t k = 0; k < 2 * nn - 3 || (n == 2 && k < 1); ++k)
      if (!std::isfinite(lengths[k])) {
        std::fprintf(stderr, "non-finite edge length after a finite input\n");
        std::abort();
      }
  }
  return 0;
}
