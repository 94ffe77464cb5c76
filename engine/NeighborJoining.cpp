// Neighbor Joining, UNJ and ADDTREE: one agglomerative frame, three pair criteria and reductions.
//
// Large matrices are joined in two phases. While many clusters remain, the distances stay in the
// packed triangle the run was given (one cell per pair, never moved; a slot is a name for a
// cluster's cell position) and the pair of least criterion is found without scanning every pair:
// each cluster keeps its smallest distances sorted, and since every criterion is (r-2) d plus
// terms of the row sums, rows and entries whose bound lies above the best criterion found are
// passed over. Every pair whose criterion can equal the least is evaluated exactly as the plain
// scan does, and the plain scan's tie rule picks among them. The last few hundred clusters are
// joined on a square matrix by the vectorised scans of every pair.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/PairSearch.h"
#include "engine/ScanKernels.h"
#include "engine/WorkerPool.h"

namespace kauri {
namespace {

enum class Agglomeration { Nj, Unj, Addtree };

// Below this many pairs a step's search runs on one thread.
constexpr long kParallelPairs = 1L << 17;
// From this many clusters down, the steps run on a square matrix with the plain scans.
constexpr int kDenseFrom = 256;

struct Pair {
  int a = 1, b = 2;
};

// The tree metric as the methods write it: both halves of a square matrix, or one cell of a
// packed triangle.
struct SquareOut {
  SquareDistances& C;
  void Set(int x, int y, double v) {
    C[x][y] = v;
    C[y][x] = v;
  }
  void Diagonal(int n) {
    for (int x = 1; x <= n; ++x) C[x][x] = 0.0;
  }
};

struct TriangleOut {
  const TriangleView& C;
  void Set(int x, int y, double v) { C.Cell(x, y) = v; }
  void Diagonal(int) {}
};

// The objects of each cluster as linked lists, heads and tails kept per cluster by the phase,
// and each object's height above the node of its cluster.
struct Objects {
  explicit Objects(int n) : next(n + 1, 0), height(n + 1, 0.0) {}
  std::vector<int> next;
  std::vector<double> height;
};

// A branch length below `below` becomes `value`.
struct LengthFloor {
  double below = 0.00001;
  double value = 0.00001;
};

// The engine's floors: below 0.00001, 0.00001 for NJ and 0.00005 for UNJ and ADDTREE.
LengthFloor MethodFloor(Agglomeration method) { return {0.00001, method == Agglomeration::Nj ? 0.00001 : 0.00005}; }

double Floor(double length, const LengthFloor& floor) { return length < floor.below ? floor.value : length; }

// Adds the branch lengths to the heights of the two joined clusters and writes the tree metric
// between them; the objects of b then follow those of a.
template <class Out>
void JoinMembers(Objects& objects, std::vector<int>& head, std::vector<int>& tail, int a, int b, double la, double lb,
                 Out& C, WorkPoll& poll) {
  std::vector<double>& height = objects.height;
  const std::vector<int>& next = objects.next;
  std::int64_t na = 0, nb = 0;
  for (int x = head[a]; x != 0; x = next[x], ++na) height[x] += la;
  for (int y = head[b]; y != 0; y = next[y], ++nb) height[y] += lb;
  // The metric between two large clusters is written a row at a time between polls.
  const bool byRow = na * nb >= poll.Every();
  if (!byRow) poll.Spend(na * nb);
  for (int x = head[a]; x != 0; x = next[x]) {
    if (byRow) poll.Spend(nb);
    const double hx = height[x];
    for (int y = head[b]; y != 0; y = next[y]) C.Set(x, y, hx + height[y]);
  }
  objects.next[tail[a]] = head[b];
  tail[a] = tail[b];
}

// ---------------------------------------------------------------------------------------------
// The square phase: the frame as its rules read, on slots 1..r of a square matrix.

struct Dense {
  explicit Dense(int slots)
      : M(slots), S(slots + 1, 0.0), o(slots + 1, 0.0), size(slots + 1, 1.0), head(slots + 1, 0), tail(slots + 1, 0) {}
  SquareDistances M;
  std::vector<double> S, o, size;
  std::vector<int> head, tail;
  double total = 0.0;
};

// Splits rows 1..r-1 into tasks of about equal numbers of pairs (row a holds r - a of them).
std::vector<int> RowChunks(int r, int tasks) {
  std::vector<int> bounds{1};
  const double total = 0.5 * static_cast<double>(r) * (r - 1);
  double acc = 0.0;
  int t = 1;
  for (int a = 1; a < r; ++a) {
    acc += r - a;
    if (acc >= total * t / tasks && a + 1 < r) {
      bounds.push_back(a + 1);
      ++t;
    }
  }
  bounds.push_back(r);
  return bounds;
}

// Runs fn(a) for each row a = 1..r-1, in parallel when the step is large enough.
template <class Fn>
void ForEachRow(WorkerPool* pool, int r, EngineContext& context, Fn&& fn) {
  const long pairs = static_cast<long>(r) * (r - 1) / 2;
  if (pool == nullptr || pool->Size() == 1 || pairs < kParallelPairs) {
    for (int a = 1; a < r; ++a) fn(a);
    return;
  }
  const std::vector<int> bounds = RowChunks(r, 4 * pool->Size());
  pool->Run(
      static_cast<int>(bounds.size()) - 1,
      [&](int t) {
        for (int a = bounds[t]; a < bounds[t + 1]; ++a) fn(a);
      },
      context.WhileWaiting());
}

// Neighbor Joining: least (r-2) M[a][b] + (2 total - S[a] - S[b]), the first such pair winning;
// none below the bound 2 total (a matrix of zeros) takes (1, 2).
Pair FindNjPair(const Dense& c, int r, WorkerPool* pool, std::vector<double>& rowMin, EngineContext& context) {
  const double rm2 = r - 2;
  const double twoTotal = 2 * c.total;
  const double* S = c.S.data();
  ForEachRow(pool, r, context, [&](int a) {
    rowMin[a] = kernels::MinNjRow(c.M[a], S, a + 1, r + 1, rm2, twoTotal - S[a]);
  });
  Pair best;
  double bound = twoTotal;
  for (int a = 1; a < r; ++a) {
    if (!(rowMin[a] < bound)) continue;
    const double* row = c.M[a];
    const double ca = twoTotal - S[a];
    for (int b = a + 1; b <= r; ++b) {
      if (rm2 * row[b] + (ca - S[b]) == rowMin[a]) {
        best = {a, b};
        break;
      }
    }
    bound = rowMin[a];
  }
  return best;
}

// UNJ: least (r-2) M[a][b] - S[a] - S[b], starting from the pair (1, 2); the last such pair wins.
Pair FindUnjPair(const Dense& c, int r, WorkerPool* pool, std::vector<double>& rowMin, EngineContext& context) {
  const double rm2 = r - 2;
  const double* S = c.S.data();
  ForEachRow(pool, r, context, [&](int a) { rowMin[a] = kernels::MinUnjRow(c.M[a], S, a + 1, r + 1, rm2, S[a]); });
  Pair best;
  double q = (rm2 * c.M[1][2] - S[1]) - S[2];
  for (int a = 1; a < r; ++a) {
    if (!(rowMin[a] <= q)) continue;
    const double* row = c.M[a];
    for (int b = r; b > a; --b) {
      if ((rm2 * row[b] - S[a]) - S[b] == rowMin[a]) {
        best = {a, b};
        break;
      }
    }
    q = rowMin[a];
  }
  return best;
}

// ADDTREE: the pair favoured by most quartets, the first such pair winning; no pair with a
// positive score takes (1, 2).
Pair FindAddtreePair(const Dense& c, int r, WorkerPool* pool, std::vector<double>& rowBest, std::vector<int>& rowArg,
                     EngineContext& context) {
  const SquareDistances& M = c.M;
  const std::int64_t quartets = static_cast<std::int64_t>(r) * r / 2;
  auto scoreRow = [&](int i, WorkPoll& poll) {
    int bestScore = -1, bestJ = i + 1;
    for (int j = i + 1; j <= r; ++j) {
      poll.Spend(quartets);
      const double mij = M[i][j];
      int score = 0;
      for (int k = 1; k < r; ++k) {
        if (k == i || k == j) continue;
        const double aik = M[i][k], ajk = M[j][k];
        // l runs over k+1..r without i and j
        int lo = k + 1;
        const int stops[2] = {std::min(i, j), std::max(i, j)};
        for (int s : stops) {
          if (s >= lo && s <= r) {
            score += kernels::CountQuartets(M[i], M[j], M[k], lo, s, aik, ajk, mij);
            lo = s + 1;
          }
        }
        score += kernels::CountQuartets(M[i], M[j], M[k], lo, r + 1, aik, ajk, mij);
      }
      if (score > bestScore) {
        bestScore = score;
        bestJ = j;
      }
    }
    rowBest[i] = bestScore;
    rowArg[i] = bestJ;
  };
  const long pairs = static_cast<long>(r) * (r - 1) / 2;
  if (pool == nullptr || pool->Size() == 1 || pairs * r < kParallelPairs) {
    WorkPoll poll(context);
    for (int i = 1; i < r; ++i) scoreRow(i, poll);
  } else {
    pool->Run(
        r - 1,
        [&](int t) {
          WorkPoll poll(context);
          scoreRow(t + 1, poll);
        },
        context.WhileWaiting());
  }
  Pair best;
  double bestScore = 0;
  for (int i = 1; i < r; ++i) {
    if (rowBest[i] > bestScore) {
      bestScore = rowBest[i];
      best = {i, rowArg[i]};
    }
  }
  return best;
}

// The steps from r clusters down to three on the square matrix, then the last three.
template <class Out>
void DenseSteps(Dense& cl, Objects& objects, int n, int r0, Agglomeration method, const LengthFloor& lengthFloor, WorkerPool* pool,
                const std::function<void(int)>& progress, Out& C, EngineContext& context) {
  WorkPoll poll(context);
  SquareDistances& M = cl.M;
  std::vector<double>& S = cl.S;
  std::vector<double>& o = cl.o;
  std::vector<double>& size = cl.size;
  std::vector<double> rowMin(static_cast<std::size_t>(r0) + 1, 0.0);
  std::vector<int> rowArg(static_cast<std::size_t>(r0) + 1, 0);

  for (int r = r0; r >= 4; --r) {
    if (progress) progress(static_cast<int>(static_cast<unsigned>(n - r + 1) * 1000u / static_cast<unsigned>(n)));
    poll.Spend(static_cast<std::int64_t>(r) * r / 2);

    Pair p;
    switch (method) {
      case Agglomeration::Nj: p = FindNjPair(cl, r, pool, rowMin, context); break;
      case Agglomeration::Unj: p = FindUnjPair(cl, r, pool, rowMin, context); break;
      case Agglomeration::Addtree: p = FindAddtreePair(cl, r, pool, rowMin, rowArg, context); break;
    }
    const int a = p.a, b = p.b;
    const double mab = M[a][b];

    double la, lb;
    if (method == Agglomeration::Unj) {
      double X = 0.0;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        X += (M[a][k] - M[b][k]) * size[k];
      }
      const double N = n - size[a] - size[b];
      la = mab / 2 + X / (2 * N);
      lb = mab / 2 - X / (2 * N);
    } else {
      la = ((S[a] - S[b]) / (r - 2) + mab) / 2 - o[a];
      lb = ((S[b] - S[a]) / (r - 2) + mab) / 2 - o[b];
    }
    la = Floor(la, lengthFloor);
    lb = Floor(lb, lengthFloor);

    if (method == Agglomeration::Unj) {
      double sa = 0.0;
      const double wsum = size[a] + size[b];
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        const double mka = M[k][a], mkb = M[k][b];
        const double v = ((mkb - lb) * size[b] + (mka - la) * size[a]) / wsum;
        S[k] = S[k] + v - (mka + mkb);
        M[k][a] = v;
        M[a][k] = v;
        sa += v;
      }
      M[a][a] = 0.0;
      S[a] = sa;
      size[a] = size[a] + size[b];
    } else {
      o[a] = mab / 2;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        const double mka = M[k][a], mkb = M[k][b];
        S[k] = S[k] - (mka + mkb) / 2;
        const double v = (mka + mkb) / 2;
        M[k][a] = v;
        M[a][k] = v;
      }
      M[a][a] = 0.0;
      cl.total = cl.total - (S[a] + S[b]) / 2;
      S[a] = (S[a] + S[b]) / 2 - mab;
    }

    JoinMembers(objects, cl.head, cl.tail, a, b, la, lb, C, poll);

    if (b != r) {
      for (int k = 1; k <= r - 1; ++k) {
        M[k][b] = M[k][r];
        M[b][k] = M[r][k];
      }
      M[b][b] = 0.0;
      S[b] = S[r];
      o[b] = o[r];
      size[b] = size[r];
      cl.head[b] = cl.head[r];
      cl.tail[b] = cl.tail[r];
    }
  }

  if (progress) progress(static_cast<int>(static_cast<unsigned>(n - 1) * 1000u / static_cast<unsigned>(n)));

  const bool offsets = method != Agglomeration::Unj;
  double l[4];
  l[1] = (M[1][2] + M[1][3] - M[2][3]) / 2 - (offsets ? o[1] : 0.0);
  l[2] = (M[1][2] + M[2][3] - M[1][3]) / 2 - (offsets ? o[2] : 0.0);
  l[3] = (M[1][3] + M[2][3] - M[1][2]) / 2 - (offsets ? o[3] : 0.0);
  for (int s = 1; s <= 3; ++s) l[s] = Floor(l[s], lengthFloor);
  const int slotPairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
  const std::vector<double>& height = objects.height;
  for (const auto& sp : slotPairs) {
    for (int x = cl.head[sp[0]]; x != 0; x = objects.next[x]) {
      poll.Spend(n / 2);
      for (int y = cl.head[sp[1]]; y != 0; y = objects.next[y]) {
        C.Set(x, y, height[x] + height[y] + l[sp[0]] + l[sp[1]]);
      }
    }
  }
  C.Diagonal(n);
}

// ---------------------------------------------------------------------------------------------
// The pruned phase (NJ and UNJ). Distances stay in the cells of the packed triangle they were
// given (a cluster's cell position never changes); slots are names for cell positions, moved as
// the rules move them. Of two objects not yet joined, the pair belongs to the smaller one.

class PrunedPhase {
 public:
  using Value = double;

  PrunedPhase(const TriangleView& M, std::vector<double>& S, int n, Agglomeration method, const LengthFloor& lengthFloor,
              WorkerPool* pool, EngineContext& context)
      : M_(M),
        S_(S),
        n_(n),
        method_(method),
        floor_(lengthFloor),
        pool_(pool),
        slotPhys_(static_cast<std::size_t>(n) + 1),
        physSlot_(static_cast<std::size_t>(n) + 1),
        idOfPhys_(static_cast<std::size_t>(n) + 1),
        physOfId_(2 * static_cast<std::size_t>(n) + 1, 0),
        o_(static_cast<std::size_t>(n) + 1, 0.0),
        size_(static_cast<std::size_t>(n) + 1, 1.0),
        head_(static_cast<std::size_t>(n) + 1),
        tail_(static_cast<std::size_t>(n) + 1),
        search_(n, context),
        poll_(context) {
    for (int x = 1; x <= n; ++x) {
      slotPhys_[x] = physSlot_[x] = idOfPhys_[x] = physOfId_[x] = x;
      head_[x] = tail_[x] = x;
    }
    nextId_ = n + 1;
    r_ = n;
  }

  // False when the values are not fit for the bounds (not finite, or so large that sums of them
  // could overflow); the square phase then does every step.
  bool Start(double total) {
    total_ = total;
    double mabs = 0.0;
    for (int i = 1; i < n_; ++i) {
      poll_.Spend(n_ - i);
      const double* row = M_.Row(i);
      for (int j = i + 1; j <= n_; ++j) mabs = std::max(mabs, std::abs(row[j]));
    }
    mabs_ = mabs;
    if (!(mabs < 1e250) || !std::isfinite(total)) return false;
    for (int x = 1; x <= n_; ++x) {
      if (!std::isfinite(S_[x])) return false;
    }
    // Object x owns the pairs (x, y), y > x: its row of the triangle.
    search_.FillAll(n_, pool_, [&](int x, std::vector<std::pair<double, int>>& entries) {
      const double* row = M_.Row(x);
      for (int y = x + 1; y <= n_; ++y) entries.emplace_back(row[y], y);
    });
    return true;
  }

  // Joins clusters while more than `until` remain; false when the values left the range the
  // bounds allow (the square phase takes over at the current step).
  template <class Out>
  bool Steps(int until, const std::function<void(int)>& progress, Objects& objects, Out& C) {
    for (; r_ > until; --r_) {
      poll_.Spend(8 * static_cast<std::int64_t>(r_));
      if (!Prepare()) return false;
      const pairs::Best best = search_.Run(*this, pool_);
      if (best.first == 0) return false;
      if (progress) progress(static_cast<int>(static_cast<unsigned>(n_ - r_ + 1) * 1000u / static_cast<unsigned>(n_)));
      Pair p{best.first, best.second};
      // NJ: no pair below the bound 2 total takes (1, 2).
      if (method_ == Agglomeration::Nj && !(best.q < twoTotal_)) p = {1, 2};
      Join(p, objects, C);
    }
    return true;
  }

  // The current clusters in a square matrix for the rest of the run.
  void ToDense(Dense& d) const {
    const int r = r_;
    for (int k = 1; k <= r; ++k) {
      const int pk = slotPhys_[k];
      double* row = d.M[k];
      row[k] = 0.0;
      for (int l = 1; l <= r; ++l) {
        if (l != k) row[l] = M_.Cell(pk, slotPhys_[l]);
      }
      d.S[k] = S_[pk];
      d.o[k] = o_[pk];
      d.size[k] = size_[pk];
      d.head[k] = head_[pk];
      d.tail[k] = tail_[pk];
    }
    d.total = total_;
  }

  [[nodiscard]] int Remaining() const { return r_; }

  // What the pair search asks of the method; handles are cell positions.
  [[nodiscard]] int Count() const { return r_; }
  [[nodiscard]] int Handle(int k) const { return slotPhys_[k]; }
  [[nodiscard]] int Partner(int id) const { return physOfId_[id]; }
  [[nodiscard]] double Slope() const { return rm2_; }
  [[nodiscard]] double Margin() const { return margin_; }
  [[nodiscard]] double Bound(int p) const {
    return method_ == Agglomeration::Nj ? (twoTotal_ - S_[p]) - smax_ : -S_[p] - smax_;
  }
  // The criterion of the pair at distance m, as the plain scan computes it.
  [[nodiscard]] double Criterion(int p1, int p2, double m) const {
    const bool inOrder = physSlot_[p1] < physSlot_[p2];
    const double slo = S_[inOrder ? p1 : p2], shi = S_[inOrder ? p2 : p1];
    return method_ == Agglomeration::Nj ? rm2_ * m + ((twoTotal_ - slo) - shi) : (rm2_ * m - slo) - shi;
  }
  [[nodiscard]] std::pair<int, int> Key(int p1, int p2) const {
    const int s = physSlot_[p1], t = physSlot_[p2];
    return {std::min(s, t), std::max(s, t)};
  }
  // NJ keeps the first pair of the scan, UNJ the last.
  [[nodiscard]] bool Before(std::pair<int, int> x, std::pair<int, int> y) const {
    return method_ == Agglomeration::Nj ? x < y : y < x;
  }
  template <class Fn>
  void ForEachOwned(int p, Fn&& fn) const {
    const int id = idOfPhys_[p];
    if (id <= n_) {
      const double* row = M_.Row(p);
      for (int q = p + 1; q <= n_; ++q) {
        if (idOfPhys_[q] == q) fn(q, q, row[q]);
      }
    } else {
      for (int k = 1; k <= r_; ++k) {
        const int q = slotPhys_[k];
        if (q != p && idOfPhys_[q] < id) fn(q, idOfPhys_[q], M_.Cell(p, q));
      }
    }
  }

 private:
  // The terms of this step's criteria and bounds; false when they are out of range.
  bool Prepare() {
    const int r = r_;
    rm2_ = r - 2;
    twoTotal_ = 2 * total_;
    double smax = -std::numeric_limits<double>::infinity(), sabs = 0.0;
    for (int k = 1; k <= r; ++k) {
      const double s = S_[slotPhys_[k]];
      smax = std::max(smax, s);
      sabs = std::max(sabs, std::abs(s));
    }
    smax_ = smax;
    // Every criterion and bound is formed by three roundings of terms no larger than these.
    const double z = rm2_ * mabs_ + std::abs(twoTotal_) + 2 * sabs;
    if (!(z < 1e300)) return false;
    margin_ = z * 0x1p-49;
    return true;
  }

  template <class Out>
  void Join(Pair pair, Objects& objects, Out& C) {
    const int r = r_;
    const int a = pair.a, b = pair.b;
    const int pa = slotPhys_[a], pb = slotPhys_[b];
    const double mab = M_.Cell(pa, pb);
    std::vector<double>& S = S_;
    double la, lb;
    if (method_ == Agglomeration::Unj) {
      double X = 0.0;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        const int pk = slotPhys_[k];
        X += (M_.Cell(pa, pk) - M_.Cell(pb, pk)) * size_[pk];
      }
      const double N = n_ - size_[pa] - size_[pb];
      la = mab / 2 + X / (2 * N);
      lb = mab / 2 - X / (2 * N);
    } else {
      la = ((S[pa] - S[pb]) / (r - 2) + mab) / 2 - o_[pa];
      lb = ((S[pb] - S[pa]) / (r - 2) + mab) / 2 - o_[pb];
    }
    la = Floor(la, floor_);
    lb = Floor(lb, floor_);

    // The new cluster goes to the lower of the two cell positions: its distances to the clusters
    // above lie in one row, which later joins read in order.
    const int pn = std::min(pa, pb), pd = std::max(pa, pb);
    const double sa = S[pa], sb = S[pb];
    const int id = nextId_++;
    entries_.clear();
    double mabs = mabs_;
    if (method_ == Agglomeration::Unj) {
      double sum = 0.0;
      const double wa = size_[pa], wb = size_[pb], wsum = wa + wb;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        const int pk = slotPhys_[k];
        const double mka = M_.Cell(pk, pa), mkb = M_.Cell(pk, pb);
        const double v = ((mkb - lb) * wb + (mka - la) * wa) / wsum;
        S[pk] = S[pk] + v - (mka + mkb);
        M_.Cell(pk, pn) = v;
        sum += v;
        mabs = std::max(mabs, std::abs(v));
        entries_.emplace_back(v, idOfPhys_[pk]);
      }
      S[pn] = sum;
      size_[pn] = wsum;
    } else {
      o_[pn] = mab / 2;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        const int pk = slotPhys_[k];
        const double mka = M_.Cell(pk, pa), mkb = M_.Cell(pk, pb);
        S[pk] = S[pk] - (mka + mkb) / 2;
        const double v = (mka + mkb) / 2;
        M_.Cell(pk, pn) = v;
        entries_.emplace_back(v, idOfPhys_[pk]);
      }
      total_ = total_ - (sa + sb) / 2;
      S[pn] = (sa + sb) / 2 - mab;
    }
    mabs_ = mabs;

    JoinMembers(objects, head_, tail_, pa, pb, la, lb, C, poll_);
    head_[pn] = head_[pa];
    tail_[pn] = tail_[pa];

    // The new cluster in slot a owns its pairs with every other cluster.
    physOfId_[idOfPhys_[pa]] = 0;
    physOfId_[idOfPhys_[pb]] = 0;
    idOfPhys_[pn] = id;
    physOfId_[id] = pn;
    idOfPhys_[pd] = 0;
    physSlot_[pd] = 0;
    slotPhys_[a] = pn;
    physSlot_[pn] = a;
    search_.lists[static_cast<std::size_t>(pd)].Release();
    search_.Refilled(pd);
    pairs::FillList(search_.lists[static_cast<std::size_t>(pn)], entries_,
                    pairs::InitialCapacity(static_cast<int>(entries_.size())));
    search_.Refilled(pn);
    if (b != r) {
      slotPhys_[b] = slotPhys_[r];
      physSlot_[slotPhys_[b]] = b;
    }
  }

  TriangleView M_;
  std::vector<double>& S_;  // row sums, by cell position
  int n_;
  Agglomeration method_;
  LengthFloor floor_;
  WorkerPool* pool_;
  int r_ = 0;
  int nextId_ = 0;
  double total_ = 0.0;
  double mabs_ = 0.0;  // the largest |distance| of the matrix so far
  std::vector<int> slotPhys_, physSlot_, idOfPhys_, physOfId_;
  std::vector<double> o_, size_;
  std::vector<int> head_, tail_;
  pairs::Search<PrunedPhase> search_;
  WorkPoll poll_;
  std::vector<std::pair<double, int>> entries_;
  // The terms of the current step.
  double rm2_ = 0.0, twoTotal_ = 0.0, smax_ = 0.0, margin_ = 0.0;
};

// The frame on a square matrix from the start.
template <class Get, class Out>
void AgglomerateDense(int n, Get&& get, Agglomeration method, const LengthFloor& lengthFloor, WorkerPool* pool,
                      const std::function<void(int)>& progress, Out& C, EngineContext& context) {
  Dense cl(n);
  SquareDistances& M = cl.M;
  WorkPoll poll(context);
  for (int i = 1; i <= n; ++i) {
    poll.Spend(2 * static_cast<std::int64_t>(n));
    double* row = M[i];
    for (int j = 1; j <= n; ++j) row[j] = get(i, j);
  }
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += M[i][k];
    cl.S[i] = s;
  }
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += cl.S[i];
  cl.total = sum / 2;
  for (int x = 1; x <= n; ++x) cl.head[x] = cl.tail[x] = x;
  Objects objects(n);
  DenseSteps(cl, objects, n, n, method, lengthFloor, pool, progress, C, context);
}

// The frame on the packed triangle M (used up as the working matrix) with the row sums S.
template <class Out>
void AgglomeratePacked(const TriangleView& M, std::vector<double>& S, int n, Agglomeration method, const LengthFloor& lengthFloor,
                       WorkerPool* pool, const std::function<void(int)>& progress, Out& C, EngineContext& context) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += S[i];
  const double total = sum / 2;
  Objects objects(n);
  PrunedPhase pruned(M, S, n, method, lengthFloor, pool, context);
  // The square phase goes on from the step the pruned one stopped at.
  if (pruned.Start(total)) (void)pruned.Steps(kDenseFrom, progress, objects, C);
  const int r = pruned.Remaining();
  Dense cl(r);
  pruned.ToDense(cl);
  DenseSteps(cl, objects, n, r, method, lengthFloor, pool, progress, C, context);
}

bool UsesPrunedPhase(int n, Agglomeration method) { return method != Agglomeration::Addtree && n > kDenseFrom; }

// The pool of one method call, when the machine and the problem size make threads worth it.
std::unique_ptr<WorkerPool> MakePool(const EngineContext& context, int n, int minimumN) {
  if (n < minimumN) return nullptr;
  const int threads = WorkerPool::ResolveThreads(context.threads);
  if (threads <= 1) return nullptr;
  return std::make_unique<WorkerPool>(threads);
}

int PoolFrom(Agglomeration method) { return method == Agglomeration::Addtree ? 40 : 600; }

// The frame on a square matrix D of n objects, writing the square tree metric C.
void AgglomerateSquare(const SquareDistances& D, SquareDistances& C, int n, Agglomeration method, const LengthFloor& lengthFloor,
                       WorkerPool* pool, const std::function<void(int)>& progress, EngineContext& context) {
  SquareOut out{C};
  if (n <= 2) {
    for (int i = 1; i <= n; ++i) C[i][i] = 0.0;
    if (n == 2) C[1][2] = C[2][1] = D[1][2];
    return;
  }
  // The packed form holds one half: a matrix whose halves differ is joined as the square rules read it.
  WorkPoll poll(context);
  bool symmetric = true;
  for (int i = 1; i <= n && symmetric; ++i) {
    poll.Spend(n - i);
    for (int j = i + 1; j <= n; ++j) {
      if (!(D[i][j] == D[j][i])) {
        symmetric = false;
        break;
      }
    }
  }
  if (!symmetric || !UsesPrunedPhase(n, method)) {
    AgglomerateDense(n, [&](int i, int j) { return D[i][j]; }, method, lengthFloor, pool, progress, out, context);
    return;
  }
  LargeBuffer<double> cells(PackedSize(n));
  const TriangleView M(cells.data(), n);
  std::vector<double> S(static_cast<std::size_t>(n) + 1, 0.0);
  for (int i = 1; i <= n; ++i) {
    poll.Spend(2 * static_cast<std::int64_t>(n));
    const double* d = D[i];
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += d[k];
    S[i] = s;
    double* row = M.Row(i);
    for (int j = i + 1; j <= n; ++j) row[j] = d[j];
  }
  AgglomeratePacked(M, S, n, method, lengthFloor, pool, progress, out, context);
}

}  // namespace

void CMyFunctions::RunAgglomerative(const SquareDistances& D, SquareDistances& C, int variant) {
  try {
    const auto method = static_cast<Agglomeration>(variant);
    auto pool = MakePool(m_context, m_n, PoolFrom(method));
    AgglomerateSquare(D, C, m_n, method, MethodFloor(method), pool.get(), [this](int pos) { StepProgress(pos); },
                      m_context);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
  }
}

void CMyFunctions::RunNJ(const SquareDistances& D, SquareDistances& C) {
  RunAgglomerative(D, C, static_cast<int>(Agglomeration::Nj));
}

void CMyFunctions::RunUNJ(const SquareDistances& D, SquareDistances& C) {
  RunAgglomerative(D, C, static_cast<int>(Agglomeration::Unj));
}

void CMyFunctions::RunADDTREE(const SquareDistances& D, SquareDistances& C) {
  RunAgglomerative(D, C, static_cast<int>(Agglomeration::Addtree));
}

int CMyFunctions::BuildNjTree(const SquareDistances& D, SquareDistances& T, int n, double lengthFloor,
                              double floorBelow) {
  try {
    auto pool = MakePool(m_context, n, PoolFrom(Agglomeration::Nj));
    AgglomerateSquare(D, T, n, Agglomeration::Nj, LengthFloor{floorBelow, lengthFloor}, pool.get(), nullptr, m_context);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

void CMyFunctions::RunAgglomerativeOnTriangle(int method, const TriangleView& D, const TriangleView& C) {
  const int n = m_n;
  Agglomeration kind = Agglomeration::Nj;
  if (method == kMethodUnj) kind = Agglomeration::Unj;
  if (method == kMethodAddtree) kind = Agglomeration::Addtree;
  try {
    TriangleOut out{C};
    if (n <= 2) {
      if (n == 2) C.Cell(1, 2) = D.Cell(1, 2);
      return;
    }
    auto pool = MakePool(m_context, n, PoolFrom(kind));
    auto progress = [this](int pos) { StepProgress(pos); };
    if (!UsesPrunedPhase(n, kind)) {
      AgglomerateDense(n, [&](int i, int j) { return D.Get(i, j); }, kind, MethodFloor(kind), pool.get(), progress,
                       out, m_context);
      return;
    }
    // The row sums in the order of the plain rule, M[i][1] + ... + M[i][n], from one pass over the
    // rows: row i's cells before its diagonal were added as rows 1..i-1 went by.
    std::vector<double> S(static_cast<std::size_t>(n) + 1, 0.0);
    WorkPoll poll(m_context);
    for (int i = 1; i <= n; ++i) {
      poll.Spend(n - i);
      const double* row = D.Row(i);
      double s = S[i];
      for (int j = i + 1; j <= n; ++j) {
        s += row[j];
        S[j] += row[j];
      }
      S[i] = s;
    }
    AgglomeratePacked(D, S, n, kind, MethodFloor(kind), pool.get(), progress, out, m_context);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
  }
}

}  // namespace kauri
