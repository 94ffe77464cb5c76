// BioNJ: Neighbor Joining whose reduction weighs the two joined clusters by the variances of
// their distances, on one single-precision working matrix.

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "engine/MyFunctions.h"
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
void ComputeRowSums(BioNJMatrix& delta, int n, WorkerPool* pool) {
  const int blocks = (n + kRowSumBlock - 1) / kRowSumBlock;
  std::vector<double> own(static_cast<std::size_t>(n) + 1, 0.0);
  // column[b][y]: what the rows of block b add to the sum of slot y (rows below y only).
  std::vector<double> column(static_cast<std::size_t>(blocks) * (n + 1), 0.0);
  auto block = [&](int b) {
    double* col = column.data() + static_cast<std::size_t>(b) * (n + 1) + 1;
    const int first = std::max(2, b * kRowSumBlock + 1), last = std::min(n, (b + 1) * kRowSumBlock);
    for (int x = first; x <= last; ++x) {
      if (CMyFunctions::BioNJIsRemoved(delta, x)) continue;
      const float* row = delta[x] + 1;
      const int count = x - 1;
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
      own[x] = ((p0 + p1) + (p2 + p3)) + tail;
      for (y = 0; y < count; ++y) col[y] += row[y];
    }
  };
  if (pool != nullptr && pool->Size() > 1 && blocks > 1) {
    pool->Run(blocks, block);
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

// The pair search of BioNJ over the present slots, as BioNJFindBestPair does it: the first pair in
// scan order unless a later one is smaller by more than 0.000001. The row minima, taken in
// parallel, tell which rows can change the current best; only those are scanned one by one.
void FindBestPairFast(const BioNJMatrix& delta, const std::vector<float>& sums, int r, int n, WorkerPool* pool,
                      std::vector<float>& rowMin, int& a, int& b) {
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
    const int tasks = 4 * pool->Size();
    // Row x holds x - 1 pairs: cut 2..n into chunks of about equal numbers of pairs.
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
    pool->Run(static_cast<int>(bounds.size()) - 1, [&](int task) {
      for (int x = bounds[task]; x < bounds[task + 1]; ++x) rowFn(x);
    });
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

}  // namespace

void CMyFunctions::RunBioNJ(const SquareDistances& D, SquareDistances& C) {
  const int n = m_n;
  if (n <= 2) {
    for (int i = 1; i <= n; ++i) C[i][i] = 0.0;
    if (n == 2) C[1][2] = C[2][1] = D[1][2];
    return;
  }
  try {
    BioNJMatrix delta;
    delta.n = n;
    delta.stride = static_cast<std::size_t>(n) + 1;
    delta.cells = LargeBuffer<float>(delta.stride * delta.stride);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j) delta[i][j] = static_cast<float>(D[i][j]);
      }
    }
    std::vector<int> head(n + 1), tail(n + 1), next(n + 1, 0);
    std::vector<double> height(n + 1, 0.0);
    for (int x = 1; x <= n; ++x) head[x] = tail[x] = x;
    // Row sums also kept contiguously for the vectorised search, -infinity for removed slots.
    std::vector<float> sums(n + 1, 0.0f);
    std::vector<float> rowMin(n + 1, 0.0f);
    std::unique_ptr<WorkerPool> pool;
    if (n >= 600 && WorkerPool::ResolveThreads(m_context.threads) > 1) {
      pool = std::make_unique<WorkerPool>(m_context.threads);
    }

    int r = n;
    while (r > 3) {
      StepProgress(static_cast<int>(static_cast<unsigned>(n - r) * 1000u / static_cast<unsigned>(n)));
      ComputeRowSums(delta, n, pool.get());
      for (int i = 1; i <= n; ++i) {
        sums[i] = BioNJIsRemoved(delta, i) ? -std::numeric_limits<float>::infinity() : delta[i][i];
      }
      int a = 0, b = 0;
      FindBestPairFast(delta, sums, r, n, pool.get(), rowMin, a, b);
      if (a == 0) {
        // No finite criterion (values that are not numbers): join the first two present slots.
        for (int x = 1; x <= n && (a == 0 || b == 0); ++x) {
          if (BioNJIsRemoved(delta, x)) continue;
          if (b == 0) {
            b = x;
          } else {
            a = x;
          }
        }
      }
      const float vab = BioNJVariance(delta, a, b);
      float la = BioNJBranchLength(delta, a, b, r);
      float lb = BioNJBranchLength(delta, b, a, r);
      const double lambda = BioNJLambda(delta, a, b, vab, n, r);
      for (int k = 1; k <= n; ++k) {
        if (k == a || k == b || BioNJIsRemoved(delta, k)) continue;
        const float dk = BioNJReducedDistance(delta, a, la, b, lb, k, lambda);
        const float vk = BioNJReducedVariance(delta, a, b, k, lambda, vab);
        if (a > k) {
          delta[a][k] = dk;
          delta[k][a] = vk;
        } else {
          delta[k][a] = dk;
          delta[a][k] = vk;
        }
      }
      if (la < 0.00001f) la = 0.00001f;
      if (lb < 0.00001f) lb = 0.00001f;
      for (int y = head[b]; y != 0; y = next[y]) height[y] += lb;
      for (int x = head[a]; x != 0; x = next[x]) height[x] += la;
      for (int x = head[b]; x != 0; x = next[x]) {
        for (int y = head[a]; y != 0; y = next[y]) {
          const double v = height[x] + height[y];
          C[x][y] = v;
          C[y][x] = v;
        }
      }
      next[tail[a]] = head[b];
      tail[a] = tail[b];
      head[b] = tail[b] = 0;
      delta[b][0] = 1.0f;
      // A removed slot's distances are never read again; zero keeps whole-row sums exact.
      for (int y = 1; y < b; ++y) delta[b][y] = 0.0f;
      for (int x = b + 1; x <= n; ++x) delta[x][b] = 0.0f;
      --r;
    }
    StepProgress(RoundToNearest((n - 1.5) * 1000.0 / n));

    BioNJLastThree last = BioNJFinalLengths(delta, n);
    double l[3] = {last.l1, last.l2, last.l3};
    for (double& v : l) {
      if (v < 0.00001) v = 0.00001;
    }
    const int slot[3] = {last.i1, last.i2, last.i3};
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pairs) {
      for (int x = head[slot[p[0]]]; x != 0; x = next[x]) {
        for (int y = head[slot[p[1]]]; y != 0; y = next[y]) {
          const double v = height[x] + height[y] + l[p[0]] + l[p[1]];
          C[x][y] = v;
          C[y][x] = v;
        }
      }
    }
    for (int x = 1; x <= n; ++x) C[x][x] = 0.0;
  } catch (const std::bad_alloc&) {
    ReportNoMemory("Data matrix is too large - BioNJ");
  }
}

}  // namespace kauri
