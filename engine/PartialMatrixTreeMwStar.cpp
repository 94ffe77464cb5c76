// MW*: the weighted least-squares insertion adapted to missing values. Missing pairs that the
// other values determine well enough are pre-filled at half weight, the MW search runs with the
// most-weight-first choice, and the best tree is refitted to the known pairs alone.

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
  WorkPoll poll(m_context);
  // Each pass fills a pair or is the last; the cap only guards that reasoning.
  for (int pass = 0; pass <= n * n; ++pass) {
    poll.Spend(4 * static_cast<std::int64_t>(n) * n);
    for (int i = 0; i <= n; ++i) {
      std::copy(D[i], D[i] + n + 1, Dp[i]);
      std::copy(W[i], W[i] + n + 1, Wp[i]);
    }
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        if (!IsMissingPair(D, i, j)) continue;
        poll.Spend(static_cast<std::int64_t>(n) * n / 2);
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

int CPartialMatrixTree::MwBuildFromPair(const SquareDistances& D, SquareDistances& Tw, std::span<int> record,
                                        const SquareDistances& W) {
  m_engine.m_n = m_n;
  return m_engine.MwBuildFromPair(D, Tw, record, W, MwChoice::MostWeightFirst) < 0 ? -1 : 1;
}

int CPartialMatrixTree::MwStartPairs(const SquareDistances& D, const SquareDistances& W, SquareDistances& C,
                                     const int& sweeps, std::span<std::int32_t> vertices,
                                     std::span<double> lengths) {
  // The MW search with every pair admissible, the most-weight-first builds and the same sweeps
  // for the trials and the final tree; the bar always moves.
  MwSearch search;
  search.choice = MwChoice::MostWeightFirst;
  search.trialSweeps = sweeps;
  search.finalSweeps = sweeps;
  search.firstObjectOnly = false;
  m_engine.m_n = m_n;
  // The bar moves during the search only, also when a cancelled search unwinds.
  struct ShowProgress {
    CMyFunctions& engine;
    explicit ShowProgress(CMyFunctions& e) : engine(e) { engine.m_bShowProgress = true; }
    ~ShowProgress() { engine.m_bShowProgress = false; }
  } shown(m_engine);
  const int status = m_engine.SearchMwStartPairs(D, W, C, search, vertices, lengths);
  return status < 0 ? -1 : 1;
}

int CPartialMatrixTree::RunMwStar(const SquareDistances& D, std::span<std::int32_t> vertices,
                                  std::span<double> lengths) {
  const int n = m_n;
  // The working data E (pre-filled below), its weights W and the weights of the known pairs W2;
  // D itself stays the data before pre-filling.
  SquareDistances E(n), W(n), W2(n), C(n);
  bool missing = false;
  for (int i = 1; i <= n; ++i) {
    E[i][i] = 0.0;
    W[i][i] = W2[i][i] = 1.0;
    for (int j = i + 1; j <= n; ++j) {
      E[i][j] = E[j][i] = D[i][j];
      const double w = IsMissingPair(D, i, j) ? 0.0 : 1.0;
      missing = missing || w == 0.0;
      W[i][j] = W[j][i] = W2[i][j] = W2[j][i] = w;
    }
  }
  E[0][0] = 0.0;
  W[0][0] = W2[0][0] = 0.0;
  if (missing) (void)FillMissingBeforeMw(E, W);

  E[0][0] = 1.0;
  constexpr int kSweeps = 30;
  if (MwStartPairs(E, W, C, kSweeps, vertices, lengths) < 0) return -1;
  // The best tree's topology with its lengths fitted to the known pairs alone.
  if (MwPostFit(D, C, m_T, W2, kSweeps, vertices, lengths) < 0) return -1;
  return 1;
}

}  // namespace kauri
