// The reticulogram: the tree rebuilt with the distances between all of its vertices, then
// reticulation edges added one at a time, each the vertex pair and length that most lower the
// weighted least-squares criterion, until K are added or the criterion Q stops decreasing.

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/StableKeySort.h"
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

// A candidate reticulation (u, v) of length l. Its score is either the fast value with a bound
// on its distance from the sum over all object pairs in pair order, or, once `exact`, that sum.
struct Candidate {
  int u = 0, v = 0;
  double length = 0.0;
  double score = 0.0, bound = 0.0;
  bool exact = false;
};

// The best reticulation from one vertex u.
struct RowBest {
  bool found = false;
  Candidate best;
};

// Per-thread buffers of the search.
struct SearchWork {
  std::vector<Gain> gains;  // gains above the tolerance: the list, sorted
  std::vector<Gain> tiny;   // gains above 0 up to the tolerance, in pair order
  std::vector<Gain> twice;  // room for the listed pairs that both paths shorten (see Pair)
  std::vector<double> row;  // one row of gains
  std::vector<Gain> spare;  // the sort's second buffer
  WorkPoll poll;            // of the thread that uses these buffers
};

// A stable sort by decreasing gain (every gain here is positive).
void SortByDecreasingGain(std::vector<Gain>& gains, std::vector<Gain>& spare) {
  StableSortByDecreasingKey(gains, spare, [](const Gain& g) { return g.d; });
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

// The distance of i and j with a reticulation (u, v) of length l: the path through u first
// (a1 = M[i][u] + M[j][v]), then the one through v (a2), when strictly shorter than M[i][j].
inline double WithReticulation(double a1, double a2, double mij, double l) {
  if (a1 + l < mij) return a1 + l;
  if (a2 + l < mij) return a2 + l;
  return mij;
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

// The network's LS over the object pairs in pair order, the sum of the absolute values of its
// terms, and the largest |M[i][j]| of an object pair.
struct NetworkSums {
  double ls = 0.0, magnitude = 0.0, largest = 0.0;
};

NetworkSums SumsOf(int n, const SquareDistances& D, const SquareDistances& W, const VertexMatrix& M) {
  NetworkSums s;
  for (int i = 1; i < n; ++i) {
    const double* Mi = M[i];
    const double* Di = D[i];
    const double* Wi = W[i];
    for (int j = i + 1; j <= n; ++j) {
      const double e = Di[j] - Mi[j];
      const double term = Wi[j] * (e * e);
      s.ls += term;
      s.magnitude += std::abs(term);
      if (std::abs(Mi[j]) > s.largest) s.largest = std::abs(Mi[j]);
    }
  }
  return s;
}

// The candidates of one step.
//
// A candidate's score is the sum over all object pairs, in pair order, of W (D - d')^2 with d' the
// pair's distance once the reticulation is added (SquaresWith). Forming it costs all the pairs,
// once per group, so the search first forms a fast value: the network's LS plus the change on the
// shortened pairs, from running sums over the sorted list (those of gain above l are a prefix,
// since the lengths of the groups decrease). Where the fast sums may treat a pair otherwise than
// the score does, the pair's exact difference is added (Corrections). What is left between the
// two is rounding and the order of the additions, so each fast value carries a bound on its
// distance from the score, and Less forms the scores themselves only when the fast values and
// their bounds do not settle a comparison. Every choice is thus the one the scores make.
//
// The bound. With u = eps/2 and N object pairs, a sum of at most N rounded terms is off from the
// exact sum of those terms by at most N u times the sum of their absolute values; a term
// W (D - a - l)^2 formed either way (through fl(a + l), or through r = fl(D - a) and the expanded
// square) is off from its exact value by at most 8 u |W| (|D| + |a| + l)^2. Both the score and
// the fast value are made of at most seven such sums (the score; the network's LS and the prefix
// sums of W r^2, W r, W and W (D - M)^2; the corrections) plus a dozen further roundings, over
// terms whose absolute values add up to at most
//   S = sum |W (D - M)^2| + sum over the prefix of |W| (|D| + |through| + l)^2 + sum |corrections|,
// so |fast - score| <= (7 N + 30) u S + O(u^2), which 8 (N + 16) eps S exceeds twice; the margin
// also covers the rounding of S itself and of the comparison. The lo/hi choice compares
// unweighted sums of m = |S_g| terms (t + x)^2, t = through - D, formed as E2 + 2 x E1 + x^2 m or
// term by term; both are within (m + 4) u (E2 + 2 x sum |t| + x^2 m) of the exact value, against
// a bound of 8 (m + 16) eps times the same.
class ReticulationSearch {
 public:
  ReticulationSearch(int n, const SquareDistances& D, const SquareDistances& W, const VertexMatrix& M,
                     const std::vector<char>& adjacent, const NetworkSums& base)
      : n_(n),
        V_(2 * n - 2),
        D_(D),
        W_(W),
        M_(M),
        adjacent_(adjacent),
        base_(base),
        scoreFactor_(8.0 * (static_cast<double>(n) * (n - 1) / 2 + 16) * DBL_EPSILON) {}

  // The best candidate (u, v), v = u+1..2n-2, in v order; a later v replaces only when strictly smaller.
  RowBest Row(int u, SearchWork& work) const {
    RowBest best;
    const std::int64_t pairs = static_cast<std::int64_t>(n_) * (n_ - 1) / 2;
    for (int v = u + 1; v <= V_; ++v) {
      if (adjacent_[static_cast<std::size_t>(u) * (V_ + 1) + v]) continue;
      work.poll.Spend(pairs);
      Candidate c;
      if (!Pair(u, v, work, c)) continue;
      if (!best.found || Less(c, best.best)) {
        best.found = true;
        best.best = c;
      }
    }
    return best;
  }

  // Whether a's score is strictly below b's. Forms the scores (and keeps them in the
  // candidates) only when the fast values lie within their bounds of each other.
  bool Less(Candidate& a, Candidate& b) const {
    if (!(a.exact && b.exact)) {
      const double diff = a.score - b.score;
      const double margin = a.bound + b.bound;
      if (diff < -margin) return true;
      if (diff > margin) return false;
      Settle(a);
      Settle(b);
    }
    return a.score < b.score;
  }

  // The candidate's score itself.
  void Settle(Candidate& c) const {
    if (c.exact) return;
    c.score = SquaresWith(n_, D_, W_, M_, c.u, c.v, c.length);
    c.bound = 0.0;
    c.exact = true;
  }

 private:
  // The reticulation (u, v): its best group's length and score, or false when it shortens no
  // object pair by more than the tolerance.
  bool Pair(int u, int v, SearchWork& work, Candidate& best) const {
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

    // Sums over the groups so far (in list order) and over the prefix of the pairs of gain above
    // the current length. With them each group costs only its own pairs.
    bool found = false;
    double V = 0.0, B = 0.0;                          // weighted, over groups 1..g
    double E0 = 0.0, E1 = 0.0, E2 = 0.0, E1abs = 0.0;  // unweighted: count, t, t^2, |t| (t = through - D)
    double P0 = 0.0, P1 = 0.0, P2 = 0.0, Pold = 0.0;  // the prefix: W, W r, W r^2, W (D - M)^2 (r = D - through)
    double A0 = 0.0, A1 = 0.0, A2 = 0.0;              // the prefix: |W|, |W| c, |W| c^2 (c = |D| + |through|)
    int taken = 0;
    int end = 0;
    // Those of the prefix that both paths shorten, the second more: written unconditionally, counted
    // when so, which keeps calls (and spills of the sums) out of the loop.
    Gain* const twice = work.twice.data();
    int twiceCount = 0;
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
        E1abs += std::abs(r);
      }
      const double lo = (end < listed ? gains[end].d : -kGainTol) + kGainTol;
      const double hi = bound;
      double l;
      if (V != 0 && lo <= B / V && B / V <= hi) {
        l = B / V;
      } else {
        l = LowerEnd(gains.data(), end, E0, E1, E2, E1abs, lo, hi, Mu, Mv) ? lo : hi;
      }
      while (taken < listed && gains[taken].d > l) {
        const Gain& g = gains[taken++];
        const double w = W_[g.i][g.j];
        const double dij = D_[g.i][g.j], mij = M_[g.i][g.j];
        const double a1 = Mu[g.i] + Mv[g.j], a2 = Mu[g.j] + Mv[g.i];
        const double t = std::min(a1, a2);
        twice[twiceCount] = g;
        twiceCount += (a1 < mij) & (a2 < a1);
        const double r = dij - t, old = dij - mij;
        const double c = std::abs(dij) + std::abs(t);
        P0 += w;
        P1 += w * r;
        P2 += w * (r * r);
        Pold += w * (old * old);
        A0 += std::abs(w);
        A1 += std::abs(w) * c;
        A2 += std::abs(w) * (c * c);
      }
      // The pairs that the reticulation does not shorten keep their share of the network's sum.
      double change = P2 - 2 * l * P1 + l * l * P0 - Pold;
      double fixes = 0.0, fixedSize = 0.0;
      Corrections(work, taken, twiceCount, l, Mu, Mv, fixes, fixedSize);
      change += fixes;
      Candidate c;
      c.u = u;
      c.v = v;
      c.length = l;
      c.score = base_.ls + change;
      c.bound = scoreFactor_ * (base_.magnitude + (A2 + 2 * l * A1 + l * l * A0) + fixedSize);
      if (!found || Less(c, best)) {
        found = true;
        best = c;
      }
    }
    return found;
  }

  // Whether lo is the length: the unweighted sum over the list's first `count` entries of
  // (through - D + lo)^2 is strictly below that with hi, as the sums formed term by term compare.
  bool LowerEnd(const Gain* list, int count, double E0, double E1, double E2, double E1abs, double lo, double hi,
                const double* Mu, const double* Mv) const {
    const double sumLo = E2 + 2 * lo * E1 + lo * lo * E0;
    const double sumHi = E2 + 2 * hi * E1 + hi * hi * E0;
    const double factor = 8.0 * (count + 16) * DBL_EPSILON;
    const double margin = factor * ((E2 + 2 * lo * E1abs + lo * lo * E0) + (E2 + 2 * hi * E1abs + hi * hi * E0));
    const double diff = sumLo - sumHi;
    if (diff < -margin) return true;
    if (diff > margin) return false;
    double termsLo = 0.0, termsHi = 0.0;
    for (int k = 0; k < count; ++k) {
      const Gain& g = list[k];
      const double t = std::min(Mu[g.i] + Mv[g.j], Mu[g.j] + Mv[g.i]) - D_[g.i][g.j];
      const double eLo = t + lo, eHi = t + hi;
      termsLo += eLo * eLo;
      termsHi += eHi * eHi;
    }
    return termsLo < termsHi;
  }

  // Adds to `fixes` the exact difference between the score's share and the fast sums' share of
  // every pair that the two may treat differently at length l, and to `size` the magnitudes
  // involved:
  // - the fast sums take the pairs of gain above l, the score those with a path for which
  //   fl(path + l) < M[i][j]. Away from l by more than delta the two agree (l >= 0; a gain
  //   fl(M - a) <= 0 means M <= a, so fl(a + l) >= M; otherwise the roundings of M - a and a + l
  //   are below u (|M| + 3 l)), so only the pairs of gain within delta of l need the test, those
  //   of the list around the prefix's end and, for l <= tolerance + delta, the tiny ones;
  // - the fast sums take the shorter path, the score the first when that is shorter than
  //   M[i][j] (and fl(a1 + l) < M needs a1 < M, as l >= 0): the two differ only for the pairs
  //   that both paths shorten, the second more, which a metric allows only through rounding.
  //   Those of the prefix are the first `twiceCount` of `twice`; the tiny ones and those near
  //   l get the full test.
  void Corrections(const SearchWork& work, int taken, int twiceCount, double l, const double* Mu, const double* Mv,
                   double& fixes, double& size) const {
    const std::vector<Gain>& gains = work.gains;
    const int listed = static_cast<int>(gains.size());
    const double delta = 16 * DBL_EPSILON * (base_.largest + l);
    const double below = l - delta, above = l + delta;
    auto fix = [&](const Gain& g, bool inPrefix) {
      const double a1 = Mu[g.i] + Mv[g.j], a2 = Mu[g.j] + Mv[g.i], mij = M_[g.i][g.j];
      // fl(a + l) grows with a: a path is shorter exactly when the shorter one is.
      const bool shortened = std::min(a1, a2) + l < mij;
      if (!inPrefix && !shortened) return;
      const double dij = D_[g.i][g.j], w = W_[g.i][g.j];
      const double eNow = dij - WithReticulation(a1, a2, mij, l);
      const double now = w * (eNow * eNow);
      const double eWas = inPrefix ? (dij - std::min(a1, a2)) - l : dij - mij;
      const double was = w * (eWas * eWas);
      fixes += now - was;
      size += std::abs(now) + std::abs(was);
    };
    for (int k = taken - 1; k >= 0 && gains[k].d <= above; --k) fix(gains[k], true);
    for (int k = taken; k < listed && gains[k].d >= below; ++k) fix(gains[k], false);
    for (int k = 0; k < twiceCount; ++k)
      if (work.twice[k].d > above) fix(work.twice[k], true);
    if (l <= kGainTol + delta)
      for (const Gain& g : work.tiny)
        if (g.d >= below) fix(g, false);
  }

  int n_, V_;
  const SquareDistances& D_;
  const SquareDistances& W_;
  const VertexMatrix& M_;
  const std::vector<char>& adjacent_;
  NetworkSums base_;
  double scoreFactor_;
};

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
    double prevLS = SumsOf(n, D, W, M).ls;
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
    for (SearchWork& w : work) {
      w.row.assign(static_cast<std::size_t>(n) + 5, 0.0);
      w.twice.resize(static_cast<std::size_t>(n) * (n - 1) / 2);
      w.poll = WorkPoll(m_context);
    }

    for (int k = 1; k <= K && static_cast<std::size_t>(k) <= room; ++k) {
      char title[80];
      std::snprintf(title, sizeof title, "Computation in progress. Adding reticulation number %d ...", k);
      setTitle(title);
      StepProgress(0);

      const ReticulationSearch search(n, D, W, M, adjacent, SumsOf(n, D, W, M));
      // Rows go to the threads in chunks; each row's position is shown as its chunk starts.
      const int chunk = pool ? 4 * pool->Size() : 1;
      for (int first = 1; first <= rows; first += chunk) {
        const int last = std::min(rows, first + chunk - 1);
        for (int u = first; u <= last; ++u) StepProgress(RoundToNearest(1000 * u / (2 * n - 3)));
        if (pool) {
          std::atomic<int> next{first};
          pool->Run(
              pool->Size(),
              [&](int slot) {
                for (;;) {
                  const int u = next.fetch_add(1, std::memory_order_relaxed);
                  if (u > last) break;
                  rowBest[u] = search.Row(u, work[slot]);
                }
              },
              m_context.WhileWaiting());
        } else {
          for (int u = first; u <= last; ++u) rowBest[u] = search.Row(u, work[0]);
        }
      }
      // The rows in u order; a later row replaces only when strictly smaller.
      bool found = false;
      Candidate choice;
      for (int u = 1; u <= rows; ++u) {
        RowBest& r = rowBest[u];
        if (r.found && (!found || search.Less(r.best, choice))) {
          found = true;
          choice = r.best;
        }
      }
      if (!found) break;
      search.Settle(choice);
      const int U = choice.u, Vv = choice.v;
      const double l = choice.length;
      const double lsK = choice.score;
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
