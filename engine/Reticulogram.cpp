// The reticulogram: the tree rebuilt with the distances between all of its vertices, then
// reticulation edges added one at a time, each the vertex pair and length that most lower the
// weighted least-squares criterion, until K are added or the criterion Q stops decreasing.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/WorkerPool.h"

namespace kauri {
namespace {

constexpr double kTol = 1e-5;
constexpr double kGainTol = 1e-6;
// Below this many objects the search of a step runs on one thread.
constexpr int kParallelFrom = 12;

// Distances between all vertices of the network, 1-based, row-major.
struct VertexMatrix {
  explicit VertexMatrix(int V) : stride(static_cast<std::size_t>(V) + 1), cells(stride * stride, 0.0) {}
  double* operator[](int i) { return cells.data() + static_cast<std::size_t>(i) * stride; }
  const double* operator[](int i) const { return cells.data() + static_cast<std::size_t>(i) * stride; }
  std::size_t stride;
  std::vector<double> cells;
};

// An object pair that a reticulation (u, v) would shorten, by its gain M[i][j] - through.
struct Gain {
  double d;
  int i, j;
};

// The best reticulation from one vertex u.
struct RowBest {
  bool found = false;
  int v = 0;
  double length = 0.0, score = 0.0;
};

// Per-thread buffers of the search.
struct SearchWork {
  std::vector<Gain> gains;  // gains above the tolerance: the list, sorted
  std::vector<Gain> tiny;   // gains above 0 up to the tolerance, in pair order
  std::vector<double> row;  // one row of gains
  std::vector<Gain> spare;  // the sort's second buffer
};

// A stable sort by decreasing gain (every gain here is positive, so the bits of a gain order as
// the gain does): least significant byte first, the bytes that all gains share skipped.
void SortByDecreasingGain(std::vector<Gain>& gains, std::vector<Gain>& spare) {
  const std::size_t size = gains.size();
  if (size < 64) {
    std::stable_sort(gains.begin(), gains.end(), [](const Gain& x, const Gain& y) { return x.d > y.d; });
    return;
  }
  spare.resize(size);
  Gain* from = gains.data();
  Gain* to = spare.data();
  auto key = [](const Gain& g) {
    std::uint64_t bits;
    std::memcpy(&bits, &g.d, sizeof bits);
    return ~bits;
  };
  for (int shift = 0; shift < 64; shift += 8) {
    std::size_t count[256] = {};
    for (std::size_t k = 0; k < size; ++k) ++count[(key(from[k]) >> shift) & 0xFF];
    if (count[(key(from[0]) >> shift) & 0xFF] == size) continue;
    std::size_t offset = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = offset;
      offset += here;
    }
    for (std::size_t k = 0; k < size; ++k) to[count[(key(from[k]) >> shift) & 0xFF]++] = from[k];
    std::swap(from, to);
  }
  if (from != gains.data()) std::copy(from, from + size, gains.data());
}


typedef double v4d __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KAURI_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAURI_CLONES
#endif

// d[j] = Mi[j] - min(miu + Mv[j], Mu[j] + miv) for j in [from, to), four at a time; d has room
// for three more. The minimum is std::min's: the first path unless the second is smaller.
KAURI_CLONES void RowGains(const double* Mi, const double* Mu, const double* Mv, double miu, double miv, int from,
                           int to, double* d) {
  int j = from;
  for (; j + 4 <= to; j += 4) {
    v4d mi, mu, mv;
    std::memcpy(&mi, Mi + j, sizeof mi);
    std::memcpy(&mu, Mu + j, sizeof mu);
    std::memcpy(&mv, Mv + j, sizeof mv);
    const v4d a1 = miu + mv, a2 = mu + miv;
    const v4d through = a2 < a1 ? a2 : a1;
    const v4d g = mi - through;
    std::memcpy(d + j, &g, sizeof g);
  }
  for (; j < to; ++j) d[j] = Mi[j] - std::min(miu + Mv[j], Mu[j] + miv);
}

// The distance of i and j with a reticulation (u, v) of length l: the path through U first, then
// through V, when strictly shorter than M[i][j].
inline double WithReticulation(double a1, double a2, double mij, double l) {
  if (a1 + l < mij) return a1 + l;
  if (a2 + l < mij) return a2 + l;
  return mij;
}

// The candidates of one step. A candidate's score is the network's sum plus the change on the
// pairs the reticulation shortens (the same value as the sum over all pairs, formed in another
// order); the sum of the reticulation finally added is formed pair by pair (SquaresWith).
class ReticulationSearch {
 public:
  ReticulationSearch(int n, const SquareDistances& D, const SquareDistances& W, const VertexMatrix& M,
                     const std::vector<char>& adjacent, double baseLS)
      : n_(n), V_(2 * n - 2), D_(D), W_(W), M_(M), adjacent_(adjacent), baseLS_(baseLS) {}

  // The best candidate (u, v), v = u+1..2n-2, in v order; a later v replaces only when strictly smaller.
  RowBest Row(int u, SearchWork& work) const {
    RowBest best;
    for (int v = u + 1; v <= V_; ++v) {
      if (adjacent_[static_cast<std::size_t>(u) * (V_ + 1) + v]) continue;
      double score, length;
      if (!Pair(u, v, work, score, length)) continue;
      if (!best.found || score < best.score) {
        best.found = true;
        best.v = v;
        best.score = score;
        best.length = length;
      }
    }
    return best;
  }

 private:
  // The reticulation (u, v): its length and score, or false when it shortens no object pair by
  // more than the tolerance.
  bool Pair(int u, int v, SearchWork& work, double& bestScore, double& bestLength) const {
    const int n = n_;
    const double* Mu = M_[u];
    const double* Mv = M_[v];
    std::vector<Gain>& gains = work.gains;
    std::vector<Gain>& tiny = work.tiny;
    gains.clear();
    tiny.clear();
    double* row = work.row.data();
    for (int i = 1; i < n; ++i) {
      RowGains(M_[i], Mu, Mv, Mu[i], Mv[i], i + 1, n + 1, row);
      for (int j = i + 1; j <= n; ++j) {
        const double d = row[j];
        if (d > 0) (d > kGainTol ? gains : tiny).push_back(Gain{d, i, j});
      }
    }
    if (gains.empty()) return false;
    // Decreasing gain; equal gains keep their pair order.
    SortByDecreasingGain(gains, work.spare);
    const int listed = static_cast<int>(gains.size());
    auto through = [&](const Gain& g) { return std::min(Mu[g.i] + Mv[g.j], Mu[g.j] + Mv[g.i]); };

    // Sums over the groups so far (in list order) and over the pairs that take a reticulation of
    // the current length: those of gain above it, a prefix of the list since the lengths of the
    // groups decrease. With them each group costs only its own pairs.
    bool found = false;
    double V = 0.0, B = 0.0;                        // weighted, over groups 1..g
    double E0 = 0.0, E1 = 0.0, E2 = 0.0;            // unweighted count, sum and squares of through - D
    double P0 = 0.0, P1 = 0.0, P2 = 0.0, Pold = 0.0;  // the shortened pairs: W, W e, W e^2, W (D - M)^2
    int taken = 0;
    int end = 0;
    while (end < listed) {
      const int begin = end;
      const double bound = gains[begin].d;
      end = begin + 1;
      while (end < listed && !(gains[end - 1].d - gains[end].d > kGainTol)) ++end;
      for (int e = begin; e < end; ++e) {
        const Gain& g = gains[e];
        const double w = W_[g.i][g.j];
        const double r = D_[g.i][g.j] - through(g);
        V += w;
        B += w * r;
        E0 += 1.0;
        E1 -= r;
        E2 += r * r;
      }
      const double lo = (end < listed ? gains[end].d : -kGainTol) + kGainTol;
      const double hi = bound;
      double l;
      if (V != 0 && lo <= B / V && B / V <= hi) {
        l = B / V;
      } else {
        // The unweighted sums of (through - D + lo)^2 and (through - D + hi)^2 over the groups.
        const double sumLo = E2 + 2 * lo * E1 + lo * lo * E0;
        const double sumHi = E2 + 2 * hi * E1 + hi * hi * E0;
        l = sumLo < sumHi ? lo : hi;
      }
      while (taken < listed && gains[taken].d > l) {
        const Gain& g = gains[taken++];
        const double w = W_[g.i][g.j];
        const double dij = D_[g.i][g.j];
        const double r = dij - through(g), old = dij - M_[g.i][g.j];
        P0 += w;
        P1 += w * r;
        P2 += w * (r * r);
        Pold += w * (old * old);
      }
      // The pairs that the reticulation does not shorten keep their share of the network's sum.
      double change = P2 - 2 * l * P1 + l * l * P0 - Pold;
      if (l <= kGainTol) {
        for (const Gain& g : tiny) {
          if (!(g.d > l)) continue;
          const double dij = D_[g.i][g.j], wij = W_[g.i][g.j];
          const double eNew = dij - (through(g) + l), eOld = dij - M_[g.i][g.j];
          change += wij * (eNew * eNew) - wij * (eOld * eOld);
        }
      }
      const double score = baseLS_ + change;
      if (!found || score < bestScore) {
        found = true;
        bestScore = score;
        bestLength = l;
      }
    }
    return found;
  }

  int n_, V_;
  const SquareDistances& D_;
  const SquareDistances& W_;
  const VertexMatrix& M_;
  const std::vector<char>& adjacent_;
  double baseLS_;
};

// LS over the object pairs, in pair order, with the distances of the network M.
double NetworkSquares(int n, const SquareDistances& D, const SquareDistances& W, const VertexMatrix& M) {
  double ls = 0.0;
  for (int i = 1; i < n; ++i) {
    const double* Mi = M[i];
    const double* Di = D[i];
    const double* Wi = W[i];
    for (int j = i + 1; j <= n; ++j) {
      const double e = Di[j] - Mi[j];
      ls += Wi[j] * (e * e);
    }
  }
  return ls;
}

// LS over the object pairs, in pair order, with the reticulation (u, v) of length l added.
double SquaresWith(int n, const SquareDistances& D, const SquareDistances& W, const VertexMatrix& M, int u, int v,
                   double l) {
  double ls = 0.0;
  const double* Mu = M[u];
  const double* Mv = M[v];
  for (int i = 1; i < n; ++i) {
    const double* Mi = M[i];
    const double* Di = D[i];
    const double* Wi = W[i];
    for (int j = i + 1; j <= n; ++j) {
      const double dd = WithReticulation(Mu[i] + Mv[j], Mv[i] + Mu[j], Mi[j], l);
      const double e = Di[j] - dd;
      ls += Wi[j] * (e * e);
    }
  }
  return ls;
}

}  // namespace

void CMyFunctions::BuildReticulogram(int n, const SquareDistances& D, SquareDistances& T,
                                     std::span<std::int32_t> vertices, std::span<double> lengths, int criterion,
                                     const SquareDistances& W, int K, int& count, std::span<double> LS,
                                     std::span<double> Q) {
  if (n < 3) {
    count = n == 2 ? 1 : 0;
    return;
  }
  m_n = n;
  const int treeEdges = 2 * n - 3;
  const int V = 2 * n - 2;
  if (vertices.size() < 2 * static_cast<std::size_t>(treeEdges) || lengths.size() < static_cast<std::size_t>(treeEdges) ||
      LS.empty() || Q.empty()) {
    m_context.ui.ShowMessage("Internal error: the arrays given to the reticulogram are too small.");
    m_context.runStatus = -1;
    return;
  }
  // Room for reticulations in the caller's arrays.
  const std::size_t room = std::min({vertices.size() / 2 - treeEdges, lengths.size() - treeEdges, LS.size() - 1,
                                     Q.size() - 1});
  auto setTitle = [&](const std::string& title) {
    if (m_bShowProgress && m_context.progressDlg != nullptr) m_context.progressDlg->SetWindowText(title);
  };
  setTitle("Computation in progress. Reticulogram reconstruction method running...");
  StepProgress(0);
  try {
    VertexMatrix M(V);
    std::vector<char> adjacent(static_cast<std::size_t>(V + 1) * (V + 1), 0);

    // The tree rebuilt from T along its circular order, with the distances of its inner vertices.
    std::vector<int> order(static_cast<std::size_t>(n) + 1, 0);
    CircularOrder(T, order, 1, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) M[i][j] = T[i][j];
    struct Segment {
      int nearV, farV;
      double length;
    };
    std::vector<Segment> path, edges;
    path.reserve(n);
    edges.reserve(treeEdges);
    const int a = order[1];
    path.push_back({order[1], order[2], T[order[1]][order[2]]});
    for (int k = 2; k <= n - 1; ++k) {
      const int y = order[k], z = order[k + 1], v = n - 1 + k;
      double x = (T[a][y] + T[a][z] - T[y][z]) / 2;
      double q = (T[a][z] + T[y][z] - T[a][y]) / 2;
      if (q <= kTol) q = kTol;
      const bool atA = x <= kTol;
      std::size_t t;
      double cum = 0.0;
      if (atA) {
        x = 0.0;
        t = 1;
      } else {
        t = 0;
        // Bounded by the path: on a matrix that is not a tree metric the point may lie beyond it.
        while (x - kTol > cum && t < path.size()) {
          ++t;
          cum += path[t - 1].length;
        }
        if (t == 0) t = 1;  // x not a number
      }
      const Segment seg = path[t - 1];
      const int A = seg.nearV, Bv = seg.farV;
      const double beyond = cum - x;
      edges.push_back({v, Bv, atA ? path[0].length : (beyond < 0 ? 0.0 : beyond)});
      for (std::size_t s = t; s < path.size(); ++s) edges.push_back(path[s]);
      const double lenA = atA ? 0.0 : x - (cum - seg.length);
      const double lenB = atA ? path[0].length : cum - x;
      double* Mv = M[v];
      auto place = [&](int w) {
        const double mb = M[Bv][w], ma = M[A][w];
        const double value = mb < ma ? lenB + mb : lenA + ma;
        Mv[w] = value;
        M[w][v] = value;
      };
      for (int c = 1; c <= k; ++c) place(order[c]);
      for (int w = n + 1; w <= n + k - 2; ++w) place(w);
      Mv[v] = 0.0;
      M[z][v] = Mv[z] = q;
      for (int w = n + 1; w <= n + k - 2; ++w) M[z][w] = M[w][z] = q + Mv[w];
      path[t - 1] = {A, v, atA ? kTol : lenA};
      path.resize(t);
      path.push_back({v, z, q});
    }
    for (const Segment& s : path) edges.push_back(s);
    for (int e = 0; e < treeEdges && e < static_cast<int>(edges.size()); ++e) {
      vertices[2 * e] = edges[e].nearV;
      vertices[2 * e + 1] = edges[e].farV;
      const double l = edges[e].length;
      lengths[e] = std::abs(l - kTol) <= kTol ? 0.0 : l;
      adjacent[static_cast<std::size_t>(edges[e].nearV) * (V + 1) + edges[e].farV] = 1;
      adjacent[static_cast<std::size_t>(edges[e].farV) * (V + 1) + edges[e].nearV] = 1;
    }

    const int P = n * (n - 1) / 2 - 2 * n + 3;
    const int Pmax = (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
    const bool minimise = K >= Pmax;
    auto criterionOf = [&](double ls, int k) {
      return criterion == 2 ? ls / (P - k) : std::sqrt(ls) / (P - k);
    };
    double prevLS = NetworkSquares(n, D, W, M);
    double prevQ = criterionOf(prevLS, 0);
    LS[0] = prevLS;
    Q[0] = prevQ;
    int added = 0;

    std::unique_ptr<WorkerPool> pool;
    if (n >= kParallelFrom) {
      const int threads = WorkerPool::ResolveThreads(m_context.threads);
      if (threads > 1) pool = std::make_unique<WorkerPool>(threads);
    }
    const int rows = 2 * n - 3;
    std::vector<RowBest> rowBest(static_cast<std::size_t>(rows) + 1);
    std::vector<SearchWork> work(pool ? static_cast<std::size_t>(pool->Size()) : 1);
    for (SearchWork& w : work) w.row.assign(static_cast<std::size_t>(n) + 5, 0.0);

    for (int k = 1; k <= K && static_cast<std::size_t>(k) <= room; ++k) {
      char title[80];
      std::snprintf(title, sizeof title, "Computation in progress. Adding reticulation number %d ...", k);
      setTitle(title);
      StepProgress(0);

      const ReticulationSearch search(n, D, W, M, adjacent, prevLS);
      // Rows go to the threads in chunks; each row's position is shown as its chunk starts.
      const int chunk = pool ? 4 * pool->Size() : 1;
      for (int first = 1; first <= rows; first += chunk) {
        const int last = std::min(rows, first + chunk - 1);
        for (int u = first; u <= last; ++u) StepProgress(RoundToNearest(1000 * u / (2 * n - 3)));
        if (pool) {
          std::atomic<int> next{first};
          pool->Run(pool->Size(), [&](int slot) {
            for (;;) {
              const int u = next.fetch_add(1, std::memory_order_relaxed);
              if (u > last) break;
              rowBest[u] = search.Row(u, work[slot]);
            }
          });
        } else {
          for (int u = first; u <= last; ++u) rowBest[u] = search.Row(u, work[0]);
        }
      }
      bool found = false;
      int U = 0, Vv = 0;
      double l = 0.0, best = 0.0;
      for (int u = 1; u <= rows; ++u) {
        const RowBest& r = rowBest[u];
        if (r.found && (!found || r.score < best)) {
          found = true;
          best = r.score;
          U = u;
          Vv = r.v;
          l = r.length;
        }
      }
      if (!found) break;
      const double lsK = SquaresWith(n, D, W, M, U, Vv, l);
      const double qK = k < P ? criterionOf(lsK, k) : prevQ;
      if (minimise && k == P) break;
      if (minimise && prevQ <= qK) break;
      if (K == Pmax && std::abs(lsK - prevLS) <= 1e-8) break;

      LS[k] = lsK;
      Q[k] = qK;
      const int slot = treeEdges + k - 1;
      vertices[2 * slot] = U;
      vertices[2 * slot + 1] = Vv;
      lengths[slot] = l;
      adjacent[static_cast<std::size_t>(U) * (V + 1) + Vv] = 1;
      adjacent[static_cast<std::size_t>(Vv) * (V + 1) + U] = 1;
      for (int s = 1; s <= 2 * n - 3; ++s) {
        double* Ms = M[s];
        for (int t = s + 1; t <= V; ++t) {
          const double viaU = Ms[U] + M[t][Vv] + l;
          if (viaU < Ms[t]) {
            Ms[t] = M[t][s] = viaU;
          } else {
            const double viaV = Ms[Vv] + M[t][U] + l;
            if (viaV < Ms[t]) Ms[t] = M[t][s] = viaV;
          }
        }
      }
      prevLS = lsK;
      prevQ = qK;
      added = k;
    }
    count = treeEdges + added;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) T[i][j] = M[i][j];
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
  }
}

}  // namespace kauri
