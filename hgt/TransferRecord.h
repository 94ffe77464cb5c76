// The records of the transfer methods: TransferRecord, one inferred horizontal gene transfer (the
// two edges it joins, where it attaches on them, its fit, the tree after it and its support), and
// HgtOptionRecord, the options of one complete-transfer run. A document holds K + 1 transfer
// records; for complete transfers record m - 1 holds transfer m's edges and fit, record m its
// moved vertex, support and the tree after it. Every field starts value-initialised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kauri {

// The criterion of a record whose denominator n(n-1)/2 - k is 0 or negative: not available.
inline constexpr double kCriterionNotAvailable = -1.0;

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
  // The normalised criterion Q; kCriterionNotAvailable when it has no positive denominator.
  double criterion = 0.0;
  double linkLength = 0.0;     // complete transfers: the link of the regrafted subtree, always 0
  std::int32_t rfDistance = 0;  // complete transfers: Robinson and Foulds distance to the gene tree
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

// The options of one complete-transfer run, as its search and validation read them.
struct HgtOptionRecord {
  int roundLimit = 10;             // improvement rounds of the unique scenario
  bool multipleScenario = false;
  bool noSpeciesRoot = false;      // "Root in the species tree" is off
  bool noGeneRoot = false;         // "Root in the gene tree" is off
  bool subtreeConstraint = false;
  bool criterionRf = false;        // Robinson and Foulds (off: least squares)
  bool geneRoot = false;           // the opposite of noGeneRoot
  bool bootstrap = false;          // transfers validated with replicate gene trees
  std::string treesFileName = "BootstrapHGT.txt";
  std::string reportFileName = "BootstrapHGT_Out.txt";
  std::string outFileName = "OutFile.txt";
  int replicateCount = 0;
};

}  // namespace kauri
