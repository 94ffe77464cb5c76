// From a tree metric to its edges: the circular order of the objects and the insertion of the
// objects one by one along it.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/MyFunctions.h"

namespace kauri {
namespace {

// A tree metric read through one interface whatever its storage.
struct SquareMetric {
  const SquareDistances& T;
  [[nodiscard]] double Get(int i, int j) const { return T[i][j]; }
  // Row x: [j] = T[x][j] for j = 1..n (`scratch` may hold it).
  const double* Row(int x, int, double*) const { return T[x]; }
  // out[j] = T[j][a] for j = 1..n.
  void Column(int a, int n, double* out) const {
    for (int j = 1; j <= n; ++j) out[j] = T[j][a];
  }
};

struct TriangleMetric {
  const TriangleView& T;
  [[nodiscard]] double Get(int i, int j) const { return T.Get(i, j); }
  const double* Row(int x, int n, double* out) const {
    for (int j = 1; j < x; ++j) out[j] = T.Row(j)[x];
    out[x] = 0.0;
    const double* row = T.Row(x);
    std::copy(row + x + 1, row + n + 1, out + x + 1);
    return out;
  }
  void Column(int a, int n, double* out) const { (void)Row(a, n, out); }
};

// The largest absolute entry of the metric among the objects 1..n.
template <class Metric>
double LargestEntry(const Metric& T, int n, std::vector<double>& scratch, WorkPoll* poll) {
  double largest = 0.0;
  for (int x = 1; x <= n; ++x) {
    Spend(poll, n);
    const double* row = T.Row(x, n, scratch.data());
    for (int j = x + 1; j <= n; ++j) largest = std::max(largest, std::abs(row[j]));
  }
  return largest;
}

// With `tieTolerance` 0 a later candidate with an equal or smaller value replaces the choice; above
// 0, the last candidate within tieTolerance times the largest entry of the least value is taken.
template <class Metric>
void CircularOrderIn(const Metric& T, int n, std::span<int> order, int first, int last, double tieTolerance,
                     WorkPoll* poll) {
  if (n < 1 || order.size() < static_cast<std::size_t>(n) + 1) return;
  order[1] = first;
  order[n] = last;
  if (n <= 2) return;
  std::vector<int> unplaced;
  unplaced.reserve(n);
  for (int j = 1; j <= n; ++j) {
    if (j != first && j != last) unplaced.push_back(j);
  }
  const int a = first;
  std::vector<double> columnA(static_cast<std::size_t>(n) + 1), scratch(static_cast<std::size_t>(n) + 1);
  T.Column(a, n, columnA.data());
  const double tie = tieTolerance > 0.0 ? tieTolerance * LargestEntry(T, n, scratch, poll) : 0.0;
  for (int i = 0; i <= n - 3 && !unplaced.empty(); ++i) {
    Spend(poll, n);
    const int x = order[n - i];
    const double* tx = T.Row(x, n, scratch.data());
    const double txa = tx[a];
    std::size_t best = 0;
    double bestValue = 0.0;
    for (std::size_t q = 0; q < unplaced.size(); ++q) {
      const int j = unplaced[q];
      const double v = txa - columnA[j] + tx[j];
      if (q == 0 || v <= bestValue) {
        bestValue = v;
        best = q;
      }
    }
    if (tie > 0.0) {
      for (std::size_t q = best + 1; q < unplaced.size(); ++q) {
        const int j = unplaced[q];
        if (txa - columnA[j] + tx[j] <= bestValue + tie) best = q;
      }
    }
    order[n - i - 1] = unplaced[best];
    unplaced.erase(unplaced.begin() + static_cast<std::ptrdiff_t>(best));
  }
}

}  // namespace

void CMyFunctions::CircularOrder(const SquareDistances& T, std::span<int> order, int first, int last) const {
  WorkPoll poll(m_context);
  CircularOrderIn(SquareMetric{T}, m_n, order, first, last, 0.0, &poll);
}

void CMyFunctions::CircularOrderOf(const SquareDistances& T, std::span<int> order, int first, int last, int n) {
  CircularOrderIn(SquareMetric{T}, n, order, first, last, 0.0, nullptr);
}

int CMyFunctions::BuildEdgesFromTreeMetric(const SquareDistances& T, std::span<std::int32_t> vertices,
                                           std::span<double> lengths, int n, const TreeEdgeRules& rules) {
  return BuildEdges(SquareMetric{T}, vertices, lengths, n, rules);
}

int CMyFunctions::BuildEdgesFromTreeMetric(const TriangleView& T, std::span<std::int32_t> vertices,
                                           std::span<double> lengths, int n, const TreeEdgeRules& rules) {
  return BuildEdges(TriangleMetric{T}, vertices, lengths, n, rules);
}

template <class Metric>
int CMyFunctions::BuildEdges(const Metric& T, std::span<std::int32_t> vertices, std::span<double> lengths, int n,
                             const TreeEdgeRules& rules) {
  if (n != 0) m_n = n;
  n = m_n;
  if (n < 2) return 1;
  const std::size_t edges = static_cast<std::size_t>(2 * n - 3);
  if (vertices.size() < 2 * edges || lengths.size() < edges) {
    m_context.ui.ShowMessage("Internal error: the edge arrays are too small for this tree.");
    m_context.runStatus = -1;
    return -1;
  }
  if (n == 2) {
    vertices[0] = 1;
    vertices[1] = 2;
    lengths[0] = T.Get(1, 2);
    return 1;
  }
  struct Segment {
    int first, second;
    double length;
  };
  try {
    WorkPoll poll(m_context);
    std::vector<int> order(static_cast<std::size_t>(n) + 1, 0);
    CircularOrderIn(T, n, order, 1, n, rules.orderTieTolerance, &poll);
    std::vector<Segment> path;
    path.reserve(n);
    std::vector<Segment> done;
    done.reserve(edges);
    path.push_back({order[1], order[2], T.Get(order[1], order[2])});
    const int a = order[1];
    for (int k = 2; k <= n - 1; ++k) {
      const int y = order[k + 1];
      const int x = order[k];
      double dA = (T.Get(a, x) + T.Get(a, y) - T.Get(x, y)) / 2;
      const double dY = (T.Get(a, y) + T.Get(x, y) - T.Get(a, x)) / 2;
      // s is 1-based along the path; w is the length walked from a to the far end of segment s.
      std::size_t s;
      double w;
      if (dA <= rules.attachThreshold) {
        dA = 0.0;
        s = 1;
        w = path[0].length;
      } else {
        w = 0.0;
        s = 0;
        // Bounded by the path: on a matrix that is not a tree metric the branch point may lie
        // beyond its end.
        while (w < dA - 0.00001 && s < path.size()) {
          ++s;
          w += path[s - 1].length;
        }
        if (s == 0) s = 1;  // dA not a number
      }
      poll.Spend(static_cast<std::int64_t>(path.size()) + 16);
      const int v = n - 1 + k;
      Segment& seg = path[s - 1];
      const double beyond = w - dA;
      done.push_back({v, seg.second, beyond < rules.newEdgeBelow ? rules.newEdgeValue : beyond});
      for (std::size_t t = s; t < path.size(); ++t) done.push_back(path[t]);
      seg.second = v;
      seg.length = dA + seg.length - w;
      path.resize(s);
      path.push_back({v, y, dY});
    }
    for (const Segment& seg : path) done.push_back(seg);
    for (std::size_t t = 0; t < done.size() && t < edges; ++t) {
      vertices[2 * t] = done[t].first;
      vertices[2 * t + 1] = done[t].second;
      double l = done[t].length;
      if (std::abs(l - 0.00001) <= rules.zeroBound) l = 0.0;
      if (l < rules.finalFloorBelow) l = rules.finalFloorValue;
      lengths[t] = l;
    }
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

}  // namespace kauri
