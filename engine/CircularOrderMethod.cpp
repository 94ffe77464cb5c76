// Circular order reconstruction: for every ordered pair of objects, a tree built along the
// circular order that starts and ends with them, refitted and scored; the best one wins.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/SearchTrials.h"

namespace kauri {
namespace {

constexpr double kTol = 1e-5;
constexpr double kFloorUnit = 0.00002;

// Path segments, their cumulative positions and the residual base of each placed position.
struct CoreWork {
  std::vector<double> s, cum, r;
  void Fit(int n) {
    const std::size_t size = static_cast<std::size_t>(n) + 2;
    if (s.size() < size) {
      s.assign(size, 0.0);
      cum.assign(size, 0.0);
      r.assign(size, 0.0);
    }
  }
};

}  // namespace

void CMyFunctions::CircularOrderMethodCore(const SquareDistances& D, SquareDistances& Tw,
                                           std::span<const int> order) const {
  const int n = m_n;
  if (n < 2 || order.size() < static_cast<std::size_t>(n) + 1) return;
  thread_local CoreWork work;
  work.Fit(n);
  double* s = work.s.data();
  double* cum = work.cum.data();
  double* r = work.r.data();

  const int a = order[1], b = order[2];
  double L0 = D[a][b];
  const double startFloor = 0.0002 * (n - 1);
  if (L0 < startFloor) L0 = startFloor;
  Tw[a][b] = Tw[b][a] = L0;
  Tw[a][a] = Tw[b][b] = 0.0;
  s[1] = L0;
  int m = 1;

  for (int k = 2; k <= n - 1; ++k) {
    const int x = order[k + 1];
    const int z = order[k];
    double* Ta = Tw[a];
    const double* Tz = Tw[z];
    const double Taz = Ta[z];
    auto g = [&](int u) { return (Ta[u] + Taz - Tz[u]) / 2; };

    // The objects that leave the path at a itself.
    int j = 1;
    while (j != k - 1 && std::abs(Ta[order[j + 1]] + Taz - Tz[order[j + 1]]) <= kTol) ++j;

    cum[0] = 0.0;
    for (int l = 1; l <= m; ++l) cum[l] = cum[l - 1] + s[l];

    const double kd = k;
    const double twoK = 2.0 * k;
    double P = 0.0, Q = 0.0, S2 = 0.0;
    int M = 0;
    double bestTotal = 0.0, bestP = 0.0, bestY = 0.0;
    for (int l = 1; l <= m; ++l) {
      const double prev = cum[l - 1], cur = cum[l];
      if (l == 1) {
        M = 4 * j - 2 * k;
        for (int c = 1; c <= j; ++c) {
          const int u = order[c];
          const double rc = D[u][x] - Tw[u][z] + Taz;
          r[c] = rc;
          P -= 2 * rc;
          Q -= 2 * rc;
          S2 += rc * rc;
        }
        for (int c = j + 1; c <= k; ++c) {
          const int u = order[c];
          const double rc = D[u][x] - Ta[u];
          r[c] = rc;
          P += 2 * rc;
          Q -= 2 * rc;
          S2 += rc * rc;
        }
      } else {
        // The objects that leave the path before this segment move to the near side; the walk
        // stays among the placed objects before z on any input.
        const int j0 = j;
        j = j0 + 1 <= k - 1 ? j0 + 1 : j0;
        while (j + 1 <= k - 1 && g(order[j + 1]) - cur <= -kTol) ++j;
        for (int c = j0 + 1; c <= j; ++c) {
          const int u = order[c];
          const double rn = D[u][x] - Tw[u][z] + Taz;
          P += -2 * (r[c] + rn);
          Q += 2 * (r[c] - rn);
          S2 += rn * rn - r[c] * r[c];
          r[c] = rn;
        }
        M = 4 * j - 2 * k;
      }
      const double Md = M;
      auto G = [&](double p, double y) { return kd * (p * p + y * y) + Md * p * y + P * p + Q * y; };
      double bp = cur, by = 0.0, bg = G(cur, 0.0);
      auto offer = [&](double p, double y) {
        const double v = G(p, y);
        if (v < bg) {
          bg = v;
          bp = p;
          by = y;
        }
      };
      const double y1 = -(Md * cur + Q) / twoK;
      if (y1 >= -kTol) offer(cur, y1);
      const double p2 = -P / twoK;
      if (prev - kTol <= p2 && p2 <= cur + kTol) offer(p2, 0.0);
      const double den = 4.0 * kd * kd - Md * Md;
      const double p3 = (Md * Q - twoK * P) / den;
      const double y3 = (Md * P - twoK * Q) / den;
      if (prev - kTol <= p3 && p3 <= cur + kTol && y3 >= -kTol) offer(p3, y3);
      offer(prev, 0.0);
      const double y5 = -(Md * prev + Q) / twoK;
      if (y5 >= -kTol) offer(prev, y5);

      const double total = bg + S2;
      if (l == 1 || total < bestTotal) {
        bestTotal = total;
        // Keep the new object off the segment's ends and give it a pendant edge of at least mu.
        const int h = n - k + 1;
        const double mu = h * kFloorUnit;
        double p = bp, y = by;
        if (y <= mu) y = mu;
        if (std::abs(cur - prev) <= (2 * (n - k) + 2) * kFloorUnit) {
          p = cur - (cur - prev) / h;
        } else {
          const double p0 = p;
          if (std::abs(p0 - prev) <= mu) p = prev + mu;
          if (std::abs(p0 - cur) <= mu) p = cur - mu;
        }
        bestP = p;
        bestY = y;
      }
    }

    // The path now leads from a to x.
    const double p = bestP, y = bestY;
    double f = 0.0;
    int i = 0;
    while (f < p - kTol && i < m) {
      ++i;
      f += s[i];
    }
    if (f > p && i > 0) s[i] = p + s[i] - f;
    // Otherwise the point lies on the node at f (exactly, or within the tolerance before it).
    s[i + 1] = y;
    m = i + 1;

    Ta[x] = Tw[x][a] = p + y;
    double* Tx = Tw[x];
    for (int c = 2; c <= k; ++c) {
      const int u = order[c];
      const double gu = (Ta[u] + Taz - Tz[u]) / 2;
      const double v = p + kTol < gu ? Ta[u] + y - p : p + y + Tz[u] - Taz;
      Tw[u][x] = v;
      Tx[u] = v;
    }
    Tx[x] = 0.0;
  }
}

void CMyFunctions::RunCircularOrder(const SquareDistances& D, const SquareDistances& W, SquareDistances& T,
                                    const int& sweeps, std::span<std::int32_t> vertices, std::span<double> lengths) {
  const int n = m_n;
  if (n < 3) return;
  try {
    TrialRunner runner(*this, true);
    // The ordered pairs in scan order: i ascending, then j ascending.
    const int trials = n * (n - 1);
    std::vector<double> scores(static_cast<std::size_t>(trials), 0.0);
    auto trial = [&](TrialWorker& w, int t) {
      const int i = t / (n - 1) + 1;
      int j = t % (n - 1) + 1;
      if (j >= i) ++j;
      w.engine.CircularOrder(D, w.order, i, j);
      w.engine.CircularOrderMethodCore(D, w.Tw, w.order);
      if (w.engine.RefitEdgeLengths(D, w.Tw, w.T, W, sweeps, w.vertices, w.lengths) < 0) return 0.0;
      return WeightedSquares(D, w.T, nullptr, n);
    };
    // Rows go to the workers in chunks; each row's position is shown as its chunk starts.
    const int rowsPerChunk = std::max(1, (runner.ChunkTrials() + n - 2) / (n - 1));
    double best = 0.0;
    int bi = 1, bj = 2;
    for (int first = 1; first <= n; first += rowsPerChunk) {
      const int last = std::min(n, first + rowsPerChunk - 1);
      for (int i = first; i <= last; ++i) StepProgress(RoundToNearest(1000 * i / n));
      if (!runner.Run((first - 1) * (n - 1), last * (n - 1), trial, scores)) return;
      for (int t = (first - 1) * (n - 1); t < last * (n - 1); ++t) {
        const double S = scores[t];
        if (t == 0 || S < best) {
          best = S;
          bi = t / (n - 1) + 1;
          bj = t % (n - 1) + 1;
          if (bj >= bi) ++bj;
        }
      }
    }
    const int finalSweeps = n <= 10 ? 15 : 2 * n - 3;
    std::vector<int> order(static_cast<std::size_t>(n) + 1, 0);
    SquareDistances Tw(n);
    CircularOrder(D, order, bi, bj);
    CircularOrderMethodCore(D, Tw, order);
    if (RefitEdgeLengths(D, Tw, T, W, finalSweeps, vertices, lengths) < 0) return;
    StepProgress(1000);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
  }
}

}  // namespace kauri
