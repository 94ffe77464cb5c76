// BioNJ: Neighbor Joining whose reduction weighs the two joined clusters by the variances of
// their distances, on one single-precision working matrix.

#include <algorithm>
#include <chrono>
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

float CMyFunctions::BioNJDistance(const BioNJMatrix& delta, int i, int j) {
  return i > j ? delta[i][j] : delta[j][i];
}

float CMyFunctions::BioNJVariance(const BioNJMatrix& delta, int i, int j) {
  return i < j ? delta[i][j] : delta[j][i];
}

int CMyFunctions::BioNJIsRemoved(const BioNJMatrix& delta, int i) { return static_cast<int>(delta[i][0]); }

float CMyFunctions::BioNJRowSum(const BioNJMatrix& delta, int i) { return delta[i][i]; }

namespace {

// Rows are summed in fixed blocks of this many, whatever the number of threads.
constexpr int kRowSumBlock = 64;

// The row sums of the present slots. The distance cells of removed slots are zero (RunBioNJ
// clears them), so rows are summed whole. Each sum is formed in double precision in a fixed
// order: the cells left of the diagonal in four interleaved partial sums, then the cells below
// it, block after block of rows; it is stored in single precision.
// The cells row[0..count) added in four interleaved partial sums, then the rest: the part of a
// row sum left of the diagonal.
double LeftOfDiagonal(const float* row, int count) {
  double p0 = 0, p1 = 0, p2 = 0, p3 = 0;
  int y = 0;
  for (; y + 4 <= count; y += 4) {
    p0 += row[y];
    p1 += row[y + 1];
    p2 += row[y + 2];
    p3 += row[y + 3];
  }
  double tail = 0;
  for (; y < count; ++y) tail += row[y];
  return ((p0 + p1) + (p2 + p3)) + tail;
}

void ComputeRowSums(BioNJMatrix& delta, int n, WorkerPool* pool, EngineContext* context = nullptr) {
  const int blocks = (n + kRowSumBlock - 1) / kRowSumBlock;
  std::vector<double> own(static_cast<std::size_t>(n) + 1, 0.0);
  // column[b][y]: what the rows of block b add to the sum of slot y (rows below y only).
  std::vector<double> column(static_cast<std::size_t>(blocks) * (n + 1), 0.0);
  auto block = [&](int b) {
    if (context != nullptr) context->Poll();
    double* col = column.data() + static_cast<std::size_t>(b) * (n + 1) + 1;
    const int first = std::max(2, b * kRowSumBlock + 1), last = std::min(n, (b + 1) * kRowSumBlock);
    for (int x = first; x <= last; ++x) {
      if (CMyFunctions::BioNJIsRemoved(delta, x)) continue;
      const float* row = delta[x] + 1;
      const int count = x - 1;
      own[x] = LeftOfDiagonal(row, count);
      for (int y = 0; y < count; ++y) col[y] += row[y];
    }
  };
  if (pool != nullptr && pool->Size() > 1 && blocks > 1) {
    pool->Run(blocks, block, context != nullptr ? context->WhileWaiting() : std::function<void()>{});
  } else {
    for (int b = 0; b < blocks; ++b) block(b);
  }
  for (int i = 1; i <= n; ++i) {
    if (CMyFunctions::BioNJIsRemoved(delta, i)) continue;
    double sum = own[i];
    for (int b = (i - 1) / kRowSumBlock; b < blocks; ++b) sum += column[static_cast<std::size_t>(b) * (n + 1) + i];
    delta[i][i] = static_cast<float>(sum);
  }
}

}  // namespace

void CMyFunctions::BioNJComputeRowSums(BioNJMatrix& delta, int n) { ComputeRowSums(delta, n, nullptr); }

float CMyFunctions::BioNJCriterion(const BioNJMatrix& delta, int i, int j, int r) {
  const float q = static_cast<float>(r - 2) * BioNJDistance(delta, i, j);
  const float q2 = q - BioNJRowSum(delta, i);
  return q2 - BioNJRowSum(delta, j);
}

void CMyFunctions::BioNJFindBestPair(const BioNJMatrix& delta, int r, int n, int& a, int& b) {
  double qmin = std::numeric_limits<double>::infinity();
  a = 0;
  b = 0;
  for (int x = 1; x <= n; ++x) {
    if (BioNJIsRemoved(delta, x)) continue;
    for (int y = 1; y < x; ++y) {
      if (BioNJIsRemoved(delta, y)) continue;
      const float q = BioNJCriterion(delta, x, y, r);
      if (q < qmin - 0.000001) {
        qmin = q;
        a = x;
        b = y;
      }
    }
  }
}

float CMyFunctions::BioNJBranchLength(const BioNJMatrix& delta, int i, int j, int r) {
  const float diff = BioNJRowSum(delta, i) - BioNJRowSum(delta, j);
  const float part = diff / static_cast<float>(r - 2);
  return 0.5f * (BioNJDistance(delta, i, j) + part);
}

double CMyFunctions::BioNJLambda(const BioNJMatrix& delta, int a, int b, float vab, int n, int r) {
  if (vab == 0.0f) return 0.5;
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (i == a || i == b || BioNJIsRemoved(delta, i)) continue;
    sum += static_cast<double>(BioNJVariance(delta, b, i)) - BioNJVariance(delta, a, i);
  }
  double lambda = 0.5 + sum / ((2.0 * r - 4.0) * vab);
  if (lambda > 1.0) lambda = 1.0;
  if (lambda < 0.0) lambda = 0.0;
  return lambda;
}

float CMyFunctions::BioNJReducedDistance(const BioNJMatrix& delta, int a, float la, int b, float lb, int k,
                                         double lambda) {
  return static_cast<float>(lambda * (static_cast<double>(BioNJDistance(delta, a, k)) - la) +
                            (1.0 - lambda) * (static_cast<double>(BioNJDistance(delta, b, k)) - lb));
}

float CMyFunctions::BioNJReducedVariance(const BioNJMatrix& delta, int a, int b, int k, double lambda, float vab) {
  return static_cast<float>(lambda * BioNJVariance(delta, a, k) + (1.0 - lambda) * BioNJVariance(delta, b, k) -
                            lambda * (1.0 - lambda) * vab);
}

float CMyFunctions::BioNJThreePointLength(const BioNJMatrix& delta, int i, int j, int k) {
  return 0.5f * (BioNJDistance(delta, i, j) + BioNJDistance(delta, i, k) - BioNJDistance(delta, j, k));
}

BioNJLastThree CMyFunctions::BioNJFinalLengths(const BioNJMatrix& delta, int n) {
  BioNJLastThree last;
  int found[3] = {0, 0, 0};
  int count = 0;
  for (int i = 1; i <= n && count < 3; ++i) {
    if (!BioNJIsRemoved(delta, i)) found[count++] = i;
  }
  last.i1 = found[0];
  last.i2 = found[1];
  last.i3 = found[2];
  last.l1 = BioNJThreePointLength(delta, last.i1, last.i2, last.i3);
  last.l2 = BioNJThreePointLength(delta, last.i2, last.i1, last.i3);
  last.l3 = BioNJThreePointLength(delta, last.i3, last.i2, last.i1);
  return last;
}

namespace {

constexpr long kParallelPairs = 1L << 17;

// Rows 2..n cut into about `tasks` chunks of about equal numbers of pairs (row x holds x - 1):
// chunk t is rows bounds[t] .. bounds[t + 1] - 1.
std::vector<int> PairChunks(int n, int tasks) {
  std::vector<int> bounds{2};
  double acc = 0.0;
  const double total = 0.5 * static_cast<double>(n) * (n - 1);
  int t = 1;
  for (int x = 2; x <= n; ++x) {
    acc += x - 1;
    if (acc >= total * t / tasks && x < n) {
      bounds.push_back(x + 1);
      ++t;
    }
  }
  bounds.push_back(n + 1);
  return bounds;
}

// The pair search of BioNJ over the present slots, as BioNJFindBestPair does it: the first pair in
// scan order unless a later one is smaller by more than 0.000001. The row minima, taken in
// parallel, tell which rows can change the current best; only those are scanned one by one.
void FindBestPairFast(const BioNJMatrix& delta, const std::vector<float>& sums, int r, int n, WorkerPool* pool,
                      std::vector<float>& rowMin, int& a, int& b, EngineContext& context) {
  const float rm2 = static_cast<float>(r - 2);
  auto rowFn = [&](int x) {
    rowMin[x] = CMyFunctions::BioNJIsRemoved(delta, x)
                    ? std::numeric_limits<float>::infinity()
                    : kernels::MinBioNjRow(delta[x] + 1, sums.data() + 1, x - 1, rm2, sums[x]);
  };
  const long pairs = static_cast<long>(n) * (n - 1) / 2;
  if (pool == nullptr || pool->Size() == 1 || pairs < kParallelPairs) {
    for (int x = 2; x <= n; ++x) rowFn(x);
  } else {
    const std::vector<int> bounds = PairChunks(n, 4 * pool->Size());
    pool->Run(
        static_cast<int>(bounds.size()) - 1,
        [&](int task) {
          for (int x = bounds[task]; x < bounds[task + 1]; ++x) rowFn(x);
        },
        context.WhileWaiting());
  }
  double qmin = std::numeric_limits<double>::infinity();
  a = 0;
  b = 0;
  for (int x = 2; x <= n; ++x) {
    if (!(static_cast<double>(rowMin[x]) < qmin - 0.000001)) continue;
    const float* row = delta[x];
    const float sx = sums[x];
    for (int y = 1; y < x; ++y) {
      const float q = (rm2 * row[y] - sx) - sums[y];  // removed slots give +infinity
      if (q < qmin - 0.000001) {
        qmin = q;
        a = x;
        b = y;
      }
    }
  }
}

// The row sum of one present slot exactly as ComputeRowSums forms it (the cells left of the
// diagonal in four interleaved partial sums, then the cells below it block by block); `present`
// lists the present slots in ascending order, the only rows below the diagonal that count.
double RowSumOf(const BioNJMatrix& delta, const std::vector<int>& present, int n, int i) {
  double sum = i >= 2 ? LeftOfDiagonal(delta[i] + 1, i - 1) : 0.0;
  const int blocks = (n + kRowSumBlock - 1) / kRowSumBlock;
  auto x = std::upper_bound(present.begin(), present.end(), i);
  for (int b = (i - 1) / kRowSumBlock; b < blocks; ++b) {
    double column = 0.0;
    const int last = std::min(n, (b + 1) * kRowSumBlock);
    for (; x != present.end() && *x <= last; ++x) column += delta[*x][i];
    sum += column;
  }
  return sum;
}

// A sum kept in two doubles (hi + lo), a few thousand times more precise than one.
struct WideSum {
  double hi = 0.0, lo = 0.0;
  void Add(double x) {
    const double s = hi + x;
    const double back = s - hi;
    lo += (hi - (s - back)) + (x - back);
    const double t = s + lo;
    lo -= t - s;
    hi = t;
  }
};

// One run of BioNJ on its working matrix. The row sums that the plain rule recomputes before
// every join are kept up to date instead: each slot's sum is also held exactly (to within far
// less than the rounding of the plain sum) with the sum of its magnitudes, so that the plain
// double sum is known to lie within a small interval; when every value of that interval rounds
// to the same float, that float is the plain rule's row sum, and otherwise the sum is formed
// again the plain way. The pair search evaluates only the pairs whose bound can reach the least
// criterion (PairSearch.h); the plain rule keeps the first pair unless a later one is smaller by
// more than 0.000001, which picks the first pair of least criterion whenever the floats next to
// that criterion lie more than 0.000001 from it, and the plain scan decides otherwise.
class BioNJRun {
 public:
  using Value = float;

  BioNJRun(BioNJMatrix& delta, int n, WorkerPool* pool, EngineContext& context)
      : delta_(delta),
        n_(n),
        pool_(pool),
        context_(context),
        idOfSlot_(static_cast<std::size_t>(n) + 1),
        slotOfId_(2 * static_cast<std::size_t>(n) + 1, 0),
        sums_(static_cast<std::size_t>(n) + 1, 0.0f),
        wide_(static_cast<std::size_t>(n) + 1),
        magnitude_(static_cast<std::size_t>(n) + 1, 0.0),
        rowMin_(static_cast<std::size_t>(n) + 1, 0.0f),
        search_(n, context) {
    // A row sum adds the cells left of the diagonal in four partial sums (a quarter of the row
    // each, then three additions), a block's cells below the diagonal one after the other (at
    // most kRowSumBlock), and those parts one block after the other.
    const int blocks = (n + kRowSumBlock - 1) / kRowSumBlock;
    depth_ = static_cast<double>((n + 3) / 4 + 3 + kRowSumBlock + blocks + 1);
    present_.reserve(static_cast<std::size_t>(n));
    for (int x = 1; x <= n; ++x) {
      present_.push_back(x);
      idOfSlot_[x] = slotOfId_[x] = x;
    }
    nextId_ = n + 1;
  }

  // The row sums of the first join, and what the later ones are kept from.
  void Start() {
    ComputeRowSums(delta_, n_, pool_, &context_);
    StartExactSums();
    for (int x = 1; x <= n_; ++x) sums_[x] = delta_[x][x];
    finite_ = std::isfinite(dabs_);
    for (int x = 1; x <= n_ && finite_; ++x) finite_ = std::isfinite(magnitude_[x]);
    if (finite_ && n_ > kPrunedFrom) {
      // Object x owns the pairs (x, y), y < x: the row left of its diagonal.
      search_.FillAll(n_, pool_, [&](int x, std::vector<std::pair<float, int>>& entries) {
        const float* row = delta_[x];
        for (int y = 1; y < x; ++y) entries.emplace_back(row[y], y);
      });
    }
  }

  // The exact sums, their magnitudes and the largest |distance| of the first join. With threads,
  // chunks of rows add their cells left of the diagonal to their own rows' sums and to sums of
  // the chunk's own, which are then added to each column's in chunk order.
  void StartExactSums() {
    const int n = n_;
    dabs_ = 0.0;
    if (pool_ == nullptr || pool_->Size() == 1) {
      WorkPoll poll(context_);
      for (int x = 1; x <= n; ++x) {
        poll.Spend(8 * static_cast<std::int64_t>(x));
        const float* row = delta_[x];
        double m = 0.0;
        for (int y = 1; y < x; ++y) {
          const double v = row[y];
          wide_[x].Add(v);
          wide_[y].Add(v);
          magnitude_[x] += std::abs(v);
          magnitude_[y] += std::abs(v);
          m = std::max(m, std::abs(v));
        }
        dabs_ = std::max(dabs_, m);
      }
      return;
    }
    const std::vector<int> bounds = PairChunks(n, 4 * pool_->Size());
    const int tasks = static_cast<int>(bounds.size()) - 1;
    const std::size_t width = static_cast<std::size_t>(n) + 1;
    std::vector<WideSum> columnSum(static_cast<std::size_t>(tasks) * width);
    std::vector<double> columnMagnitude(static_cast<std::size_t>(tasks) * width, 0.0), chunkMax(tasks, 0.0);
    RunTasks(tasks, [&](int t) {
      WideSum* column = columnSum.data() + static_cast<std::size_t>(t) * width;
      double* magnitude = columnMagnitude.data() + static_cast<std::size_t>(t) * width;
      double m = 0.0;
      WorkPoll poll(context_);
      for (int x = bounds[t]; x < bounds[t + 1]; ++x) {
        poll.Spend(8 * static_cast<std::int64_t>(x));
        const float* row = delta_[x];
        WideSum own;
        double ownMagnitude = 0.0;
        for (int y = 1; y < x; ++y) {
          const double v = row[y];
          own.Add(v);
          column[y].Add(v);
          ownMagnitude += std::abs(v);
          magnitude[y] += std::abs(v);
          m = std::max(m, std::abs(v));
        }
        wide_[x] = own;
        magnitude_[x] = ownMagnitude;
      }
      chunkMax[static_cast<std::size_t>(t)] = m;
    });
    for (int t = 0; t < tasks; ++t) {
      dabs_ = std::max(dabs_, chunkMax[static_cast<std::size_t>(t)]);
      const WideSum* column = columnSum.data() + static_cast<std::size_t>(t) * width;
      const double* magnitude = columnMagnitude.data() + static_cast<std::size_t>(t) * width;
      // The chunk's rows lie below the slots before its last row.
      for (int y = 1; y < bounds[t + 1] - 1; ++y) {
        wide_[y].Add(column[y].hi);
        wide_[y].Add(column[y].lo);
        magnitude_[y] += magnitude[y];
      }
    }
  }

  // The pair (a, b), a > b, the plain rule chooses among r present slots.
  void FindPair(int r, int& a, int& b) {
    r_ = r;
    a = b = 0;
    if (finite_ && r > kPrunedFrom && Prepare()) {
      const pairs::Best best = search_.Run(*this, pool_);
      if (best.first != 0) {
        const float q = static_cast<float>(best.q);
        if (static_cast<double>(q) < static_cast<double>(std::nextafter(q, std::numeric_limits<float>::infinity())) -
                                         0.000001) {
          a = best.first;
          b = best.second;
          return;
        }
      }
    }
    std::vector<float> sums(static_cast<std::size_t>(n_) + 1, -std::numeric_limits<float>::infinity());
    for (int x : present_) sums[static_cast<std::size_t>(x)] = sums_[static_cast<std::size_t>(x)];
    FindBestPairFast(delta_, sums, r, n_, pool_, rowMin_, a, b, context_);
  }

  // Joins b into a (the matrix, the row sums and the lists); the caller has taken the lengths.
  void Reduce(int a, int b, float la, float lb, double lambda, float vab) {
    BioNJMatrix& delta = delta_;
    const int id = nextId_++;
    // b leaves; a holds the new cluster, which owns its pairs with every other cluster.
    delta[b][0] = 1.0f;
    // Every present slot k takes its new distance and variance to a, its distance to b becomes 0
    // (a removed slot's distances are never read again; zero keeps the plain row sums as they
    // were), its exact row sum loses the distances to a and b and gains the new one, and its
    // plain row sum for the next join follows. Slots are independent (each writes only its own
    // cells and sums), so large steps share them out in fixed chunks.
    const int count = static_cast<int>(present_.size());
    const int tasks = Tasks(count);
    // With chunks, each keeps a sorted copy of the smallest distances the new cluster's list can
    // take from it, and the list is merged from them when every distance is a number.
    const bool lists = finite_ && r_ > kPrunedFrom;
    const int capacity = pairs::InitialCapacity(count - 2);
    const bool merge = lists && tasks > 1;
    if (static_cast<int>(taskEntries_.size()) < tasks) {
      taskEntries_.resize(static_cast<std::size_t>(tasks));
      taskSmallest_.resize(static_cast<std::size_t>(tasks));
      taskMax_.resize(static_cast<std::size_t>(tasks));
      taskRow_.resize(static_cast<std::size_t>(tasks));
      taskMagnitude_.resize(static_cast<std::size_t>(tasks));
    }
    auto reduce = [&](int t) {
      std::vector<std::pair<float, int>>& entries = taskEntries_[static_cast<std::size_t>(t)];
      entries.clear();
      double dmax = 0.0;
      WideSum row;  // the new cluster's distances of this chunk
      double magnitude = 0.0;
      const int from = static_cast<int>(static_cast<long>(count) * t / tasks);
      const int to = static_cast<int>(static_cast<long>(count) * (t + 1) / tasks);
      for (int q = from; q < to; ++q) {
        const int k = present_[static_cast<std::size_t>(q)];
        if (k == a || k == b) continue;
        const float dk = CMyFunctions::BioNJReducedDistance(delta, a, la, b, lb, k, lambda);
        const float vk = CMyFunctions::BioNJReducedVariance(delta, a, b, k, lambda, vab);
        float& dak = a > k ? delta[a][k] : delta[k][a];
        float& vak = a > k ? delta[k][a] : delta[a][k];
        float& dbk = b > k ? delta[b][k] : delta[k][b];
        const double oldA = dak, oldB = dbk;
        dak = dk;
        vak = vk;
        dbk = 0.0f;
        WideSum& w = wide_[static_cast<std::size_t>(k)];
        w.Add(dk);
        w.Add(-oldA);
        w.Add(-oldB);
        double& m = magnitude_[static_cast<std::size_t>(k)];
        m = (m - std::abs(oldA) - std::abs(oldB)) + std::abs(static_cast<double>(dk));
        dmax = std::max(dmax, std::abs(static_cast<double>(dk)));
        row.Add(dk);
        magnitude += std::abs(static_cast<double>(dk));
        entries.emplace_back(dk, idOfSlot_[static_cast<std::size_t>(k)]);
        if (!Derive(k)) Recompute(k, a, b);
      }
      taskMax_[static_cast<std::size_t>(t)] = dmax;
      if (merge && std::isfinite(magnitude)) {
        std::vector<std::pair<float, int>>& smallest = taskSmallest_[static_cast<std::size_t>(t)];
        smallest.assign(entries.begin(), entries.end());
        KeepSmallest(smallest, capacity);
      }
      taskRow_[static_cast<std::size_t>(t)] = row;
      taskMagnitude_[static_cast<std::size_t>(t)] = magnitude;
    };
    RunTasks(tasks, reduce);
    entries_.clear();
    WideSum row;
    double magnitude = 0.0;
    for (int t = 0; t < tasks; ++t) {
      dabs_ = std::max(dabs_, taskMax_[static_cast<std::size_t>(t)]);
      row.Add(taskRow_[static_cast<std::size_t>(t)].hi);
      row.Add(taskRow_[static_cast<std::size_t>(t)].lo);
      magnitude += taskMagnitude_[static_cast<std::size_t>(t)];
    }
    bool merged = merge;
    for (int t = 0; t < tasks && merged; ++t) merged = std::isfinite(taskMagnitude_[static_cast<std::size_t>(t)]);
    if (lists && !merged) {
      for (int t = 0; t < tasks; ++t) {
        const auto& part = taskEntries_[static_cast<std::size_t>(t)];
        entries_.insert(entries_.end(), part.begin(), part.end());
      }
    }
    present_.erase(std::find(present_.begin(), present_.end(), b));
    slotOfId_[static_cast<std::size_t>(idOfSlot_[a])] = 0;
    slotOfId_[static_cast<std::size_t>(idOfSlot_[b])] = 0;
    idOfSlot_[b] = 0;
    idOfSlot_[a] = id;
    slotOfId_[static_cast<std::size_t>(id)] = a;
    if (finite_ && r_ > kPrunedFrom) {
      search_.lists[static_cast<std::size_t>(b)].Release();
      search_.Refilled(b);
      if (merged) {
        MergeList(search_.lists[static_cast<std::size_t>(a)], tasks, capacity, count - 2);
      } else {
        pairs::FillList(search_.lists[static_cast<std::size_t>(a)], entries_,
                        pairs::InitialCapacity(static_cast<int>(entries_.size())));
      }
      search_.Refilled(a);
    }
    // The row sum of the new cluster, whose every distance is new: from its exact sum when that
    // settles the rounding, formed the plain way otherwise.
    (a > b ? delta[a][b] : delta[b][a]) = 0.0f;
    wide_[static_cast<std::size_t>(a)] = row;
    magnitude_[static_cast<std::size_t>(a)] = magnitude;
    if (!Derive(a)) Set(a, static_cast<float>(RowSumOf(delta_, present_, n_, a)));
    finite_ = finite_ && std::isfinite(dabs_);
  }

  [[nodiscard]] const std::vector<int>& Present() const { return present_; }

  // The sum over the present slots i other than a and b, in slot order, of v(b, i) - v(a, i).
  // Large steps form the terms in chunks side by side (their reads go down two columns) and add
  // them in order.
  double VarianceDifference(int a, int b) {
    const int count = static_cast<int>(present_.size());
    const int tasks = Tasks(count);
    if (tasks == 1) {
      double sum = 0.0;
      for (int i : present_) {
        if (i == a || i == b) continue;
        sum += static_cast<double>(CMyFunctions::BioNJVariance(delta_, b, i)) - CMyFunctions::BioNJVariance(delta_, a, i);
      }
      return sum;
    }
    terms_.resize(static_cast<std::size_t>(count));
    RunTasks(tasks, [&](int t) {
      const int from = static_cast<int>(static_cast<long>(count) * t / tasks);
      const int to = static_cast<int>(static_cast<long>(count) * (t + 1) / tasks);
      for (int q = from; q < to; ++q) {
        const int i = present_[static_cast<std::size_t>(q)];
        terms_[static_cast<std::size_t>(q)] =
            i == a || i == b ? 0.0
                             : static_cast<double>(CMyFunctions::BioNJVariance(delta_, b, i)) -
                                   CMyFunctions::BioNJVariance(delta_, a, i);
      }
    });
    double sum = 0.0;
    for (int q = 0; q < count; ++q) {
      const int i = present_[static_cast<std::size_t>(q)];
      if (i != a && i != b) sum += terms_[static_cast<std::size_t>(q)];
    }
    return sum;
  }

  // What the pair search asks of the method; handles are slots.
  [[nodiscard]] int Count() const { return static_cast<int>(present_.size()); }
  [[nodiscard]] int Handle(int k) const { return present_[static_cast<std::size_t>(k - 1)]; }
  [[nodiscard]] int Partner(int id) const { return slotOfId_[static_cast<std::size_t>(id)]; }
  [[nodiscard]] double Slope() const { return r_ - 2; }
  [[nodiscard]] double Margin() const { return margin_; }
  [[nodiscard]] double Bound(int x) const { return -static_cast<double>(sums_[static_cast<std::size_t>(x)]) - smax_; }
  [[nodiscard]] double Criterion(int h1, int h2, float d) const {
    const int x = std::max(h1, h2), y = std::min(h1, h2);
    const float q = static_cast<float>(r_ - 2) * d;
    const float q2 = q - sums_[static_cast<std::size_t>(x)];
    return q2 - sums_[static_cast<std::size_t>(y)];
  }
  [[nodiscard]] std::pair<int, int> Key(int h1, int h2) const { return {std::max(h1, h2), std::min(h1, h2)}; }
  // The scan runs x = 2..n, and for each x, y = 1..x-1.
  [[nodiscard]] bool Before(std::pair<int, int> x, std::pair<int, int> y) const { return x < y; }
  template <class Fn>
  void ForEachOwned(int h, Fn&& fn) const {
    const int id = idOfSlot_[static_cast<std::size_t>(h)];
    if (id <= n_) {
      const float* row = delta_[h];
      for (int y : present_) {
        if (y >= h) break;
        if (idOfSlot_[static_cast<std::size_t>(y)] == y) fn(y, y, row[y]);
      }
    } else {
      for (int k : present_) {
        if (k != h && idOfSlot_[static_cast<std::size_t>(k)] < id) {
          fn(k, idOfSlot_[static_cast<std::size_t>(k)], CMyFunctions::BioNJDistance(delta_, h, k));
        }
      }
    }
  }

 private:
  // Below this many slots the plain scan is as quick.
  static constexpr int kPrunedFrom = 256;

  // The chunks a step's reduction of `count` slots is cut into: one below the size threads pay
  // for (a few microseconds of work per slot and thread).
  [[nodiscard]] int Tasks(int count) const {
    return pool_ != nullptr && pool_->Size() > 1 && count >= 4000 ? 2 * pool_->Size() : 1;
  }

  template <class Fn>
  void RunTasks(int tasks, Fn&& fn) {
    if (tasks == 1) {
      fn(0);
    } else {
      pool_->Run(tasks, fn, context_.WhileWaiting());
    }
  }

  bool Prepare() {
    double smax = -std::numeric_limits<double>::infinity(), sabs = 0.0;
    for (int x : present_) {
      const double s = sums_[static_cast<std::size_t>(x)];
      smax = std::max(smax, s);
      sabs = std::max(sabs, std::abs(s));
    }
    smax_ = smax;
    // Three roundings to single precision of terms no larger than these.
    const double z = (r_ - 2) * dabs_ + 2 * sabs;
    if (!(z < 1e30)) return false;
    margin_ = z * 0x1p-20;
    return true;
  }

  // The plain rule's row sum of slot k from the exact one, when the interval allows it.
  bool Derive(int k) {
    const WideSum& w = wide_[static_cast<std::size_t>(k)];
    const double m = magnitude_[static_cast<std::size_t>(k)];
    if (!(m >= 0.0) || !(m < 1e300)) return false;
    // Each term of the plain sum passes through at most depth_ additions, so the sum lies
    // within depth_ u m of the exact one (to first order); the bound is taken twice over to
    // cover the roundings of the exact sum, of m and of this test.
    const double bound = 0x1p-52 * depth_ * m;
    const float lower = static_cast<float>((w.hi - bound) + w.lo);
    const float upper = static_cast<float>((w.hi + bound) + w.lo);
    if (lower != upper) return false;
    Set(k, lower);
    return true;
  }

  // The plain row sum of k, formed as the plain rule forms it, and its exact sum, once b has left
  // (b may still be listed among the present slots: its distance to k is 0 by then).
  void Recompute(int k, int, int b) {
    Set(k, static_cast<float>(RowSumOf(delta_, present_, n_, k)));
    WideSum w;
    double m = 0.0;
    for (int y : present_) {
      if (y == k || y == b) continue;
      const double v = CMyFunctions::BioNJDistance(delta_, k, y);
      w.Add(v);
      m += std::abs(v);
    }
    wide_[static_cast<std::size_t>(k)] = w;
    magnitude_[static_cast<std::size_t>(k)] = m;
  }

  // Keeps the `capacity` smallest entries (distance, partner) of a chunk, ascending, as FillList
  // orders them.
  static void KeepSmallest(std::vector<std::pair<float, int>>& entries, int capacity) {
    const int count = static_cast<int>(entries.size());
    if (capacity < count) {
      std::nth_element(entries.begin(), entries.begin() + capacity, entries.end(), EntryBefore);
      entries.resize(static_cast<std::size_t>(capacity));
    }
    std::sort(entries.begin(), entries.end(), EntryBefore);
  }

  static bool EntryBefore(const std::pair<float, int>& x, const std::pair<float, int>& y) {
    return x.first < y.first || (x.first == y.first && x.second < y.second);
  }

  // The list FillList makes of all `count` entries with this capacity, from the chunks' sorted
  // smallest entries: the smallest of the chunks' first ones, one after the other.
  void MergeList(pairs::OwnedList<float>& list, int tasks, int capacity, int count) {
    list.value.resize(static_cast<std::size_t>(capacity));
    list.partner.resize(static_cast<std::size_t>(capacity));
    at_.assign(static_cast<std::size_t>(tasks), 0);
    for (int e = 0; e < capacity; ++e) {
      int from = -1;
      for (int t = 0; t < tasks; ++t) {
        const auto& part = taskSmallest_[static_cast<std::size_t>(t)];
        const std::size_t i = at_[static_cast<std::size_t>(t)];
        if (i == part.size()) continue;
        if (from < 0 || EntryBefore(part[i], taskSmallest_[static_cast<std::size_t>(from)][at_[static_cast<std::size_t>(from)]])) {
          from = t;
        }
      }
      const auto& entry = taskSmallest_[static_cast<std::size_t>(from)][at_[static_cast<std::size_t>(from)]++];
      list.value[static_cast<std::size_t>(e)] = entry.first;
      list.partner[static_cast<std::size_t>(e)] = entry.second;
    }
    list.value.shrink_to_fit();
    list.partner.shrink_to_fit();
    list.first = 0;
    list.capacity = capacity;
    list.complete = capacity == count;
  }

  void Set(int k, float sum) {
    sums_[static_cast<std::size_t>(k)] = sum;
    delta_[k][k] = sum;
  }

  BioNJMatrix& delta_;
  int n_;
  WorkerPool* pool_;
  EngineContext& context_;
  int r_ = 0;
  int nextId_ = 0;
  bool finite_ = true;
  double depth_ = 0.0;  // additions a term of a plain row sum passes through, at most
  double dabs_ = 0.0;  // at least the largest |distance| of the present pairs
  std::vector<int> present_;  // ascending
  std::vector<int> idOfSlot_, slotOfId_;
  std::vector<float> sums_;
  std::vector<WideSum> wide_;
  std::vector<double> magnitude_;
  std::vector<float> rowMin_;
  pairs::Search<BioNJRun> search_;
  std::vector<std::pair<float, int>> entries_;
  std::vector<std::vector<std::pair<float, int>>> taskEntries_;
  std::vector<std::vector<std::pair<float, int>>> taskSmallest_;  // sorted, for the merge
  std::vector<double> taskMax_;
  std::vector<WideSum> taskRow_;
  std::vector<double> taskMagnitude_;
  std::vector<std::size_t> at_;
  std::vector<double> terms_;
  double smax_ = 0.0, margin_ = 0.0;
};

// BioNJ on the working matrix `delta` (distances and variances set); writes the tree metric.
template <class Out>
void RunBioNJOn(BioNJMatrix& delta, int n, WorkerPool* pool, const std::function<void(int)>& progress, Out&& C,
                EngineContext& context) {
  std::vector<int> head(n + 1), tail(n + 1), next(n + 1, 0), size(n + 1, 1);
  std::vector<double> height(n + 1, 0.0);
  for (int x = 1; x <= n; ++x) head[x] = tail[x] = x;
  BioNJRun run(delta, n, pool, context);
  run.Start();
  WorkPoll poll(context);
  int r = n;
  while (r > 3) {
    progress(static_cast<int>(static_cast<unsigned>(n - r) * 1000u / static_cast<unsigned>(n)));
    poll.Spend(16 * static_cast<std::int64_t>(r));
    int a = 0, b = 0;
    run.FindPair(r, a, b);
    if (a == 0) {
      // No finite criterion (values that are not numbers): join the first two present slots.
      b = run.Present()[0];
      a = run.Present()[1];
    }
    const float vab = CMyFunctions::BioNJVariance(delta, a, b);
    float la = CMyFunctions::BioNJBranchLength(delta, a, b, r);
    float lb = CMyFunctions::BioNJBranchLength(delta, b, a, r);
    double lambda = 0.5;
    if (vab != 0.0f) {
      const double sum = run.VarianceDifference(a, b);
      lambda = 0.5 + sum / ((2.0 * r - 4.0) * vab);
      if (lambda > 1.0) lambda = 1.0;
      if (lambda < 0.0) lambda = 0.0;
    }
    run.Reduce(a, b, la, lb, lambda, vab);
    if (la < 0.00001f) la = 0.00001f;
    if (lb < 0.00001f) lb = 0.00001f;
    for (int y = head[b]; y != 0; y = next[y]) height[y] += lb;
    for (int x = head[a]; x != 0; x = next[x]) height[x] += la;
    // The metric between two large clusters is written a row at a time between polls.
    const std::int64_t cells = static_cast<std::int64_t>(size[a]) * size[b];
    const bool byRow = cells >= poll.Every();
    if (!byRow) poll.Spend(cells);
    for (int x = head[b]; x != 0; x = next[x]) {
      if (byRow) poll.Spend(size[a]);
      for (int y = head[a]; y != 0; y = next[y]) C.Set(x, y, height[x] + height[y]);
    }
    next[tail[a]] = head[b];
    tail[a] = tail[b];
    size[a] += size[b];
    head[b] = tail[b] = 0;
    --r;
  }
  progress(RoundToNearest((n - 1.5) * 1000.0 / n));

  const BioNJLastThree last = CMyFunctions::BioNJFinalLengths(delta, n);
  double l[3] = {last.l1, last.l2, last.l3};
  for (double& v : l) {
    if (v < 0.00001) v = 0.00001;
  }
  const int slot[3] = {last.i1, last.i2, last.i3};
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& p : pairs) {
    for (int x = head[slot[p[0]]]; x != 0; x = next[x]) {
      poll.Spend(size[slot[p[1]]]);
      for (int y = head[slot[p[1]]]; y != 0; y = next[y]) C.Set(x, y, height[x] + height[y] + l[p[0]] + l[p[1]]);
    }
  }
}

std::unique_ptr<WorkerPool> MakePool(const EngineContext& context, int n) {
  if (n >= 600 && WorkerPool::ResolveThreads(context.threads) > 1) {
    return std::make_unique<WorkerPool>(context.threads, std::chrono::microseconds{200});
  }
  return nullptr;
}

BioNJMatrix MakeWorkingMatrix(int n) {
  BioNJMatrix delta;
  delta.n = n;
  delta.stride = static_cast<std::size_t>(n) + 1;
  delta.cells = LargeBuffer<float>(delta.stride * delta.stride);
  return delta;
}

}  // namespace

void CMyFunctions::RunBioNJ(const SquareDistances& D, SquareDistances& C) {
  const int n = m_n;
  if (n <= 2) {
    for (int i = 1; i <= n; ++i) C[i][i] = 0.0;
    if (n == 2) C[1][2] = C[2][1] = D[1][2];
    return;
  }
  try {
    BioNJMatrix delta = MakeWorkingMatrix(n);
    // Distances below the diagonal, variances above; every variance starts as its distance.
    WorkPoll poll(m_context);
    for (int i = 1; i <= n; ++i) {
      poll.Spend(n);
      for (int j = 1; j <= n; ++j) {
        if (i != j) delta[i][j] = static_cast<float>(D[i][j]);
      }
    }
    struct Out {
      SquareDistances& C;
      void Set(int x, int y, double v) {
        C[x][y] = v;
        C[y][x] = v;
      }
    };
    auto pool = MakePool(m_context, n);
    RunBioNJOn(delta, n, pool.get(), [this](int pos) { StepProgress(pos); }, Out{C}, m_context);
    for (int x = 1; x <= n; ++x) C[x][x] = 0.0;
  } catch (const std::bad_alloc&) {
    ReportNoMemory("Data matrix is too large - BioNJ");
  }
}

void CMyFunctions::RunBioNJOnTriangle(const TriangleView& D, const TriangleView& C) {
  const int n = m_n;
  if (n <= 2) {
    if (n == 2) C.Cell(1, 2) = D.Cell(1, 2);
    return;
  }
  try {
    BioNJMatrix delta = MakeWorkingMatrix(n);
    auto pool = MakePool(m_context, n);
    // The method reads D no more once it is copied: its memory goes back to the system as the
    // copy goes. Row i of the working matrix takes column i of D below the diagonal and row i
    // above it; filled from the last row up, it leaves row i of D used up.
    // Rows go a block at a time, so that column i of D is read in short contiguous runs of rows;
    // with threads, a block's rows are shared out eight at a time.
    auto fillRows = [&](int lo, int hi) {  // rows lo .. hi - 1
      for (int j = 1; j < hi - 1; ++j) {
        const double* row = D.Row(j);
        for (int i = std::max(lo, j + 1); i < hi; ++i) delta[i][j] = static_cast<float>(row[i]);
      }
      for (int i = lo; i < hi; ++i) {
        const double* row = D.Row(i);
        float* out = delta[i];
        for (int j = i + 1; j <= n; ++j) out[j] = static_cast<float>(row[j]);
      }
    };
    double* released = D.data() + PackedSize(n);
    constexpr int kBlock = 64, kShare = 8;
    for (int end = n + 1; end > 1; end -= kBlock) {
      m_context.Poll();
      const int begin = std::max(1, end - kBlock);  // rows begin .. end - 1
      if (pool != nullptr) {
        pool->Run(
            (end - begin + kShare - 1) / kShare,
            [&](int t) {
              const int lo = begin + t * kShare;
              fillRows(lo, std::min(end, lo + kShare));
            },
            m_context.WhileWaiting());
      } else {
        fillRows(begin, end);
      }
      double* first = D.Row(begin) + begin + 1;
      if (released - first >= 1 << 18 || begin == 1) {
        ReleasePages(first, static_cast<std::size_t>(released - first) * sizeof(double));
        released = first;
      }
    }
    struct Out {
      const TriangleView& C;
      void Set(int x, int y, double v) { C.Cell(x, y) = v; }
    };
    RunBioNJOn(delta, n, pool.get(), [this](int pos) { StepProgress(pos); }, Out{C}, m_context);
  } catch (const std::bad_alloc&) {
    ReportNoMemory("Data matrix is too large - BioNJ");
  }
}

}  // namespace kauri
