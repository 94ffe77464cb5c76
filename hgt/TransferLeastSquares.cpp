#include "hgt/TransferLeastSquares.h"

#include <cmath>
#include <new>
#include <vector>

#include "engine/LeastSquares.h"
#include "hgt/TransferRecord.h"
#include "hgt/TransferTrees.h"

namespace kauri {

double NormalisedCriterion(double S, int n, int k) {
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
  auto half = [](double l) { return l / 2 < 0.00002 ? 0.00002 : l / 2; };
  vertices[2 * b - 2] = first;
  vertices[2 * b - 1] = second;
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
    std::vector<std::int32_t> edges(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(2 * m));
    std::vector<double> length(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(m));
    if (!edgesGiven &&
        BuildEdgesFromTreeMetric(context, kCompleteTransferTrees, Tin, edges, length, n) < 0)
      return -1;
    if (!FitLengthsToTopology(D, W, sweeps, edges, length, n)) return -1;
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

}  // namespace kauri
