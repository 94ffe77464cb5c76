// kauri_transfers SPECIES GENE [options]: the complete-transfer search on a species matrix and a
// gene matrix on the same names, run as the complete-transfer command runs it. A standard output
// that is one of the input files is refused first (exit 2). Then the command's checks, with its
// messages (exit 2): the same size, no missing (-99) or negative value, no name twice in either
// matrix, every species once among the gene names; a matrix that is not symmetric gets a warning
// (its upper triangle is used). Then, as the command's document does, both trees by
// Neighbor Joining and their Robinson and Foulds distance, printed first as "rf_start=N"; on 0 the
// command's message that the topologies are identical follows and no search runs (exit 0).
// Otherwise the search (each matrix in the run's unit of it as the command chooses them, the
// auxiliary root object at 10000 of it, the species tree metric by Neighbor Joining, the gene
// matrix put into the species order by name) prints one line per transfer kept: its number, the
// moved clade and the clade it joins (leaf names), the Robinson and Foulds distance and the
// least-squares sum after it in the gene matrix's unit, with six significant digits; the search
// time and the peak memory go to stderr as "seconds=S peak_kb=K". With --validate the run is
// validated on the replicate gene trees of a file (one Newick text a line, as "BootstrapHGT.txt"
// holds them): each line gets the transfer's support, and the validation report follows. Every
// input may be a pipe; the trees are read up to the first on the species before the search and the
// others as the validation takes them, one at a time. Lines that are no trees, and trees whose
// leaves are not the species, are left out with a warning that gives their lines; a file without a
// tree on the species is refused (exit 2) before the search, and so is a root edge that is none of
// the 2n - 3 edges of the unrooted trees; a fault of the file met during the validation stops it
// (exit 2).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ProgramMain.h"
#include "bench/DistanceFile.h"
#include "bench/ReplicateTrees.h"
#include "bench/SilentUi.h"
#include "bench/TreeRun.h"
#include "hgt/Bipartitions.h"
#include "hgt/FiniteValues.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/HgtContext.h"
#include "hgt/TransferInput.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferTrees.h"
#include "hgt/TransferUnit.h"
#include "hgt/TransferValidation.h"

namespace {

constexpr const char* kUsage =
    "usage: kauri_transfers SPECIES GENE [--criterion ls|rf] [--scenario unique|multiple]\n"
    "                       [--species-root EDGE] [--gene-root EDGE] [--constraint] [-K N] [--threads N]\n"
    "                       [--validate TREES]\n"
    "  SPECIES, GENE   distance matrices: the number of objects, then per object a name and its distances;\n"
    "                  the gene matrix holds the same names, in any order\n"
    "  --criterion     least squares (ls, the default) or Robinson and Foulds (rf)\n"
    "  --scenario      unique (the default) or multiple\n"
    "  --species-root  root the species tree on edge EDGE (1 to 2n-3) of its unrooted tree\n"
    "  --gene-root     root the gene tree on edge EDGE of its unrooted tree\n"
    "  --constraint    the sub-tree constraint (unique scenario)\n"
    "  -K              the number of transfers asked for (default 5)\n"
    "  --threads       worker threads (0, the default, uses every processor)\n"
    "  --validate      validate the transfers on the replicate gene trees of TREES, one Newick text a line\n";

// A root choice that answers with the edges given on the command line (checked against the trees'
// 2n - 3 edges before the search).
class GivenRoots : public kauri::RootChoice {
 public:
  GivenRoots(int species, int gene) : species_(species), gene_(gene) {}
  int ChooseRootEdge(const kauri::RootChoiceTree& tree) override { return tree.speciesTree ? species_ : gene_; }

 private:
  int species_, gene_;
};

// The refusal of a root edge `value` given to `option`: the edges of the unrooted tree on n species
// (n = 0 before the matrices are read).
std::string WrongEdge(const std::string& option, const std::string& value, int n) {
  const std::string range = n > 0 ? "1 to " + std::to_string(2 * n - 3) + " for " + std::to_string(n) + " species"
                                  : std::string("1 to 2n - 3 for n species");
  return option + " wants an edge number, a whole number from " + range + ", not \"" + value + "\"";
}

// "A B C" from a clade's leaves (the root leaf is "Root").
std::string Names(const kauri::SubtreeBlock& clade, const std::vector<std::string>& names) {
  std::string out;
  for (int leaf : clade.leaves) {
    if (!out.empty()) out += ' ';
    out += static_cast<std::size_t>(leaf) <= names.size() ? names[static_cast<std::size_t>(leaf) - 1] : "Root";
  }
  return out;
}

// The Robinson and Foulds distance between the Neighbor Joining trees of the two matrices, as the
// command's document compares them: the gene tree's metric put into the species order by name.
// -1 when a tree cannot be built.
int StartingDistance(kauri::EngineContext& context, const kauri::bench::DistanceFile& species,
                     const kauri::bench::DistanceFile& gene) {
  const int n = species.n;
  kauri::CMyFunctions engine(context);
  auto treeMetric = [&](const kauri::bench::DistanceFile& file, kauri::PackedDistances& metric) {
    kauri::bench::TreeBuffers buffers(n);
    int edges = 0;
    const int status = engine.RunMethod(std::span<const double>(file.packed.data(), file.packed.size()), n,
                                        kauri::kMethodNj, 1, 1, {}, 0.0, buffers.treeMetric, buffers.stats,
                                        buffers.edges.vertices, buffers.edges.lengths, edges, 0, 0, 0, {}, {}, false);
    metric = std::move(buffers.treeMetric);
    return status;
  };
  kauri::PackedDistances speciesMetric, geneMetric;
  if (treeMetric(gene, geneMetric) == -1 || treeMetric(species, speciesMetric) == -1) return -1;
  std::vector<int> row(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i)
    for (int l = 1; l <= n; ++l)
      if (gene.names[static_cast<std::size_t>(l) - 1] == species.names[static_cast<std::size_t>(i) - 1]) row[i] = l;
  const kauri::PackedDistances old = geneMetric;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const int a = std::min(row[i], row[j]), b = std::max(row[i], row[j]);
      geneMetric[kauri::PackedIndex(i, j, n)] = old[kauri::PackedIndex(a, b, n)];
    }
  return kauri::TopologicalDistance(context, speciesMetric, geneMetric, n);
}

int Run(int argc, char** argv) {
  std::string speciesPath, genePath, treesPath, speciesRootText, geneRootText;
  bool rf = false, multiple = false, constraint = false;
  long speciesRoot = 0, geneRoot = 0, K = 5, threads = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const bool hasValue = a + 1 < argc;
    auto count = [&](long low, long high, long& value) {
      if (!hasValue || !kauri::bench::WholeNumber(argv[++a], low, high, value)) {
        std::fprintf(stderr, "kauri_transfers: %s wants a whole number from %ld to %ld\n", arg.c_str(), low, high);
        return false;
      }
      return true;
    };
    if (arg == "--criterion" && hasValue) {
      const std::string v = argv[++a];
      if (v != "ls" && v != "rf") {
        std::fprintf(stderr, "kauri_transfers: --criterion is ls or rf, not \"%s\"\n", v.c_str());
        return 2;
      }
      rf = v == "rf";
    } else if (arg == "--scenario" && hasValue) {
      const std::string v = argv[++a];
      if (v != "unique" && v != "multiple") {
        std::fprintf(stderr, "kauri_transfers: --scenario is unique or multiple, not \"%s\"\n", v.c_str());
        return 2;
      }
      multiple = v == "multiple";
    } else if (arg == "--species-root" || arg == "--gene-root") {
      // An edge number: whether the trees have it is known once the matrices are read.
      const std::string value = hasValue ? argv[++a] : "";
      long edge = 0;
      if (!kauri::bench::WholeNumber(value.c_str(), 1, LONG_MAX, edge)) {
        std::fprintf(stderr, "kauri_transfers: %s\n", WrongEdge(arg, value, 0).c_str());
        return 2;
      }
      (arg == "--species-root" ? speciesRoot : geneRoot) = edge;
      (arg == "--species-root" ? speciesRootText : geneRootText) = value;
    } else if (arg == "-K") {
      if (!count(1, 10000, K)) return 2;
    } else if (arg == "--threads") {
      if (!count(0, 4096, threads)) return 2;
    } else if (arg == "--validate") {
      treesPath = hasValue ? argv[++a] : "";
      if (treesPath.empty()) {
        std::fprintf(stderr, "kauri_transfers: --validate wants a file of replicate trees, one Newick text a line\n");
        return 2;
      }
    } else if (arg == "--constraint") {
      constraint = true;
    } else if (arg == "-h" || arg == "--help") {
      kauri::bench::Print(kUsage);
      return 0;
    } else if (speciesPath.empty()) {
      speciesPath = arg;
    } else if (genePath.empty()) {
      genePath = arg;
    } else {
      std::fprintf(stderr, "kauri_transfers: unexpected argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (genePath.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!kauri::bench::CheckStandardOutput("kauri_transfers", {speciesPath, genePath, treesPath})) return 2;
  kauri::bench::DistanceFile species, gene;
  if (!kauri::bench::LoadTreeInput("kauri_transfers", speciesPath, species) ||
      !kauri::bench::LoadTreeInput("kauri_transfers", genePath, gene))
    return 2;
  const int N = species.n;
  // The command's checks, with its messages.
  auto refuse = [](const std::string& message) {
    std::fprintf(stderr, "kauri_transfers: %s\n", message.c_str());
    return 2;
  };
  if (gene.n != N) return refuse(kauri::kTransferSizesDiffer);
  if (N < 4) return refuse("the search needs at least four species");
  if (speciesRoot > 2 * N - 3) return refuse(WrongEdge("--species-root", speciesRootText, N));
  if (geneRoot > 2 * N - 3) return refuse(WrongEdge("--gene-root", geneRootText, N));
  for (const kauri::bench::DistanceFile* file : {&species, &gene}) {
    if (const std::string* twice = kauri::DuplicatedName(file->names))
      return refuse(kauri::DuplicatedNameMessage(*twice, file == &species ? "species" : "gene"));
  }
  for (const std::string& name : species.names)
    if (std::count(gene.names.begin(), gene.names.end(), name) != 1) return refuse(kauri::kTransferNamesDiffer);
  for (const kauri::bench::DistanceFile* file : {&species, &gene}) {
    if (!kauri::CompleteAndNonNegative(std::span<const double>(file->packed.data(), file->packed.size())))
      return refuse(kauri::kTransferIncompleteData);
    if (file->asymmetry > 1e-9)
      std::fprintf(stderr, "kauri_transfers: warning: the %s matrix is not symmetric (up to %g); the upper triangle is used\n",
                   file == &species ? "species" : "gene", file->asymmetry);
  }

  if (!kauri::FiniteSquares(std::span<const double>(species.packed.data(), species.packed.size())) ||
      !kauri::FiniteSquares(std::span<const double>(gene.packed.data(), gene.packed.size()))) {
    std::fprintf(stderr, "kauri_transfers: %s\n", kauri::kDistancesTooLarge);
    return 1;
  }
  // The run's units, as the command chooses them, and in them the square matrices with the
  // auxiliary root object N + 1.
  const std::span<double> speciesPacked(species.packed.data(), species.packed.size());
  const std::span<double> genePacked(gene.packed.data(), gene.packed.size());
  const kauri::TransferUnits units = kauri::TransferUnits::Of(speciesPacked, genePacked);
  units.species.PackedToRun(speciesPacked);
  units.gene.PackedToRun(genePacked);
  kauri::SquareDistances S(N + 1), G(N + 1), T(N + 1), W(N + 1);
  for (int i = 1; i <= N; ++i) {
    for (int j = i + 1; j <= N; ++j) {
      S[i][j] = S[j][i] = species.packed[kauri::PackedIndex(i, j, N)];
      G[i][j] = G[j][i] = gene.packed[kauri::PackedIndex(i, j, N)];
    }
    S[i][N + 1] = S[N + 1][i] = G[i][N + 1] = G[N + 1][i] = 10000.0;
  }
  for (int i = 1; i <= N + 1; ++i)
    for (int j = 1; j <= N + 1; ++j) W[i][j] = i == j ? 0.0 : 1.0;
  std::vector<std::string> geneNames = gene.names;
  std::string missing;
  if (!kauri::MatchGeneNames(G, geneNames, species.names, N, missing)) return refuse(kauri::kTransferNamesDiffer);

  // The replicate trees up to the first on the species; the rest is read during the validation.
  auto refuseTrees = [&](const std::string& fault) {
    std::fprintf(stderr, "kauri_transfers: the replicate trees \"%s\": %s\n", treesPath.c_str(), fault.c_str());
    return 2;
  };
  kauri::bench::ReplicateTreeReader reader;
  kauri::bench::ReplicateTreeLine first;
  if (!treesPath.empty()) {
    if (const std::string fault = reader.Open(treesPath, species.names); !fault.empty()) return refuseTrees(fault);
    bool found = false;
    while (!found && reader.Next(first)) found = first.onSpecies;
    if (!reader.Fault().empty()) return refuseTrees(reader.Fault());
    if (!found) {
      // The trees on other leaves than the species would count for nothing.
      const kauri::bench::ReplicateTreeCounts& counts = reader.Counts();
      if (const std::string leftOut = kauri::bench::LinesLeftOut(treesPath, counts); !leftOut.empty())
        std::fprintf(stderr, "kauri_transfers: %s\n", leftOut.c_str());
      return refuseTrees("none of its " + std::to_string(counts.trees) + " trees holds the species' names " +
                         kauri::bench::ListedLines(counts.foreignLines, counts.foreign));
    }
  }
  // The validation's replicates in the order of the file: the trees before the first on the
  // species (left out, as every tree whose leaves are not the species), that tree, then each tree
  // as it is read.
  long long foreignBefore = reader.Counts().foreign;
  bool firstGiven = false, allRead = false;
  kauri::bench::ReplicateTreeLine next;
  const kauri::ReplicateSource replicates = [&](kauri::ReplicateGeneTree& replicate) {
    if (foreignBefore > 0) {
      --foreignBefore;
      replicate.isTree = false;
      return true;
    }
    kauri::bench::ReplicateTreeLine* line = &first;
    if (firstGiven) {
      if (!reader.Next(next)) {
        allRead = true;
        return false;
      }
      line = &next;
    }
    firstGiven = true;
    replicate.isTree = line->onSpecies;
    if (line->onSpecies) replicate.tree = std::move(line->tree);
    return true;
  };

  kauri::bench::SilentUi ui;
  kauri::EngineContext engine(ui);
  engine.threads = static_cast<int>(threads);

  // Both trees, the gene tree's metric in the species order, and their distance.
  const int rfStart = StartingDistance(engine, species, gene);
  if (rfStart < 0) {
    std::fprintf(stderr, "kauri_transfers: the species and gene trees could not be compared\n");
    return 1;
  }
  kauri::bench::Printf("rf_start=%d\n", rfStart);
  if (rfStart == 0) {
    kauri::bench::Printf("%s\n", kauri::kTransferIdenticalTopologies);
    return 0;
  }
  kauri::HgtContext context(engine);
  kauri::HgtOptionRecord options;
  options.criterionRf = rf;
  options.multipleScenario = multiple;
  options.noSpeciesRoot = speciesRoot == 0;
  options.noGeneRoot = geneRoot == 0;
  options.geneRoot = geneRoot != 0;
  options.subtreeConstraint = constraint;
  options.bootstrap = !treesPath.empty();
  GivenRoots roots(static_cast<int>(speciesRoot), static_cast<int>(geneRoot));
  kauri::CompleteTransferMainRun main;
  main.speciesNames = &species.names;
  main.geneNames = &geneNames;
  main.rootChoice = &roots;

  const auto start = std::chrono::steady_clock::now();
  if (kauri::NeighborJoining(context, S, T, N + 1) != 1) {
    std::fprintf(stderr, "kauri_transfers: the species tree could not be built\n");
    return 1;
  }
  kauri::CHgtCompleteTransfer search(context);
  search.unit = units.gene;
  search.transferCount = static_cast<int>(K);
  std::vector<std::int32_t> speciesVertices, geneVertices;
  std::vector<double> speciesLengths, geneLengths;
  std::vector<kauri::TransferRecord> records(static_cast<std::size_t>(K) + 1);
  context.leafCount = N + 1;
  const int status = search.SearchTransfers(G, T, speciesVertices, speciesLengths, geneVertices, geneLengths, W,
                                            records, options, &main);
  if (status != 0) {
    std::fprintf(stderr, "kauri_transfers: %s\n",
                 search.Failure().empty() ? "no gene root edge" : search.Failure().c_str());
    return 1;
  }
  kauri::TransferValidation validation;
  if (options.bootstrap) {
    if (!search.ValidateTransfers(options, G, S, geneNames, species.names, replicates, static_cast<int>(threads),
                                  validation)) {
      std::fprintf(stderr, "kauri_transfers: the validation failed: %s\n", search.Failure().c_str());
      return 1;
    }
    if (!reader.Fault().empty()) return refuseTrees(reader.Fault());
    // Without a transfer to validate, the rest of the file is not read, and its lines go unsaid.
    if (allRead) {
      for (const std::string& leftOut : {kauri::bench::LinesLeftOut(treesPath, reader.Counts()),
                                         kauri::bench::TreesLeftOut(treesPath, reader.Counts())})
        if (!leftOut.empty()) std::fprintf(stderr, "kauri_transfers: %s\n", leftOut.c_str());
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<kauri::CladePair>& clades = search.ResultClades();
  for (int m = 0; m < search.transferCount; ++m) {
    const kauri::TransferRecord& r = records[static_cast<std::size_t>(m)];
    std::string moved, joined;
    if (static_cast<std::size_t>(m) < clades.size()) {
      moved = Names(clades[static_cast<std::size_t>(m)].moved, species.names);
      joined = Names(clades[static_cast<std::size_t>(m)].regraft, species.names);
    } else {
      moved = "edge " + std::to_string(r.edgeA1) + "-" + std::to_string(r.edgeA2);
      joined = "edge " + std::to_string(r.edgeB1) + "-" + std::to_string(r.edgeB2);
    }
    kauri::bench::Printf("%d\tmoved: %s\tto: %s\trf=%d\tls=%.6g", m + 1, moved.c_str(), joined.c_str(),
                         r.rfDistance, r.leastSquares);
    if (options.bootstrap) {
      const std::size_t k = static_cast<std::size_t>(m) + 1;
      kauri::bench::Printf("\tsupport=%d", k < validation.supports.size() ? validation.supports[k] : 0);
    }
    kauri::bench::Print("\n");
  }
  if (options.bootstrap) kauri::bench::Printf("%s\n", validation.report.c_str());
  kauri::bench::ReportFigures(seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("kauri_transfers", Run, argc, argv); }
