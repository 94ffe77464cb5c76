// The species tree and the tree metrics of the transfer methods: Neighbor Joining straight to a
// tree metric, the circular order of a tree metric, its edge list, and the species tree rooted by
// the auxiliary root object with its lengths fitted to the gene distances. The complete and the
// partial method differ only in their thresholds and floors, which TransferTreeSettings holds.
#pragma once

#include <cstdint>
#include <span>

#include "engine/DataForms.h"
#include "engine/MyFunctions.h"
#include "hgt/HgtContext.h"

namespace kauri {

// A length at or below (inclusive) or below `bound` becomes `value`.
struct LengthFloorRule {
  double bound = 0.0;
  double value = 0.0;
  bool inclusive = false;
  [[nodiscard]] double Apply(double length) const {
    return (inclusive ? length <= bound : length < bound) ? value : length;
  }
};

// The numbers of one transfer method's tree routines.
struct TransferTreeSettings {
  TreeEdgeRules edges;          // the edge builder
  LengthFloorRule rootedFloor;  // the lengths of the fitted, rooted species tree
};

// The circular order of the transfer methods' trees takes values within this fraction of the
// metric's largest entry as ties: the auxiliary root object puts entries of 10000 beside the
// species' ones, whose sums then differ by rounding only where the tree makes them equal, and the
// tie rule, not that rounding, must choose the order, and with it the edge numbers of the tree.
// Two values that the tree makes different are at least twice the shortest edge apart.
inline constexpr double kTransferOrderTies = 1e-11;

// The complete-transfer numbers: attachment at 0.00002, every length of at most 0.00003 (and every
// negative one) coming out as 0.00002.
inline constexpr TransferTreeSettings kCompleteTransferTrees{
    TreeEdgeRules{0.00002, 0.00002, 0.00001, 0.00002, 0.00002, 0.00002, kTransferOrderTies},
    LengthFloorRule{0.00002, 0.00002, false}};
// The partial-transfer numbers: the engine's edge builder; a fitted length of at most 0.00001
// becomes 0.00001.
inline constexpr TransferTreeSettings kPartialTransferTrees{
    TreeEdgeRules{0.00001, 0.0, 0.0, 0.00001, 0.0, 0.0, kTransferOrderTies}, LengthFloorRule{0.00001, 0.00001, true}};

// Neighbor Joining of the square distances D straight to the tree metric T, every branch length
// below 0.00002 raised to 0.00002. n = 0 takes the context's leaf count; another n replaces it.
// Returns 1, or -1 after "Data matrix is too large".
[[nodiscard]] int NeighborJoining(HgtContext& context, const SquareDistances& D, SquareDistances& T, int n);

// The objects 1..n of the tree metric T in a circular order from p (order[1]) to q (order[n]),
// positions n-1 down to 2 filled in turn, ties to the highest-numbered object.
void CircularOrder(const SquareDistances& T, std::span<int> order, int p, int q, int n);

// The 2n-3 edges of the tree of T grown along its circular order between 1 and n. Returns 1, or
// -1 after "Data matrix is too large" (the run status then is -1).
[[nodiscard]] int BuildEdgesFromTreeMetric(HgtContext& context, const TransferTreeSettings& settings,
                                           const SquareDistances& T, std::span<std::int32_t> vertices,
                                           std::span<double> lengths, int n);

// The species tree of Tin (n objects, the last the auxiliary root object) without the root object,
// the two edges at its attachment joined into the root edge (the last edge), its 2(n-1)-3 lengths
// fitted to the species distances D with weights W by `sweeps` Gauss-Seidel sweeps and floored;
// Tout receives its path lengths between the species, n is lowered by one and the inner vertices
// are renumbered n+1..2n-2. Returns 1, or -1 after a message (run status -1): memory, or a tree
// metric whose edges form no tree.
[[nodiscard]] int BuildRootedSpeciesTree(HgtContext& context, const TransferTreeSettings& settings,
                                         const SquareDistances& D, const SquareDistances& Tin, SquareDistances& Tout,
                                         const SquareDistances& W, const int& sweeps, std::span<std::int32_t> vertices,
                                         std::span<double> lengths, int& n);

// Weighted least-squares lengths of the fixed topology `vertices` (2n-3 edges, leaves 1..n)
// against D by `sweeps` Gauss-Seidel sweeps in edge-list order, starting from `lengths`, none
// negative. False when the edges form no binary tree or memory ran out; nothing is changed then.
[[nodiscard]] bool FitLengthsToTopology(const SquareDistances& D, const SquareDistances& W, int sweeps,
                                        std::span<const std::int32_t> vertices, std::span<double> lengths, int n);

}  // namespace kauri
