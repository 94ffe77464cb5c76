// One inferred horizontal gene transfer: the two edges it joins, where it attaches on them, its
// fit, the tree after it and its support. A document holds K + 1 of them; record m - 1 holds
// transfer m's edges and fit, record m its moved vertex, support and the tree after it.
#pragma once

#include <cstdint>
#include <vector>

namespace kauri {

struct TransferRecord {
  // Edge A, either order: the transfer arrow points at its branch.
  std::int32_t edgeA1 = 0;
  std::int32_t edgeA2 = 0;
  // Edge B, either order: the arrow leaves from its branch.
  std::int32_t edgeB1 = 0;
  std::int32_t edgeB2 = 0;
  double attachA = 0.0;  // attachment point on edge A
  double lengthA = 0.0;
  double attachB = 0.0;  // attachment point on edge B
  double lengthB = 0.0;
  // Relative positions on the edges, fractions from 0 to 1 (partial transfers); the map places
  // both ends of an arrow at relativeB.
  double relativeA = 0.0;
  double relativeB = 0.0;
  double leastSquares = 0.0;  // weighted least-squares sum of the gene matrix against the tree after it
  double criterion = 0.0;
  // The tree after the transfer in edge-list form (room for 4n + 3 vertices, 2n + 3 lengths)
  // and the end vertices of its root edge.
  std::vector<std::int32_t> treeVertices;
  std::vector<double> treeLengths;
  std::int32_t rootEdgeA = 0;
  std::int32_t rootEdgeB = 0;
  // The vertex from which the subtree moved by a complete transfer hangs (unique scenario).
  std::int32_t movedVertex = 0;
  // Gene-branch bootstrap scores in percent, one per edge; only in the record whose index is
  // the number of transfers found.
  std::vector<double> geneBootstrap;
  std::int32_t support = 0;  // support of the transfer in percent
};

}  // namespace kauri
