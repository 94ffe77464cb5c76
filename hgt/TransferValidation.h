// The report of a complete-transfer validation ("BootstrapHGT_Out.txt"): its head, one line per
// transfer of the main run with the share of the successful replicates that found it again, and
// one line per gene-tree branch with the share of replicate gene trees that hold it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hgt/TransferNewick.h"

namespace kauri {

// The support in percent of a transfer found `count` times in `succeeded` replicates: the integer
// part of 100 count / succeeded (0 without a successful replicate).
[[nodiscard]] int TransferSupport(int count, int succeeded);

// "\nTransfer k :  p%" with p = 100 count / succeeded in five places and one decimal.
[[nodiscard]] std::string TransferSupportLine(int k, int count, int succeeded);

// The head of the report up to the line under "Bootstrap scores for each HGT :": `trees` replicate
// gene trees on the species, of which `counted` (the successful searches) make the percentages.
// The line "Gene trees counted in the supports : counted" stands only where `counted` differs from
// the number of replicates `given`, trees or not.
[[nodiscard]] std::string ValidationReportHead(int species, int given, int trees, int counted, int transfers);

// Whether a replicate text, or a replicate tree, is a tree whose leaves are the species, each once.
// The validation leaves any other replicate out, of its trees and of the supports alike.
[[nodiscard]] bool ReplicateOnSpecies(std::string_view text, const std::vector<std::string>& speciesNames);
[[nodiscard]] bool ReplicateOnSpecies(const TransferNewickTree& tree, const std::vector<std::string>& speciesNames);

// The branch lines of the gene tree of n leaves (E = 2n - 3 edges; with `geneRoot` n counts the root
// leaf and the three edges at the root vertex score 100). map[e] is the split-table row of edge e
// and counts[row] how many of the `succeeded` replicates hold it; names[i - 1] is leaf i's. Appends
// to `out` and sets scores[e - 1].
void WriteGeneBranchSupport(std::string& out, std::span<const std::int32_t> vertices,
                            const std::vector<std::string>& names, const std::vector<int>& map,
                            const std::vector<int>& counts, int succeeded, bool geneRoot, int rootEdge, int n,
                            std::vector<double>& scores);

}  // namespace kauri
