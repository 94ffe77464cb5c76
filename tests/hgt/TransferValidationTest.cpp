// The validation of complete transfers: the tree comparisons it counts with, the report
// "BootstrapHGT_Out.txt" against a text written from its format, the supports and scores in the
// records, the files of the current folder, and replicates on threads against one thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hgt/HgtCompleteTransfer.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferValidation.h"
#include "hgt/TreeComparison.h"
#include "platform/RunStop.h"
#include "tests/hgt/CompleteTransferFixture.h"

namespace kauri {
namespace {

using testing::HgtFixture;
using testing::InTemporaryFolder;

// The path lengths of a Newick tree in the order of `names`, packed.
PackedDistances PackedTree(const std::string& newick, const std::vector<std::string>& names) {
  TransferNewickTree tree;
  std::string reason;
  EXPECT_EQ(ReadNewickText(newick, tree, reason), 0) << reason;
  const int n = tree.n;
  const SquareDistances P = TreePathLengths(tree.vertices, tree.lengths, n);
  SquareDistances D(n);
  auto leaf = [&](const std::string& name) {
    for (int k = 0; k < n; ++k)
      if (tree.names[static_cast<std::size_t>(k)] == name) return k + 1;
    return 0;
  };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) D[i][j] = P[leaf(names[i - 1])][leaf(names[j - 1])];
  PackedDistances packed = MakePacked(n);
  D.Pack(packed);
  return packed;
}

// ((A,B),(C,D),(E,F)) and the gene tree with C moved beside F.
const char* const kSpeciesTree = "((A:1,B:1):1,(C:1,D:1):1,(E:1,F:1):1);";
const char* const kGeneTree = "((A:1,B:1):1,D:2,(E:1,(C:1,F:1):1):1);";
const std::vector<std::string> kNames = {"A", "B", "C", "D", "E", "F"};

struct RunResult {
  int status = 0;
  int K = 0;
  std::vector<TransferRecord> records;
};

RunResult RunTransfers(HgtFixture& f, const std::vector<std::string>& trees, int threads = 0, bool geneRoot = false,
              const char* species = kSpeciesTree, const char* gene = kGeneTree, RootChoice* roots = nullptr) {
  const PackedDistances S = PackedTree(species, kNames), G = PackedTree(gene, kNames);
  std::vector<std::string> speciesNames = kNames, geneNames = kNames;
  CompleteTransferRequest q;
  q.speciesNames = &speciesNames;
  q.geneNames = &geneNames;
  q.criterion = 0;
  q.scenario = 0;
  q.rootInGene = geneRoot;
  q.validation = true;
  q.replicates = static_cast<int>(trees.size());
  q.geneTrees = &trees;
  q.validationThreads = threads;
  q.rootChoice = roots;
  RunResult r;
  r.K = 5;
  r.records.assign(6, TransferRecord{});
  std::vector<std::int32_t> vertices(4 * 6 + 3, 0);
  std::vector<double> lengths(2 * 6 + 3, 0.0);
  int n = 7, rootA = 0, rootB = 0;
  CHgtCompleteTransfer method(f.context);
  r.status = method.RunCompleteTransfer(S, G, vertices, lengths, r.records, r.K, n, rootA, rootB, q);
  EXPECT_EQ(n, 6);
  return r;
}

// Three copies of the gene tree and one of the species tree: the transfer is found by three
// replicates of four, the gene tree's own split CF by three, its other splits by all.
TEST(TransferValidation, TheKnownAnswerReport) {
  InTemporaryFolder folder;
  InTemporaryFolder::Write("result.txt", "the user's results\n");
  InTemporaryFolder::Write("OutFile.txt", "the user's other file\n");
  HgtFixture f;
  const std::vector<std::string> trees = {kGeneTree, kGeneTree, kGeneTree, kSpeciesTree};
  const RunResult r = RunTransfers(f, trees);
  ASSERT_EQ(r.status, 1);
  ASSERT_EQ(r.K, 1);
  EXPECT_EQ(r.records[1].support, 75);

  const std::string golden =
      "\nResults the Bootstraping procedure"
      "\n========================================"
      "\nNumber of species                  : 6"
      "\nNumber of gene trees for bootstrap : 4"
      "\nNumber of HGTs                     : 1"
      "\n\nBootstrap scores for each HGT :"
      "\n========================================="
      "\nTransfer 1 :  75.0%"
      "\n\nBootstrap scores for the gene tree branches"
      "\n============================================"
      "\n"
      // The gene tree ((A,B),D,(E,(C,F))): its splits ABD|CEF and CF|ABDE are not the species tree's.
      "1\t 7 --- B\t100.0%\n"
      "2\t 8 --- D\t100.0%\n"
      "3\t 9 --- E\t100.0%\n"
      "4\t10 --- C\t100.0%\n"
      "5\t 7 --- A\t100.0%\n"
      "6\t 7 ---  8\t100.0%\n"
      "7\t 8 ---  9\t75.0%\n"
      "8\t 9 --- 10\t75.0%\n"
      "9\t10 --- F\t100.0%\n";
  EXPECT_EQ(InTemporaryFolder::Read("BootstrapHGT_Out.txt"), golden);
  const std::vector<double>& scores = r.records[1].geneBootstrap;
  ASSERT_EQ(scores.size(), 9u);
  EXPECT_EQ(scores[0], 100.0);
  EXPECT_EQ(scores[6], 75.0);
  EXPECT_EQ(scores[7], 75.0);
  // The replicate trees, one a line; the user's files of the work-file names untouched.
  EXPECT_EQ(InTemporaryFolder::Read("BootstrapHGT.txt"),
            std::string(kGeneTree) + "\n" + kGeneTree + "\n" + kGeneTree + "\n" + kSpeciesTree + "\n");
  EXPECT_EQ(InTemporaryFolder::Read("result.txt"), "the user's results\n");
  EXPECT_EQ(InTemporaryFolder::Read("OutFile.txt"), "the user's other file\n");
  for (const char* work : {"reference.txt", "generoot.txt", "input__", "temp", "resMS.txt"})
    EXPECT_FALSE(InTemporaryFolder::Exists(work)) << work;
}

TEST(TransferValidation, SupportsAreShareOfTheSuccessfulReplicates) {
  // 45 of 96: 46.875 percent, printed in five places, the support its integer part.
  EXPECT_EQ(TransferSupportLine(1, 45, 96), "\nTransfer 1 :  46.9%");
  EXPECT_EQ(TransferSupport(45, 96), 46);
  EXPECT_EQ(TransferSupport(96, 96), 100);
  // A transfer matched both ways counts twice: above 100 percent.
  EXPECT_EQ(TransferSupportLine(12, 10, 8), "\nTransfer 12 : 125.0%");
  EXPECT_EQ(TransferSupport(3, 0), 0);
}

TEST(TransferValidation, BranchLinesPadNamesAndScoreTheRootEdges) {
  // A rooted tree of 3 species and the root leaf 4: vertices 5 (inner) and 6 (root vertex).
  const std::vector<std::int32_t> vertices = {5, 1, 5, 2, 6, 5, 6, 3, 6, 4};
  const std::vector<std::string> names = {"a", "bb", "c", "Root"};
  const std::vector<int> map = {0, 1, 2, 3, 0, 0};
  const std::vector<int> counts = {0, 2, 1, 1};
  std::vector<double> scores;
  std::string out;
  WriteGeneBranchSupport(out, vertices, names, map, counts, 2, true, 3, 4, scores);
  EXPECT_EQ(out,
            "1\t 5 --- a   \t100.0%\n"
            "2\t 5 --- bb  \t50.0%\n"
            "3\t 6 ---  5  \t100.0%\n"
            "4\t 6 --- c   \t100.0%\n"
            "5\t 6 --- Root\t100.0%\n");
  EXPECT_EQ(scores, (std::vector<double>{100.0, 50.0, 100.0, 100.0, 100.0}));
  // Names of one character: two inner vertices get no filling.
  out.clear();
  const std::vector<std::string> short_names = {"a", "b", "c", "d"};
  WriteGeneBranchSupport(out, vertices, short_names, map, counts, 2, false, 0, 4, scores);
  EXPECT_NE(out.find("3\t 6 ---  5\t50.0%\n"), std::string::npos) << out;
}

TEST(TransferValidation, TreeComparisons) {
  SubtreeBlock one{{3}, {0.0}}, same{{3}, {0.0}}, longer{{3, 4}, {0.0, 1.0, 1.0, 0.0}};
  EXPECT_TRUE(SameLeafList(one, same));
  EXPECT_FALSE(SameLeafList(one, longer));
  EXPECT_TRUE(SameTransferSide(one, same));
  EXPECT_FALSE(SameTransferSide(longer, one));
  // Four leaves, two topologies: ((1,2),(3,4)) and ((1,3),(2,4)).
  auto block = [](bool pairs12) {
    SubtreeBlock b;
    b.leaves = {1, 2, 3, 4};
    const double near = 2.0, far = 4.0;
    b.matrix = {0, pairs12 ? near : far, pairs12 ? far : near, far,
                pairs12 ? near : far, 0, far, pairs12 ? far : near,
                pairs12 ? far : near, far, 0, pairs12 ? near : far,
                far, pairs12 ? far : near, pairs12 ? near : far, 0};
    return b;
  };
  EXPECT_TRUE(SameTransferSide(block(true), block(true)));
  EXPECT_FALSE(SameTransferSide(block(true), block(false)));
  const std::uint8_t row[] = {0, 1, 0, 1, 1};
  EXPECT_EQ(SameBipartition(row, row, 4), 4);

  // A replicate transfer with the main transfer's two sides in the other order.
  const CladePair main{SubtreeBlock{{1}, {0.0}}, SubtreeBlock{{2}, {0.0}}};
  const CladePair crossed{SubtreeBlock{{2}, {0.0}}, SubtreeBlock{{1}, {0.0}}};
  for (const auto& [multiple, expected] : {std::pair{false, 1}, std::pair{true, 0}}) {
    HgtOptionRecord o;
    o.multipleScenario = multiple;
    std::vector<int> support;
    CountTransferSupport({main}, {crossed}, support, o);
    EXPECT_EQ(support[1], expected) << multiple;
  }
  HgtOptionRecord unique;
  std::vector<int> both;
  CountTransferSupport({main}, {main, crossed}, both, unique);
  EXPECT_EQ(both[1], 2);
}

TEST(TransferValidation, MatchBranchesMapsEveryEdgeToItsSplit) {
  // ((1,2),(3,4)): pendant edges to the rows isolating their leaves, the inner edge to the rest.
  const std::vector<std::int32_t> vertices = {5, 1, 5, 2, 6, 3, 6, 4, 5, 6};
  const std::vector<double> lengths = {1, 2, 3, 4, 5};
  const SquareDistances Q = TreePathLengths(vertices, lengths, 4);
  BipartitionMatrix table(4);
  std::vector<int> order;
  const int rows = BipartitionTable(Q, table, order, 4);
  ASSERT_EQ(rows, 5);
  std::vector<int> map(6, 0);
  MatchBranches(Q, vertices, 4, map);
  for (int k = 1; k <= 4; ++k) {
    const int leaf = vertices[2 * static_cast<std::size_t>(k) - 1];
    int alone = 0;
    for (int x = 1; x <= 4; ++x) alone += table[map[static_cast<std::size_t>(k)]][x] == table[map[static_cast<std::size_t>(k)]][leaf];
    EXPECT_EQ(alone, 1) << k;
  }
  std::vector<int> used(map.begin() + 1, map.end());
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 4, 5}));
  // A replicate identical to the gene tree holds every gene branch once.
  const GeneBranchSupport branches(Q, {"a", "b", "c", "d"}, 4);
  std::vector<int> counts(6, 0);
  EXPECT_TRUE(branches.CountGeneBranchSupport(counts, Q, {"a", "b", "c", "d"}));
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 1, 1, 1}));
}

TEST(TransferValidation, ANoTransferRunRemovesAnOlderReport) {
  InTemporaryFolder folder;
  InTemporaryFolder::Write("BootstrapHGT_Out.txt", "an older report\n");
  HgtFixture f;
  // Gene data on the species tree: nothing to transfer, nothing to validate.
  const std::vector<std::string> trees = {kGeneTree, kSpeciesTree};
  const RunResult r = RunTransfers(f, trees, 0, false, kSpeciesTree, kSpeciesTree);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.K, 0);
  EXPECT_FALSE(InTemporaryFolder::Exists("BootstrapHGT_Out.txt"));
  EXPECT_TRUE(InTemporaryFolder::Exists("BootstrapHGT.txt"));
}

// A replicate whose leaves are not the species, each once, is left out: it counts neither among
// the gene trees of the report nor in the supports, and the report says over how many trees the
// supports are counted. A text without ';' at the end of the file is no replicate at all: without
// the other replicates, the report is the ordinary one.
TEST(TransferValidation, ReplicatesNotOnTheSpeciesAreLeftOut) {
  EXPECT_TRUE(ReplicateOnSpecies(kGeneTree, kNames));
  EXPECT_TRUE(ReplicateOnSpecies("((F:1,E:1):1,(D:1,C:1):1,(B:1,A:1):1);", kNames));
  struct Case {
    const char* what;
    std::string tree;
  };
  const Case cases[] = {
      {"another name", "((A:1,B:1):1,(C:1,D:1):1,(E:1,X:1):1);"},
      {"a name twice", "((A:1,B:1):1,(C:1,D:1):1,(E:1,E:1):1);"},
      {"a species fewer", "((A:1,B:1):1,(C:1,D:1):1,E:2);"},
      {"a leaf more", "((A:1,B:1):1,(C:1,D:1):1,(E:1,(F:1,G:1):1):1);"},
      {"names in lower case", "((a:1,b:1):1,(c:1,d:1):1,(e:1,f:1):1);"},
      {"no tree", "((A:1,B:1):1,(C:1,D:1):1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReplicateOnSpecies(c.tree, kNames));
    InTemporaryFolder folder;
    HgtFixture f;
    // Two of the gene tree and one of the species tree count: the transfer is found by two of three.
    const std::vector<std::string> trees = {kGeneTree, c.tree, kGeneTree, kSpeciesTree, c.tree,
                                            "((A:1,B:1):1,(C:1,D:1):1,(E:1,F:1):1)"};
    const RunResult r = RunTransfers(f, trees);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.records[1].support, 66);
    const std::string report = InTemporaryFolder::Read("BootstrapHGT_Out.txt");
    EXPECT_NE(report.find("\nNumber of gene trees for bootstrap : 3\nGene trees counted in the supports : 3\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Transfer 1 :  66.7%"), std::string::npos) << report;
  }
  InTemporaryFolder folder;
  HgtFixture f;
  const std::vector<std::string> trees = {kGeneTree, kGeneTree, kSpeciesTree, "((A:1,B:1):1,(C:1,D:1):1,(E:1,F:1):1)"};
  const RunResult r = RunTransfers(f, trees);
  ASSERT_EQ(r.status, 1);
  const std::string report = InTemporaryFolder::Read("BootstrapHGT_Out.txt");
  EXPECT_NE(report.find("\nNumber of gene trees for bootstrap : 3\nNumber of HGTs"), std::string::npos) << report;
}

TEST(TransferValidation, TheGeneRootScoresItsThreeEdges) {
  InTemporaryFolder folder;
  HgtFixture f;
  const std::vector<std::string> trees = {kGeneTree, kSpeciesTree};
  const RunResult r = RunTransfers(f, trees, 0, true);
  ASSERT_EQ(r.status, 1);
  ASSERT_GE(r.K, 1);
  const std::vector<double>& scores = r.records[static_cast<std::size_t>(r.K)].geneBootstrap;
  ASSERT_EQ(scores.size(), 11u);  // 2 (6 + 1) - 3 edges
  EXPECT_EQ(scores[9], 100.0);
  EXPECT_EQ(scores[10], 100.0);
  const std::string report = InTemporaryFolder::Read("BootstrapHGT_Out.txt");
  EXPECT_NE(report.find("--- Root\t100.0%\n"), std::string::npos) << report;
}

// The gene tree rooted on its split ABD|CEF, which the species tree lacks: a replicate on the
// species tree is one of the gene trees, but its search has no root and it is not counted.
TEST(TransferValidation, AReplicateWithoutTheGeneRootIsATreeNotCounted) {
  struct OnEdge : RootChoice {
    int ChooseRootEdge(const RootChoiceTree& tree) override { return tree.speciesTree ? 1 : 7; }
  } roots;
  InTemporaryFolder folder;
  HgtFixture f;
  const std::vector<std::string> trees = {kGeneTree, kSpeciesTree, kGeneTree};
  const RunResult r = RunTransfers(f, trees, 0, true, kSpeciesTree, kGeneTree, &roots);
  ASSERT_EQ(r.status, 1);
  ASSERT_GE(r.K, 1);
  EXPECT_EQ(r.records[1].support, 100);
  const std::string report = InTemporaryFolder::Read("BootstrapHGT_Out.txt");
  EXPECT_NE(report.find("\nNumber of gene trees for bootstrap : 3\nGene trees counted in the supports : 2\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Transfer 1 : 100.0%"), std::string::npos) << report;
}

// Every replicate the gene tree itself: each transfer the run delivers is found again by every
// replicate, whatever the criterion, the scenario and the root options; the report counts the
// transfers delivered; the multiple scenario's list is in the order of its criterion.
TEST(TransferValidation, ReplicatesEqualToTheGeneTreeSupportEveryDeliveredTransfer) {
  const PackedDistances S = PackedTree(kSpeciesTree, kNames), G = PackedTree(kGeneTree, kNames);
  const std::vector<std::string> trees(4, kGeneTree);
  for (int criterion : {0, 1})
    for (int scenario : {0, 1})
      for (int roots = 0; roots < 4; ++roots) {
        SCOPED_TRACE("criterion " + std::to_string(criterion) + " scenario " + std::to_string(scenario) +
                     " species root " + std::to_string(roots & 1) + " gene root " + std::to_string(roots >> 1));
        InTemporaryFolder folder;
        HgtFixture f;
        std::vector<std::string> speciesNames = kNames, geneNames = kNames;
        CompleteTransferRequest q;
        q.speciesNames = &speciesNames;
        q.geneNames = &geneNames;
        q.criterion = criterion;
        q.scenario = scenario;
        q.rootInSpecies = (roots & 1) != 0;
        q.rootInGene = (roots & 2) != 0;
        q.validation = true;
        q.replicates = static_cast<int>(trees.size());
        q.geneTrees = &trees;
        int K = 5, n = 7, a = 0, b = 0;
        std::vector<TransferRecord> records(6);
        std::vector<std::int32_t> v(4 * 7 + 3, 0);
        std::vector<double> l(2 * 7 + 3, 0.0);
        CHgtCompleteTransfer method(f.context);
        ASSERT_EQ(method.RunCompleteTransfer(S, G, v, l, records, K, n, a, b, q), 1);
        ASSERT_GE(K, 1);
        for (int m = 1; m <= K; ++m) EXPECT_EQ(records[static_cast<std::size_t>(m)].support, 100) << "transfer " << m;
        const std::string report = InTemporaryFolder::Read("BootstrapHGT_Out.txt");
        EXPECT_NE(report.find("Number of HGTs                     : " + std::to_string(K) + "\n"), std::string::npos)
            << report;
        for (int m = 1; m <= K; ++m)
          EXPECT_NE(report.find("Transfer " + std::to_string(m) + " : 100.0%"), std::string::npos) << report;
        if (scenario == 1) {
          for (int m = 1; m < K; ++m) {
            const TransferRecord &p = records[static_cast<std::size_t>(m) - 1], &r = records[static_cast<std::size_t>(m)];
            if (criterion == 0) {
              EXPECT_LE(p.rfDistance, r.rfDistance) << "record " << m;
            } else {
              // Sums equal but for rounding keep the scan order.
              double squares = 0.0;
              for (std::size_t k = 1; k < G.size(); ++k) squares += G[k] * G[k];
              EXPECT_LE(p.leastSquares, r.leastSquares + kCompleteSumTies * squares) << "record " << m;
            }
          }
        }
      }
}

// Replicates of a random case, more than a batch, on four threads and on one: the same report and
// records.
TEST(TransferValidation, ThreadsChangeNothing) {
  HgtFixture f0;
  const testing::TransferCase c = testing::MakeTransferCase(f0.context, 12, 2, 5, 0.02);
  ASSERT_EQ(c.N, 12);
  const std::vector<std::string> trees = testing::ReplicateTrees(c, 40, 11);
  const std::vector<std::string>& names = c.names;
  auto validate = [&](int threads) {
    InTemporaryFolder folder;
    HgtFixture f;
    f.engine.threads = threads;
    std::vector<std::string> speciesNames = names, geneNames = names;
    PackedDistances S = MakePacked(c.N), G = MakePacked(c.N);
    SquareDistances s(c.N), g(c.N);
    for (int i = 1; i <= c.N; ++i)
      for (int j = 1; j <= c.N; ++j) {
        s[i][j] = c.S[i][j];
        g[i][j] = c.G[i][j];
      }
    s.Pack(S);
    g.Pack(G);
    CompleteTransferRequest q;
    q.speciesNames = &speciesNames;
    q.geneNames = &geneNames;
    q.criterion = 1;
    q.validation = true;
    q.replicates = static_cast<int>(trees.size());
    q.geneTrees = &trees;
    q.validationThreads = threads;
    int K = 4, n = c.N + 1, a = 0, b = 0;
    std::vector<TransferRecord> records(5);
    std::vector<std::int32_t> v(4 * c.N + 3);
    std::vector<double> l(2 * c.N + 3);
    CHgtCompleteTransfer method(f.context);
    EXPECT_EQ(method.RunCompleteTransfer(S, G, v, l, records, K, n, a, b, q), 1);
    std::string text = InTemporaryFolder::Read("BootstrapHGT_Out.txt");
    for (int m = 1; m <= K; ++m) {
      text += ' ';
      text += std::to_string(records[static_cast<std::size_t>(m)].support);
    }
    return text;
  };
  const std::string serial = validate(1);
  EXPECT_NE(serial.find("Transfer 1 :"), std::string::npos) << serial;
  EXPECT_EQ(validate(4), serial);
}

// The complete-transfer run of the species and gene trees above on `f`, with what a validation of
// its transfer takes: the run's matrices with the auxiliary root object, in its unit, and the
// options of a bootstrap under the Robinson and Foulds criterion without roots.
struct TransferRunToValidate {
  explicit TransferRunToValidate(HgtFixture& f) : method(f.context) {
    const PackedDistances packedS = PackedTree(kSpeciesTree, kNames), packedG = PackedTree(kGeneTree, kNames);
    CompleteTransferRequest q;
    q.speciesNames = &speciesNames;
    q.geneNames = &geneNames;
    std::vector<TransferRecord> records(6);
    std::vector<std::int32_t> vertices(4 * 6 + 3, 0);
    std::vector<double> lengths(2 * 6 + 3, 0.0);
    int n = 7, rootA = 0, rootB = 0;
    status = method.RunCompleteTransfer(packedS, packedG, vertices, lengths, records, transfers, n, rootA, rootB, q);
    const auto toRun = [&](double d) { return method.unit.ToRun(d); };
    G = testing::RunMatrix(packedG, 6, toRun);
    S = testing::RunMatrix(packedS, 6, toRun);
    options.criterionRf = true;
    options.noSpeciesRoot = options.noGeneRoot = true;
    options.bootstrap = true;
  }
  std::vector<std::string> speciesNames = kNames, geneNames = kNames;
  CHgtCompleteTransfer method;
  int status = 0, transfers = 5;
  SquareDistances G, S;
  HgtOptionRecord options;
};

// The positions of the bar of the validation's window (none before it opened).
std::vector<int> ValidationPositions(const RecordingUi& ui) {
  int window = 0;
  for (const ProgressEvent& e : ui.ProgressEvents())
    if (e.what == "title" && e.text == "Computation in progress. Validation procedure running ...") window = e.window;
  return window == 0 ? std::vector<int>{} : ui.ProgressPositions(window);
}

// However many replicates a source holds, the validation asks for the next only a batch ahead of
// those it has finished (the progress bar tells how many), and counts them in their order: here
// 1000 replicates, every hundredth the gene tree and the others no tree.
TEST(TransferValidation, ReplicatesAreTakenABatchAtATime) {
  InTemporaryFolder folder;
  HgtFixture f;
  TransferRunToValidate run(f);
  ASSERT_EQ(run.status, 1);
  ASSERT_EQ(run.transfers, 1);
  run.options.replicateCount = 1000;
  TransferNewickTree gene;
  std::string reason;
  ASSERT_EQ(ReadNewickText(kGeneTree, gene, reason), 0) << reason;
  // The replicates finished: the bar's last position in the validation's window (one per replicate).
  auto finished = [&] {
    const std::vector<int> positions = ValidationPositions(f.ui);
    return positions.empty() ? 0 : positions.back();
  };
  int given = 0, ahead = 0;
  const ReplicateSource replicates = [&](ReplicateGeneTree& next) {
    if (given == 1000) return false;
    ahead = std::max(ahead, given - finished());
    ++given;
    next.isTree = given % 100 == 0;
    if (next.isTree) next.tree = gene;
    return true;
  };
  TransferValidation v;
  ASSERT_TRUE(run.method.ValidateTransfers(run.options, run.G, run.S, run.geneNames, run.speciesNames, replicates, 4, v))
      << run.method.Failure();
  EXPECT_LE(ahead, 100);
  EXPECT_EQ(finished(), 1000);
  EXPECT_EQ(v.replicatesGiven, 1000);
  EXPECT_EQ(v.replicatesTaken, 10);
  EXPECT_EQ(v.replicatesSucceeded, 10);
  EXPECT_EQ(v.supports[1], 100);
  EXPECT_NE(v.report.find("\nNumber of gene trees for bootstrap : 10\nGene trees counted in the supports : 10\n"),
            std::string::npos)
      << v.report;
}

// A replicate's search goes by the run's stop and window: on one thread a single replicate's search
// runs on the caller and polls the validation's window as it goes (through the run's context, which
// its own serves), and a Cancel at its middle poll stops the search there, before the replicate
// is counted.
TEST(TransferValidation, AReplicateSearchLooksAtTheRunsWindow) {
  struct Validation {
    bool cancelled = false;
    int polls = 0;
    std::vector<int> positions;  // of the validation's window
  };
  const auto validate = [](int cancelAt) {
    InTemporaryFolder folder;
    HgtFixture f;
    f.engine.threads = 1;
    TransferRunToValidate run(f);
    EXPECT_EQ(run.status, 1);
    run.options.replicateCount = 1;
    // One replicate: the gene tree.
    TransferNewickTree gene;
    std::string reason;
    EXPECT_EQ(ReadNewickText(kGeneTree, gene, reason), 0) << reason;
    bool given = false;
    const ReplicateSource replicates = [&](ReplicateGeneTree& next) {
      if (given) return false;
      given = true;
      next.isTree = true;
      next.tree = gene;
      return true;
    };
    f.ui.CancelProgressAtPoll(cancelAt);
    Validation v;
    TransferValidation result;
    try {
      EXPECT_TRUE(
          run.method.ValidateTransfers(run.options, run.G, run.S, run.geneNames, run.speciesNames, replicates, 1, result))
          << run.method.Failure();
      EXPECT_EQ(result.replicatesSucceeded, 1);
    } catch (const RunCancelled&) {
      v.cancelled = true;
    }
    v.polls = f.ui.CancelablePolls();
    v.positions = ValidationPositions(f.ui);
    return v;
  };
  const Validation whole = validate(0);
  ASSERT_FALSE(whole.cancelled);
  // The replicate's row looks once as it starts; its search looks on.
  ASSERT_GE(whole.polls, 3);
  EXPECT_EQ(whole.positions, (std::vector<int>{0, 1000}));
  const int middle = 1 + whole.polls / 2;
  const Validation cancelled = validate(middle);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.polls, middle);
  EXPECT_EQ(cancelled.positions, std::vector<int>{0});
}

}  // namespace
}  // namespace kauri
