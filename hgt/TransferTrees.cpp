/*
 * Builds trees from distance matrices and fits edge lengths to them, mostly by handing the work to
 * the engine and the lsq routines. BuildRootedSpeciesTree is the longest path: it takes the edges
 * of a tree that includes a root object, removes that object, refits the remaining topology
 * through FitLengthsToTopology and writes out edges, lengths and metric. Results are signalled by
 * return values, and memory failure in the fitting steps is caught.
 */
#include "hgt/TransferTrees.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/LeastSquares.h"

namespace kauri {

int NeighborJoining(HgtContext& context, const SquareDistances& D, SquareDistances& T, int n) {
  // An n of 0 means the leaf count already in the context; another value replaces it for later
  // calls too.
  if (n != 0) context.leafCount = n;
  n = context.leafCount;
  CMyFunctions engine(context.engine);
  engine.m_n = n;
  return engine.BuildNjTree(D, T, n, 0.00002, 0.00002) < 0 ? -1 : 1;
}

void CircularOrder(const SquareDistances& T, std::span<int> order, int p, int q, int n) {
  CMyFunctions::CircularOrderOf(T, order, p, q, n);
}

int BuildEdgesFromTreeMetric(HgtContext& context, const TransferTreeSettings& settings, const SquareDistances& T,
                             std::span<std::int32_t> vertices, std::span<double> lengths, int n) {
  CMyFunctions engine(context.engine);
  engine.m_n = n;
  return engine.BuildEdgesFromTreeMetric(T, vertices, lengths, n, settings.edges) < 0 ? -1 : 1;
}

bool FitLengthsToTopology(const SquareDistances& D, const SquareDistances& W, int sweeps,
                          std::span<const std::int32_t> vertices, std::span<double> lengths, int n) {
  try {
    lsq::EdgeTree tree;
    if (!lsq::BuildEdgeTree(vertices, n, tree)) return false;
    std::vector<double> A, rhs;
    lsq::NormalEquations(tree, D, W, A, rhs);
    // The given lengths are the starting point of the sweeps, and `lengths` must hold at least
    // tree.m of them. They are overwritten only after the last sweep, so a false return leaves
    // them alone.
    std::vector<double> length(lengths.begin(), lengths.begin() + tree.m);
    lsq::SweepDense(A, rhs, tree.m, sweeps, length);
    std::copy(length.begin(), length.end(), lengths.begin());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int BuildRootedSpeciesTree(HgtContext& context, const TransferTreeSettings& settings, const SquareDistances& D,
                           const SquareDistances& Tin, SquareDistances& Tout, const SquareDistances& W,
                           const int& sweeps, std::span<std::int32_t> vertices, std::span<double> lengths, int& n) {
  Ui& ui = context.engine.ui;
  // Object N is the root object, and the m others are the species.
  const int N = n, m = N - 1;
  const std::size_t edgesWithRoot = static_cast<std::size_t>(2 * N - 3);
  if (m < 3 || vertices.size() < 2 * edgesWithRoot || lengths.size() < edgesWithRoot) {
    ui.ShowMessage("The species tree needs at least three species.");
    context.engine.runStatus = -1;
    return -1;
  }
  // The caller's arrays serve as working space from here on, so a later failure leaves the list of
  // the N-object tree in them, with n unchanged.
  if (BuildEdgesFromTreeMetric(context, settings, Tin, vertices, lengths, N) < 0) return -1;
  try {
    struct Edge {
      int u, v;
      double length;
    };
    std::vector<Edge> edges;
    edges.reserve(edgesWithRoot);
    for (std::size_t k = 0; k < edgesWithRoot; ++k) edges.push_back({vertices[2 * k], vertices[2 * k + 1], lengths[k]});
    // The root object's pendant edge; its other end r.
    int r = 0;
    for (auto it = edges.begin(); it != edges.end(); ++it) {
      if (it->u == N || it->v == N) {
        r = it->u == N ? it->v : it->u;
        // The erase invalidates the iterator, so the loop must end here; as a leaf, N has no
        // second edge.
        edges.erase(it);
        break;
      }
    }
    // The two edges at r become the root edge, in the place of the second.
    std::size_t first = edges.size(), second = edges.size();
    for (std::size_t k = 0; k < edges.size() && second == edges.size(); ++k) {
      if (r == 0 || (edges[k].u != r && edges[k].v != r)) continue;
      (first == edges.size() ? first : second) = k;
    }
    if (r == 0 || second == edges.size()) {
      ui.ShowMessage("Internal error: the species tree has no place for its root.");
      context.engine.runStatus = -1;
      return -1;
    }
    const int p = edges[first].u == r ? edges[first].v : edges[first].u;
    const int q = edges[second].u == r ? edges[second].v : edges[second].u;
    // Writing comes before erasing because first < second, and the erase moves the joined edge
    // down by one. Its length, say 0.2 + 0.3 = 0.5, is only a start for the fit.
    edges[second] = Edge{p, q, edges[first].length + edges[second].length};
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(first));
    // Inner vertices m+2.. become m+1..; the fit and every caller see the species tree's numbers.
    auto renumber = [&](int v) { return v > m + 1 ? v - 1 : v; };
    // One edge was removed and two became one, so 2N - 3 falls to 2m - 3: with N = 5, 7 edges
    // become 5.
    const std::size_t E = edges.size();
    std::vector<std::int32_t> fitted(2 * E);
    std::vector<double> fittedLengths(E);
    for (std::size_t k = 0; k < E; ++k) {
      fitted[2 * k] = renumber(edges[k].u);
      fitted[2 * k + 1] = renumber(edges[k].v);
      fittedLengths[k] = edges[k].length;
    }
    if (!FitLengthsToTopology(D, W, sweeps, fitted, fittedLengths, m)) {
      ui.ShowMessage("Internal error: the species tree is not a binary tree.");
      context.engine.runStatus = -1;
      return -1;
    }
    // The floor is applied before the metric is formed, so Tout matches the returned lengths.
    for (double& l : fittedLengths) l = settings.rootedFloor.Apply(l);
    lsq::EdgeTree tree;
    if (!lsq::BuildEdgeTree(fitted, m, tree)) return -1;
    lsq::TreeMetric(tree, fittedLengths, Tout);
    // Only the first E edges are rewritten; what lies behind them is left from the larger tree, so
    // callers must go by the new n.
    for (std::size_t k = 0; k < E; ++k) {
      vertices[2 * k] = fitted[2 * k];
      vertices[2 * k + 1] = fitted[2 * k + 1];
      lengths[k] = fittedLengths[k];
    }
  } catch (const std::bad_alloc&) {
    ui.ShowMessage("Data matrix is too large");
    context.engine.runStatus = -1;
    return -1;
  }
  n = m;
  return 1;
}

}  // namespace kauri
