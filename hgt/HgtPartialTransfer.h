// The partial-transfer method: a transfer is an extra edge between a point of one edge of the
// species tree and a point of another, which the gene distances between the group beyond the
// first point and the rest of the tree may follow. Every ordered pair of edges without a shared
// vertex is tried with the transfer edge between their midpoints: which vertex pairs may use it is
// decided, its length fitted by least squares, the edge lengths around it optionally refitted in
// 0, 1, 3 or 5 passes, and the result scored against the gene distances; the K candidates with the
// smallest least-squares sum are kept in scan order among equal sums.
//
// The candidates are independent and run on worker threads, each on buffers of its own, and are
// combined in scan order. The distances of a candidate's tree are formed from the species tree's
// path lengths with exactly the additions that the closure over each intermediate vertex makes,
// and where the level search sums its criterion in another order it decides every comparison that
// the reordering could change with the sums in the literal order; the records are therefore those
// of the plain procedure, to the bit, whatever the number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/HgtContext.h"
#include "hgt/TransferRecord.h"

namespace kauri {

// The refitting passes of the optimisation levels "NONE", "LOW", "MEDIUM" and "HIGH"; -1 for
// any other text.
[[nodiscard]] int RefittingPasses(const std::string& level);

class CHgtPartialTransfer {
 public:
  explicit CHgtPartialTransfer(HgtContext& context) : m_context(context) {}
  virtual ~CHgtPartialTransfer() = default;
  CHgtPartialTransfer(const CHgtPartialTransfer&) = delete;
  CHgtPartialTransfer& operator=(const CHgtPartialTransfer&) = delete;

  // The run on m species: `speciesTree` is the packed tree metric of the species tree with the
  // auxiliary root object (n = m + 1 objects on entry); on success it holds the packed path
  // lengths of the species tree fitted to the gene distances (m objects), `vertices` and
  // `lengths` (room for 2m-1 edges) the species tree (2m-3 edges, the root edge last),
  // `records` (room for K + 1) the best K candidates in ascending order of their least-squares
  // sum, K is lowered to the number of candidates when there are fewer, n is m, and the two root
  // vertices are the root edge's second and first vertex. `passes` is 0, 1, 3 or 5. Shows the
  // progress dialog "Computation in progress. HGT method running..." while it searches. Returns
  // 1, or -1 after a message (a gene name that matches no species name, memory, a tree that
  // could not be built, values that overflow), the run status then -1. The run computes in the
  // units that TransferUnits::Of chooses from `species` and `gene`: `speciesTree` is to be built in
  // the species unit (the auxiliary root object 10000 of it from the species) and given in the
  // species matrix's user unit; what the run delivers, fitted to the gene data, is in the gene
  // matrix's user unit.
  int RunPartialTransfer(std::span<const double> species, std::span<double> speciesTree, std::span<const double> gene,
                         std::span<std::int32_t> vertices, std::span<double> lengths,
                         std::span<TransferRecord> records, int& K, int& n, int& rootEdgeA, int& rootEdgeB,
                         const std::vector<std::string>& speciesNames, const std::vector<std::string>& geneNames,
                         int passes);

  // Rewrites G (gene order) in species order: species k takes the last gene of the same name.
  // N = m + 1. Returns 1, or -1 after "ERREUR NOM ESPECE (name)" for a species without a gene.
  int MatchSpeciesNames(SquareDistances& G, const std::vector<std::string>& geneNames,
                        const std::vector<std::string>& speciesNames, int N);

  // The search on G (species order, m species) and the species tree metric T of N = m + 1
  // objects: fills the edge arrays, the K best records (K lowered to the candidates found), the
  // fitted species tree's path lengths in `fittedMetric` (m objects), n = m and the root vertices.
  // Returns 1, or -1 after a message.
  int SearchTransfers(const SquareDistances& G, const SquareDistances& T, std::span<std::int32_t> vertices,
                      std::span<double> lengths, const SquareDistances& W, std::span<TransferRecord> records,
                      int& K, int& n, int& rootEdgeA, int& rootEdgeB, SquareDistances& fittedMetric);

  // The candidates of the last search, in scan order (edge i, then edge j).
  [[nodiscard]] const std::vector<TransferRecord>& Candidates() const { return m_candidates; }

  // The object count (m + 1 while the run works, m at its end) and the refitting passes.
  int m_n = 0;
  int m_nPasses = 0;

 private:
  HgtContext& m_context;
  std::vector<TransferRecord> m_candidates;
};

// Sums this fraction apart are equal: two candidates that the tree makes alike (a transfer and its
// mirror image) get the same sum but for the order of its additions.
inline constexpr double kSumTies = 1e-11;

// Sorts candidate records by their least-squares sum, ascending; equal sums, up to rounding, keep
// their order.
void SortCandidates(std::vector<TransferRecord>& pool);

}  // namespace kauri
