/*
 * Scores a tree against a distance matrix and refits the edge lengths of a fixed topology. FitTree
 * works on copies and fits iteratively through FitLengthsToTopology, with weights and a given
 * number of sweeps, while UnconstrainedFit solves each length in closed form with unit weights and
 * keeps its working rows between calls. ApplyTransfer changes the topology itself, rewriting the
 * edge list in place. Edge numbers count from 1 in ApplyTransfer and from 0 in UnconstrainedFit;
 * leaves count from 1 in both.
 */
#include "hgt/TransferLeastSquares.h"

#include <cmath>
#include <new>
#include <vector>

#include "engine/LeastSquares.h"
#include "hgt/TransferRecord.h"
#include "hgt/TransferTrees.h"

namespace kauri {

double NormalisedCriterion(double S, int n, int k) {
  // The product is formed in double, so a large n cannot overflow an int. With n = 5, k = 7 and S
  // = 9 the denominator is 10 - 7 = 3 and Q is 1; with n = 4 and k = 6 it is 0 and Q is not
  // available.
  const double denominator = static_cast<double>(n) * (n - 1) / 2 - k;
  return denominator > 0 ? std::sqrt(S) / denominator : kCriterionNotAvailable;
}

void LeastSquaresCriterion(const SquareDistances& A, const SquareDistances& B, const SquareDistances& W, int n, int k,
                           double& S, double& Q) {
  S = LeastSquaresSum(A, B, W, n);
  Q = NormalisedCriterion(S, n, k);
}

void CopyMatrix(const SquareDistances& source, SquareDistances& destination, int m) {
  for (int i = 0; i <= m; ++i) {
    const double* s = source[i];
    double* d = destination[i];
    for (int j = 0; j <= m; ++j) d[j] = s[j];
  }
}

void CloseTreeDistances(const SquareDistances& adjacency, SquareDistances& result, int n) {
  CloseOverVertices(adjacency, result, 2 * n - 2);
}

// With 5 leaves this covers vertices 1 to 10, where CloseTreeDistances covers 1 to 8 and leaves
// the other rows and columns of the result unwritten.
void CloseTreeDistancesWithTransfer(const SquareDistances& adjacency, SquareDistances& result, int n) {
  CloseOverVertices(adjacency, result, 2 * n);
}

bool ApplyTransfer(const HgtContext& context, const SquareDistances& adjacency, std::span<std::int32_t> vertices,
                   std::span<double> lengths, int u, int x, int y, int e1, int e2, int& p1, int& p2) {
  const int n = context.leafCount;
  const int edges = 2 * n - 3, V = 2 * n;
  if (edges < 1 || vertices.size() < 2 * static_cast<std::size_t>(edges) ||
      lengths.size() < static_cast<std::size_t>(edges) || e1 < 1 || e1 > edges || e2 < 1 || e2 > edges)
    return false;
  int first = 0, second = 0;
  // The scan does not skip v == u, so adjacency[u][u] must be kNoEdge or more; a zero there would
  // count u as its own neighbour and the move would be refused. Going upwards is what gives p1 <
  // p2.
  for (int v = 1; v <= V && second == 0; ++v) {
    if (adjacency[u][v] < kNoEdge) (first == 0 ? first : second) = v;
  }
  if (second == 0) return false;
  auto edgeOf = [&](int a, int b) {
    for (int k = 1; k <= edges; ++k) {
      const int s = vertices[2 * k - 2], t = vertices[2 * k - 1];
      if ((s == a && t == b) || (s == b && t == a)) return k;
    }
    return 0;
  };
  const int b = edgeOf(u, first), a = edgeOf(u, second);
  if (a == 0 || b == 0) return false;
  // The floor can make two halves longer than the whole: 0.00003 gives 0.000015, raised to 0.00002
  // on each side.
  auto half = [](double l) { return l / 2 < 0.00002 ? 0.00002 : l / 2; };
  // The slots of the two edges at u are reused, so the list keeps 2n - 3 edges and no edge number
  // shifts. Slot b becomes the joined path and slot a one half of e1, whose own slot takes the
  // other half; e1 must therefore be neither of the two edges at u.
  vertices[2 * b - 2] = first;
  vertices[2 * b - 1] = second;
  // The sum has to be taken before slot a receives its new length: 0.3 and 0.2 give 0.5 here, then
  // an e1 of 0.4 gives 0.2 to both slots.
  lengths[b - 1] = lengths[b - 1] + lengths[a - 1];
  const double target = half(lengths[e1 - 1]);
  vertices[2 * a - 2] = x;
  vertices[2 * a - 1] = u;
  vertices[2 * e1 - 2] = y;
  vertices[2 * e1 - 1] = u;
  lengths[a - 1] = target;
  lengths[e1 - 1] = target;
  lengths[e2 - 1] = half(lengths[e2 - 1]);
  p1 = first;
  p2 = second;
  return true;
}

int FitTree(HgtContext& context, const SquareDistances& D, const SquareDistances& Tin, SquareDistances& Tout,
            const SquareDistances& W, const int& sweeps, std::span<std::int32_t> vertices, std::span<double> lengths,
            bool edgesGiven, int n) {
  if (n != 0) context.leafCount = n;
  n = context.leafCount;
  if (n < 3) return -1;
  const std::size_t m = static_cast<std::size_t>(2 * n - 3);
  if (vertices.size() < 2 * m || lengths.size() < m) return -1;
  try {
    // All work is done on copies, so a failed build or fit leaves the caller's edges and lengths
    // as they were.
    std::vector<std::int32_t> edges(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(2 * m));
    std::vector<double> length(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(m));
    if (!edgesGiven &&
        BuildEdgesFromTreeMetric(context, kCompleteTransferTrees, Tin, edges, length, n) < 0)
      return -1;
    if (!FitLengthsToTopology(D, W, sweeps, edges, length, n)) return -1;
    // The floor comes after the sweeps and before the metric, so Tout agrees with the lengths
    // handed back. Tin has been read for the last time by now, which is why Tout may be the same
    // matrix.
    for (double& l : length) l = l < 0.00002 ? 0.00002 : l;
    lsq::EdgeTree tree;
    if (!lsq::BuildEdgeTree(edges, n, tree)) return -1;
    lsq::TreeMetric(tree, length, Tout);
    std::copy(edges.begin(), edges.end(), vertices.begin());
    std::copy(length.begin(), length.end(), lengths.begin());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

// Sums of D are gathered once per edge and side, upwards and then downwards, and each length
// follows from averages of them. D must be filled in both orders, since whole rows are read.
// Memory failure is not caught here, unlike in FitTree.
double UnconstrainedFit::Fit(const lsq::EdgeTree& tree, const SquareDistances& D, double squares) {
  const int n = tree.n, m = tree.m;
  const std::size_t stride = static_cast<std::size_t>(n) + 1;
  // Every row is written before it is read.
  down_.resize(static_cast<std::size_t>(m) * stride);
  up_.resize(static_cast<std::size_t>(m) * stride);
  parent_.assign(static_cast<std::size_t>(m), -1);
  sibling_.assign(static_cast<std::size_t>(m), -1);
  length_.assign(static_cast<std::size_t>(m), 0.0);
  auto down = [&](int e) { return down_.data() + static_cast<std::size_t>(e) * stride; };
  auto up = [&](int e) { return up_.data() + static_cast<std::size_t>(e) * stride; };
  // Rows of sums from each edge's lower side (the side away from the vertex z where e1, e2 and the
  // root edge meet), leaves first.
  for (int e : tree.postOrder) {
    // row[b] is the sum of D[a][b] over the leaves a below e. For b below e it also takes in the
    // diagonal, but later steps read a row only at leaves outside its own side.
    double* row = down(e);
    if (tree.pendantPlacement[e]) {
      const double* d = D[tree.leafOf[e]];
      for (int b = 1; b <= n; ++b) row[b] = d[b];
      continue;
    }
    const int c1 = tree.child1[e], c2 = tree.child2[e];
    parent_[static_cast<std::size_t>(c1)] = parent_[static_cast<std::size_t>(c2)] = e;
    sibling_[static_cast<std::size_t>(c1)] = c2;
    sibling_[static_cast<std::size_t>(c2)] = c1;
    const double* r1 = down(c1);
    const double* r2 = down(c2);
    for (int b = 1; b <= n; ++b) row[b] = r1[b] + r2[b];
  }
  // The three edges at z have no parent; each one's upper side is the lower sides of the other two.
  const int top[3] = {tree.e1, tree.e2, tree.root};
  for (int k = 0; k < 3; ++k) {
    const double* r1 = down(top[(k + 1) % 3]);
    const double* r2 = down(top[(k + 2) % 3]);
    double* row = up(top[k]);
    for (int b = 1; b <= n; ++b) row[b] = r1[b] + r2[b];
  }
  // Reverse postorder reaches a parent before its children, so up(p) is complete when e needs it.
  // The upper side of e is that of its parent plus the sibling's lower side.
  for (auto it = tree.postOrder.rbegin(); it != tree.postOrder.rend(); ++it) {
    const int e = *it, p = parent_[static_cast<std::size_t>(e)];
    if (p < 0) continue;
    const double* r1 = up(p);
    const double* r2 = down(sibling_[static_cast<std::size_t>(e)]);
    double* row = up(e);
    for (int b = 1; b <= n; ++b) row[b] = r1[b] + r2[b];
  }
  const int* sequence = tree.leafSequence.data();
  // The sum of a row over the lower side of edge y.
  auto over = [&](const double* row, int y) {
    double s = 0.0;
    const int* leaves = sequence + tree.rangeBegin[y];
    for (int k = 0; k < tree.rangeSize[y]; ++k) s += row[leaves[k]];
    return s;
  };
  for (int e = 0; e < m; ++e) {
    // The two subtrees at the upper end: the parent's upper side and the sibling, or the other two
    // edges at z. A as a row, B by its lower side.
    const double* rowA;
    int bEdge;
    double sizeA;
    if (parent_[static_cast<std::size_t>(e)] >= 0) {
      const int p = parent_[static_cast<std::size_t>(e)];
      rowA = up(p);
      sizeA = n - tree.rangeSize[p];
      bEdge = sibling_[static_cast<std::size_t>(e)];
    } else {
      const int k = e == top[0] ? 0 : (e == top[1] ? 1 : 2);
      rowA = down(top[(k + 1) % 3]);
      sizeA = tree.rangeSize[top[(k + 1) % 3]];
      bEdge = top[(k + 2) % 3];
    }
    const double sizeB = tree.rangeSize[bEdge];
    const double AB = over(rowA, bEdge) / (sizeA * sizeB);
    if (tree.pendantPlacement[e]) {
      const int i = tree.leafOf[e];
      const double iA = rowA[i] / sizeA, iB = down(bEdge)[i] / sizeB;
      // With averages of 3 from the leaf to A, 4 to B and 5 between A and B, the pendant edge is
      // (3 + 4 - 5) / 2 = 1.
      length_[static_cast<std::size_t>(e)] = 0.5 * (iA + iB - AB);
      continue;
    }
    const int c1 = tree.child1[e], c2 = tree.child2[e];
    const double sizeC = tree.rangeSize[c1], sizeD = tree.rangeSize[c2];
    const double* rowB = down(bEdge);
    const double AC = over(rowA, c1) / (sizeA * sizeC), AD = over(rowA, c2) / (sizeA * sizeD);
    const double BC = over(rowB, c1) / (sizeB * sizeC), BD = over(rowB, c2) / (sizeB * sizeD);
    const double CD = over(down(c1), c2) / (sizeC * sizeD);
    // The weight lies between 0 and 1 and depends on the subtree sizes alone. Four single leaves
    // give 2 / 4 = 0.5; with AB = CD = 2 and the four cross averages 3, the length is (6 - 4) / 2
    // = 1.
    const double lambda = (sizeA * sizeD + sizeB * sizeC) / ((sizeA + sizeB) * (sizeC + sizeD));
    length_[static_cast<std::size_t>(e)] = 0.5 * (lambda * (AC + BD) + (1 - lambda) * (AD + BC) - AB - CD);
  }
  // At the optimum the sum of squares of the residuals is D.D - x.(A'D).
  double sum = squares;
  // over(up(e), e) is the sum of D across edge e. For three leaves at distances 3, 4 and 5 the
  // lengths are 1, 2 and 3, and 50 - 1 * 7 - 2 * 8 - 3 * 9 = 0. Rounding can leave such a perfect
  // fit slightly below zero.
  for (int e = 0; e < m; ++e) sum -= length_[static_cast<std::size_t>(e)] * over(up(e), e);
  return sum;
}

}  // namespace kauri
