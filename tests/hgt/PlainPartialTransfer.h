// A plain, slow rendering of the partial-transfer search exactly as its steps read: a dense
// closure for every candidate, every criterion summed over every leaf pair, full copies of the
// distance matrix, one thread. The library's search must give the same records to the bit; the
// benchmark times both.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/HgtContext.h"
#include "hgt/HgtPartialTransfer.h"
#include "hgt/TransferLeastSquares.h"
#include "hgt/TransferRecord.h"
#include "hgt/TransferTrees.h"

namespace kauri::testing {

// Keeps one candidate's state in matrices that the private steps change in place, so their order
// in Search counts: D is closed over B first, Allowed reads the projections, and the transfer edge
// is fitted before Refit runs. Vertices 1 to m are leaves, a and b are the ends of the transfer,
// and 999999 in B means no edge. G and W are held by reference and must outlive the object.
class PlainPartialTransfer {
 public:
  PlainPartialTransfer(const SquareDistances& G, const SquareDistances& W, int m, int passes)
      : G(G), W(W), m(m), V(2 * m), a(2 * m - 1), b(2 * m), passes(passes), B(V), A(V), Vm(V), D(V), tmp(V),
        allowed(V + 1, std::vector<int>(V + 1, 1)), projection(V + 1, 0) {}

  // The candidates in scan order, for the species tree `vertices`/`lengths` (2m-3 edges, the
  // root edge last).
  std::vector<TransferRecord> Search(const std::vector<std::int32_t>& vertices, const std::vector<double>& lengths) {
    const int edges = 2 * m - 3;
    // Edges count from 1: edge 3 is vertices[4] and vertices[5] with lengths[2].
    auto eu = [&](int e) { return vertices[2 * static_cast<std::size_t>(e) - 2]; };
    auto ev = [&](int e) { return vertices[2 * static_cast<std::size_t>(e) - 1]; };
    auto el = [&](int e) { return lengths[static_cast<std::size_t>(e) - 1]; };
    r0 = eu(edges);
    r1 = ev(edges);
    for (int x = 0; x <= V; ++x)
      for (int y = 0; y <= V; ++y) B[x][y] = 999999;
    for (int e = 1; e <= edges; ++e) B[eu(e)][ev(e)] = B[ev(e)][eu(e)] = el(e);
    CloseOverVertices(B, Vm, V);
    CopyMatrix(B, A, V);
    std::vector<TransferRecord> pool;
    for (int i = 1; i <= edges; ++i) {
      const int ui = eu(i), vi = ev(i);
      const double li = el(i);
      B[a][ui] = B[ui][a] = B[a][vi] = B[vi][a] = li / 2;
      B[ui][vi] = B[vi][ui] = 999999;
      CopyMatrix(B, A, V);
      for (int j = 1; j <= edges; ++j) {
        const int uj = eu(j), vj = ev(j);
        // Both orders of a pair are tried, since a and b play different parts; edges that share a
        // vertex are left out.
        if (j == i || uj == ui || uj == vi || vj == ui || vj == vi) continue;
        const double lj = el(j);
        B[b][uj] = B[uj][b] = B[b][vj] = B[vj][b] = lj / 2;
        B[uj][vj] = B[vj][uj] = 999999;
        B[a][b] = B[b][a] = 999999;
        CloseOverVertices(B, D, V);
        PathAndProjection();
        Allowed();
        FitTransferLength();
        double S = 0, Q = 0;
        LeastSquaresCriterion(G, D, W, m, 2 * m, S, Q);
        for (int pass = 0; pass < passes; ++pass) {
          Refit();
          LeastSquaresCriterion(G, D, W, m, 2 * m - 1, S, Q);
        }
        TransferRecord r;
        r.edgeA1 = ui;
        r.edgeA2 = vi;
        r.edgeB1 = uj;
        r.edgeB2 = vj;
        // The refitted split is scaled back to the edge's length in the species tree: parts of 0.3
        // and 0.9 on an edge that was 2 long give relativeA 0.25 and attachA 0.5.
        r.attachA = B[ui][a] * Vm[ui][vi] / D[ui][vi];
        r.lengthA = Vm[ui][vi];
        r.attachB = B[uj][b] * Vm[uj][vj] / D[uj][vj];
        r.lengthB = Vm[uj][vj];
        r.relativeA = B[ui][a] / D[ui][vi];
        r.relativeB = B[uj][b] / D[uj][vj];
        r.leastSquares = S;
        r.criterion = Q;
        pool.push_back(r);
        B[b][uj] = B[uj][b] = B[b][vj] = B[vj][b] = 999999;
        B[uj][vj] = B[vj][uj] = lj;
        B[a][b] = B[b][a] = 999999;
        // Refit changes lengths all over B, so undoing the split by b is not enough; the snapshot,
        // which already holds a, restores every edge.
        CopyMatrix(A, B, V);
      }
      B[a][ui] = B[ui][a] = B[a][vi] = B[vi][a] = 999999;
      B[ui][vi] = B[vi][ui] = li;
    }
    return pool;
  }

 private:
  void PathAndProjection() {
    path.assign(1, a);
    int cur = a;
    for (int guard = 0; cur != b && guard <= V; ++guard) {
      // The sweep goes on from the vertex just reached, so one round can take several steps. b has
      // the highest number, hence nothing is tried after it.
      for (int v = 1; v <= V; ++v) {
        if (std::abs(D[b][cur] - D[cur][v] - D[v][b]) <= 1e-8 && B[cur][v] < 999999) {
          path.push_back(v);
          cur = v;
        }
      }
    }
    for (int v = 1; v <= V; ++v) {
      // h is how far v hangs off the path. With v 5 from a and 4 from b, and a and b 3 apart, h is
      // 3 and the projection lies 2 from a and 1 from b; 0 stays where no vertex fits.
      const double h = (D[a][v] + D[v][b] - D[b][a]) / 2;
      projection[v] = 0;
      for (int w = 1; w <= V; ++w)
        if (std::abs(D[v][w] - h) < 1e-8 && std::abs(D[a][w] + D[w][b] - D[a][b]) < 1e-8) projection[v] = w;
    }
  }

  // Marks the vertex pairs that may use the transfer. R is the end of the root edge nearer to b,
  // or the end farther from a when b lies on that edge; c is where the ways from a and b to R
  // meet.
  void Allowed() {
    for (auto& row : allowed) std::fill(row.begin(), row.end(), 1);
    int R = r1;
    if (D[b][r0] < D[b][r1]) R = r0;
    if (std::abs(D[b][r1] + D[b][r0] - D[r1][r0]) < 1e-8) R = D[a][r0] <= D[a][r1] ? r1 : r0;
    // h is the distance from R to the a-b path: with 5 and 4 to R and 7 between a and b, c lies 1
    // from R on the way to a.
    const double h = (D[a][R] + D[b][R] - D[a][b]) / 2;
    int c = R;
    if (!(std::abs(h) < 1e-8)) {
      for (int w = 1; w <= V; ++w)
        if (std::abs(D[w][R] - h) < 1e-8 && std::abs(D[a][w] + D[w][R] - D[a][R]) < 1e-8) c = w;
    }
    for (int x = 1; x <= V - 2; ++x) {
      const double g = (D[a][x] + D[x][c] - D[a][c]) / 2;
      int y = 0;
      for (int w = 1; w <= V; ++w)
        if (std::abs(D[x][w] - g) < 1e-8) y = w;
      // x branches off strictly between a and c, so it may not use the transfer with any vertex.
      if (y != 0 && y != a && y != c && std::abs(D[a][y] + D[y][c] - D[a][c]) < 1e-8) {
        for (int v = 1; v <= V; ++v) allowed[x][v] = allowed[v][x] = 0;
      } else {
        // Otherwise one vertex of the pair must project to a and the other elsewhere.
        for (int v = 1; v <= V; ++v)
          if ((projection[x] == a) == (projection[v] == a)) allowed[x][v] = allowed[v][x] = 0;
      }
    }
  }

  // A way over the edge u-v of length l counts only if it is shorter than the old distance. With d
  // = 10, x 2 from u, y 3 from v and l = 1, the first way gives 6, provided x is nearer to u than
  // to v.
  double RouteDistance(const SquareDistances& M, int x, int y, int u, int v, double l) const {
    const double d = M[x][y];
    if (M[x][u] + M[y][v] + l < d && M[x][u] < M[x][v]) return M[x][u] + M[y][v] + l;
    if (M[x][v] + M[y][u] + l < d) return M[x][v] + M[y][u] + l;
    return d;
  }

  // The length below which the edge shortens this pair: with d = 10 and legs of 2 and 3 it is 5,
  // while zero or less means that no edge can help.
  double Threshold(int x, int y, int u, int v) const {
    const double d = D[x][y];
    return std::max(d - D[u][x] - D[v][y], d - D[u][y] - D[v][x]);
  }

  // Steps 2 to 4 of the length fit over the participating leaf pairs; false without candidates.
  template <class Part>
  bool FitLevels(int u, int v, Part part, double& best) {
    struct C {
      double t;
      int x, y;
    };
    std::vector<C> list;
    for (int x = 1; x < m; ++x)
      for (int y = x + 1; y <= m; ++y)
        if (part(x, y) && Threshold(x, y, u, v) > 0.000001) list.push_back({Threshold(x, y, u, v), x, y});
    if (list.empty()) return false;
    std::stable_sort(list.begin(), list.end(), [](const C& p, const C& q) { return p.t > q.t; });
    std::vector<int> levelStart;
    // A level is a run of nearly equal thresholds: 5, 5, 3, 1 start levels at 0, 2 and 3.
    for (std::size_t k = 0; k < list.size(); ++k)
      if (k == 0 || list[k - 1].t - list[k].t > 0.000001) levelStart.push_back(static_cast<int>(k));
    auto f = [&](const C& c) { return std::min(D[c.x][u] + D[c.y][v], D[c.x][v] + D[c.y][u]); };
    double bestF = 0;
    for (std::size_t k = 0; k < levelStart.size(); ++k) {
      const int end = k + 1 < levelStart.size() ? levelStart[k + 1] : static_cast<int>(list.size());
      const double U = list[static_cast<std::size_t>(levelStart[k])].t;
      // For lengths between Unext and U just the pairs before end gain from the edge, so the best
      // length there is a weighted mean. For the last level the lower end comes to 0.
      const double Unext = end < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(end)].t : -0.000001;
      double sw = 0, swr = 0;
      for (int p = 0; p < end; ++p) {
        sw += W[list[p].x][list[p].y];
        swr += W[list[p].x][list[p].y] * (G[list[p].x][list[p].y] - f(list[p]));
      }
      const double e = swr / sw;
      double l;
      if (sw != 0 && Unext + 0.000001 <= e && e <= U) {
        l = e;
      } else {
        // The mean lies outside the level, so the end with the smaller misses is taken. For one
        // pair with mean 2.4 under thresholds 5 and 3 they are 0.600001 and 2.6, so l is 3.000001.
        double lo = 0, hi = 0;
        for (int p = 0; p < end; ++p) {
          const double el = f(list[p]) - G[list[p].x][list[p].y] + (Unext + 0.000001);
          const double eh = f(list[p]) - G[list[p].x][list[p].y] + U;
          lo += el * el;
          hi += eh * eh;
        }
        l = lo < hi ? Unext + 0.000001 : U;
      }
      double F = 0;
      for (int x = 1; x < m; ++x)
        for (int y = x + 1; y <= m; ++y) {
          const double d = part(x, y) ? RouteDistance(D, x, y, u, v, l) : D[x][y];
          F += W[x][y] * ((G[x][y] - d) * (G[x][y] - d));
        }
      // The first level sets best unconditionally, so a true result leaves it filled; on a tie the
      // longer length stays.
      if (k == 0 || F < bestF) {
        bestF = F;
        best = l;
      }
    }
    return true;
  }

  // Fits the still absent transfer edge and routes the allowed pairs over it. Where no pair would
  // gain, length stays 999999, B gets no edge and D keeps its tree distances.
  void FitTransferLength() {
    double length = 999999;
    auto part = [&](int x, int y) { return allowed[x][y] != 0; };
    if (B[a][b] < 999999) {
      length = B[a][b];
    } else {
      double l;
      if (FitLevels(b, a, part, l)) {
        length = l < 0.00001 ? 0.00001 : l;
        B[a][b] = B[b][a] = length;
      }
    }
    // Routes are worked out from the copy, since D changes cell by cell.
    CopyMatrix(D, tmp, V);
    for (int x = 1; x < V; ++x)
      for (int y = x + 1; y <= V; ++y)
        if (allowed[x][y]) D[x][y] = D[y][x] = RouteDistance(tmp, x, y, b, a, length);
  }

  // Each edge is refitted against the lengths that earlier ones just got. The transfer edge comes
  // last, as a and b are the two highest numbers.
  void Refit() {
    for (int u = 1; u <= V; ++u)
      for (int v = u + 1; v <= V; ++v)
        if (B[u][v] < 999999) RefitEdge(u, v);
  }

  // Takes the edge u-v out of D, fits its length as if it were new, and puts it back. path was
  // found before the transfer existed, so Lpath is the way from a to b through the tree.
  void RefitEdge(int u, int v) {
    double Lpath = 0;
    bool onPath = false;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      Lpath += B[path[k]][path[k + 1]];
      if ((path[k] == u && path[k + 1] == v) || (path[k] == v && path[k + 1] == u)) onPath = true;
    }
    const double old = B[u][v];
    const bool transfer = u == a && v == b;
    CopyMatrix(D, tmp, V);
    auto p = [&](int x) { return projection[x]; };
    if (transfer) {
      for (int x = 1; x <= V; ++x)
        for (int y = 1; y <= V; ++y)
          if (allowed[x][y] && (std::abs(tmp[x][y] - (tmp[x][a] + tmp[y][b] + B[b][a])) <= 1e-8 ||
                                std::abs(tmp[x][y] - (tmp[x][b] + tmp[y][a] + B[b][a])) <= 1e-8))
            D[x][y] = std::min(tmp[x][a] + tmp[y][b] + Lpath - D[p(y)][b], tmp[y][a] + tmp[x][b] + Lpath - D[p(x)][b]);
    } else {
      for (int x = 1; x < V; ++x)
        for (int y = x + 1; y <= V; ++y) {
          if (!(std::abs(tmp[x][y] - (tmp[x][u] + tmp[u][y])) <= 1e-8 &&
                std::abs(tmp[x][y] - (tmp[x][v] + tmp[v][y])) <= 1e-8))
            continue;
          double value = tmp[x][y];
          // Cutting swaps the edge's length for 999999: 3.5 over an edge of 0.5 becomes 1000002,
          // which the tests against 499999.5 below recognise as cut.
          const double cut = tmp[x][y] - B[u][v] + 999999;
          if (!allowed[x][y]) {
            value = cut;
          } else if (tmp[x][b] <= tmp[x][a]) {
            if (onPath || ((tmp[x][b] < tmp[x][u] || tmp[x][b] < tmp[x][v]) &&
                           (tmp[y][a] < tmp[y][u] || tmp[y][a] < tmp[y][v]))) {
              // The edge lies between x's projection and b, so x no longer reaches the transfer
              // and goes back along the tree: Lpath 10, projection 4 from b, x 1 off the path and
              // y 2 from a give 10 + 1 - 4 + 2 = 9.
              if (onPath && (std::abs(tmp[b][v] + B[u][v] + tmp[u][p(x)] - tmp[b][p(x)]) < 1e-8 ||
                             std::abs(tmp[b][u] + B[u][v] + tmp[v][p(x)] - tmp[b][p(x)]) < 1e-8))
                value = Lpath + tmp[p(x)][x] - tmp[p(x)][b] + tmp[y][a];
            } else {
              value = cut;
            }
          } else {
            if (onPath || ((tmp[x][a] < tmp[x][u] || tmp[x][a] < tmp[x][v]) &&
                           (tmp[y][b] < tmp[y][v] || tmp[y][a] < tmp[y][v]))) {
              if (onPath && (std::abs(tmp[b][v] + B[u][v] + tmp[u][p(y)] - tmp[b][p(y)]) < 1e-8 ||
                             std::abs(tmp[b][u] + B[u][v] + tmp[v][p(y)] - tmp[b][p(y)]) < 1e-8))
                value = Lpath + tmp[p(y)][y] - tmp[p(y)][b] + tmp[x][a];
            } else {
              value = cut;
            }
          }
          D[x][y] = D[y][x] = value;
        }
    }
    // The edge must be gone from D before FitLevels measures thresholds; the old length comes back
    // if no pair gains from it.
    B[u][v] = B[v][u] = D[u][v] = D[v][u] = 999999;
    // Refitting a tree edge also moves the pairs that the cut parted, even those barred from the
    // transfer.
    auto part = [&](int x, int y) { return (transfer && allowed[x][y]) || (!transfer && (allowed[x][y] || D[x][y] > 499999.5)); };
    double l, length = old;
    if (FitLevels(u, v, part, l)) length = l < 0.00001 ? 0.00001 : l;
    B[u][v] = B[v][u] = length;
    CopyMatrix(D, tmp, V);
    for (int x = 1; x < V; ++x)
      for (int y = x + 1; y <= V; ++y) {
        const bool takes = (transfer && allowed[x][y]) || (!transfer && (allowed[x][y] || tmp[x][y] > 499999.5));
        if (takes) D[x][y] = D[y][x] = RouteDistance(tmp, x, y, u, v, length);
      }
  }

  const SquareDistances& G;
  const SquareDistances& W;
  int m, V, a, b, passes;
  int r0 = 0, r1 = 0;
  // B holds edge lengths, A its snapshot for one i, Vm the species tree's path lengths, D the
  // current distances, and tmp is D as it was before a step.
  SquareDistances B, A, Vm, D, tmp;
  std::vector<std::vector<int>> allowed;
  std::vector<int> path, projection;
};

}  // namespace kauri::testing
