// The reticulogram: the rebuilt tree and its statistics, recovery of a known reticulation, the
// stop rules in their order, the bounds of every reticulation's length, and every choice of the
// search against a plain reference that forms every sum over all pairs in their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

// Shortest-path distances between all vertices of the first m edges.
std::vector<std::vector<double>> NetworkDistances(const std::vector<std::int32_t>& vertices,
                                                  const std::vector<double>& lengths, int m, int V) {
  std::vector<std::vector<std::pair<int, double>>> adj(V + 1);
  for (int k = 0; k < m; ++k) {
    adj[vertices[2 * k]].push_back({vertices[2 * k + 1], lengths[k]});
    adj[vertices[2 * k + 1]].push_back({vertices[2 * k], lengths[k]});
  }
  std::vector<std::vector<double>> dist(V + 1, std::vector<double>(V + 1, std::numeric_limits<double>::infinity()));
  for (int s = 1; s <= V; ++s) {
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[s][s] = 0.0;
    heap.push({0.0, s});
    while (!heap.empty()) {
      auto [d, v] = heap.top();
      heap.pop();
      if (d > dist[s][v]) continue;
      for (auto [w, l] : adj[v]) {
        if (d + l < dist[s][w]) {
          dist[s][w] = d + l;
          heap.push({d + l, w});
        }
      }
    }
  }
  return dist;
}

struct Network {
  EdgeList edges;
  int count = 0;
  std::vector<double> LS, Q;
  SquareDistances T;
  std::vector<RecordedMessage> messages;
};

Network Reticulate(const SquareDistances& D, const SquareDistances& T0, int K, int criterion,
                   const SquareDistances* weights = nullptr, int threads = 0) {
  const int n = D.n();
  const int Pmax = (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
  const int room = std::min(K, Pmax);
  Network r;
  r.edges = EdgeList(2 * n - 3 + room);
  r.LS.assign(room + 1, -1.0);
  r.Q.assign(room + 1, -1.0);
  r.T = T0;
  RecordingUi ui;
  EngineContext ctx(ui);
  ctx.threads = threads;
  CMyFunctions f(ctx);
  f.m_n = n;
  const SquareDistances W = weights != nullptr ? *weights : SquareDistances::Constant(n, 1.0);
  f.BuildReticulogram(n, D, r.T, r.edges.vertices, r.edges.lengths, criterion, W, K, r.count, r.LS, r.Q);
  r.messages = ui.Messages();
  EXPECT_EQ(ctx.runStatus, 1);
  return r;
}

// The tree metric of the NJ tree of D, refitted as the runner does.
SquareDistances FittedTree(const SquareDistances& D) {
  const int n = D.n();
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  f.m_n = n;
  SquareDistances C(n), T(n);
  f.RunNJ(D, C);
  EdgeList e(2 * n);
  const SquareDistances W = SquareDistances::Constant(n, 1.0);
  EXPECT_EQ(f.RefitEdgeLengths(D, C, T, W, 3 * n, e.vertices, e.lengths), 1);
  return T;
}

double TreeSquares(const SquareDistances& D, const SquareDistances& T) {
  double s = 0;
  for (int i = 1; i < D.n(); ++i)
    for (int j = i + 1; j <= D.n(); ++j) s += (D[i][j] - T[i][j]) * (D[i][j] - T[i][j]);
  return s;
}

// A plain reference of the whole process, written step by step from the description of the method:
// the tree rebuilt along the circular order, then every step searching every vertex pair, every
// group and every object pair in their order, each score a sum over all object pairs.
using Matrix = std::vector<std::vector<double>>;

struct LiteralRun {
  int count = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths, LS, Q;
  Matrix M;
};

struct LiteralChoice {
  bool found = false;
  int U = 0, V = 0;
  double l = 0.0, ls = 0.0;
};

LiteralChoice LiteralStep(int n, const SquareDistances& D, const SquareDistances& W, const Matrix& M,
                          const std::vector<std::vector<char>>& adjacent) {
  struct Entry {
    double d, through;
    int i, j;
  };
  LiteralChoice best;
  for (int u = 1; u <= 2 * n - 3; ++u) {
    for (int v = u + 1; v <= 2 * n - 2; ++v) {
      if (adjacent[u][v]) continue;
      std::vector<Entry> list;
      for (int i = 1; i < n; ++i)
        for (int j = i + 1; j <= n; ++j) {
          const double through = std::min(M[i][u] + M[v][j], M[j][u] + M[v][i]);
          const double d = M[i][j] - through;
          if (d > 1e-6) list.push_back({d, through, i, j});
        }
      if (list.empty()) continue;
      std::stable_sort(list.begin(), list.end(), [](const Entry& x, const Entry& y) { return x.d > y.d; });
      std::vector<std::size_t> starts{0};
      for (std::size_t e = 1; e < list.size(); ++e)
        if (list[e - 1].d - list[e].d > 1e-6) starts.push_back(e);
      const std::size_t G = starts.size();
      bool have = false;
      double pairScore = 0.0, pairLength = 0.0;
      for (std::size_t g = 0; g < G; ++g) {
        const std::size_t end = g + 1 < G ? starts[g + 1] : list.size();
        double Vg = 0.0, Bg = 0.0;
        for (std::size_t e = 0; e < end; ++e) {
          Vg += W[list[e].i][list[e].j];
          Bg += W[list[e].i][list[e].j] * (D[list[e].i][list[e].j] - list[e].through);
        }
        const double lo = (g + 1 < G ? list[starts[g + 1]].d : -1e-6) + 1e-6;
        const double hi = list[starts[g]].d;
        double l;
        if (Vg != 0 && lo <= Bg / Vg && Bg / Vg <= hi) {
          l = Bg / Vg;
        } else {
          double sLo = 0.0, sHi = 0.0;
          for (std::size_t e = 0; e < end; ++e) {
            const double x = list[e].through - D[list[e].i][list[e].j] + lo;
            const double y = list[e].through - D[list[e].i][list[e].j] + hi;
            sLo += x * x;
            sHi += y * y;
          }
          l = sLo < sHi ? lo : hi;
        }
        double score = 0.0;
        for (int i = 1; i < n; ++i)
          for (int j = i + 1; j <= n; ++j) {
            double dd = M[i][j];
            if (M[i][u] + M[j][v] + l < M[i][j])
              dd = M[i][u] + M[j][v] + l;
            else if (M[i][v] + M[j][u] + l < M[i][j])
              dd = M[i][v] + M[j][u] + l;
            score += W[i][j] * ((D[i][j] - dd) * (D[i][j] - dd));
          }
        if (!have || score < pairScore) {
          have = true;
          pairScore = score;
          pairLength = l;
        }
      }
      if (!best.found || pairScore < best.ls) best = {true, u, v, pairLength, pairScore};
    }
  }
  return best;
}

LiteralRun LiteralReticulogram(const SquareDistances& D, const SquareDistances& T, const SquareDistances& W, int K,
                               int criterion) {
  const int n = D.n(), V = 2 * n - 2, treeEdges = 2 * n - 3;
  LiteralRun run;
  Matrix& M = run.M;
  M.assign(V + 1, std::vector<double>(V + 1, 0.0));
  std::vector<int> order(n + 1, 0);
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  f.m_n = n;
  f.CircularOrder(T, order, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) M[i][j] = T[i][j];
  struct Segment {
    int nearV, farV;
    double length;
  };
  std::vector<Segment> path{{order[1], order[2], T[order[1]][order[2]]}}, edges;
  const int a = order[1];
  for (int k = 2; k <= n - 1; ++k) {
    const int y = order[k], z = order[k + 1], v = n - 1 + k;
    double x = (T[a][y] + T[a][z] - T[y][z]) / 2;
    double q = (T[a][z] + T[y][z] - T[a][y]) / 2;
    if (q <= 1e-5) q = 1e-5;
    const bool atA = x <= 1e-5;
    std::size_t t = 0;
    double cum = 0.0;
    if (atA) {
      x = 0.0;
      t = 1;
    } else {
      while (x - 1e-5 > cum && t < path.size()) cum += path[t++].length;
    }
    const Segment seg = path[t - 1];
    const int A = seg.nearV, B = seg.farV;
    edges.push_back({v, B, atA ? path[0].length : std::max(cum - x, 0.0)});
    for (std::size_t s = t; s < path.size(); ++s) edges.push_back(path[s]);
    const double lenA = atA ? 0.0 : x - (cum - seg.length);
    const double lenB = atA ? path[0].length : cum - x;
    std::vector<int> placed(order.begin() + 1, order.begin() + k + 1);
    for (int w = n + 1; w <= n + k - 2; ++w) placed.push_back(w);
    for (int w : placed) M[v][w] = M[w][v] = M[B][w] < M[A][w] ? lenB + M[B][w] : lenA + M[A][w];
    M[v][v] = 0.0;
    M[z][v] = M[v][z] = q;
    for (int w = n + 1; w <= n + k - 2; ++w) M[z][w] = M[w][z] = q + M[v][w];
    path[t - 1] = {A, v, atA ? 1e-5 : lenA};
    path.resize(t);
    path.push_back({v, z, q});
  }
  for (const Segment& s : path) edges.push_back(s);
  std::vector<std::vector<char>> adjacent(V + 1, std::vector<char>(V + 1, 0));
  for (const Segment& e : edges) {
    run.vertices.push_back(e.nearV);
    run.vertices.push_back(e.farV);
    run.lengths.push_back(std::abs(e.length - 1e-5) <= 1e-5 ? 0.0 : e.length);
    adjacent[e.nearV][e.farV] = adjacent[e.farV][e.nearV] = 1;
  }
  const int P = n * (n - 1) / 2 - 2 * n + 3;
  const int Pmax = (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
  auto criterionOf = [&](double ls, int k) { return criterion == 2 ? ls / (P - k) : std::sqrt(ls) / (P - k); };
  double ls0 = 0.0;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) ls0 += W[i][j] * ((D[i][j] - M[i][j]) * (D[i][j] - M[i][j]));
  run.LS.push_back(ls0);
  run.Q.push_back(criterionOf(ls0, 0));
  for (int k = 1; k <= K; ++k) {
    const LiteralChoice c = LiteralStep(n, D, W, M, adjacent);
    if (!c.found) break;
    const double qK = k < P ? criterionOf(c.ls, k) : run.Q.back();
    if (K >= Pmax && k == P) break;
    if (K >= Pmax && run.Q.back() <= qK) break;
    if (K == Pmax && std::abs(c.ls - run.LS.back()) <= 1e-8) break;
    run.LS.push_back(c.ls);
    run.Q.push_back(qK);
    run.vertices.push_back(c.U);
    run.vertices.push_back(c.V);
    run.lengths.push_back(c.l);
    adjacent[c.U][c.V] = adjacent[c.V][c.U] = 1;
    for (int s = 1; s <= 2 * n - 3; ++s)
      for (int t = s + 1; t <= V; ++t) {
        if (M[s][c.U] + M[t][c.V] + c.l < M[s][t])
          M[s][t] = M[t][s] = M[s][c.U] + M[t][c.V] + c.l;
        else if (M[s][c.V] + M[t][c.U] + c.l < M[s][t])
          M[s][t] = M[t][s] = M[s][c.V] + M[t][c.U] + c.l;
      }
  }
  run.count = treeEdges + static_cast<int>(run.LS.size()) - 1;
  return run;
}

std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The inputs of the comparison with the reference.
enum class Data {
  Integers,       // D of small integers, T the refitted NJ tree
  IntegerTree,    // T a tree of integer lengths, D that metric with a few integer changes
  AllEqual,       // D and T all equal: a star, and ties everywhere
  EqualOnTree,    // D all equal, T a tree of integer lengths
  NoisyTree,      // D a random tree metric with noise, T the refitted NJ tree
  FineBoundary,   // T a tree of integer lengths plus fine fractions, D that metric with a few halves off
  TightAbove,     // D slightly above a tree metric T: many gains equal a length while the path plus
                  // that length, rounded, is still below M (the two ways of testing a pair disagree)
};

struct Inputs {
  SquareDistances D, T, W;
};

Inputs MakeInputs(Data data, int n, unsigned seed, bool weighted) {
  std::mt19937 rng(seed);
  Inputs in{SquareDistances(n), SquareDistances(n), SquareDistances(n)};
  auto integerTree = [&](int lo, int hi) {
    testing::RandomTree t = testing::MakeRandomTree(n, seed);
    std::uniform_int_distribution<int> len(lo, hi);
    for (double& l : t.lengths) l = len(rng);
    return testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
  };
  switch (data) {
    case Data::Integers: {
      std::uniform_int_distribution<int> value(1, 4);
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) in.D[i][j] = in.D[j][i] = value(rng);
      in.T = FittedTree(in.D);
      break;
    }
    case Data::IntegerTree: {
      in.T = integerTree(1, 3);
      in.D = in.T;
      std::uniform_int_distribution<int> pick(1, n), change(-2, 2);
      for (int c = 0; c < n; ++c) {
        const int i = pick(rng), j = pick(rng);
        if (i != j) in.D[i][j] = in.D[j][i] = std::max(1.0, in.D[i][j] + change(rng));
      }
      break;
    }
    case Data::AllEqual:
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) in.D[i][j] = in.T[i][j] = i == j ? 0.0 : 1.0;
      break;
    case Data::EqualOnTree:
      in.T = integerTree(1, 2);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) in.D[i][j] = i == j ? 0.0 : 3.0;
      break;
    case Data::NoisyTree: {
      const testing::RandomTree t = testing::MakeRandomTree(n, seed, 0.05, 1.0);
      in.D = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
      std::uniform_real_distribution<double> noise(-0.1, 0.1);
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) in.D[i][j] = in.D[j][i] = std::max(0.01, in.D[i][j] + noise(rng));
      in.T = FittedTree(in.D);
      break;
    }
    case Data::FineBoundary: {
      testing::RandomTree t = testing::MakeRandomTree(n, seed);
      std::uniform_int_distribution<int> big(1, 3);
      std::uniform_int_distribution<int> fine(1, 1 << 20);
      for (double& l : t.lengths) l = big(rng) + std::ldexp(fine(rng), -40);
      in.T = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
      in.D = in.T;
      std::uniform_int_distribution<int> pick(1, n);
      for (int c = 0; c < n; ++c) {
        const int i = pick(rng), j = pick(rng);
        if (i != j) in.D[i][j] = in.D[j][i] = in.D[i][j] - big(rng) / 2.0;
      }
      break;
    }
    case Data::TightAbove: {
      const testing::RandomTree t = testing::MakeRandomTree(n, seed, 0.3, 3.0);
      in.T = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
      std::uniform_real_distribution<double> up(0.0, 1e-3);
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) in.D[i][j] = in.D[j][i] = in.T[i][j] * (1 + up(rng));
      break;
    }
  }
  std::uniform_int_distribution<int> weight(1, 4);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) in.W[i][j] = in.W[j][i] = weighted && i != j ? weight(rng) / 2.0 : 1.0;
  return in;
}

TEST(Reticulogram, NoReticulationRebuildsTheTreeAndItsCriterion) {
  const int n = 9;
  const SquareDistances D = testing::RandomMatrix(n, 31);
  const SquareDistances T = FittedTree(D);
  const int P = n * (n - 1) / 2 - 2 * n + 3;
  for (int criterion : {1, 2}) {
    const Network r = Reticulate(D, T, 0, criterion);
    ASSERT_EQ(r.count, 2 * n - 3);
    EXPECT_EQ(testing::Splits(r.edges.vertices, r.count, n).size(), static_cast<std::size_t>(n - 3));
    const SquareDistances metric = testing::TreeMetricOf(r.edges.vertices, r.edges.lengths, r.count, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        EXPECT_NEAR(metric[i][j], T[i][j], 1e-4);  // lengths up to 0.00002 are written as 0
        EXPECT_EQ(r.T[i][j], T[i][j]);
      }
    const double ls = TreeSquares(D, T);
    EXPECT_NEAR(r.LS[0], ls, 1e-12);
    EXPECT_NEAR(r.Q[0], criterion == 2 ? ls / P : std::sqrt(ls) / P, 1e-12);
  }
}

// A tree with one shortcut, given as D: the first reticulation is that shortcut, and the
// network then fits D.
TEST(Reticulogram, FindsAKnownShortcutFirst) {
  const int n = 8;
  const testing::RandomTree t = testing::MakeRandomTree(n, 77, 0.5, 1.5);
  const int m = 2 * n - 3;
  const SquareDistances T0 = testing::TreeMetricOf(t.vertices, t.lengths, m, n);
  const struct {
    int u, v;
    double length;
  } cases[] = {{1, 5, 0.37}, {2, 7, 0.91}, {n + 1, n + 4, 0.13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.u) + "-" + std::to_string(c.v));
    std::vector<std::int32_t> vertices = t.vertices;
    std::vector<double> lengths = t.lengths;
    vertices.push_back(c.u);
    vertices.push_back(c.v);
    lengths.push_back(c.length);
    const auto net = NetworkDistances(vertices, lengths, m + 1, 2 * n - 2);
    SquareDistances D(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) D[i][j] = net[i][j];
    ASSERT_GT(TreeSquares(D, T0), 1e-3) << "the shortcut must shorten some path";
    const Network r = Reticulate(D, T0, 1, 1);
    ASSERT_EQ(r.count, m + 1);
    EXPECT_NEAR(r.edges.lengths[m], c.length, 1e-9);
    EXPECT_NEAR(r.LS[1], 0.0, 1e-12);
    if (c.u <= n && c.v <= n) {
      EXPECT_EQ(r.edges.vertices[2 * m], std::min(c.u, c.v));
      EXPECT_EQ(r.edges.vertices[2 * m + 1], std::max(c.u, c.v));
    }
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(r.T[i][j], D[i][j], 1e-9);
  }
}

// The stop rules end minimisation in their order; a fixed K runs on.
TEST(Reticulogram, StopRules) {
  const auto pmax = [](int n) { return (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3; };
  // n = 4: P = 1, so minimisation stops at k = 1 (rule 1); a fixed K keeps Q[0].
  {
    const SquareDistances D = testing::RandomMatrix(4, 41);
    const SquareDistances T = FittedTree(D);
    EXPECT_EQ(Reticulate(D, T, pmax(4), 1).count, 5);
    const Network fixed = Reticulate(D, T, 3, 1);
    ASSERT_GT(fixed.count, 5);
    for (int k = 1; k <= fixed.count - 5; ++k) {
      EXPECT_EQ(fixed.Q[k], fixed.Q[0]);
      EXPECT_LE(fixed.LS[k], fixed.LS[k - 1] + 1e-12);
    }
  }
  // n = 3: P = 0, Q[0] is infinite and minimisation stops at once (rule 2).
  {
    const SquareDistances D = testing::RandomMatrix(3, 42);
    const SquareDistances T = FittedTree(D);
    const Network r = Reticulate(D, T, pmax(3), 2);
    if (TreeSquares(D, T) > 0) {
      EXPECT_EQ(r.count, 3);
      EXPECT_TRUE(std::isinf(r.Q[0]));
    }
  }
  // A tree with one shortcut: after it the fit is exact; K = Pmax stops (rule 2 or 3) with one.
  {
    const int n = 7;
    const testing::RandomTree t = testing::MakeRandomTree(n, 43, 0.5, 1.5);
    std::vector<std::int32_t> vertices = t.vertices;
    std::vector<double> lengths = t.lengths;
    vertices.push_back(1);
    vertices.push_back(4);
    lengths.push_back(0.2);
    const auto net = NetworkDistances(vertices, lengths, 2 * n - 2, 2 * n - 2);
    SquareDistances D(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) D[i][j] = net[i][j];
    const SquareDistances T0 = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
    const Network r = Reticulate(D, T0, pmax(n), 1);
    EXPECT_EQ(r.count, 2 * n - 3 + 1);
  }
  // Random data, minimisation: Q decreases at every added step, and fewer than P steps are added.
  {
    const int n = 8;
    const SquareDistances D = testing::RandomMatrix(n, 44);
    const SquareDistances T = FittedTree(D);
    const int P = n * (n - 1) / 2 - 2 * n + 3;
    for (int criterion : {1, 2}) {
      const Network r = Reticulate(D, T, pmax(n), criterion);
      const int added = r.count - (2 * n - 3);
      EXPECT_LT(added, P);
      for (int k = 1; k <= added; ++k) EXPECT_LT(r.Q[k], r.Q[k - 1]);
    }
  }
}

// Every choice of every step, bit for bit, against the reference: the vertex pair, the length,
// LS and Q of each reticulation, the rebuilt tree and the returned distances. Small integers and
// equal values make exact ties between groups and between vertex pairs; the fine lengths make
// gains that equal a candidate length while the two ways of testing a path disagree.
TEST(Reticulogram, EveryChoiceIsTheReferenceOne) {
  constexpr int kMinimise = -1;
  const struct {
    Data data;
    int n;
    unsigned seed;
    int K, criterion;
    bool weighted;
  } cases[] = {
      {Data::Integers, 5, 111, 4, 2, true},           {Data::Integers, 8, 110, 4, 1, false},
      {Data::Integers, 9, 121, 4, 2, false},          {Data::Integers, 9, 3, kMinimise, 1, false},
      {Data::IntegerTree, 7, 171, 4, 2, true},        {Data::IntegerTree, 8, 131, 4, 2, false},
      {Data::IntegerTree, 8, 5, kMinimise, 2, false}, {Data::AllEqual, 5, 0, 3, 1, false},
      {Data::AllEqual, 8, 0, kMinimise, 2, false},    {Data::EqualOnTree, 6, 106, 4, 1, false},
      {Data::EqualOnTree, 9, 124, kMinimise, 1, false}, {Data::EqualOnTree, 9, 135, 4, 2, true},
      {Data::NoisyTree, 6, 9, 4, 1, false},           {Data::NoisyTree, 9, 10, kMinimise, 2, true},
      {Data::FineBoundary, 7, 105, 4, 2, true},       {Data::FineBoundary, 9, 156, kMinimise, 1, true},
      {Data::TightAbove, 7, 15, 4, 1, false},         {Data::TightAbove, 9, 16, kMinimise, 2, true},
      {Data::IntegerTree, 13, 13, 3, 1, false},       {Data::NoisyTree, 13, 14, 2, 2, true},
  };
  int added = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("data " + std::to_string(static_cast<int>(c.data)) + " n " + std::to_string(c.n) + " seed " +
                 std::to_string(c.seed));
    const int n = c.n, treeEdges = 2 * n - 3;
    const int K = c.K == kMinimise ? (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3 : c.K;
    const Inputs in = MakeInputs(c.data, n, c.seed, c.weighted);
    const LiteralRun want = LiteralReticulogram(in.D, in.T, in.W, K, c.criterion);
    added += want.count - treeEdges;
    for (int threads : {1, 4}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const Network got = Reticulate(in.D, in.T, K, c.criterion, &in.W, threads);
      ASSERT_EQ(got.count, want.count);
      for (int e = 0; e < got.count; ++e) {
        SCOPED_TRACE("edge " + std::to_string(e));
        EXPECT_EQ(got.edges.vertices[2 * e], want.vertices[2 * e]);
        EXPECT_EQ(got.edges.vertices[2 * e + 1], want.vertices[2 * e + 1]);
        EXPECT_EQ(Bits(got.edges.lengths[e]), Bits(want.lengths[e])) << got.edges.lengths[e] << " " << want.lengths[e];
      }
      for (int k = 0; k <= got.count - treeEdges; ++k) {
        EXPECT_EQ(Bits(got.LS[k]), Bits(want.LS[k])) << "LS " << k;
        EXPECT_EQ(Bits(got.Q[k]), Bits(want.Q[k])) << "Q " << k;
      }
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) EXPECT_EQ(Bits(got.T[i][j]), Bits(want.M[i][j]));
    }
  }
  EXPECT_GT(added, 20);
}

// Every reticulation is no shorter than 0 and no longer than the path it shortcuts, joins two
// vertices no edge joined, and the returned distances are those of the network.
TEST(Reticulogram, LengthsWithinTheirBoundsAndDistancesOfTheNetwork) {
  for (int n : {5, 9, 14}) {
    SCOPED_TRACE(n);
    const SquareDistances D = testing::RandomMatrix(n, 60 + n, 0.1, 2.0);
    const SquareDistances T = FittedTree(D);
    const Network r = Reticulate(D, T, 5, 1);
    const int m = 2 * n - 3;
    ASSERT_GT(r.count, m);
    for (int k = m; k < r.count; ++k) {
      const int u = r.edges.vertices[2 * k], v = r.edges.vertices[2 * k + 1];
      EXPECT_LT(u, v);
      const auto before = NetworkDistances(r.edges.vertices, r.edges.lengths, k, 2 * n - 2);
      EXPECT_GE(r.edges.lengths[k], 0.0);
      EXPECT_LE(r.edges.lengths[k], before[u][v] + 1e-12);
      for (int e = 0; e < k; ++e) {
        const int a = r.edges.vertices[2 * e], b = r.edges.vertices[2 * e + 1];
        EXPECT_FALSE((a == u && b == v) || (a == v && b == u));
      }
    }
    const auto net = NetworkDistances(r.edges.vertices, r.edges.lengths, r.count, 2 * n - 2);
    double ls = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        EXPECT_NEAR(r.T[i][j], net[i][j], 1e-4);
        ls += (D[i][j] - r.T[i][j]) * (D[i][j] - r.T[i][j]);
      }
    EXPECT_NEAR(r.LS[r.count - m], ls, 1e-9);
  }
}

}  // namespace
}  // namespace kauri
