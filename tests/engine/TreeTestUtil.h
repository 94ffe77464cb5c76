// Helpers for the engine tests: random trees with their tree metrics, and the splits of an edge list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "engine/DataForms.h"

namespace kauri::testing {

// An unrooted binary tree on leaves 1..n as an edge list (inner vertices n+1..2n-2).
struct RandomTree {
  int n = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
};

// Joins random pairs of clusters; branch lengths uniform in [lo, hi].
inline RandomTree MakeRandomTree(int n, unsigned seed, double lo = 0.1, double hi = 1.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> len(lo, hi);
  RandomTree t;
  t.n = n;
  std::vector<int> roots;
  for (int i = 1; i <= n; ++i) roots.push_back(i);
  int next = n + 1;
  while (roots.size() > 3) {
    std::uniform_int_distribution<std::size_t> pick(0, roots.size() - 1);
    std::size_t a = pick(rng), b = pick(rng);
    while (b == a) b = pick(rng);
    const int v = next++;
    for (std::size_t k : {a, b}) {
      t.vertices.push_back(v);
      t.vertices.push_back(roots[k]);
      t.lengths.push_back(len(rng));
    }
    if (a < b) std::swap(a, b);
    roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(a));
    roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(b));
    roots.push_back(v);
  }
  if (n >= 3) {
    const int v = next++;
    for (int r : roots) {
      t.vertices.push_back(v);
      t.vertices.push_back(r);
      t.lengths.push_back(len(rng));
    }
  }
  return t;
}

// Path lengths between the leaves of an edge list (m edges, leaves 1..n).
inline SquareDistances TreeMetricOf(std::span<const std::int32_t> vertices, std::span<const double> lengths, int m,
                                    int n) {
  int V = 0;
  for (int k = 0; k < 2 * m; ++k) V = std::max(V, static_cast<int>(vertices[k]));
  std::vector<std::vector<std::pair<int, double>>> adj(V + 1);
  for (int k = 0; k < m; ++k) {
    adj[vertices[2 * k]].push_back({vertices[2 * k + 1], lengths[k]});
    adj[vertices[2 * k + 1]].push_back({vertices[2 * k], lengths[k]});
  }
  SquareDistances T(n);
  for (int s = 1; s <= n; ++s) {
    std::vector<double> dist(V + 1, -1.0);
    std::vector<int> stack{s};
    dist[s] = 0.0;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      for (auto [w, l] : adj[v]) {
        if (dist[w] < 0) {
          dist[w] = dist[v] + l;
          stack.push_back(w);
        }
      }
    }
    for (int x = 1; x <= n; ++x) T[s][x] = dist[x];
  }
  return T;
}

inline PackedDistances Packed(const SquareDistances& M) {
  PackedDistances p = MakePacked(M.n());
  M.Pack(p);
  return p;
}

// The non-trivial splits of a tree, each as the side that does not hold leaf 1.
inline std::set<std::vector<int>> Splits(std::span<const std::int32_t> vertices, int m, int n) {
  int V = 0;
  for (int k = 0; k < 2 * m; ++k) V = std::max(V, static_cast<int>(vertices[k]));
  std::vector<std::vector<std::pair<int, int>>> adj(V + 1);
  for (int k = 0; k < m; ++k) {
    adj[vertices[2 * k]].push_back({vertices[2 * k + 1], k});
    adj[vertices[2 * k + 1]].push_back({vertices[2 * k], k});
  }
  std::set<std::vector<int>> splits;
  for (int k = 0; k < m; ++k) {
    // Leaves reachable from one end without crossing edge k.
    std::vector<bool> seen(V + 1, false);
    std::vector<int> stack{vertices[2 * k]};
    seen[vertices[2 * k]] = true;
    std::vector<int> side;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (v <= n) side.push_back(v);
      for (auto [w, e] : adj[v]) {
        if (e == k || seen[w]) continue;
        seen[w] = true;
        stack.push_back(w);
      }
    }
    if (side.size() <= 1 || static_cast<int>(side.size()) >= n - 1) continue;
    if (std::find(side.begin(), side.end(), 1) != side.end()) {
      std::vector<int> other;
      for (int x = 1; x <= n; ++x) {
        if (std::find(side.begin(), side.end(), x) == side.end()) other.push_back(x);
      }
      side = other;
    }
    std::sort(side.begin(), side.end());
    splits.insert(side);
  }
  return splits;
}

// A symmetric matrix with uniform values in [lo, hi] (zero diagonal).
inline SquareDistances RandomMatrix(int n, unsigned seed, double lo = 0.1, double hi = 1.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  SquareDistances M(n);
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) M[i][j] = M[j][i] = u(rng);
  }
  return M;
}

// Missing values (-99) in a tenth of the pairs of D, every object keeping most of its values.
inline SquareDistances WithMissing(SquareDistances D, int n, unsigned seed) {
  std::mt19937 rng(seed);
  for (int removed = 0; removed < n * (n - 1) / 20;) {
    const int i = 1 + static_cast<int>(rng() % n), j = 1 + static_cast<int>(rng() % n);
    if (i == j || D[i][j] == kMissingDistance) continue;
    D[i][j] = D[j][i] = kMissingDistance;
    ++removed;
  }
  return D;
}

}  // namespace kauri::testing
