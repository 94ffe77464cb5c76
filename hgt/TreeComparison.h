// The comparisons of the complete-transfer validation: the path lengths of a tree given by its edge
// list, equal leaf lists and equal splits, the count of gene-tree branches found in a replicate
// gene tree, the map from a tree's edges to the rows of a split table of the same tree, and the
// count of a search's transfers that a replicate search finds again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/Bipartitions.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/RootedTrees.h"
#include "hgt/TransferRecord.h"

namespace kauri {

// T[u][v] for the vertices 1..2n-2 of the tree of 2n-3 edges: the path length between them.
[[nodiscard]] SquareDistances TreePathLengths(std::span<const std::int32_t> vertices, std::span<const double> lengths,
                                              int n);

// The same leaf count and the same leaf at every position.
[[nodiscard]] bool SameLeafList(const SubtreeBlock& a, const SubtreeBlock& b);

// The number of leaves 1..n at which two split rows agree: n for equal splits.
[[nodiscard]] int SameBipartition(const std::uint8_t* a, const std::uint8_t* b, int n);

// The splits of a gene tree, to count how many replicate gene trees hold each of them.
class GeneBranchSupport {
 public:
  // The gene tree metric over n objects named `geneNames` (object k at k - 1).
  GeneBranchSupport(const SquareDistances& geneMetric, std::vector<std::string> geneNames, int n);

  // counts[r] (rows 1..Rows()) grows by one for every split row of the replicate tree metric equal
  // to gene row r. The replicate's objects are put in the gene tree's order by name first; false,
  // with nothing counted, when a gene name is none of the replicate's.
  [[nodiscard]] bool CountGeneBranchSupport(std::vector<int>& counts, const SquareDistances& replicateMetric,
                                            const std::vector<std::string>& replicateNames) const;

  [[nodiscard]] int Rows() const { return m_rows; }
  [[nodiscard]] const BipartitionMatrix& Table() const { return m_table; }

 private:
  int m_n = 0;
  std::vector<std::string> m_names;
  BipartitionMatrix m_table;
  int m_rows = 0;
};

// map[k] (edges 1..2n-3 of the edge list, a tree on the same n leaves as Q) = the row of Q's split
// table that holds edge k's split; an edge whose split the table does not hold keeps its entry.
void MatchBranches(const SquareDistances& Q, std::span<const std::int32_t> vertices, int n, std::vector<int>& map);

// Whether two clades are the same side of a transfer: the same leaves and, beyond one leaf, the
// same topology of the path lengths among them.
[[nodiscard]] bool SameTransferSide(const SubtreeBlock& a, const SubtreeBlock& b);

// support[t] (main transfers t = 1..main.size()) grows by one for every replicate transfer whose
// regraft and moved clades are the main transfer's, and in the unique scenario by one more for
// every replicate transfer that has them the other way round.
void CountTransferSupport(const std::vector<CladePair>& main, const std::vector<CladePair>& replicate,
                          std::vector<int>& support, const HgtOptionRecord& options);

}  // namespace kauri
