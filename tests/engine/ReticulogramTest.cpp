// The reticulogram: the rebuilt tree and its statistics, recovery of a known reticulation, the
// stop rules in their order, and the bounds of every reticulation's length.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <string>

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

Network Reticulate(const SquareDistances& D, const SquareDistances& T0, int K, int criterion) {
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
  CMyFunctions f(ctx);
  f.m_n = n;
  const SquareDistances W = SquareDistances::Constant(n, 1.0);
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
