// The complete-transfer search. A complete transfer moves the subtree below one edge of the species
// tree (the moved edge), with the lower half of that edge, to the midpoint of another edge (the
// regraft edge). Every ordered pair of edges is tried; each candidate tree is refitted to the gene
// data by 100 Gauss-Seidel sweeps of least squares and judged by its Robinson and Foulds distance to
// the gene tree or by its least-squares sum.
//
// - Unique scenario: greedy rounds, each applying the round's best candidate, until none improves,
//   the trees agree or 10 rounds have run; an optional sub-tree constraint filters the best.
// - Multiple scenario: one round on the starting tree keeping every candidate that does not worsen
//   the criterion, ordered by it.
//
// A main run may ask for the roots of the two trees (RootChoice), shows the progress dialog and
// delivers TransferRecords with the trees of the scenario; a replicate run (a bootstrap gene tree)
// only leaves the clade pairs of its transfers. Both leave those in ResultClades().
//
// The candidates of a round are independent: they run on worker threads, each refit forming its
// Gauss-Seidel rows from sums over the tree (unit weights) instead of a dense matrix, and the
// scenario's rules are then applied in scan order. Wherever the order of those sums could change a
// comparison, the candidates concerned are refitted in the literal order and compared on those
// values, and every delivered record carries literally refitted values; so choices and records are
// those of the plain procedure whatever the number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/HgtContext.h"
#include "hgt/RootChoice.h"
#include "hgt/RootedTrees.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferRecord.h"
#include "hgt/TransferUnit.h"

namespace kauri {

// The clade pair of one transfer: the clade below the regraft edge, then the pruned subtree, each
// with the species tree's path lengths among its leaves as six decimals keep them.
struct CladePair {
  SubtreeBlock regraft;
  SubtreeBlock moved;
};

namespace lsq {
struct EdgeTree;
}

// The refit structure of a candidate tree, from its 2n-3 edges (edge k joins vertices[2k] and
// vertices[2k + 1], leaves 1..n, inner vertices n + 1..2n - 2). False when the edges form no binary
// tree: an end out of range, a vertex of the wrong degree, or edges that close a cycle.
[[nodiscard]] bool BuildCandidateTree(std::span<const std::int32_t> vertices, int n, lsq::EdgeTree& t,
                                      std::vector<std::array<int, 3>>& incident, std::vector<int>& degree);

// The number K' of transfers a main run keeps, from the H transfers found (applied, or kept by the
// multiple scenario) and the K asked for.
[[nodiscard]] int KeptTransferCount(int H, int K, bool geneRoot, bool multiple, bool criterionRf);

// Two sums of the complete-transfer search closer than this fraction of the gene data's sum of
// squares (over the species) are equal but for rounding: the tie goes by the scan order, and a
// sum that close to 0 is 0.
inline constexpr double kCompleteSumTies = 1e-14;

// The statuses of a search besides 0.
inline constexpr int kSearchNoGeneRoot = -1;  // a replicate gene tree without the saved root split
inline constexpr int kSearchFailed = -2;      // memory, or trees that could not be built: see Failure()

// What a main run needs besides the matrices.
struct CompleteTransferMainRun {
  const std::vector<std::string>* speciesNames = nullptr;  // N names, species k at k - 1
  const std::vector<std::string>* geneNames = nullptr;     // in species order
  // Asked for the root of each tree whose root option is on; none takes the default edges.
  RootChoice* rootChoice = nullptr;
};

// What a complete-transfer run is given besides its matrices and outputs.
struct CompleteTransferRequest {
  const std::vector<std::string>* speciesNames = nullptr;  // N names
  std::vector<std::string>* geneNames = nullptr;           // N names; put into the species order
  int criterion = 0;                                       // 0 Robinson and Foulds, else least squares
  int scenario = 0;                                        // 0 unique, else multiple
  bool rootInSpecies = false;
  bool rootInGene = false;
  bool subtreeConstraint = false;
  bool validation = false;  // the transfers are validated on the replicate gene trees
  int replicates = 0;
  const std::vector<std::string>* geneTrees = nullptr;  // one Newick text per replicate
  RootChoice* rootChoice = nullptr;                     // asked for the roots the options leave to the user
  // Replicate searches at once during the validation; 0 picks the machine's count. Results never
  // depend on it.
  int validationThreads = 0;
};

// What a validation found: the support of every transfer of the main run (index 1..R/2) and the
// score of every gene-tree branch (index 0..E-1), both 0 without a successful replicate, and the
// text of its report.
struct TransferValidation {
  std::vector<int> supports;
  std::vector<double> scores;
  int replicatesGiven = 0;      // the replicates the validation was given, trees or not
  int replicatesTaken = 0;      // the replicate trees whose leaves are the species
  int replicatesSucceeded = 0;  // those of them whose search succeeded: the supports' denominator
  std::string report;
};

// One replicate of a validation: its gene tree, or none. A replicate that is no tree is left out,
// of the report's gene trees and of the supports, as a tree whose leaves are not the species is.
struct ReplicateGeneTree {
  bool isTree = false;
  TransferNewickTree tree;
};

// Hands a validation its replicates one after another: fills the next one and returns true, or
// returns false when none is left.
using ReplicateSource = std::function<bool(ReplicateGeneTree&)>;

// The text of "BootstrapHGT.txt": the replicate strings in their order, one a line.
[[nodiscard]] std::string ReplicateFileText(const std::vector<std::string>& trees);

// The replicates of such a text as the validation takes them from the file: one Newick string after
// another, each up to its ';' with line breaks left out, at most `limit` of them; a string that the
// tree reader refuses is a replicate without a tree. `text` must outlive the source.
[[nodiscard]] ReplicateSource ReplicatesOfText(std::string_view text, int limit);

class CHgtCompleteTransfer {
 public:
  explicit CHgtCompleteTransfer(HgtContext& context) : m_context(context) {}
  virtual ~CHgtCompleteTransfer() = default;
  CHgtCompleteTransfer(const CHgtCompleteTransfer&) = delete;
  CHgtCompleteTransfer& operator=(const CHgtCompleteTransfer&) = delete;

  // The search on N species. The context's leaf count is N + 1 on entry and N on return. G: the gene
  // matrix in species order with the auxiliary root object N + 1; T: the species tree metric with
  // that object; W: weights over the N + 1 objects (1.0 for every pair). The edge arrays receive
  // the working trees (the species tree after the last applied transfer and the gene tree, both
  // rooted with the gene-root option). A main run (`main` given) fills `records` (K + 1, K the
  // transferCount on entry) with the scenario, sets transferCount to K' and the root edge of the
  // starting tree in m_rootEdgeA and m_rootEdgeB; a replicate run (`main` null) takes the species
  // root and, with the gene-root option, the gene root split from the context. Returns 0,
  // kSearchNoGeneRoot (nothing delivered) or kSearchFailed.
  int SearchTransfers(const SquareDistances& G, const SquareDistances& T, std::vector<std::int32_t>& speciesVertices,
                      std::vector<double>& speciesLengths, std::vector<std::int32_t>& geneVertices,
                      std::vector<double>& geneLengths, const SquareDistances& W, std::span<TransferRecord> records,
                      const HgtOptionRecord& options, const CompleteTransferMainRun* main);

  // The whole run on N species: the square work matrices with the auxiliary root object from the
  // packed ones, the species tree, the gene matrix in species order, the search and, when asked,
  // the validation on the replicate gene trees with its files "BootstrapHGT.txt" and
  // "BootstrapHGT_Out.txt" in the current folder (each written whole or not at all, once the
  // validation is done; a run that fails or is cancelled writes neither). n is N + 1 on
  // entry and N on return; K becomes K'. The edge arrays receive the tree of record 0, the records
  // the scenario with, after a validation, the supports (records 1..K') and the gene-branch scores
  // (record K'). Returns 1, or -1 after a message (names that do not match, a failed search).
  int RunCompleteTransfer(const PackedDistances& species, const PackedDistances& gene,
                          std::vector<std::int32_t>& vertices, std::vector<double>& lengths,
                          std::span<TransferRecord> records, int& K, int& n, int& rootEdgeA, int& rootEdgeB,
                          const CompleteTransferRequest& request);

  // The validation after a main search on the same object: reruns the search on every replicate
  // gene tree that `replicates` hands it (in the gene matrix's user unit) and counts the main
  // run's transfers and gene-tree branches found again. G and S: the run's gene (species order) and
  // species matrices of N + 1 objects; the context's leaf count is N. The replicates are taken a
  // batch at a time (at most 2^31 - 1 of them), their searches spread over `threads` and their
  // counts added in replicate order, so that a source of any length costs the memory of a batch;
  // options.replicateCount only scales the progress bar. Without a transfer to validate no
  // replicate is asked for. Fills `result` (its report text included) and returns false when it
  // could not run at all (memory, numbers that overflow), with the reason in Failure().
  bool ValidateTransfers(const HgtOptionRecord& options, const SquareDistances& G, const SquareDistances& S,
                         const std::vector<std::string>& geneNames, const std::vector<std::string>& speciesNames,
                         const ReplicateSource& replicates, int threads, TransferValidation& result);

  // Roots the gene tree of N leaves (arrays with room for 2N - 1 edges) on the context's gene root
  // edge, as RootTreeOnEdge roots a tree; the root edge keeps its number. False when that edge is
  // none of the tree's.
  bool InsertGeneRoot(std::vector<std::int32_t>& vertices, std::vector<double>& lengths);

  // The clade pairs of the last search's transfers in the order of its result: those of the K'
  // transfers it delivers (K the transferCount on entry), main run and replicate alike.
  [[nodiscard]] const std::vector<CladePair>& ResultClades() const { return m_resultClades; }
  // Why the last search failed.
  [[nodiscard]] const std::string& Failure() const { return m_failure; }

  // The unit of the gene matrix the search and the validation are given (RunCompleteTransfer
  // chooses it from the data, TransferUnits). Everything they deliver is fitted to the gene data or
  // is the gene tree: the records, trees and root choices are in the gene matrix's user unit.
  TransferUnit unit;
  int transferCount = 0;  // K on entry to a main run, K' after it
  int m_rootEdgeA = 0;    // the starting species tree's root edge, after a main run
  int m_rootEdgeB = 0;

 private:
  HgtContext& m_context;
  std::vector<CladePair> m_resultClades;
  std::string m_failure;
};

}  // namespace kauri
