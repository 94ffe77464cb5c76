// The complete-transfer run around the search: the work matrices, the species tree, the gene
// matrix in species order, the search, and the validation on the replicate gene trees with its
// report. What other programs would pass through work files (the replicate trees one by one, the
// two-matrix file of each replicate, the transfers of each search) stays in memory; a value that
// would pass through such a file is rounded to the six decimals the file keeps.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "engine/ProgressDlg.h"
#include "engine/SearchTrials.h"
#include "engine/WorkerPool.h"
#include "hgt/FiniteValues.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/RowProgress.h"
#include "hgt/TransferLeastSquares.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferTrees.h"
#include "hgt/TransferValidation.h"
#include "hgt/TreeComparison.h"
#include "platform/FileWrite.h"

namespace kauri {

namespace {

// Distance from the auxiliary root object to each species, already in run units: it goes into the
// matrices beside scaled data and is not scaled itself.
constexpr double kRootDistance = 10000.0;
constexpr int kValidationSweeps = 50;

// The first vsnprintf just measures, and it uses up its argument list, so it runs on a copy. The
// second writes size characters plus the ending null, for which a std::string has room.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

// Weights of 1.0 between every two of the objects 1..n.
SquareDistances UnitWeightMatrix(int n) {
  SquareDistances W(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) W[i][j] = i == j ? 0.0 : 1.0;
  return W;
}

// The first N rows and columns of M as six decimals keep them, with the auxiliary root object N + 1.
SquareDistances WithRootObject(const SquareDistances& M, int N, bool sixDecimals) {
  // Reads rows and columns 1 to N of M, so a root row that M already has, as S does, is replaced
  // by a fresh one.
  SquareDistances R(N + 1);
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j <= N; ++j) R[i][j] = i == j ? 0.0 : (sixDecimals ? RoundedToSixDecimals(M[i][j]) : M[i][j]);
    R[i][N + 1] = R[N + 1][i] = kRootDistance;
  }
  return R;
}

// Whether the leaves are the first N species, each once.
bool LeavesAreTheSpecies(const TransferNewickTree& tree, const std::vector<std::string>& speciesNames, int N) {
  // The size checks come first because the views below take N names from both lists. Sorting both
  // makes the comparison free of order and strict on duplicates: leaves a, a, b do not match
  // species a, b, c.
  if (tree.n != N || static_cast<int>(tree.names.size()) < N || static_cast<int>(speciesNames.size()) < N) return false;
  std::vector<std::string_view> leaves(tree.names.begin(), tree.names.begin() + N);
  std::vector<std::string_view> species(speciesNames.begin(), speciesNames.begin() + N);
  std::sort(leaves.begin(), leaves.end());
  std::sort(species.begin(), species.end());
  return leaves == species;
}

}  // namespace

// --- The report ---

int TransferSupport(int count, int succeeded) {
  // Cuts off the fraction: 2 of 3 gives 66 here, where the report line shows 66.7%.
  if (succeeded <= 0) return 0;
  return static_cast<int>(100.0 * count / succeeded);
}

std::string TransferSupportLine(int k, int count, int succeeded) {
  const double percent = succeeded > 0 ? 100.0 * count / succeeded : 0.0;
  return Format("\n%s %d : %5.1f%%", "Transfer", k, percent);
}

std::string ValidationReportHead(int species, int given, int trees, int counted, int transfers) {
  std::string text;
  text += Format("\n%s", "Results the Bootstraping procedure");
  text += "\n========================================";
  text += Format("\n%s %d", "Number of species                  :", species);
  text += Format("\n%s %d", "Number of gene trees for bootstrap :", trees);
  // This line appears when some given trees did not reach the counts. With 100 given, 98 on the
  // species and 97 searched, the head shows 98 and then 97.
  if (counted != given) text += Format("\n%s %d", "Gene trees counted in the supports :", counted);
  text += Format("\n%s %d", "Number of HGTs                     :", transfers);
  text += Format("\n\n%s", "Bootstrap scores for each HGT :");
  text += "\n=========================================";
  return text;
}

// Writes one line per edge of the n-leaf tree and stores its score at e - 1. Edge e has its ends
// at vertices[2e - 2] and vertices[2e - 1], and an end up to n is a leaf. Its count is found in
// two steps: map leads from the edge to a split row, and counts from the row to the number of
// replicates.
void WriteGeneBranchSupport(std::string& out, std::span<const std::int32_t> vertices,
                            const std::vector<std::string>& names, const std::vector<int>& map,
                            const std::vector<int>& counts, int succeeded, bool geneRoot, int rootEdge, int n,
                            std::vector<double>& scores) {
  const int E = 2 * n - 3;
  auto name = [&](int leaf) -> const std::string& {
    static const std::string kNone;
    return leaf >= 1 && static_cast<std::size_t>(leaf) <= names.size() ? names[static_cast<std::size_t>(leaf) - 1]
                                                                      : kNone;
  };
  std::size_t L = 0;
  for (int i = 1; i <= n; ++i) L = std::max(L, name(i).size());
  auto pad = [&](std::size_t used) { out.append(L > used ? L - used : 0, ' '); };
  if (scores.size() < static_cast<std::size_t>(std::max(E, 0))) scores.resize(static_cast<std::size_t>(std::max(E, 0)), 0.0);
  for (int e = 1; e <= E && 2 * static_cast<std::size_t>(e) <= vertices.size(); ++e) {
    const int a = vertices[2 * static_cast<std::size_t>(e) - 2], b = vertices[2 * static_cast<std::size_t>(e) - 1];
    // A leaf goes on the right whichever end it is, and the padding to the longest name L lines up
    // the percentages.
    if (a <= n) {
      out += Format("%d\t%2d --- %s", e, b, name(a).c_str());
      pad(name(a).size());
    } else if (b > n) {
      out += Format("%d\t%2d --- %2d", e, a, b);
      pad(2);
    } else {
      out += Format("%d\t%2d --- %s", e, a, name(b).c_str());
      pad(name(b).size());
    }
    double score = 0.0;
    // InsertGeneRoot makes these three out of the root edge after map was filled, so they take a
    // fixed score instead of a count. For five species n is 6: edges 8 and 9 follow the original
    // 7.
    if (geneRoot && (e == rootEdge || e == 2 * n - 4 || e == 2 * n - 3)) {
      out += "\t100.0%\n";
      score = 100.0;
    } else {
      // An edge beyond map falls to row 0, and a row outside counts gives 0, so neither vector is
      // read past its end.
      const int row = static_cast<std::size_t>(e) < map.size() ? map[static_cast<std::size_t>(e)] : 0;
      const int c = row >= 0 && static_cast<std::size_t>(row) < counts.size() ? counts[static_cast<std::size_t>(row)] : 0;
      score = succeeded > 0 ? 100.0 * c / succeeded : 0.0;
      out += Format("\t%4.1f%%\n", score);
    }
    scores[static_cast<std::size_t>(e) - 1] = score;
  }
}

bool ReplicateOnSpecies(const TransferNewickTree& tree, const std::vector<std::string>& speciesNames) {
  return LeavesAreTheSpecies(tree, speciesNames, static_cast<int>(speciesNames.size()));
}

bool ReplicateOnSpecies(std::string_view text, const std::vector<std::string>& speciesNames) {
  TransferNewickTree tree;
  std::string reason;
  return ReadNewickText(text, tree, reason) == 0 && ReplicateOnSpecies(tree, speciesNames);
}

// --- The replicates ---

std::string ReplicateFileText(const std::vector<std::string>& trees) {
  std::size_t size = 0;
  for (const std::string& t : trees) size += t.size() + 1;
  std::string file;
  file.reserve(size);
  for (const std::string& t : trees) {
    file += t;
    file += '\n';
  }
  return file;
}

ReplicateSource ReplicatesOfText(std::string_view text, int limit) {
  // The closure keeps a view of text, not a copy, so the caller's string must outlive the source.
  // Its position and remaining count change as it is called, so one source is good for one pass;
  // once the text or the limit runs out, later calls return false too.
  return [input = text, left = std::max(limit, 0), copy = std::string()](ReplicateGeneTree& next) mutable {
    if (left == 0 || CopyNextNewick(input, copy) != 0) {
      left = 0;
      return false;
    }
    --left;
    std::string reason;
    // An unreadable tree is still handed over, with isTree false, and uses up one of the limit;
    // the validation counts it as given and leaves it out.
    next.isTree = ReadNewickText(copy, next.tree, reason) == 0;
    return true;
  };
}

// --- The run ---

bool CHgtCompleteTransfer::InsertGeneRoot(std::vector<std::int32_t>& vertices, std::vector<double>& lengths) {
  // leafCount must be the number of species without the root object here; ValidateTransfers sets
  // it back to N after its own run on N + 1 objects.
  const int N = m_context.leafCount;
  const int e = m_context.geneRootEdge;
  if (N < 3 || e < 1 || e > 2 * N - 3) return false;
  // Rooting adds one leaf and one inner node, thus two edges: 2N - 3 become 2N - 1, or 7 become 9
  // for N = 5. The arrays grow before the call so that there is room for them.
  const std::size_t room = static_cast<std::size_t>(2 * N - 1);
  if (vertices.size() < 2 * room) vertices.resize(2 * room, 0);
  if (lengths.size() < room) lengths.resize(room, 0.0);
  int r = vertices[2 * static_cast<std::size_t>(e) - 2], s = vertices[2 * static_cast<std::size_t>(e) - 1];
  if (RootTreeOnEdge(vertices, lengths, N, r, s) == 0) return false;
  m_context.geneRootEdge = e;
  return true;
}

// Builds the unrooted gene tree once, searches for transfers on the replicate trees in replicate
// mode, and counts how often the main run's transfers and the gene tree's branches come back. It
// needs a finished main search on this object, whose m_resultClades and root fields in the context
// it reads.
bool CHgtCompleteTransfer::ValidateTransfers(const HgtOptionRecord& options, const SquareDistances& G,
                                             const SquareDistances& S, const std::vector<std::string>& geneNames,
                                             const std::vector<std::string>& speciesNames,
                                             const ReplicateSource& replicates, int threads,
                                             TransferValidation& result) {
  HgtContext& context = m_context;
  EngineContext& engine = context.engine;
  const int N = context.leafCount;
  const bool geneRoot = options.geneRoot;
  // The gene root, when there is one, counts as an extra leaf of the printed tree, which sets the
  // number of scores: 7 for five species without it, 9 with it.
  const int nPrime = geneRoot ? N + 1 : N;
  const std::vector<CladePair> reference = m_resultClades;
  const int transfers = static_cast<int>(reference.size());
  result = TransferValidation{};
  result.supports.assign(static_cast<std::size_t>(transfers) + 1, 0);
  result.scores.assign(static_cast<std::size_t>(std::max(2 * nPrime - 3, 0)), 0.0);
  m_failure.clear();
  if (N < 3 || G.n() < N + 1 || S.n() < N + 1 || static_cast<int>(geneNames.size()) < N ||
      static_cast<int>(speciesNames.size()) < N) {
    m_failure = "The validation needs at least three species.";
    return false;
  }

  ScopedProgress progress(engine);

  try {
    // 1: the main run's gene tree and the weights.
    const SquareDistances W = UnitWeightMatrix(N + 1);
    SquareDistances geneMetric(N + 1), genePaths(N + 1);
    const std::size_t room = static_cast<std::size_t>(2 * N + 1);
    std::vector<std::int32_t> geneVertices(2 * room, 0);
    std::vector<double> geneLengths(room, 0.0);
    if (NeighborJoining(context, G, geneMetric, N) < 0 ||
        FitTree(context, G, geneMetric, genePaths, W, kValidationSweeps, geneVertices, geneLengths, false, N) < 0) {
      m_failure = "The gene tree could not be built.";
      context.leafCount = N;
      return false;
    }
    // The calls here work on N or N + 1 objects, so leafCount is set again after them; the exits
    // leave it at N.
    context.leafCount = N;
    context.replicateMode = true;
    // 4: no transfer, nothing to validate.
    if (transfers == 0) return true;

    // The replicates' species data: S as the two-matrix file gives it back, and its tree metric.
    const SquareDistances S6 = WithRootObject(S, N, true);
    SquareDistances T6(N + 2);
    if (NeighborJoining(context, S6, T6, N + 1) < 0) {
      m_failure = "The species tree could not be built.";
      context.leafCount = N;
      return false;
    }
    context.leafCount = N;

    progress.Open("Computation in progress. Validation procedure running ...");

    const GeneBranchSupport branches(geneMetric, geneNames, N);
    struct Outcome {
      bool onSpecies = false;  // a tree whose leaves are the species
      bool counted = false;
      std::vector<int> branch;
      std::vector<int> transfer;
    };
    // The replicates a batch at a time: their searches on the workers, their counts in order.
    const int poolThreads = WorkerPool::ResolveThreads(threads);
    // At most this many trees and results are in memory at once: 16 for up to four threads, 32 for
    // eight.
    const std::size_t batchSize = static_cast<std::size_t>(std::max(16, 4 * poolThreads));
    std::vector<ReplicateGeneTree> batch(batchSize);
    std::vector<Outcome> outcomes(batchSize);
    // One replicate in all runs alone, on the engine's threads; several run side by side.
    int outer = 0;
    std::unique_ptr<WorkerPool> pool;
    const int K = transferCount;
    // A replicate whose numbers overflow stops the validation, as it would stop the main run.
    std::atomic<bool> tooLarge{false};
    // Writes to batch[k] and outcomes[k] and to the atomic tooLarge, so replicates can run side by
    // side. An early return leaves counted false, and the replicate then has no part in the
    // supports.
    auto replicate = [&](std::size_t k) {
      Outcome& o = outcomes[k];
      // Each replicate on its own contexts: messages held back, one thread inside when several run.
      HeldMessagesUi ui;
      EngineContext workerEngine(ui);
      workerEngine.threads = outer > 1 ? 1 : engine.threads;
      // Its polls look at the run's stop (and, on the window's thread, at the window).
      workerEngine.ServeRunOf(engine);
      HgtContext workerContext(workerEngine);
      workerContext.replicateMode = true;
      // The search below gets no main-run record, so it has no root choice to call; the roots of
      // the main run are handed to it through these fields.
      workerContext.rootEdgeA = context.rootEdgeA;
      workerContext.rootEdgeB = context.rootEdgeB;
      workerContext.geneRootEdge = context.geneRootEdge;
      workerContext.geneRootEndA = context.geneRootEndA;
      workerContext.geneRootEndB = context.geneRootEndB;
      workerContext.geneRootSplit = context.geneRootSplit;

      // 3: the replicate tree; one that cannot be read, or whose leaves are not the species, is
      // left out.
      ReplicateGeneTree& item = batch[k];
      if (!item.isTree || !LeavesAreTheSpecies(item.tree, speciesNames, N)) return;
      TransferNewickTree& tree = item.tree;
      o.onSpecies = true;
      // Brings the lengths to the unit of the gene data before the rounding, since six decimals
      // keep a different share of a number in another unit.
      for (double& l : tree.lengths) l = unit.ToRun(l);
      // 4 and 5: its path lengths through six decimals, with the root object, in species order;
      // its leaves are the species, so that every species finds its leaf.
      SquareDistances replicateGene = WithRootObject(TreePathLengths(tree.vertices, tree.lengths, N), N, true);
      // MatchGeneNames puts the matrix and this copy of the names in species order, as in the main
      // run.
      std::vector<std::string> names = tree.names;
      std::string missing;
      (void)MatchGeneNames(replicateGene, names, speciesNames, N, missing);
      // 6: the search in replicate mode.
      CHgtCompleteTransfer search(workerContext);
      search.transferCount = K;
      workerContext.leafCount = N + 1;
      std::vector<std::int32_t> sv, gv;
      std::vector<double> sl, gl;
      // Empty records and no main run make this a replicate search. A failed one stays taken but
      // not counted, unless the distances were too large, which ends the whole validation.
      if (search.SearchTransfers(replicateGene, T6, sv, sl, gv, gl, W, {}, options, nullptr) != 0) {
        if (search.Failure() == kDistancesTooLarge) tooLarge = true;
        return;
      }
      // 7: the counts.
      o.counted = true;
      o.branch.assign(static_cast<std::size_t>(branches.Rows()) + 1, 0);
      (void)branches.CountGeneBranchSupport(o.branch, replicateGene, speciesNames);
      o.transfer.assign(static_cast<std::size_t>(transfers) + 1, 0);
      CountTransferSupport(reference, search.ResultClades(), o.transfer, options);
    };
    std::atomic<bool> failed{false};
    // At least 1, because the progress step divides by it.
    const long long total = std::max(options.replicateCount, 1);
    std::vector<int> branchCounts(static_cast<std::size_t>(branches.Rows()) + 1, 0);
    std::vector<int> transferCounts(static_cast<std::size_t>(transfers) + 1, 0);
    int given = 0, s = 0;
    for (bool more = true; more;) {
      std::size_t size = 0;
      for (; size < batchSize; ++size) {
        batch[size] = ReplicateGeneTree{};
        // The INT_MAX test keeps given from overflowing. When the source ends, the batch filled so
        // far is still run.
        if (given == INT_MAX || !replicates(batch[size])) {
          more = false;
          break;
        }
        ++given;
      }
      if (size == 0) break;
      // Decided on the first batch: as a batch has room for at least 16, a first size of 1 means
      // there is a single replicate in all.
      if (outer == 0) {
        outer = size > 1 ? poolThreads : 1;
        if (outer > 1) pool = std::make_unique<WorkerPool>(outer);
      }
      // Replicates finished before this batch, for the progress out of 1000: with 32 given, a
      // batch of 16 and a total of 100, row 8 shows (16 + 8) * 1000 / 100 = 240.
      const long long before = given - static_cast<long long>(size);
      // outcomes is used again for the next batch; without the reset a replicate left out would
      // bring in the counts of an earlier one.
      for (std::size_t k = 0; k < size; ++k) outcomes[k] = Outcome{};
      RunRowsInOrder(
          pool.get(), engine, static_cast<int>(size),
          [&](int r) {
            // A failed allocation is carried out of the worker as a flag and thrown again below,
            // so the catch at the end handles it; rows not yet begun are skipped.
            if (failed) return;
            try {
              replicate(static_cast<std::size_t>(r) - 1);
            } catch (const std::bad_alloc&) {
              failed = true;
            }
          },
          [&](int r) { progress->Step(static_cast<int>(std::min((before + r) * 1000 / total, 1000LL))); });
      if (failed) throw std::bad_alloc();
      if (tooLarge) {
        m_failure = kDistancesTooLarge;
        context.leafCount = N;
        return false;
      }
      // The counts in replicate order.
      for (std::size_t k = 0; k < size; ++k) {
        const Outcome& o = outcomes[k];
        // Taken and counted differ: a tree on the species whose search failed is in the first
        // number and not in s, which is the divisor of the supports.
        if (o.onSpecies) ++result.replicatesTaken;
        if (!o.counted) continue;
        ++s;
        for (std::size_t i = 0; i < branchCounts.size(); ++i) branchCounts[i] += o.branch[i];
        for (std::size_t t = 0; t < transferCounts.size(); ++t) transferCounts[t] += o.transfer[t];
      }
    }
    result.replicatesGiven = given;
    result.replicatesSucceeded = s;
    progress->ShowWindow(false);

    // 9: the report.
    std::string& report = result.report;
    report = ValidationReportHead(N, given, result.replicatesTaken, s, transfers);
    // With no counted replicate the report is its head alone, and supports and scores keep their
    // zeros.
    if (s > 0) {
      for (int k = 1; k <= transfers; ++k) {
        const int count = transferCounts[static_cast<std::size_t>(k)];
        report += TransferSupportLine(k, count, s);
        result.supports[static_cast<std::size_t>(k)] = TransferSupport(count, s);
      }
      report += Format("\n\n%s", "Bootstrap scores for the gene tree branches");
      report += "\n============================================";
      report += "\n";
      // The branches are matched on the unrooted tree, since InsertGeneRoot then changes
      // geneVertices; the map already has room for the edges of the rooted one.
      std::vector<int> map(static_cast<std::size_t>(2 * nPrime - 2), 0);
      MatchBranches(geneMetric, geneVertices, N, map);
      std::vector<std::string> names(geneNames.begin(), geneNames.begin() + N);
      if (geneRoot) {
        if (!InsertGeneRoot(geneVertices, geneLengths)) {
          m_failure = "Internal error: the gene root edge is not an edge of the gene tree.";
          return false;
        }
        names.push_back("Root");
      }
      WriteGeneBranchSupport(report, geneVertices, names, map, branchCounts, s, geneRoot, context.geneRootEdge,
                             nPrime, result.scores);
    }
  } catch (const std::bad_alloc&) {
    m_failure = "Data matrix is too large";
    context.leafCount = N;
    return false;
  }
  context.leafCount = N;
  return true;
}

int CHgtCompleteTransfer::RunCompleteTransfer(const PackedDistances& species, const PackedDistances& gene,
                                              std::vector<std::int32_t>& vertices, std::vector<double>& lengths,
                                              std::span<TransferRecord> records, int& K, int& n, int& rootEdgeA,
                                              int& rootEdgeB, const CompleteTransferRequest& q) {
  HgtContext& context = m_context;
  Ui& ui = context.engine.ui;
  // n counts the auxiliary root object on entry and the species alone on return, after a failure
  // too, since each exit goes through finish.
  const int N = n - 1;
  auto finish = [&](int status) {
    n = N;
    context.leafCount = N;
    return status;
  };
  // transferCount carries the wanted number into SearchTransfers and the found number out of it; K
  // takes it over afterwards.
  transferCount = K;
  context.leafCount = n;

  HgtOptionRecord o;
  o.roundLimit = 10;
  o.multipleScenario = q.scenario != 0;
  o.noSpeciesRoot = !q.rootInSpecies;
  o.noGeneRoot = !q.rootInGene;
  o.subtreeConstraint = q.subtreeConstraint;
  o.criterionRf = q.criterion == 0;
  o.geneRoot = q.rootInGene;
  o.bootstrap = q.validation && q.geneTrees != nullptr;
  o.replicateCount = q.replicates;

  // Entry 0 of a packed matrix is unused: five species need 5 * 4 / 2 + 1 = 11 entries. The test
  // on N avoids a negative number turned into a huge size.
  const std::size_t packedSize = N >= 1 ? static_cast<std::size_t>(N) * (N - 1) / 2 + 1 : 0;
  if (N < 3 || species.size() < packedSize || gene.size() < packedSize || q.speciesNames == nullptr ||
      q.geneNames == nullptr || static_cast<int>(q.speciesNames->size()) < N ||
      static_cast<int>(q.geneNames->size()) < N) {
    ui.ShowMessage("Complete horizontal gene transfers need at least three species named in both data.");
    return finish(-1);
  }

  if (!FiniteSquares(std::span(species).first(packedSize)) || !FiniteSquares(std::span(gene).first(packedSize))) {
    ui.ShowMessage(kDistancesTooLarge);
    return finish(-1);
  }

  // 4: the replicate gene trees, for the user; the validation reads them from memory. Their file is
  // written once the validation is done, so that a run that fails or is cancelled leaves the
  // folder as it was.
  std::string replicateText;
  if (o.bootstrap) replicateText = ReplicateFileText(*q.geneTrees);

  try {
    // 6: the work matrices, each in its unit, the auxiliary root object n at 10000 from every
    // species.
    const TransferUnits units = TransferUnits::Of(species, gene);
    // Kept in the member because ValidateTransfers scales the replicate trees with the gene unit.
    unit = units.gene;
    SquareDistances S(n), G(n);
    for (int i = 1; i <= N; ++i) {
      for (int j = i + 1; j <= N; ++j) {
        // Rows of the upper triangle follow one another from index 1. For N = 5, i = 2, j = 4: 5 -
        // 1 + 2 = 6, after the four entries of row 1 and the pair 2, 3.
        const std::size_t at = static_cast<std::size_t>((i - 1) * N - i * (i - 1) / 2 + (j - i));
        S[i][j] = S[j][i] = units.species.ToRun(species[at]);
        G[i][j] = G[j][i] = units.gene.ToRun(gene[at]);
      }
      S[i][n] = S[n][i] = kRootDistance;
      G[i][n] = G[n][i] = kRootDistance;
    }
    const SquareDistances W = UnitWeightMatrix(n);
    // 7: the species tree metric.
    SquareDistances T(n + 1);
    if (NeighborJoining(context, S, T, n) < 0) return finish(-1);
    // 8: the gene data in species order.
    std::vector<std::string> geneNames(q.geneNames->begin(), q.geneNames->begin() + N);
    const std::vector<std::string> speciesNames(q.speciesNames->begin(), q.speciesNames->begin() + N);
    std::string missing;
    if (!MatchGeneNames(G, geneNames, speciesNames, N, missing)) {
      ui.ShowMessage("Object names are different for species and gene data");
      return finish(-1);
    }
    // The caller's names get the same order as the reordered gene data; names past the first N
    // stay as they are.
    std::copy(geneNames.begin(), geneNames.end(), q.geneNames->begin());
    // 9 and 10: the search.
    context.replicateMode = false;
    context.leafCount = n;
    CompleteTransferMainRun main;
    main.speciesNames = &speciesNames;
    main.geneNames = &geneNames;
    main.rootChoice = q.rootChoice;
    std::vector<std::int32_t> speciesVertices, geneVertices;
    std::vector<double> speciesLengths, geneLengths;
    if (SearchTransfers(G, T, speciesVertices, speciesLengths, geneVertices, geneLengths, W, records, o, &main) != 0) {
      ui.ShowMessage(m_failure.empty() ? std::string("The complete-transfer search failed.") : m_failure);
      return finish(-1);
    }
    // 11 and 12: K' and the tree of record 0.
    K = std::max(transferCount, 0);
    rootEdgeA = m_rootEdgeA;
    rootEdgeB = m_rootEdgeB;
    if (!records.empty()) {
      const TransferRecord& first = records[0];
      // The output arrays grow when needed but do not shrink, so entries past the copied tree keep
      // their old values.
      if (vertices.size() < first.treeVertices.size()) vertices.resize(first.treeVertices.size(), 0);
      if (lengths.size() < first.treeLengths.size()) lengths.resize(first.treeLengths.size(), 0.0);
      std::copy(first.treeVertices.begin(), first.treeVertices.end(), vertices.begin());
      std::copy(first.treeLengths.begin(), first.treeLengths.end(), lengths.begin());
    }
    // 14: the validation, its supports and scores into the records, its report.
    if (o.bootstrap) {
      // ValidateTransfers reads its N from leafCount, which has counted the root object for the
      // search.
      context.leafCount = N;
      TransferValidation v;
      if (!ValidateTransfers(o, G, S, geneNames, speciesNames, ReplicatesOfText(replicateText, o.replicateCount),
                             q.validationThreads, v)) {
        ui.ShowMessage("The validation of the transfers failed: " + m_failure);
        return finish(-1);
      }
      for (int m = 1; m <= K && static_cast<std::size_t>(m) < records.size(); ++m)
        records[static_cast<std::size_t>(m)].support =
            static_cast<std::size_t>(m) < v.supports.size() ? v.supports[static_cast<std::size_t>(m)] : 0;
      // The gene branch scores go into the last record, K; with no transfer that is record 0, and
      // the scores are zeros.
      if (static_cast<std::size_t>(K) < records.size()) records[static_cast<std::size_t>(K)].geneBootstrap = v.scores;
      std::string error;
      // A file that cannot be written gives a warning, and the run still succeeds: the supports
      // are already in the records.
      if (!WriteFileReplacing(o.treesFileName, replicateText, error))
        ui.ShowMessage("The replicate gene trees could not be written to " + o.treesFileName + ".\n" + error,
                       MessageIcon::Exclamation);
      error.clear();
      // An empty report means that ValidateTransfers had no transfer to count; a run without a
      // counted replicate still has the head of its report.
      if (v.report.empty()) {
        // No transfer to validate: an older report must not pass for this run's.
        std::remove(o.reportFileName.c_str());
      } else if (!WriteFileReplacing(o.reportFileName, v.report, error)) {
        ui.ShowMessage("The validation report could not be written to " + o.reportFileName + ".\n" + error,
                       MessageIcon::Exclamation);
      }
    }
  } catch (const std::bad_alloc&) {
    ui.ShowMessage("Data matrix is too large");
    return finish(-1);
  }
  return finish(1);
}

}  // namespace kauri
