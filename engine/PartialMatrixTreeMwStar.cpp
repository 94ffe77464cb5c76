// MW*: the weighted least-squares insertion adapted to missing values. The pre-filling of the
// missing values is here; the tree search waits for the MW build with the most-weight-first
// choice, so the method itself still fails with a message.

#include <algorithm>
#include <cmath>

#include "engine/PartialMatrixTree.h"

namespace kauri {
namespace {

// Values that agree within this are not told apart.
constexpr double kSame = 0.00001;

int CountMissing(int n, const SquareDistances& D) {
  int count = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) count += D[i][j] == kMissingDistance ? 1 : 0;
  return count;
}

}  // namespace

int CPartialMatrixTree::FillMissingBeforeMw(SquareDistances& D, SquareDistances& W) {
  const int n = D.n();  // the run's objects
  const double share = 2.0 / n + 0.1;
  SquareDistances Dp(n), Wp(n);
  int missing = 0, previous = 0;
  // Each pass fills a pair or is the last; the cap only guards that reasoning.
  for (int pass = 0; pass <= n * n; ++pass) {
    for (int i = 0; i <= n; ++i) {
      std::copy(D[i], D[i] + n + 1, Dp[i]);
      std::copy(W[i], W[i] + n + 1, Wp[i]);
    }
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        if (!IsMissingPair(D, i, j)) continue;
        const double* di = D[i];
        const double* dj = D[j];
        const double* wi = W[i];
        const double* wj = W[j];
        // Four-point estimate over the quartets whose two sums differ.
        double est = 0.0;
        long c = 0;
        for (int k = 1; k <= n; ++k) {
          if (k == i || k == j || wi[k] == 0 || wj[k] == 0) continue;
          const double* dk = D[k];
          const double* wk = W[k];
          for (int l = k + 1; l <= n; ++l) {
            if (l == i || l == j || wk[l] == 0 || wj[l] == 0 || wi[l] == 0) continue;
            if (!(std::abs(di[k] + dj[l] - di[l] - dj[k]) > kSame)) continue;
            const double s = std::max(di[k] + dj[l], di[l] + dj[k]) - dk[l];
            if (est == 0 || s < est) est = s;
            ++c;
          }
        }
        bool use = c > 0 && (2.0 * static_cast<double>(c) / (n - 2)) / (n - 3) >= share;
        if (!use) {
          // Ultrametric estimate over the third objects not equally far from i and j.
          est = 0.0;
          c = 0;
          for (int k = 1; k <= n; ++k) {
            if (k == i || k == j || wi[k] == 0 || wj[k] == 0) continue;
            if (!(std::abs(di[k] - dj[k]) > kSame)) continue;
            const double s = std::max(di[k], dj[k]);
            if (est == 0 || s < est) est = s;
            ++c;
          }
          use = c > 0 && static_cast<double>(c) / (n - 2) >= share;
        }
        if (use) {
          Dp[i][j] = Dp[j][i] = est;
          Wp[i][j] = Wp[j][i] = 0.5;
        }
      }
    }
    for (int i = 0; i <= n; ++i) {
      std::copy(Dp[i], Dp[i] + n + 1, D[i]);
      std::copy(Wp[i], Wp[i] + n + 1, W[i]);
    }
    missing = CountMissing(n, D);
    if (missing == 0 || missing == previous) break;
    previous = missing;
  }
  return missing > 0 ? 1 : 0;
}

int CPartialMatrixTree::RunMwStar(const SquareDistances& D, std::span<std::int32_t> vertices,
                                  std::span<double> lengths) {
  // To come with the MW build's most-weight-first choice (MwChoice::MostWeightFirst), on a copy
  // of D so that the entry's statistics keep the known pairs:
  //  1. W: 1 for a known pair, 0 for a missing one, W[i][i] = 1; D[0][0] = W[0][0] = 0;
  //  2. keep W2 = W (the known pairs only);
  //  3. FillMissingBeforeMw when a pair is missing;
  //  4. D[0][0] = 1; MwStartPairs with 30 sweeps: every pair of nonzero weight as a start pair,
  //     MwBuildFromPair with the most-weight-first choice, MwPostFit of each trial, score
  //     sum W (D - C)^2, the first least score winning, the best rebuilt and refitted;
  //  5. MwPostFit(original D, C, m_T, W2, 30 sweeps).
  (void)D;
  (void)vertices;
  (void)lengths;
  m_context.ui.ShowMessage("The MW* method is not available in this version of Kauri.");
  return -1;
}

}  // namespace kauri
