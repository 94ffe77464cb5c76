// Neighbor Joining, UNJ and ADDTREE: one agglomerative frame, three pair criteria and reductions.

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/ScanKernels.h"
#include "engine/WorkerPool.h"

namespace kauri {
namespace {

enum class Agglomeration { Nj, Unj, Addtree };

// Below this many pairs a step's search runs on one thread.
constexpr long kParallelPairs = 1L << 17;

// The clusters of one run: the distances between them, their row sums and, per method, offsets
// or sizes; the objects of each slot as a linked list; each object's height above it.
struct Clusters {
  explicit Clusters(int n)
      : M(n), S(n + 1, 0.0), o(n + 1, 0.0), size(n + 1, 1.0), head(n + 1), tail(n + 1), next(n + 1, 0),
        height(n + 1, 0.0) {}
  SquareDistances M;
  std::vector<double> S, o, size;
  std::vector<int> head, tail, next;
  std::vector<double> height;
  double total = 0.0;
};

struct Pair {
  int a = 1, b = 2;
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
void ForEachRow(WorkerPool* pool, int r, Fn&& fn) {
  const long pairs = static_cast<long>(r) * (r - 1) / 2;
  if (pool == nullptr || pool->Size() == 1 || pairs < kParallelPairs) {
    for (int a = 1; a < r; ++a) fn(a);
    return;
  }
  const std::vector<int> bounds = RowChunks(r, 4 * pool->Size());
  pool->Run(static_cast<int>(bounds.size()) - 1, [&](int t) {
    for (int a = bounds[t]; a < bounds[t + 1]; ++a) fn(a);
  });
}

// Neighbor Joining: least (r-2) M[a][b] + (2 total - S[a] - S[b]), the first such pair winning;
// none below the bound 2 total (a matrix of zeros) takes (1, 2).
Pair FindNjPair(const Clusters& c, int r, WorkerPool* pool, std::vector<double>& rowMin) {
  const double rm2 = r - 2;
  const double twoTotal = 2 * c.total;
  const double* S = c.S.data();
  ForEachRow(pool, r, [&](int a) {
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
Pair FindUnjPair(const Clusters& c, int r, WorkerPool* pool, std::vector<double>& rowMin) {
  const double rm2 = r - 2;
  const double* S = c.S.data();
  ForEachRow(pool, r, [&](int a) { rowMin[a] = kernels::MinUnjRow(c.M[a], S, a + 1, r + 1, rm2, S[a]); });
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
Pair FindAddtreePair(const Clusters& c, int r, WorkerPool* pool, std::vector<double>& rowBest,
                     std::vector<int>& rowArg) {
  const SquareDistances& M = c.M;
  auto scoreRow = [&](int i) {
    int bestScore = -1, bestJ = i + 1;
    for (int j = i + 1; j <= r; ++j) {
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
    for (int i = 1; i < r; ++i) scoreRow(i);
  } else {
    pool->Run(r - 1, [&](int t) { scoreRow(t + 1); });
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

// A branch length below `below` becomes `value`.
struct LengthFloor {
  double below = 0.00001;
  double value = 0.00001;
};

// The engine's floors: below 0.00001, 0.00001 for NJ and 0.00005 for UNJ and ADDTREE.
LengthFloor MethodFloor(Agglomeration method) { return {0.00001, method == Agglomeration::Nj ? 0.00001 : 0.00005}; }

double Floor(double length, const LengthFloor& floor) { return length < floor.below ? floor.value : length; }

// The common frame: join two clusters per step until three remain, writing the tree metric C.
void Agglomerate(const SquareDistances& D, SquareDistances& C, int n, Agglomeration method, const LengthFloor& lengthFloor,
                 WorkerPool* pool, const std::function<void(int)>& progress) {
  if (n <= 2) {
    for (int i = 1; i <= n; ++i) C[i][i] = 0.0;
    if (n == 2) C[1][2] = C[2][1] = D[1][2];
    return;
  }
  Clusters cl(n);
  SquareDistances& M = cl.M;
  for (int i = 1; i <= n; ++i) std::copy(D[i] + 1, D[i] + n + 1, M[i] + 1);
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += M[i][k];
    cl.S[i] = s;
  }
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += cl.S[i];
  cl.total = sum / 2;
  for (int x = 1; x <= n; ++x) cl.head[x] = cl.tail[x] = x;

  std::vector<double> rowMin(n + 1, 0.0);
  std::vector<int> rowArg(n + 1, 0);
  std::vector<double>& S = cl.S;
  std::vector<double>& o = cl.o;
  std::vector<double>& size = cl.size;

  for (int r = n; r >= 4; --r) {
    if (progress) progress(static_cast<int>(static_cast<unsigned>(n - r + 1) * 1000u / static_cast<unsigned>(n)));

    Pair p;
    switch (method) {
      case Agglomeration::Nj: p = FindNjPair(cl, r, pool, rowMin); break;
      case Agglomeration::Unj: p = FindUnjPair(cl, r, pool, rowMin); break;
      case Agglomeration::Addtree: p = FindAddtreePair(cl, r, pool, rowMin, rowArg); break;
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

    // Tree metric between the two joined clusters.
    for (int x = cl.head[a]; x != 0; x = cl.next[x]) cl.height[x] += la;
    for (int y = cl.head[b]; y != 0; y = cl.next[y]) cl.height[y] += lb;
    for (int x = cl.head[a]; x != 0; x = cl.next[x]) {
      double* cx = C[x];
      const double hx = cl.height[x];
      for (int y = cl.head[b]; y != 0; y = cl.next[y]) {
        const double v = hx + cl.height[y];
        cx[y] = v;
        C[y][x] = v;
      }
    }
    cl.next[cl.tail[a]] = cl.head[b];
    cl.tail[a] = cl.tail[b];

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
  for (const auto& sp : slotPairs) {
    for (int x = cl.head[sp[0]]; x != 0; x = cl.next[x]) {
      for (int y = cl.head[sp[1]]; y != 0; y = cl.next[y]) {
        const double v = cl.height[x] + cl.height[y] + l[sp[0]] + l[sp[1]];
        C[x][y] = v;
        C[y][x] = v;
      }
    }
  }
  for (int x = 1; x <= n; ++x) C[x][x] = 0.0;
}

}  // namespace

namespace {

// The pool of one method call, when the machine and the problem size make threads worth it.
std::unique_ptr<WorkerPool> MakePool(const EngineContext& context, int n, int minimumN) {
  if (n < minimumN) return nullptr;
  const int threads = WorkerPool::ResolveThreads(context.threads);
  if (threads <= 1) return nullptr;
  return std::make_unique<WorkerPool>(threads);
}

}  // namespace

void CMyFunctions::RunAgglomerative(const SquareDistances& D, SquareDistances& C, int variant, int poolFrom) {
  try {
    auto pool = MakePool(m_context, m_n, poolFrom);
    const auto method = static_cast<Agglomeration>(variant);
    Agglomerate(D, C, m_n, method, MethodFloor(method), pool.get(), [this](int pos) { StepProgress(pos); });
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
  }
}

void CMyFunctions::RunNJ(const SquareDistances& D, SquareDistances& C) {
  RunAgglomerative(D, C, static_cast<int>(Agglomeration::Nj), 600);
}

void CMyFunctions::RunUNJ(const SquareDistances& D, SquareDistances& C) {
  RunAgglomerative(D, C, static_cast<int>(Agglomeration::Unj), 600);
}

void CMyFunctions::RunADDTREE(const SquareDistances& D, SquareDistances& C) {
  RunAgglomerative(D, C, static_cast<int>(Agglomeration::Addtree), 40);
}

int CMyFunctions::BuildNjTree(const SquareDistances& D, SquareDistances& T, int n, double lengthFloor,
                              double floorBelow) {
  try {
    auto pool = MakePool(m_context, n, 600);
    Agglomerate(D, T, n, Agglomeration::Nj, LengthFloor{floorBelow, lengthFloor}, pool.get(), nullptr);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

}  // namespace kauri
