// Ultrametric and additive estimation of the missing values, in passes, then NJ on the completed
// matrix and the refit on the known values.

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/PartialMatrixTree.h"

namespace kauri {
namespace {

// An estimate is taken only below this value.
constexpr double kNoEstimate = 1000.0;
// The pass from which an estimation that fills nothing gives up.
constexpr int kStallPass = 300;

int CountUnknown(int n, const KnownFlags& K) {
  int count = 0;
  for (int i = 1; i <= n; ++i) {
    const unsigned char* k = K[i];
    for (int j = 1; j <= n; ++j) count += k[j] == 0 ? 1 : 0;
  }
  return count;
}

// Makes known every entry that a pass has filled and returns the entries still unknown.
int MarkFilled(int n, KnownFlags& K, const SquareDistances& E) {
  for (int i = 1; i <= n; ++i) {
    unsigned char* k = K[i];
    const double* e = E[i];
    for (int j = 1; j <= n; ++j) {
      if (k[j] == 0 && e[j] != kMissingDistance) k[j] = 1;
    }
  }
  return CountUnknown(n, K);
}

// d(u, v) = (E[u][v] + E[v][u]) / 2 for the known entries, as they stand at the start of a pass
// (a pass writes only unknown entries).
SquareDistances KnownAverages(int n, const KnownFlags& K, const SquareDistances& E) {
  SquareDistances d(n);
  for (int u = 1; u <= n; ++u) {
    for (int v = 1; v <= n; ++v) {
      if (K[u][v]) d[u][v] = (E[u][v] + E[v][u]) / 2;
    }
  }
  return d;
}

}  // namespace

void CPartialMatrixTree::EstimateUltrametric(int& before, int& after, int n, KnownFlags& K, SquareDistances& E,
                                             WorkPoll* poll) {
  before = CountUnknown(n, K);
  if (before > 0) {
    const SquareDistances d = KnownAverages(n, K, E);
    for (int i = 1; i <= n; ++i) {
      Spend(poll, 4 * static_cast<std::int64_t>(n));
      const unsigned char* ki = K[i];
      const double* di = d[i];
      for (int j = 1; j <= n; ++j) {
        if (ki[j] != 0) continue;
        Spend(poll, n);
        const unsigned char* kj = K[j];
        const double* dj = d[j];
        double best = kNoEstimate;
        for (int k = 1; k <= n; ++k) {
          if (k == i || k == j || !ki[k] || !kj[k]) continue;
          const double x = std::max(di[k], dj[k]);
          if (x < best) {
            best = x;
            E[i][j] = x;
          }
        }
      }
    }
  }
  after = MarkFilled(n, K, E);
}

void CPartialMatrixTree::EstimateAdditive(int& before, int& after, int n, KnownFlags& K, SquareDistances& E,
                                          WorkPoll* poll) {
  before = CountUnknown(n, K);
  if (before > 0) {
    const SquareDistances d = KnownAverages(n, K, E);
    std::vector<int> common;
    common.reserve(n);
    std::vector<double> dik(n + 1), djk(n + 1);
    for (int i = 1; i <= n; ++i) {
      Spend(poll, 4 * static_cast<std::int64_t>(n));
      const unsigned char* ki = K[i];
      for (int j = 1; j <= n; ++j) {
        if (ki[j] != 0) continue;
        const unsigned char* kj = K[j];
        // The objects known to both i and j, in increasing order: k and l both run over them.
        common.clear();
        for (int k = 1; k <= n; ++k) {
          if (k != i && k != j && ki[k] && kj[k]) {
            common.push_back(k);
            dik[k] = d[i][k];
            djk[k] = d[j][k];
          }
        }
        double best = kNoEstimate;
        Spend(poll, static_cast<std::int64_t>(common.size()) * static_cast<std::int64_t>(common.size()) + n);
        for (int k : common) {
          const unsigned char* kk = K[k];
          const double* dk = d[k];
          const double ik = dik[k], jk = djk[k];
          for (int l : common) {
            if (l == k || !kk[l]) continue;
            const double x = std::max(jk + dik[l], djk[l] + ik) - dk[l];
            if (x < best) {
              best = x;
              E[i][j] = x;
            }
          }
        }
      }
    }
  }
  after = MarkFilled(n, K, E);
}

void CPartialMatrixTree::FillOneUltrametric(int& before, int& after, int n, KnownFlags& K, SquareDistances& E,
                                            std::span<const int> Z, WorkPoll* poll) {
  before = CountUnknown(n, K);
  bool filled = false;
  for (int i = 1; i <= n && !filled; ++i) {
    Spend(poll, 4 * static_cast<std::int64_t>(n));
    const int u = Z[i];
    for (int j = 1; j <= n && !filled; ++j) {
      const int v = Z[j];
      if (K[u][v] != 0) continue;
      Spend(poll, n);
      double best = kNoEstimate;
      for (int k = 1; k <= n; ++k) {
        if (k == i || k == j) continue;
        const int w = Z[k];
        if (!K[u][w] || !K[v][w]) continue;
        const double x = std::max((E[u][w] + E[w][u]) / 2, (E[v][w] + E[w][v]) / 2);
        if (x < best) {
          best = x;
          E[u][v] = E[v][u] = x;
          filled = true;
        }
      }
    }
  }
  after = MarkFilled(n, K, E);
}

void CPartialMatrixTree::RandomTaxonOrder(int n, std::span<int> Z) {
  if (n < 1 || Z.size() < static_cast<std::size_t>(n) + 1) return;
  std::vector<double> r(static_cast<std::size_t>(n) + 1, 0.0);
  double x = 0.98674532;
  for (int i = 1; i <= n; ++i) {
    const double y = 16807 * x;
    const int q = RoundToNearest(y / 2147483647);
    x = y - q * 2147483647.0;
    r[i] = x / 2147483648.0;
  }
  // Increasing values, the lower index first among equal ones (the values are distinct for every
  // n up to 20000; beyond, equal values still give each object once).
  std::vector<int> idx(n);
  std::iota(idx.begin(), idx.end(), 1);
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return r[a] < r[b]; });
  for (int i = 1; i <= n; ++i) Z[i] = idx[i - 1];
}

int CPartialMatrixTree::RunEstimation(const SquareDistances& D, bool additive, std::span<std::int32_t> vertices,
                                      std::span<double> lengths) {
  const int n = m_n;
  SquareDistances E(n);
  KnownFlags K(n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      E[i][j] = i == j ? 0.0 : D[i][j];
      K[i][j] = E[i][j] == kMissingDistance ? 0 : 1;
    }
  }
  const int missing = CountUnknown(n, K);

  int before = 0, after = 0, pass = 0;
  std::vector<int> Z;
  // The estimation shows no steps: it looks at the window as its passes go.
  WorkPoll poll(m_context);
  auto estimate = [&] {
    if (additive) {
      EstimateAdditive(before, after, n, K, E, &poll);
    } else {
      EstimateUltrametric(before, after, n, K, E, &poll);
    }
  };
  if (missing > 0) {
    pass = 1;
    estimate();
  }
  // Every pass fills something or counts towards the stall; the cap only guards that reasoning.
  const long passCap = kStallPass + 2L * n * n;
  while (after > 0) {
    ++pass;
    if (additive && after == before) {
      if (Z.empty()) {
        Z.assign(static_cast<std::size_t>(n) + 1, 0);
        RandomTaxonOrder(n, Z);
      }
      FillOneUltrametric(before, after, n, K, E, Z, &poll);
    }
    estimate();
    if ((pass >= kStallPass && before == after && after > 0) || pass >= passCap) {
      m_context.ui.ShowMessage("Too many missing values for this method !");
      return -1;
    }
  }

  SquareDistances W(n);
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) W[i][j] = W[j][i] = D[i][j] == kMissingDistance ? 0.0 : 1.0;
    W[i][i] = 1.0;
  }
  W[0][0] = 1.0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (E[i][j] < 0) E[i][j] = 0.0;
    }
  }
  SquareDistances C(n);
  if (NeighborJoiningTree(E, C) < 0) return -1;
  const int sweeps = 30;
  return MwPostFit(D, C, m_T, W, sweeps, vertices, lengths);
}

}  // namespace kauri
