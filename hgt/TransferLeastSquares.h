// The least-squares primitives of the transfer methods: the weighted least-squares sum between
// two matrices with its normalised criterion, copies and shortest-path closures of tree
// adjacency matrices, the subtree move of the complete-transfer search, and the least-squares
// refit of the edge lengths of a fixed topology.
#pragma once

#include <cstdint>
#include <span>

#include "engine/DataForms.h"
#include "engine/LeastSquares.h"
#include "hgt/HgtContext.h"

namespace kauri {

// An adjacency entry of this value or more marks the absence of an edge.
inline constexpr double kNoEdge = 999999.0;

// The sum over 1 <= i < j <= n of W[i][j] (A[i][j] - B[i][j])^2, pairs in order, for any
// matrices indexed [i][j].
template <class MA, class MB, class MW>
[[nodiscard]] double LeastSquaresSum(const MA& A, const MB& B, const MW& W, int n) {
  double sum = 0.0;
  for (int i = 1; i < n; ++i) {
    const double* a = A[i];
    const double* b = B[i];
    const double* w = W[i];
    for (int j = i + 1; j <= n; ++j) {
      const double e = a[j] - b[j];
      sum += w[j] * (e * e);
    }
  }
  return sum;
}

// sqrt(S) / (n(n-1)/2 - k), or kCriterionNotAvailable when the denominator is 0 or less.
[[nodiscard]] double NormalisedCriterion(double S, int n, int k);

// The closure over each intermediate vertex in turn of the first V vertices, for any matrices
// indexed [i][j]: result[i][j] takes result[i][v] + result[v][j] when that is strictly smaller.
template <class MA, class MR>
void CloseOverVertices(const MA& adjacency, MR& result, int V) {
  for (int i = 1; i <= V; ++i) {
    for (int j = 1; j <= V; ++j) result[i][j] = i == j ? 0.0 : adjacency[i][j];
  }
  for (int v = 1; v <= V; ++v) {
    const double* rv = result[v];
    for (int i = 1; i <= V; ++i) {
      double* ri = result[i];
      const double riv = ri[v];
      for (int j = 1; j <= V; ++j) {
        const double through = riv + rv[j];
        if (through < ri[j]) ri[j] = through;
      }
    }
  }
}

// S = sum over 1 <= i < j <= n of W[i][j] (A[i][j] - B[i][j])^2, reading the upper triangle, and
// Q = sqrt(S) / (n(n-1)/2 - k); Q is kCriterionNotAvailable when that denominator is 0 or less.
void LeastSquaresCriterion(const SquareDistances& A, const SquareDistances& B, const SquareDistances& W, int n, int k,
                           double& S, double& Q);

// destination[i][j] = source[i][j] for 0 <= i, j <= m.
void CopyMatrix(const SquareDistances& source, SquareDistances& destination, int m);

// Path lengths between all pairs of the first V vertices of the tree whose adjacency matrix is
// given (kNoEdge for no edge), by the closure over each intermediate vertex in turn: V = 2n-2, and
// V = 2n for the tree with the two attachment vertices of a transfer edge. Vertices that are not
// connected stay at kNoEdge or more from each other.
void CloseTreeDistances(const SquareDistances& adjacency, SquareDistances& result, int n);
void CloseTreeDistancesWithTransfer(const SquareDistances& adjacency, SquareDistances& result, int n);

// The subtree move on the edge list of a tree of the context's leaf count n: u, whose edge to the
// moving subtree the caller has already taken out of the adjacency matrix, leaves the path
// between its two other neighbours p1 < p2 (returned) and sits in the middle of edge e1 = {x, y};
// the length of edge e2 is halved. Halves below 0.00002 become 0.00002. False, with nothing
// changed, when u has fewer than two neighbours or its edges are not in the list.
[[nodiscard]] bool ApplyTransfer(const HgtContext& context, const SquareDistances& adjacency,
                                 std::span<std::int32_t> vertices, std::span<double> lengths, int u, int x, int y,
                                 int e1, int e2, int& p1, int& p2);

// b when a > b, otherwise a.
[[nodiscard]] inline double MinDouble(double a, double b) { return a > b ? b : a; }

// Weighted least-squares lengths for a fixed topology: the edge list is built from the tree
// metric Tin when `edgesGiven` is false, else the given edges and lengths are the start; `sweeps`
// Gauss-Seidel sweeps in edge-list order, none negative; every length below 0.00002 becomes
// 0.00002; Tout receives the leaf-to-leaf path lengths (Tout may be Tin). n, when not 0, becomes
// the context's leaf count. Returns 1, or -1 with nothing changed when memory ran out or the
// edges form no tree.
[[nodiscard]] int FitTree(HgtContext& context, const SquareDistances& D, const SquareDistances& Tin,
                          SquareDistances& Tout, const SquareDistances& W, const int& sweeps,
                          std::span<std::int32_t> vertices, std::span<double> lengths, bool edgesGiven, int n);

// The unconstrained ordinary least-squares fit of the topology `tree` to D (unit weights): the edge
// lengths that minimise the sum of (D - T)^2 over the leaf pairs, negative ones allowed, by the
// closed form of each edge from the average distances between the four subtrees around it. Its sum
// is a lower bound of the sum that any refit with lengths of at least 0 reaches on that topology.
class UnconstrainedFit {
 public:
  // Fills Lengths() and returns the sum over the leaf pairs, formed as `squares` (the sum of D^2 over
  // the pairs) less the sum over the edges of each length times the sum of D over the pairs the edge
  // separates; it is off the sum of the residuals by rounding of the order of squares times 1e-15.
  double Fit(const lsq::EdgeTree& tree, const SquareDistances& D, double squares);
  [[nodiscard]] const std::vector<double>& Lengths() const { return length_; }

 private:
  std::vector<double> down_, up_;  // per edge: the sums of D from its lower and upper side to every leaf
  std::vector<int> parent_, sibling_;
  std::vector<double> length_;
};

}  // namespace kauri
