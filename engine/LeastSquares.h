// The pieces of the least-squares refit, exposed for the refit itself and for tests: the
// post-order of a tree's edges with their leaf sets, and the normal equations over them. Each
// piece that takes a WorkPoll reports its work to it, so that a long refit polls its run.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/DataForms.h"
#include "engine/EngineContext.h"

namespace kauri::lsq {

// A tree's edges (0-based, in edge-list order) arranged for the refit.
struct EdgeTree {
  int n = 0;          // leaves
  int m = 0;          // edges, 2n-3
  std::vector<int> end0, end1;        // the two vertices of each edge, as in the edge list
  std::vector<int> postOrder;         // edges in order of placement; the root edge last
  std::vector<int> child1, child2;    // child edges, -1 for none
  std::vector<int> leafOf;            // the leaf of a pendant edge, 0 otherwise
  std::vector<int> rangeBegin, rangeSize;  // each edge's leaf set: leafSequence[begin .. begin+size)
  std::vector<int> leafSequence;      // every leaf once; each leaf set is a run of it
  std::vector<bool> pendantPlacement; // placed among the first n (leaf set is its leaf)
  int root = -1;                      // the root edge
  int z = 0;                          // the end of the root edge away from its first child edge
  int e1 = -1, e2 = -1;               // the first two edges in post-order, root excluded, ending at z

  // True when edge f lies below edge e (f's leaf set inside e's, f not e).
  [[nodiscard]] bool Below(int f, int e) const {
    return f != e && rangeBegin[f] >= rangeBegin[e] &&
           rangeBegin[f] + rangeSize[f] <= rangeBegin[e] + rangeSize[e];
  }
};

// The weighted least-squares system of one tree: its edges arranged for the refit, the normal
// equations and the lengths being solved for.
struct DenseSystem {
  EdgeTree tree;
  std::vector<double> A, rhs, length;
};

// Builds the post-order and the leaf sets of the 2n-3 edges of `vertices`. Returns false when the
// edges do not form a binary tree on leaves 1..n.
[[nodiscard]] bool BuildEdgeTree(std::span<const std::int32_t> vertices, int n, EdgeTree& tree,
                                 WorkPoll* poll = nullptr);

// The diagonal of the normal equations and their right-hand side (edges 0-based).
void DiagonalAndRightHandSide(const EdgeTree& tree, const SquareDistances& D, const SquareDistances& W,
                              std::vector<double>& diagonal, std::vector<double>& rhs, WorkPoll* poll = nullptr);

// The same for unit weights, with the dissimilarities in triangular storage.
void DiagonalAndRightHandSide(const EdgeTree& tree, const TriangleView& D, std::vector<double>& diagonal,
                              std::vector<double>& rhs, WorkPoll* poll = nullptr);

// The whole matrix of the normal equations, (m x m) row-major, with the right-hand side.
void NormalEquations(const EdgeTree& tree, const SquareDistances& D, const SquareDistances& W,
                     std::vector<double>& A, std::vector<double>& rhs, WorkPoll* poll = nullptr);
// The same into cell (i, j) at A[(i m + j) step], for systems held side by side.
void NormalEquations(const EdgeTree& tree, const SquareDistances& D, const SquareDistances& W, double* A,
                     std::size_t step, std::vector<double>& rhs, WorkPoll* poll = nullptr);

// Told before each sweep how many of the sweeps are done.
using SweepProgress = std::function<void(int done, int sweeps)>;

// Gauss-Seidel sweeps on the dense equations (weighted runs).
void SweepDense(const std::vector<double>& A, const std::vector<double>& rhs, int m, int sweeps,
                std::vector<double>& length, const SweepProgress& progress = {}, WorkPoll* poll = nullptr);

// The same sweeps for unit weights, each row's sum formed from sums over the tree instead of the
// matrix.
void SweepUnitWeights(const EdgeTree& tree, const std::vector<double>& diagonal, const std::vector<double>& rhs,
                      int sweeps, std::vector<double>& length, const SweepProgress& progress = {},
                      WorkPoll* poll = nullptr);

// The tree metric of the edges with the given lengths (pairs of leaves only, both halves).
void TreeMetric(const EdgeTree& tree, const std::vector<double>& length, SquareDistances& T2,
                WorkPoll* poll = nullptr);
void TreeMetric(const EdgeTree& tree, const std::vector<double>& length, const TriangleView& T2,
                WorkPoll* poll = nullptr);

}  // namespace kauri::lsq
