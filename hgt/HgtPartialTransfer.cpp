#include "hgt/HgtPartialTransfer.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/ProgressDlg.h"
#include "engine/WorkerPool.h"
#include "hgt/FiniteValues.h"
#include "hgt/TransferLeastSquares.h"
#include "hgt/TransferNewick.h"
#include "hgt/RowProgress.h"
#include "hgt/TransferTrees.h"
#include "hgt/TransferUnit.h"

namespace kauri {

int RefittingPasses(const std::string& level) {
  if (level == "NONE") return 0;
  if (level == "LOW") return 1;
  if (level == "MEDIUM") return 3;
  if (level == "HIGH") return 5;
  return -1;
}

void SortCandidates(std::vector<TransferRecord>& pool) {
  std::vector<std::size_t> order(pool.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return pool[x].leastSquares < pool[y].leastSquares; });
  // A run of sums within rounding of its first goes back to the scan order.
  for (std::size_t a = 0; a < order.size();) {
    const double first = pool[order[a]].leastSquares;
    std::size_t b = a + 1;
    while (b < order.size() && pool[order[b]].leastSquares - first <= kSumTies * std::abs(first)) ++b;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(a), order.begin() + static_cast<std::ptrdiff_t>(b));
    a = b;
  }
  std::vector<TransferRecord> sorted;
  sorted.reserve(pool.size());
  for (std::size_t k : order) sorted.push_back(std::move(pool[k]));
  pool = std::move(sorted);
}

namespace {

constexpr double kVertexTolerance = 1e-8;
constexpr double kThresholdTolerance = 0.000001;
constexpr double kLengthFloor = 0.00001;
constexpr double kCutBound = 499999.5;
// Below this many species a search runs on one thread.
constexpr int kParallelFrom = 8;

// A square matrix over the vertices 0..V, row-major.
template <class T>
struct Grid {
  Grid() = default;
  explicit Grid(int V, T value = T{}) : size(V), stride(static_cast<std::size_t>(V) + 1), cells(stride * stride, value) {}
  T* operator[](int i) { return cells.data() + static_cast<std::size_t>(i) * stride; }
  const T* operator[](int i) const { return cells.data() + static_cast<std::size_t>(i) * stride; }
  int size = 0;
  std::size_t stride = 0;
  std::vector<T> cells;
};

using Matrix = Grid<double>;

// The distance of the pair (x, y) through the edge (u, v) of length l, from d = D[x][y] and the
// pair's distances to the edge's ends: the first route when it is shorter and x is nearer u, else
// the second when it is shorter, else d.
inline double Route(double d, double xu, double yv, double xv, double yu, double l) {
  const double r1 = xu + yv + l;
  if (r1 < d && xu < xv) return r1;
  const double r2 = xv + yu + l;
  if (r2 < d) return r2;
  return d;
}

// What the search shares between its candidates: the species tree, its path lengths V and, for
// every edge and each of its ends, the vertices on that end's side in breadth-first order from it
// with the largest vertex strictly between each of them and the end (the end itself included).
struct SearchShared {
  int m = 0, V = 0, a = 0, b = 0, edges = 0;
  const SquareDistances* G = nullptr;
  const SquareDistances* W = nullptr;
  std::vector<int> eu, ev;  // edges 1..2m-3
  std::vector<double> el;
  Matrix Bspecies;  // adjacency of the species tree over 1..2m
  Matrix Vm;        // its path lengths; a and b unconnected
  int rootFirst = 0, rootSecond = 0;
  int passes = 0;
  bool closeFromTree = true;  // the candidates' distances from Vm (false: the literal closure)
  bool literalLevels = false;  // distances too large for the fast sums: criteria summed literally
  std::vector<std::uint8_t> sideOf;  // [e * (V + 1) + x]: 0 on eu[e]'s side, 1 on ev[e]'s
  std::vector<std::vector<int>> bfs;     // [2e + s]: the side of end s (0 eu, 1 ev)
  std::vector<std::vector<int>> maxInner;  // [2e + s][x]

  [[nodiscard]] int Side(int e, int x) const { return sideOf[static_cast<std::size_t>(e) * (V + 1) + x]; }
};

void PrepareSides(SearchShared& s) {
  const int V = s.V;
  std::vector<std::vector<int>> adjacent(V + 1);
  for (int e = 1; e <= s.edges; ++e) {
    adjacent[s.eu[e]].push_back(s.ev[e]);
    adjacent[s.ev[e]].push_back(s.eu[e]);
  }
  s.sideOf.assign(static_cast<std::size_t>(s.edges + 1) * (V + 1), 0);
  s.bfs.assign(2 * static_cast<std::size_t>(s.edges + 1), {});
  s.maxInner.assign(2 * static_cast<std::size_t>(s.edges + 1), {});
  std::vector<int> parent(V + 1, 0);
  for (int e = 1; e <= s.edges; ++e) {
    for (int side = 0; side < 2; ++side) {
      const int start = side == 0 ? s.eu[e] : s.ev[e];
      const int across = side == 0 ? s.ev[e] : s.eu[e];
      std::vector<int>& order = s.bfs[2 * e + side];
      std::vector<int>& inner = s.maxInner[2 * e + side];
      inner.assign(V + 1, 0);
      order.clear();
      order.push_back(start);
      parent[start] = across;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const int x = order[k];
        if (side == 1) s.sideOf[static_cast<std::size_t>(e) * (V + 1) + x] = 1;
        for (int y : adjacent[x]) {
          if (y == parent[x]) continue;
          parent[y] = x;
          inner[y] = std::max(x, inner[x]);
          order.push_back(y);
        }
      }
    }
  }
}

// A leaf pair that may take the edge (u, v) of a length fit, with its threshold t (a route through
// the edge shortens it when the length is below t), its current distance, the gene distance and
// weight, its distances to the edge's ends as the routes read them (D[x][u], D[y][v], D[x][v],
// D[y][u]), its share W (G - d)^2 of the criterion without the edge, and whether it is regular:
// its route, when one applies, does not change with the length, and its thresholds read the same
// distances as its routes (the refit of the transfer edge can leave D unsymmetric).
struct FitPair {
  double t, d, g, w, xu, yv, xv, yu, old;
  int p;  // the index of the pair in pair order
  bool regular;
};

// One level's length with its criterion: the fast value with a bound on its distance from the sum
// in pair order, or, once `exact`, that sum.
struct LevelValue {
  double length = 0.0;
  double value = 0.0;
  double bound = 0.0;
  bool exact = false;
};

// The base length of a pair's route when it applies: the first route's when x is nearer u.
inline double RouteBase(const FitPair& q) { return q.xu < q.xv ? q.xu + q.yv : q.xv + q.yu; }

// A pair whose threshold lies this far below 0 takes no route at any length of the fit (every
// length is at least 0); it stays out of the fit's lists.
constexpr double kBelowEveryLength = 1e-3;

// The least-squares fit of the length of one edge over the levels of its listed pairs (those of
// threshold above 0.000001, by decreasing threshold). The criterion of a level is a sum over every
// leaf pair: it is formed from the criterion without the edge and running sums over the listed
// pairs that take the edge at the level's length, the pairs that the sums may treat otherwise
// than the criterion (those near the length, the irregular ones, and at a length near 0 those of
// a threshold near 0) being added exactly, with a bound on its distance from the literal sum. Two
// criteria are compared through the literal sums whenever the bounds do not settle it.
class LengthFit {
 public:
  // Starts a fit over M leaf pairs; `literal` sums the criteria of this fit in pair order only.
  void Begin(bool literal, int M) {
    kept_.clear();
    listed_.clear();
    literal_ = literal;
    pairs_ = M;
    if (keptAt_.size() != static_cast<std::size_t>(M)) {
      keptAt_.assign(static_cast<std::size_t>(M), -1);
      kept_.reserve(static_cast<std::size_t>(M));
      listed_.reserve(static_cast<std::size_t>(M));
    }
  }
  // A pair that may take the edge at some length, each pair once, in pair order.
  void Add(const FitPair& q) {
    if (q.t > kThresholdTolerance) listed_.push_back(static_cast<int>(kept_.size()));
    kept_.push_back(q);
  }

  // The best level's length, or false when no pair is listed. `fillShares(shares)` writes every
  // leaf pair's share of the criterion without the edge, in pair order; it is called only when
  // there are levels to compare.
  template <class FillShares>
  bool Fit(double& bestLength, FillShares&& fillShares) {
    if (listed_.empty()) return false;
    SortListed();
    const int L = static_cast<int>(listed_.size());
    // With one level there is nothing to compare: its length is the fit's.
    bool oneLevel = true;
    for (int k = 1; k < L && oneLevel; ++k) oneLevel = !(Listed(k - 1).t - Listed(k).t > kThresholdTolerance);
    if (!oneLevel) Prepare(fillShares);
    double sumW = 0.0, sumWr = 0.0;                     // W and W (G - f) over levels 1..k
    double E0 = 0.0, E1 = 0.0, E2 = 0.0, E1abs = 0.0;  // count, (f - G), (f - G)^2, |f - G|
    prefix_ = Prefix{};
    LevelValue best;
    bool found = false;
    int end = 0;
    while (end < L) {
      const int begin = end;
      end = begin + 1;
      while (end < L && !(Listed(end - 1).t - Listed(end).t > kThresholdTolerance)) ++end;
      for (int k = begin; k < end; ++k) {
        const FitPair& q = Listed(k);
        const double f = std::min(q.xu + q.yv, q.xv + q.yu);
        sumWr += q.w * (q.g - f);
        sumW += q.w;
        const double t = f - q.g;
        E0 += 1.0;
        E1 += t;
        E2 += t * t;
        E1abs += std::abs(t);
      }
      const double upper = Listed(begin).t;
      const double lower = (end < L ? Listed(end).t : -kThresholdTolerance) + kThresholdTolerance;
      double l;
      const double e = sumWr / sumW;
      if (sumW != 0 && lower <= e && e <= upper) {
        l = e;
      } else {
        l = LowerEnd(end, E0, E1, E2, E1abs, lower, upper) ? lower : upper;
      }
      if (oneLevel) {
        bestLength = l;
        return true;
      }
      LevelValue c = Evaluate(l);
      if (!found || Less(c, best)) {
        found = true;
        best = c;
      }
    }
    for (const FitPair& q : kept_) keptAt_[static_cast<std::size_t>(q.p)] = -1;
    bestLength = best.length;
    return true;
  }

 private:
  struct Prefix {
    int taken = 0;
    double P0 = 0, P1 = 0, P2 = 0, A0 = 0, A1 = 0, A2 = 0;
  };

  [[nodiscard]] const FitPair& Listed(int k) const {
    return kept_[static_cast<std::size_t>(listed_[static_cast<std::size_t>(k)])];
  }

  // The listed pairs by decreasing threshold, equal thresholds in pair order (the order they came
  // in): a stable sort by the few distinct thresholds there usually are, else a stable sort.
  void SortListed() {
    constexpr int kFew = 8;
    double values[kFew];
    int counts[kFew];
    int distinct = 0;
    const std::size_t L = listed_.size();
    bucket_.resize(L);
    int b = 0;  // the last value's bucket: equal values tend to come in runs
    for (std::size_t k = 0; k < L && distinct <= kFew; ++k) {
      const double t = kept_[static_cast<std::size_t>(listed_[k])].t;
      if (b == distinct || values[b] != t) {
        b = 0;
        while (b < distinct && values[b] != t) ++b;
      }
      if (b == distinct) {
        if (distinct == kFew) {
          distinct = kFew + 1;
          break;
        }
        values[b] = t;
        counts[b] = 0;
        ++distinct;
      }
      ++counts[b];
      bucket_[k] = b;
    }
    if (distinct > kFew) {
      std::stable_sort(listed_.begin(), listed_.end(), [&](int x, int y) {
        return kept_[static_cast<std::size_t>(x)].t > kept_[static_cast<std::size_t>(y)].t;
      });
      return;
    }
    if (distinct == 1) return;
    // Each value's first place: after the larger values.
    int start[kFew];
    for (int b = 0; b < distinct; ++b) {
      int before = 0;
      for (int c = 0; c < distinct; ++c)
        if (values[c] > values[b]) before += counts[c];
      start[b] = before;
    }
    spare_.resize(L);
    for (std::size_t k = 0; k < L; ++k) spare_[static_cast<std::size_t>(start[bucket_[k]]++)] = listed_[k];
    listed_.swap(spare_);
  }

  // What the criteria of the levels need beyond the level sums: the criterion without the edge
  // over the pairs that never take it, the suffix sums of the listed pairs' shares, the near and
  // the irregular pairs, and the largest magnitude that a route reads.
  template <class FillShares>
  void Prepare(FillShares& fillShares) {
    const int M = pairs_;
    factor_ = 8.0 * (static_cast<double>(M) + 16) * DBL_EPSILON;
    shares_.resize(static_cast<std::size_t>(M));
    fillShares(shares_.data());
    base_ = baseSize_ = largest_ = 0.0;
    near_.clear();
    nearIrregular_.clear();
    irregular_.clear();
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      const FitPair& q = kept_[k];
      keptAt_[static_cast<std::size_t>(q.p)] = static_cast<int>(k);
      largest_ = std::max(largest_, std::abs(q.d) + std::abs(q.xu) + std::abs(q.yv) + std::abs(q.xv) + std::abs(q.yu));
      if (q.t > kThresholdTolerance) continue;
      if (q.regular) {
        near_.push_back(q);
      } else {
        nearIrregular_.push_back(q);
      }
    }
    for (int p = 0; p < M; ++p) {
      if (keptAt_[static_cast<std::size_t>(p)] >= 0) continue;
      base_ += shares_[static_cast<std::size_t>(p)];
      baseSize_ += std::abs(shares_[static_cast<std::size_t>(p)]);
    }
    const int L = static_cast<int>(listed_.size());
    for (int k = 0; k < L; ++k)
      if (!Listed(k).regular) irregular_.push_back(k);
    // The shares of the regular listed pairs from each place of the list on, and of the near ones.
    suffix_.assign(static_cast<std::size_t>(L) + 1, 0.0);
    suffixSize_.assign(static_cast<std::size_t>(L) + 1, 0.0);
    for (int k = L; k-- > 0;) {
      const double old = Listed(k).regular ? Listed(k).old : 0.0;
      suffix_[static_cast<std::size_t>(k)] = suffix_[static_cast<std::size_t>(k) + 1] + old;
      suffixSize_[static_cast<std::size_t>(k)] = suffixSize_[static_cast<std::size_t>(k) + 1] + std::abs(old);
    }
    nearOld_ = nearSize_ = 0.0;
    for (const FitPair& q : near_) {
      nearOld_ += q.old;
      nearSize_ += std::abs(q.old);
    }
  }

  // The criterion at length l, fast, with its bound: the pairs that never take the edge, the
  // regular listed pairs above the length by running sums of their terms through the edge, those
  // near it and the irregular ones exactly, the listed pairs below it and the near ones by their
  // shares without the edge (the near ones exactly when the length comes close to 0).
  LevelValue Evaluate(double l) {
    Prefix& s = prefix_;
    const int L = static_cast<int>(listed_.size());
    const double delta = 8.0 * DBL_EPSILON * (largest_ + std::abs(l));
    while (s.taken < L && Listed(s.taken).t > l + delta) {
      const FitPair& q = Listed(s.taken++);
      if (!q.regular) continue;
      const double c = RouteBase(q);
      const double r = q.g - c;
      const double aw = std::abs(q.w), size = std::abs(q.g) + std::abs(c);
      s.P0 += q.w;
      s.P1 += q.w * r;
      s.P2 += q.w * (r * r);
      s.A0 += aw;
      s.A1 += aw * size;
      s.A2 += aw * (size * size);
    }
    double exactSum = 0.0, exactSize = 0.0;
    auto exact = [&](const FitPair& q) {
      const double e = q.g - Route(q.d, q.xu, q.yv, q.xv, q.yu, l);
      const double now = q.w * (e * e);
      exactSum += now;
      exactSize += std::abs(now);
    };
    int k = s.taken;
    for (; k < L && Listed(k).t >= l - delta; ++k) {
      if (Listed(k).regular) exact(Listed(k));
    }
    const double below = suffix_[static_cast<std::size_t>(k)], belowSize = suffixSize_[static_cast<std::size_t>(k)];
    for (int i : irregular_) exact(Listed(i));
    for (const FitPair& q : nearIrregular_) exact(q);
    double nearSum = nearOld_, nearSize = nearSize_;
    if (l <= kThresholdTolerance + delta) {
      nearSum = nearSize = 0.0;
      for (const FitPair& q : near_) {
        if (q.t >= l - delta) {
          exact(q);
        } else {
          nearSum += q.old;
          nearSize += std::abs(q.old);
        }
      }
    }
    LevelValue v;
    v.length = l;
    v.value = base_ + (s.P2 - 2 * l * s.P1 + l * l * s.P0) + exactSum + below + nearSum;
    v.bound = factor_ * (baseSize_ + (s.A2 + 2 * l * s.A1 + l * l * s.A0) + exactSize + belowSize + nearSize);
    // Lengths at which a pair left out of the lists could still take the edge: only the literal
    // sums count.
    if (literal_ || delta >= kBelowEveryLength / 2) v.bound = HUGE_VAL;
    return v;
  }

  // The criterion at length l summed over every leaf pair in pair order: the pairs that may take
  // the edge by their distance through it, the others by their share without it.
  [[nodiscard]] double Literal(double l) const {
    double sum = 0.0;
    for (int p = 0; p < pairs_; ++p) {
      double term = shares_[static_cast<std::size_t>(p)];
      const int k = keptAt_[static_cast<std::size_t>(p)];
      if (k >= 0) {
        const FitPair& q = kept_[static_cast<std::size_t>(k)];
        const double e = q.g - Route(q.d, q.xu, q.yv, q.xv, q.yu, l);
        term = q.w * (e * e);
      }
      sum += term;
    }
    return sum;
  }

  // Whether a's criterion is strictly below b's.
  bool Less(LevelValue& a, LevelValue& b) const {
    if (!(a.exact && b.exact)) {
      const double diff = a.value - b.value;
      const double margin = a.bound + b.bound;
      if (diff < -margin) return true;
      if (diff > margin) return false;
      for (LevelValue* c : {&a, &b}) {
        if (c->exact) continue;
        c->value = Literal(c->length);
        c->bound = 0.0;
        c->exact = true;
      }
    }
    return a.value < b.value;
  }

  // Whether the lower end is taken: the sum over the first `count` listed pairs of
  // (f - G + lower)^2 is strictly below that with the upper end, as summed in list order.
  bool LowerEnd(int count, double E0, double E1, double E2, double E1abs, double lo, double hi) const {
    const double sumLo = E2 + 2 * lo * E1 + lo * lo * E0;
    const double sumHi = E2 + 2 * hi * E1 + hi * hi * E0;
    const double factor = 8.0 * (count + 16) * DBL_EPSILON;
    const double margin = factor * ((E2 + 2 * std::abs(lo) * E1abs + lo * lo * E0) +
                                    (E2 + 2 * std::abs(hi) * E1abs + hi * hi * E0));
    const double diff = sumLo - sumHi;
    if (diff < -margin) return true;
    if (diff > margin) return false;
    double termsLo = 0.0, termsHi = 0.0;
    for (int k = 0; k < count; ++k) {
      const FitPair& q = Listed(k);
      const double t = std::min(q.xu + q.yv, q.xv + q.yu) - q.g;
      const double eLo = t + lo, eHi = t + hi;
      termsLo += eLo * eLo;
      termsHi += eHi * eHi;
    }
    return termsLo < termsHi;
  }

  std::vector<FitPair> kept_, near_, nearIrregular_;
  std::vector<int> listed_;  // places in kept_, by decreasing threshold once sorted
  std::vector<int> bucket_, spare_;
  std::vector<double> shares_, suffix_, suffixSize_;
  std::vector<int> irregular_, keptAt_;
  Prefix prefix_;
  int pairs_ = 0;
  bool literal_ = false;
  double base_ = 0.0, baseSize_ = 0.0, largest_ = 0.0, factor_ = 0.0, nearOld_ = 0.0, nearSize_ = 0.0;
};

// One candidate (i, j) on buffers of its own.
class CandidateWork {
 public:
  explicit CandidateWork(const SearchShared& s)
      : s_(s), B_(s.Bspecies), D_(s.V), allowed_(s.V, 1), cutMark_(s.V, 0), da_(s.V + 1), db_(s.V + 1),
        comp_(s.V + 1), projection_(s.V + 1), cu_(s.V + 1), cv_(s.V + 1),
        allowedFrom_(s.V + 2), upperFrom_(s.V + 2), rowStart_(s.m + 1), plusY_(s.V + 1), minusY_(s.V + 1),
        cut_(s.V), cutLeaf_(s.V) {
    path_.reserve(s.V + 1);
    pending_.resize(static_cast<std::size_t>(s.V) * s.V / 2 + 1);
    for (int x = 1; x <= s.m; ++x) rowStart_[x] = (x - 1) * s.m - x * (x - 1) / 2;
  }

  // Splits edge i for the candidates of row i.
  void BeginRow(int i) {
    const SearchShared& s = s_;
    const int ui = s.eu[i], vi = s.ev[i];
    const double half = s.el[i] / 2;
    B_[s.a][ui] = B_[ui][s.a] = B_[s.a][vi] = B_[vi][s.a] = half;
    B_[ui][vi] = B_[vi][ui] = kNoEdge;
  }

  // The candidate (i, j); the record gets the edges, the positions, S and Q.
  void Evaluate(int i, int j, TransferRecord& record) {
    const SearchShared& s = s_;
    const int a = s.a, b = s.b, m = s.m;
    const int ui = s.eu[i], vi = s.ev[i], uj = s.eu[j], vj = s.ev[j];
    const double halfJ = s.el[j] / 2;
    B_[b][uj] = B_[uj][b] = B_[b][vj] = B_[vj][b] = halfJ;
    B_[uj][vj] = B_[vj][uj] = kNoEdge;
    B_[a][b] = B_[b][a] = kNoEdge;

    if (s.closeFromTree) {
      CloseFromTree(i, j);
    } else {
      CloseOverVertices(B_, D_, s.V);
    }
    BuildPath();
    BuildProjection();
    IsTransferAllowed();
    ListAllowedPairs();
    FindCutPairs();
    FitTransferLength();
    double S = 0.0, Q = 0.0;
    Criterion(2 * m, S, Q);
    for (int pass = 0; pass < s.passes; ++pass) {
      RefitAroundTransfer();
      Criterion(2 * m - 1, S, Q);
    }

    record = TransferRecord{};
    record.edgeA1 = ui;
    record.edgeA2 = vi;
    record.edgeB1 = uj;
    record.edgeB2 = vj;
    record.attachA = B_[ui][a] * s.Vm[ui][vi] / D_[ui][vi];
    record.lengthA = s.Vm[ui][vi];
    record.attachB = B_[uj][b] * s.Vm[uj][vj] / D_[uj][vj];
    record.lengthB = s.Vm[uj][vj];
    record.relativeA = B_[ui][a] / D_[ui][vi];
    record.relativeB = B_[uj][b] / D_[uj][vj];
    record.leastSquares = S;
    record.criterion = Q;

    // Back to the tree with edge i split, the lengths of the passes undone.
    for (int e = 1; e <= s.edges; ++e) {
      if (e == i) continue;
      B_[s.eu[e]][s.ev[e]] = B_[s.ev[e]][s.eu[e]] = s.el[e];
    }
    const double halfI = s.el[i] / 2;
    B_[a][ui] = B_[ui][a] = B_[a][vi] = B_[vi][a] = halfI;
    B_[b][uj] = B_[uj][b] = B_[b][vj] = B_[vj][b] = kNoEdge;
    B_[a][b] = B_[b][a] = kNoEdge;
  }

  // Back to the species tree.
  void EndRow(int i) {
    const SearchShared& s = s_;
    const int ui = s.eu[i], vi = s.ev[i];
    B_[s.a][ui] = B_[ui][s.a] = B_[s.a][vi] = B_[vi][s.a] = kNoEdge;
    B_[ui][vi] = B_[vi][ui] = s.el[i];
  }

 private:
  // The closure of the tree with edges i and j split, from the species tree's path lengths: a
  // path avoiding both edges keeps its length; the others are the sums that the closure forms at
  // the largest vertex strictly inside them, a or b when they lie on it.
  void CloseFromTree(int i, int j) {
    const SearchShared& s = s_;
    const int V = s.V, a = s.a, b = s.b;
    const int si = s.Side(i, s.eu[j]);  // the side of edge i that holds edge j
    const int sj = s.Side(j, s.eu[i]);
    const int ei = si == 0 ? s.eu[i] : s.ev[i], fi = si == 0 ? s.ev[i] : s.eu[i];
    const int ej = sj == 0 ? s.eu[j] : s.ev[j], fj = sj == 0 ? s.ev[j] : s.eu[j];
    for (int x = 1; x <= V - 2; ++x) {
      comp_[x] = s.Side(i, x) != si ? 1 : (s.Side(j, x) != sj ? 3 : 2);
    }
    const double halfI = B_[a][ei], halfJ = B_[b][ej];
    const Matrix& Vm = s.Vm;
    auto fold = [&](const std::vector<int>& order, const std::vector<int>& inner, std::vector<double>& to, int start,
                    double half, int skip) {
      to[start] = half;
      for (std::size_t k = 1; k < order.size(); ++k) {
        const int x = order[k];
        if (comp_[x] == skip) continue;
        const int q = inner[x];
        to[x] = Vm[x][q] + to[q];
      }
    };
    fold(s.bfs[2 * i + (1 - si)], s.maxInner[2 * i + (1 - si)], da_, fi, halfI, 0);
    fold(s.bfs[2 * i + si], s.maxInner[2 * i + si], da_, ei, halfI, 3);
    fold(s.bfs[2 * j + (1 - sj)], s.maxInner[2 * j + (1 - sj)], db_, fj, halfJ, 0);
    fold(s.bfs[2 * j + sj], s.maxInner[2 * j + sj], db_, ej, halfJ, 1);
    const int top = std::max(ei, s.maxInner[2 * j + sj][ei]);
    const double dab = da_[top] + db_[top];
    for (int x = 1; x <= V - 2; ++x) {
      if (comp_[x] == 3) da_[x] = db_[x] + dab;
      if (comp_[x] == 1) db_[x] = da_[x] + dab;
    }
    for (int x = 1; x <= V - 2; ++x) {
      double* Dx = D_[x];
      const double* Vx = Vm[x];
      const int cx = comp_[x];
      const double dax = da_[x], dbx = db_[x];
      for (int y = 1; y <= V - 2; ++y) {
        const int cy = comp_[y];
        double v;
        if (cx == cy) {
          v = Vx[y];
        } else if (cx + cy == 3) {
          v = dax + da_[y];
        } else {
          v = dbx + db_[y];
        }
        Dx[y] = v;
      }
      Dx[a] = dax;
      Dx[b] = dbx;
      D_[a][x] = dax;
      D_[b][x] = dbx;
    }
    D_[a][a] = D_[b][b] = 0.0;
    D_[a][b] = D_[b][a] = dab;
  }

  // The tree path from a to b.
  void BuildPath() {
    const int V = s_.V, a = s_.a, b = s_.b;
    path_.clear();
    path_.push_back(a);
    int cur = a;
    while (cur != b) {
      const int before = cur;
      for (int v = 1; v <= V; ++v) {
        if (std::abs(D_[b][cur] - D_[cur][v] - D_[v][b]) <= kVertexTolerance && B_[cur][v] < kNoEdge) {
          path_.push_back(v);
          cur = v;
        }
      }
      if (cur == before || static_cast<int>(path_.size()) > V + 1) break;  // no tree path: nothing more to find
    }
  }

  // For every vertex, the vertex of the path nearest to it.
  void BuildProjection() {
    const int V = s_.V, a = s_.a, b = s_.b;
    const double dab = D_[a][b];
    for (int v = 1; v <= V; ++v) {
      const double h = (D_[a][v] + D_[v][b] - D_[b][a]) / 2;
      int last = 0;
      const double* Dv = D_[v];
      for (int w = 1; w <= V; ++w) {
        if (std::abs(Dv[w] - h) < kVertexTolerance && std::abs(D_[a][w] + D_[w][b] - dab) < kVertexTolerance) last = w;
      }
      projection_[v] = last;
    }
  }

  void Forbid(int x, int v) { allowed_[x][v] = allowed_[v][x] = 0; }

  // The pairs that may use the transfer edge: those between the group beyond a and the vertices
  // that do not hang from the segment between a and the top of the path seen from the root.
  void IsTransferAllowed() {
    const int V = s_.V, a = s_.a, b = s_.b;
    std::fill(allowed_.cells.begin(), allowed_.cells.end(), 1);
    const int r0 = s_.rootFirst, r1 = s_.rootSecond;
    int R = D_[b][r0] < D_[b][r1] ? r0 : r1;
    if (std::abs(D_[b][r1] + D_[b][r0] - D_[r1][r0]) < kVertexTolerance) R = D_[a][r0] <= D_[a][r1] ? r1 : r0;
    const double h = (D_[a][R] + D_[b][R] - D_[a][b]) / 2;
    int c = R;
    if (!(std::abs(h) < kVertexTolerance)) {
      for (int w = 1; w <= V; ++w) {
        if (std::abs(D_[w][R] - h) < kVertexTolerance && std::abs(D_[a][w] + D_[w][R] - D_[a][R]) < kVertexTolerance)
          c = w;
      }
    }
    for (int x = 1; x <= V - 2; ++x) {
      const double g = (D_[a][x] + D_[x][c] - D_[a][c]) / 2;
      int y = 0;
      for (int w = 1; w <= V; ++w) {
        if (std::abs(D_[x][w] - g) < kVertexTolerance) y = w;
      }
      if (y != 0 && y != a && y != c && std::abs(D_[a][y] + D_[y][c] - D_[a][c]) < kVertexTolerance) {
        for (int v = 1; v <= V; ++v) Forbid(x, v);
        continue;
      }
      const bool xBeyond = projection_[x] == a;
      for (int v = 1; v <= V; ++v) {
        if (xBeyond == (projection_[v] == a)) Forbid(x, v);
      }
    }
  }

  // The allowed pairs as lists: for every vertex x the allowed y in ascending order (those above x
  // from upperFrom_[x] on), the rows that have pairs x < y, and the leaf pairs x < y with their
  // place in pair order.
  void ListAllowedPairs() {
    const int V = s_.V, m = s_.m;
    allowedY_.clear();
    upperRows_.clear();
    allowedLeaf_.clear();
    for (int x = 1; x <= V; ++x) {
      allowedFrom_[x] = static_cast<int>(allowedY_.size());
      upperFrom_[x] = -1;
      const std::uint8_t* Ax = allowed_[x];
      for (int y = 1; y <= V; ++y) {
        if (Ax[y] == 0) continue;
        if (y > x && upperFrom_[x] < 0) upperFrom_[x] = static_cast<int>(allowedY_.size());
        allowedY_.push_back(y);
        if (y > x && y <= m) allowedLeaf_.push_back({x, y, PairIndex(x, y)});
      }
      if (upperFrom_[x] < 0) {
        upperFrom_[x] = static_cast<int>(allowedY_.size());
      } else {
        upperRows_.push_back(x);
      }
    }
    allowedFrom_[V + 1] = static_cast<int>(allowedY_.size());
  }

  [[nodiscard]] int PairIndex(int x, int y) const { return rowStart_[x] + (y - x - 1); }

  // The pairs x < y whose distance lies above the cut bound are kept in lists (leaf pairs and the
  // others) that hold at least all of them: every write of such a value adds its pair, and the
  // scans drop the pairs that no longer lie above it.
  void NoteWrite(int x, int y, double value) {
    WriteView w = View();
    w.Note(w.At(x, y), x, y, value);
    Keep(w);
  }
  void FindCutPairs() {
    const int V = s_.V;
    for (PairList* list : {&cut_, &cutLeaf_}) {
      for (int k = 0; k < list->size; ++k) cutMark_[list->items[k].x][list->items[k].y] = 0;
      list->size = 0;
    }
    for (int x = 1; x < V; ++x) {
      const double* Dx = D_[x];
      for (int y = x + 1; y <= V; ++y)
        if (Dx[y] > kCutBound) NoteWrite(x, y, Dx[y]);
    }
  }

  // The distances to u and to v of every vertex, before a change: the columns of u and v, or
  // their rows while D is symmetric. D is symmetric but between the two steps of the transfer
  // edge's refit that take it out and put it back: every other write sets both orders.
  void CopyColumns(int u, int v, bool symmetric) {
    const int V = s_.V;
    if (symmetric) {
      std::copy(D_[u], D_[u] + V + 1, cu_.data());
      std::copy(D_[v], D_[v] + V + 1, cv_.data());
      return;
    }
    for (int k = 1; k <= V; ++k) {
      cu_[k] = D_[k][u];
      cv_[k] = D_[k][v];
    }
  }

  // The least-squares length of the edge (u, v) over its levels; false without listed pairs. The
  // pairs that take part: the allowed ones, and for a tree edge those whose path it cut. D is
  // unsymmetric only in the refit of the transfer edge.
  template <bool Transfer>
  bool FitEdge(int u, int v, double& length) {
    const int m = s_.m;
    const SquareDistances& G = *s_.G;
    const SquareDistances& W = *s_.W;
    fit_.Begin(s_.literalLevels, m * (m - 1) / 2);
    const double* Du = D_[u];
    const double* Dv = D_[v];
    const double* cu = Du;
    const double* cv = Dv;
    if (Transfer) {
      CopyColumns(u, v, false);
      cu = cu_.data();
      cv = cv_.data();
    }
    const double below = s_.literalLevels ? -HUGE_VAL : -kBelowEveryLength;
    // A pair that takes part is listed when a route through the edge may shorten it at some length.
    auto consider = [&](int x, int y, int p) {
      const double d = D_[x][y];
      const double xu = cu[x], xv = cv[x], yu = cu[y], yv = cv[y];
      const double ux = Transfer ? Du[x] : xu, vx = Transfer ? Dv[x] : xv;
      const double uy = Transfer ? Du[y] : yu, vy = Transfer ? Dv[y] : yv;
      const double t1 = d - ux - vy;
      const double t2 = d - uy - vx;
      if (!((t1 > below) | (t2 > below) | (xu + yv < d) | (xv + yu < d))) return;
      const double g = G[x][y], w = W[x][y];
      const double e = g - d;
      const double t = std::max(t1, t2);
      const bool symmetric = !Transfer || (ux == xu && vy == yv && uy == yu && vx == xv);
      const bool regular = symmetric && (xu < xv ? t1 >= t2 : t2 >= t1);
      fit_.Add(FitPair{t, d, g, w, xu, yv, xv, yu, w * (e * e), p, regular});
    };
    if (Transfer) {
      for (const LeafPair& q : allowedLeaf_) consider(q.x, q.y, q.p);
    } else {
      // The cut leaf pairs that are not allowed, merged with the allowed ones in pair order.
      takingPart_.clear();
      bool ordered = true;
      for (int k = 0; k < cutLeaf_.size; ++k) {
        const VertexPair& q = cutLeaf_.items[k];
        if (allowed_[q.x][q.y] == 0 && D_[q.x][q.y] > kCutBound) {
          const int p = PairIndex(q.x, q.y);
          ordered = ordered && (takingPart_.empty() || takingPart_.back().p < p);
          takingPart_.push_back({q.x, q.y, p});
        }
      }
      if (!ordered) {
        std::sort(takingPart_.begin(), takingPart_.end(), [](const LeafPair& x, const LeafPair& y) { return x.p < y.p; });
      }
      // Both lists end on a pair beyond every pair index; they share no pair.
      constexpr int kEnd = INT_MAX;
      takingPart_.push_back({0, 0, kEnd});
      allowedLeaf_.push_back({0, 0, kEnd});
      const LeafPair* allowedPair = allowedLeaf_.data();
      const LeafPair* cutPair = takingPart_.data();
      for (;;) {
        const LeafPair* q;
        if (cutPair->p < allowedPair->p) {
          q = cutPair++;
        } else if (allowedPair->p != kEnd) {
          q = allowedPair++;
        } else {
          break;
        }
        consider(q->x, q->y, q->p);
      }
      allowedLeaf_.pop_back();
    }
    return fit_.Fit(length, [&](double* shares) {
      for (int x = 1; x < m; ++x) {
        const double* Dx = D_[x];
        const double* Gx = G[x];
        const double* Wx = W[x];
        double* to = shares + rowStart_[x] - (x + 1);
        for (int y = x + 1; y <= m; ++y) {
          const double e = Gx[y] - Dx[y];
          to[y] = Wx[y] * (e * e);
        }
      }
    });
  }

  // Every pair x < y that takes part takes its distance through the edge (u, v) of length l, from
  // the distances before the update; both orders are set. The transfer edge's update also makes D
  // symmetric again.
  template <bool Transfer>
  void UpdateThrough(int u, int v, double l) {
    CopyColumns(u, v, !Transfer);
    const double* cu = cu_.data();
    const double* cv = cv_.data();
    WriteView w = View();
    if (!Transfer) {
      // The cut pairs that are not allowed (the allowed ones follow); the lists keep those still
      // above the bound.
      for (int list = 0; list < 2; ++list) {
        VertexPair* items = list == 0 ? w.leaf : w.other;
        const int size = list == 0 ? w.leafSize : w.otherSize;
        int kept = 0;
        for (int k = 0; k < size; ++k) {
          const VertexPair q = items[k];
          const int x = q.x, y = q.y;
          const std::size_t at = w.At(x, y);
          const double d = w.d[at];
          bool above = false;
          if (w.allowed[at] == 0 && d > kCutBound) {
            const double value = Route(d, cu[x], cv[y], cv[x], cu[y], l);
            if (value != d) w.d[at] = w.d[w.At(y, x)] = value;
            above = value > kCutBound;
          }
          if (above) {
            items[kept++] = q;
          } else {
            w.mark[at] = 0;
          }
        }
        (list == 0 ? w.leafSize : w.otherSize) = kept;
      }
    }
    const int* ys = allowedY_.data();
    const int* from = allowedFrom_.data();
    const int* upper = upperFrom_.data();
    for (int x : upperRows_) {
      const std::size_t rowX = w.At(x, 0);
      double* Dx = w.d + rowX;
      const double xu = cu[x], xv = cv[x];
      const bool nearU = xu < xv;
      const int stop = from[x + 1];
      for (int k = upper[x]; k < stop; ++k) {
        const int y = ys[k];
        const double d = Dx[y];
        const double r1 = xu + cv[y] + l;
        const double r2 = xv + cu[y] + l;
        const double value = (r1 < d && nearU) ? r1 : (r2 < d ? r2 : d);
        if (Transfer || value != d) {
          Dx[y] = w.d[w.At(y, x)] = value;
          w.Note(rowX + y, x, y, value);
        }
      }
    }
    Keep(w);
  }

  // The transfer edge between a and b with its least-squares length, and the distances through it.
  void FitTransferLength() {
    const int a = s_.a, b = s_.b;
    double length = kNoEdge;
    if (B_[a][b] < kNoEdge) {
      length = B_[a][b];
    } else {
      double l;
      if (FitEdge<true>(b, a, l)) {
        length = l < kLengthFloor ? kLengthFloor : l;
        B_[a][b] = B_[b][a] = length;
      }
    }
    UpdateThrough<true>(b, a, length);
  }

  void Criterion(int k, double& S, double& Q) const {
    S = LeastSquaresSum(*s_.G, D_, *s_.W, s_.m);
    Q = NormalisedCriterion(S, s_.m, k);
  }

  // One refitting pass: every edge of the network in the order of its vertex pair.
  void RefitAroundTransfer() {
    const int V = s_.V;
    edgesOfPass_.clear();
    for (int u = 1; u <= V; ++u) {
      const double* Bu = B_[u];
      for (int v = u + 1; v <= V; ++v)
        if (Bu[v] < kNoEdge) edgesOfPass_.push_back(u * (V + 1) + v);
    }
    for (int code : edgesOfPass_) {
      const int u = code / (V + 1), v = code % (V + 1);
      if (B_[u][v] < kNoEdge) RefitEdge(u, v);
    }
  }

  void RefitEdge(int u, int v) {
    const int a = s_.a, b = s_.b;
    double Lpath = 0.0;
    bool onPath = false;
    for (std::size_t k = 0; k + 1 < path_.size(); ++k) {
      const int p = path_[k], q = path_[k + 1];
      Lpath += B_[p][q];
      if ((p == u && q == v) || (p == v && q == u)) onPath = true;
    }
    const double oldLength = B_[u][v];
    const bool transfer = u == a && v == b;
    if (transfer) {
      CutTransferEdge(Lpath);
    } else {
      CutTreeEdge(u, v, Lpath, onPath);
    }
    B_[u][v] = B_[v][u] = D_[u][v] = D_[v][u] = kNoEdge;
    NoteWrite(u, v, kNoEdge);

    double l;
    double length = oldLength;
    if (transfer ? FitEdge<true>(u, v, l) : FitEdge<false>(u, v, l)) length = l < kLengthFloor ? kLengthFloor : l;
    B_[u][v] = B_[v][u] = length;
    if (transfer) {
      UpdateThrough<true>(u, v, length);
    } else {
      UpdateThrough<false>(u, v, length);
    }
  }

  // The transfer edge out of D: every allowed ordered pair whose distance runs through it, in
  // pair order, reading D as the earlier pairs left it (the columns of a and b as they were).
  void CutTransferEdge(double Lpath) {
    const int V = s_.V, a = s_.a, b = s_.b;
    CopyColumns(a, b, true);
    const double bba = B_[b][a];
    for (int x = 1; x <= V; ++x) {
      double* Dx = D_[x];
      const double xa = cu_[x], xb = cv_[x];
      for (int k = allowedFrom_[x]; k < allowedFrom_[x + 1]; ++k) {
        const int y = allowedY_[static_cast<std::size_t>(k)];
        const double txy = Dx[y];
        const double ya = cu_[y], yb = cv_[y];
        if (std::abs(txy - (xa + yb + bba)) <= kVertexTolerance || std::abs(txy - (xb + ya + bba)) <= kVertexTolerance) {
          const double first = xa + yb + Lpath - D_[projection_[y]][b];
          const double second = ya + xb + Lpath - D_[projection_[x]][b];
          Dx[y] = std::min(first, second);
          if (x < y) NoteWrite(x, y, Dx[y]);
        }
      }
    }
  }

  // A tree edge out of D: the pairs x < y whose path runs through it (their distance is the sum
  // through u and through v, within the vertex tolerance) are cut, rerouted along the transfer
  // path or kept, all from the distances before the change.
  //
  // The pairs are found without testing every pair. With p = D[x][u], q = D[u][y], r = D[x][v]
  // and s = D[v][y], both tests passing give |(p + q) - (r + s)| <= 2 tol / (1 - e) + e (|p| +
  // |q| + |r| + |s|), e the unit roundoff, so the rounded differences c(y) = q - s and r(x) = r - p
  // lie within w = 2 tol (1 + 1e-12) + 16 e M of each other, M the largest magnitude in the
  // columns and rows of u and v. A row x with r(x) within w of the edge's length (or of minus it)
  // can therefore only pair with the columns y whose c(y) lies within 2w of the same value; in a
  // tree these are the two sides of the edge. The other rows compare c(y) with r(x) one by one.
  // Every pair found is then tested as written. D is symmetric here: D[x][u] is D[u][x], and r(x)
  // is -c(x).
  void CutTreeEdge(int u, int v, double Lpath, bool onPath) {
    const int V = s_.V;
    const double buv = B_[u][v];
    const double* Du = D_[u];
    const double* Dv = D_[v];
    double* c = cu_.data();
    double largest = 0.0;
    for (int k = 1; k <= V; ++k) {
      c[k] = Du[k] - Dv[k];
      largest = std::max(largest, std::max(std::abs(Du[k]), std::abs(Dv[k])));
    }
    const double w = largest <= DBL_MAX ? 2 * kVertexTolerance * (1 + 1e-12) + 8 * DBL_EPSILON * largest : HUGE_VAL;
    const double w2 = 2 * w * (1 + 1e-12);
    int* plus = plusY_.data();
    int* minus = minusY_.data();
    int plusCount = 0, minusCount = 0;
    for (int y = 1; y <= V; ++y) {
      plus[plusCount] = y;
      plusCount += std::abs(c[y] - buv) <= w2;
      minus[minusCount] = y;
      minusCount += std::abs(c[y] + buv) <= w2;
    }
    Pending* pending = pending_.data();
    int count = 0;
    int plusAt = 0, minusAt = 0;
    auto test = [&](const double* Dx, double dxu, double dxv, int x, int y) {
      const double d = Dx[y];
      pending[count] = Pending{x, y, d, d};
      // Both tests are made, without a branch: the pair is written always and kept by the count.
      const bool nearU = std::abs(d - (dxu + Du[y])) <= kVertexTolerance;
      const bool nearV = std::abs(d - (dxv + Dv[y])) <= kVertexTolerance;
      count += nearU & nearV;
    };
    for (int x = 1; x < V; ++x) {
      const double* Dx = D_[x];
      const double dxu = Du[x], dxv = Dv[x];
      const double cx = c[x];
      while (plusAt < plusCount && plus[plusAt] <= x) ++plusAt;
      while (minusAt < minusCount && minus[minusAt] <= x) ++minusAt;
      if (std::abs(cx + buv) <= w) {
        for (int k = plusAt; k < plusCount; ++k) test(Dx, dxu, dxv, x, plus[k]);
      } else if (std::abs(cx - buv) <= w) {
        for (int k = minusAt; k < minusCount; ++k) test(Dx, dxu, dxv, x, minus[k]);
      } else {
        const double near = w * (1 + 1e-12);
        for (int y = x + 1; y <= V; ++y)
          if (!(std::abs(c[y] + cx) > near)) test(Dx, dxu, dxv, x, y);
      }
    }
    const int a = s_.a, b = s_.b;
    const double* Da = D_[a];
    const double* Db = D_[b];
    for (int k = 0; k < count; ++k) {
      Pending& p = pending[k];
      const int x = p.x, y = p.y;
      const double dxy = p.old;
      if (!allowed_[x][y]) {
        p.value = dxy - buv + kNoEdge;
        continue;
      }
      const double cut = dxy - buv + kNoEdge;
      p.value = dxy;
      const double dxu = Du[x], dxv = Dv[x];
      const double xa = Da[x], xb = Db[x], ya = Da[y], yb = Db[y];
      const double yu = Du[y], yv = Dv[y];
      // Cut unless kept. When the edge is on the transfer path and lies between the projection of
      // the end `e` and b, a kept pair goes along the path from that projection, plus the other
      // end's distance to a.
      auto settle = [&](bool keep, int e, double otherToA) {
        if (!keep) {
          p.value = cut;
        } else if (onPath && Between(u, v, buv, projection_[e])) {
          const int pe = projection_[e];
          p.value = Lpath + D_[pe][e] - D_[pe][b] + otherToA;
        }
      };
      if (xb <= xa) {
        settle(onPath || ((xb < dxu || xb < dxv) && (ya < yu || ya < yv)), x, ya);
      } else {
        settle(onPath || ((xa < dxu || xa < dxv) && (yb < yv || ya < yv)), y, xa);
      }
    }
    WriteView view = View();
    for (int k = 0; k < count; ++k) {
      const Pending& p = pending[k];
      if (p.old == p.value) continue;
      const std::size_t at = view.At(p.x, p.y);
      view.d[at] = view.d[view.At(p.y, p.x)] = p.value;
      view.Note(at, p.x, p.y, p.value);
    }
    Keep(view);
  }

  // Whether the edge (u, v) lies between the path vertex p and b.
  [[nodiscard]] bool Between(int u, int v, double buv, int p) const {
    const int b = s_.b;
    return std::abs(D_[b][v] + buv + D_[u][p] - D_[b][p]) < kVertexTolerance ||
           std::abs(D_[b][u] + buv + D_[v][p] - D_[b][p]) < kVertexTolerance;
  }

  // A pair found with its distance before the change and after it.
  struct Pending {
    int x, y;
    double old, value;
  };
  struct VertexPair {
    int x, y;
  };
  struct LeafPair {
    int x, y, p;
  };
  // D, the allowed pairs and the cut marks (all of D's stride) and the ends of the cut lists, held
  // in locals by the hot loops: a write through a byte grid would make every member be read again.
  struct WriteView {
    double* d;
    const std::uint8_t* allowed;
    std::uint8_t* mark;
    std::size_t stride;
    int m;
    VertexPair* leaf;
    int leafSize;
    VertexPair* other;
    int otherSize;
    [[nodiscard]] std::size_t At(int x, int y) const { return static_cast<std::size_t>(x) * stride + y; }
    // NoteWrite for the pair x < y at its cell `at`.
    void Note(std::size_t at, int x, int y, double value) {
      if (value > kCutBound && mark[at] == 0) {
        mark[at] = 1;
        if (y <= m) {
          leaf[leafSize++] = {x, y};
        } else {
          other[otherSize++] = {x, y};
        }
      }
    }
  };
  WriteView View() {
    return WriteView{D_.cells.data(), allowed_.cells.data(), cutMark_.cells.data(), D_.stride, s_.m,
                     cutLeaf_.items,  cutLeaf_.size,         cut_.items,            cut_.size};
  }
  void Keep(const WriteView& w) {
    cutLeaf_.size = w.leafSize;
    cut_.size = w.otherSize;
  }

  const SearchShared& s_;
  Matrix B_, D_;
  Grid<std::uint8_t> allowed_, cutMark_;
  std::vector<double> da_, db_;
  std::vector<int> comp_;
  std::vector<int> path_, projection_;
  std::vector<double> cu_, cv_;
  std::vector<Pending> pending_;
  std::vector<int> allowedY_, allowedFrom_, upperFrom_, upperRows_, rowStart_, plusY_, minusY_;
  // Room for every pair once.
  struct PairList {
    std::vector<VertexPair> room;
    VertexPair* items = nullptr;
    int size = 0;
    explicit PairList(int V) : room(static_cast<std::size_t>(V) * (V - 1) / 2 + 1), items(room.data()) {}
  };
  PairList cut_, cutLeaf_;
  std::vector<LeafPair> allowedLeaf_, takingPart_;
  std::vector<int> edgesOfPass_;
  LengthFit fit_;
};

// Whether the candidates' distances may be formed from the species tree's path lengths: every
// other walk between two vertices is longer than the path by twice the shortest half edge, far
// more than the rounding of any path's length, and no path comes near the no-edge value.
bool TreeClosureHolds(const SearchShared& s) {
  double shortest = kNoEdge, longest = 0.0;
  for (int e = 1; e <= s.edges; ++e) shortest = std::min(shortest, s.el[e] / 2);
  for (int x = 1; x <= s.V - 2; ++x)
    for (int y = 1; y <= s.V - 2; ++y) longest = std::max(longest, s.Vm[x][y]);
  return shortest > 0 && longest < kNoEdge / 4 && 64.0 * s.V * DBL_EPSILON * longest < shortest;
}

}  // namespace

int CHgtPartialTransfer::MatchSpeciesNames(SquareDistances& G, const std::vector<std::string>& geneNames,
                                           const std::vector<std::string>& speciesNames, int N) {
  std::vector<std::string> names = geneNames;
  std::string missing;
  if (MatchGeneNames(G, names, speciesNames, N - 1, missing)) return 1;
  m_context.engine.ui.ShowMessage("ERREUR NOM ESPECE (" + missing + ")");
  m_context.engine.runStatus = -1;
  return -1;
}

int CHgtPartialTransfer::SearchTransfers(const SquareDistances& G, const SquareDistances& T,
                                         std::span<std::int32_t> vertices, std::span<double> lengths,
                                         const SquareDistances& W, std::span<TransferRecord> records, int& K, int& n,
                                         int& rootEdgeA, int& rootEdgeB, SquareDistances& fittedMetric) {
  Ui& ui = m_context.engine.ui;
  m_candidates.clear();
  const int N = n, m = N - 1;
  int local = N;
  const int sweeps = 100;
  auto tooLarge = [&] {
    ui.ShowMessage(kDistancesTooLarge);
    m_context.engine.runStatus = -1;
    return -1;
  };
  if (!FiniteMatrix(G, m) || !FiniteMatrix(T, N)) return tooLarge();
  if (BuildRootedSpeciesTree(m_context, kPartialTransferTrees, G, T, fittedMetric, W, sweeps, vertices, lengths, local) <
      0)
    return -1;
  const int edges = 2 * m - 3;
  if (!FiniteValues(lengths.first(static_cast<std::size_t>(edges))) || !FiniteMatrix(fittedMetric, m)) return tooLarge();
  rootEdgeA = vertices[2 * static_cast<std::size_t>(edges) - 1];
  rootEdgeB = vertices[2 * static_cast<std::size_t>(edges) - 2];
  m_context.rootEdgeA = rootEdgeA;
  m_context.rootEdgeB = rootEdgeB;

  try {
    SearchShared s;
    s.m = m;
    s.V = 2 * m;
    s.a = 2 * m - 1;
    s.b = 2 * m;
    s.edges = edges;
    s.G = &G;
    s.W = &W;
    s.passes = m_nPasses;
    s.eu.assign(edges + 1, 0);
    s.ev.assign(edges + 1, 0);
    s.el.assign(edges + 1, 0.0);
    s.Bspecies = Matrix(s.V, kNoEdge);
    for (int e = 1; e <= edges; ++e) {
      s.eu[e] = vertices[2 * static_cast<std::size_t>(e) - 2];
      s.ev[e] = vertices[2 * static_cast<std::size_t>(e) - 1];
      s.el[e] = lengths[static_cast<std::size_t>(e) - 1];
      s.Bspecies[s.eu[e]][s.ev[e]] = s.Bspecies[s.ev[e]][s.eu[e]] = s.el[e];
    }
    s.rootFirst = s.eu[edges];
    s.rootSecond = s.ev[edges];
    s.Vm = Matrix(s.V);
    CloseOverVertices(s.Bspecies, s.Vm, s.V);
    PrepareSides(s);
    s.closeFromTree = TreeClosureHolds(s);
    double largestGene = 0.0;
    for (int x = 1; x <= m; ++x)
      for (int y = 1; y <= m; ++y) largestGene = std::max(largestGene, std::abs(G[x][y]));
    s.literalLevels = !(largestGene < 1e9) || !s.closeFromTree;

    // The candidates of each edge i, in the order of j.
    std::vector<std::vector<int>> partners(static_cast<std::size_t>(edges) + 1);
    std::vector<std::size_t> offset(static_cast<std::size_t>(edges) + 2, 0);
    for (int i = 1; i <= edges; ++i) {
      for (int j = 1; j <= edges; ++j) {
        if (j == i || s.eu[j] == s.eu[i] || s.eu[j] == s.ev[i] || s.ev[j] == s.eu[i] || s.ev[j] == s.ev[i]) continue;
        partners[static_cast<std::size_t>(i)].push_back(j);
      }
      offset[static_cast<std::size_t>(i) + 1] = offset[static_cast<std::size_t>(i)] + partners[static_cast<std::size_t>(i)].size();
    }
    m_candidates.assign(offset[static_cast<std::size_t>(edges) + 1], TransferRecord{});

    std::atomic<bool> failed{false};
    auto row = [&](int i) {
      if (failed) return;
      try {
        CandidateWork work(s);
        work.BeginRow(i);
        std::size_t at = offset[static_cast<std::size_t>(i)];
        for (int j : partners[static_cast<std::size_t>(i)]) {
          // With its refitting passes a candidate takes milliseconds: the stop is looked at before each.
          m_context.engine.Poll();
          work.Evaluate(i, j, m_candidates[at++]);
        }
        work.EndRow(i);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    };
    const int threads = m < kParallelFrom ? 1 : WorkerPool::ResolveThreads(m_context.engine.threads);
    std::unique_ptr<WorkerPool> pool = threads > 1 ? std::make_unique<WorkerPool>(threads) : nullptr;
    CProgressDlg* progress = m_context.engine.progressDlg;
    RunRowsInOrder(pool.get(), m_context.engine, edges, row, [&](int shown) {
      if (progress != nullptr) progress->Step(static_cast<int>(1000LL * shown / edges));
    });
    if (failed) throw std::bad_alloc();
    // The sums order the candidates and the records give the places on the edges. (The criterion
    // may be infinite on finite data: its divisor is 0 for five species without refitting.)
    for (const TransferRecord& r : m_candidates)
      if (!std::isfinite(r.leastSquares) || !std::isfinite(r.attachA) || !std::isfinite(r.attachB) ||
          !std::isfinite(r.lengthA) || !std::isfinite(r.lengthB) || !std::isfinite(r.relativeA) ||
          !std::isfinite(r.relativeB))
        return tooLarge();

    std::vector<TransferRecord> sorted = m_candidates;
    SortCandidates(sorted);
    const int kept = static_cast<int>(std::min<std::size_t>(std::max(K, 0), sorted.size()));
    for (int r = 0; r < kept && static_cast<std::size_t>(r) < records.size(); ++r)
      records[static_cast<std::size_t>(r)] = sorted[static_cast<std::size_t>(r)];
    K = kept;
  } catch (const std::bad_alloc&) {
    ui.ShowMessage("Data matrix is too large");
    m_context.engine.runStatus = -1;
    return -1;
  }
  n = m;
  return 1;
}

int CHgtPartialTransfer::RunPartialTransfer(std::span<const double> species, std::span<double> speciesTree,
                                            std::span<const double> gene, std::span<std::int32_t> vertices,
                                            std::span<double> lengths, std::span<TransferRecord> records, int& K,
                                            int& n, int& rootEdgeA, int& rootEdgeB,
                                            const std::vector<std::string>& speciesNames,
                                            const std::vector<std::string>& geneNames, int passes) {
  Ui& ui = m_context.engine.ui;
  const int N = n, m = N - 1;
  m_n = N;
  m_nPasses = passes;
  if (m < 4 || speciesTree.size() < PackedSize(N) || gene.size() < PackedSize(m) ||
      vertices.size() < 2 * static_cast<std::size_t>(2 * m - 1) || lengths.size() < static_cast<std::size_t>(2 * m - 1) ||
      (passes != 0 && passes != 1 && passes != 3 && passes != 5)) {
    ui.ShowMessage("The partial-transfer method needs at least four species and matching data.");
    m_context.engine.runStatus = -1;
    return -1;
  }
  const std::span<const double> speciesPacked = species.first(std::min(species.size(), PackedSize(m)));
  const std::span<const double> genePacked = gene.first(PackedSize(m));
  if (!FiniteSquares(speciesPacked) || !FiniteSquares(genePacked)) {
    ui.ShowMessage(kDistancesTooLarge);
    m_context.engine.runStatus = -1;
    return -1;
  }
  int status = 1;
  // The run's units, as the document chose them for the trees; what the run fits to the gene data
  // goes back in the gene matrix's unit.
  const TransferUnits units = TransferUnits::Of(speciesPacked, genePacked);
  const TransferUnit& unit = units.gene;
  try {
    SquareDistances T(N), W(N), G(N), fitted(m);
    T.Unpack(units.species.InRun(speciesTree.first(PackedSize(N))));
    for (int i = 1; i <= N; ++i)
      for (int j = 1; j <= N; ++j) W[i][j] = i == j ? 0.0 : 1.0;
    {
      SquareDistances geneSquare(m);
      geneSquare.Unpack(unit.InRun(genePacked));
      for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) G[i][j] = geneSquare[i][j];
    }
    {
      // The window is the context's for the search, however the search ends (a Cancel too).
      ScopedProgress progress(m_context.engine);
      progress.Open("Computation in progress. HGT method running...");
      status = MatchSpeciesNames(G, geneNames, speciesNames, N);
      int count = N;
      if (status == 1)
        status = SearchTransfers(G, T, vertices, lengths, W, records, K, count, rootEdgeA, rootEdgeB, fitted);
    }
    if (status != 1) return -1;
    // The document keeps the path lengths of the species tree that the transfers were fitted on;
    // everything in the gene matrix's user unit, where nothing may overflow.
    std::fill(speciesTree.begin(), speciesTree.end(), 0.0);
    fitted.Pack(speciesTree.first(PackedSize(m)));
    unit.PackedToUser(speciesTree.first(PackedSize(m)));
    unit.LengthsToUser(lengths.first(static_cast<std::size_t>(2 * m - 3)));
    for (TransferRecord& r : m_candidates) unit.RecordToUser(r);
    for (int r = 0; r < K && static_cast<std::size_t>(r) < records.size(); ++r)
      unit.RecordToUser(records[static_cast<std::size_t>(r)]);
    bool finite = FiniteValues(speciesTree.first(PackedSize(m)).subspan(1)) &&
                  FiniteValues(lengths.first(static_cast<std::size_t>(2 * m - 3)));
    for (const TransferRecord& r : m_candidates) finite = finite && TransferUnit::FiniteRecord(r);
    if (!finite) {
      ui.ShowMessage(kDistancesTooLarge);
      m_context.engine.runStatus = -1;
      return -1;
    }
  } catch (const std::bad_alloc&) {
    ui.ShowMessage("Data matrix is too large");
    m_context.engine.runStatus = -1;
    return -1;
  }
  m_n = m;
  n = m;
  return 1;
}

}  // namespace kauri
