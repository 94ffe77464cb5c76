// Transfers on distances near the top of the double range: every run ends, either with finite
// results or with the message that the distances are too large, and opens no window.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/HgtPartialTransfer.h"
#include "hgt/RootedTrees.h"
#include "hgt/TransferLeastSquares.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri {
namespace {

using testing::HgtFixture;

constexpr const char* kTooLarge = "the distances are too large to be computed";

// Five species: ((A,B),C,(D,E)) and, for the gene, ((A,C),B,(D,E)).
PackedDistances SmallMatrix(bool gene) {
  const double d[5][5] = {{0, 0.2, 0.5, 0.7, 0.8},
                          {0.2, 0, 0.5, 0.7, 0.8},
                          {0.5, 0.5, 0, 0.6, 0.7},
                          {0.7, 0.7, 0.6, 0, 0.3},
                          {0.8, 0.8, 0.7, 0.3, 0}};
  PackedDistances D = MakePacked(5);
  for (int i = 1; i <= 5; ++i)
    for (int j = i + 1; j <= 5; ++j) {
      int a = i, b = j;
      if (gene) {  // B and C change places
        a = a == 2 ? 3 : (a == 3 ? 2 : a);
        b = b == 2 ? 3 : (b == 3 ? 2 : b);
      }
      D[PackedIndex(i, j, 5)] = d[a - 1][b - 1];
    }
  return D;
}

struct HugeMatrix {
  const char* name;
  double (*value)(int i, int j);
};

const HugeMatrix kHuge[] = {
    {"all 3e307", [](int, int) { return 3e307; }},
    {"all 1e308", [](int, int) { return 1e308; }},
    {"all largest", [](int, int) { return DBL_MAX; }},
    {"mixed 1e-300 and 1e300", [](int i, int j) { return (i + j) % 2 ? 1e-300 : 1e300; }},
    {"growing huge", [](int i, int j) { return 1e307 * (i + j); }},
};

PackedDistances Huge(const HugeMatrix& h) {
  PackedDistances D = MakePacked(5);
  for (int i = 1; i <= 5; ++i)
    for (int j = i + 1; j <= 5; ++j) D[PackedIndex(i, j, 5)] = h.value(i, j);
  return D;
}

const std::vector<std::string> kNames = {"A", "B", "C", "D", "E"};

bool Finite(const TransferRecord& r) {
  bool ok = std::isfinite(r.leastSquares) && std::isfinite(r.lengthA) && std::isfinite(r.lengthB);
  for (double l : r.treeLengths) ok = ok && std::isfinite(l);
  return ok;
}

// A root choice that counts the windows it would open.
struct CountingRoots : RootChoice {
  int asked = 0;
  int ChooseRootEdge(const RootChoiceTree&) override {
    ++asked;
    return 1;
  }
};

// Either the run ends with the message, or every record it delivers is finite.
void ExpectEndsCleanly(int status, const HgtFixture& f, std::span<const TransferRecord> records, int K) {
  const std::vector<std::string> messages = f.ui.MessageTexts();
  if (status == 1) {
    for (int m = 0; m <= K && static_cast<std::size_t>(m) < records.size(); ++m)
      EXPECT_TRUE(Finite(records[static_cast<std::size_t>(m)])) << "record " << m;
  } else {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(kTooLarge), std::string::npos) << messages[0];
  }
}

// The complete-transfer run with huge species or gene distances, under every criterion, scenario
// and root option.
TEST(HugeDistances, TheCompleteTransferRunEnds) {
  for (const HugeMatrix& h : kHuge) {
    for (bool hugeGene : {false, true}) {
      for (int criterion : {0, 1}) {
        for (int scenario : {0, 1}) {
          for (int roots : {0, 1, 2}) {
            SCOPED_TRACE(std::string(h.name) + (hugeGene ? " gene" : " species") + " criterion " +
                         std::to_string(criterion) + " scenario " + std::to_string(scenario) + " roots " +
                         std::to_string(roots));
            HgtFixture f;
            const PackedDistances S = hugeGene ? SmallMatrix(false) : Huge(h);
            const PackedDistances G = hugeGene ? Huge(h) : SmallMatrix(true);
            std::vector<std::string> speciesNames = kNames, geneNames = kNames;
            CountingRoots choice;
            CompleteTransferRequest q;
            q.speciesNames = &speciesNames;
            q.geneNames = &geneNames;
            q.criterion = criterion;
            q.scenario = scenario;
            q.rootInSpecies = roots == 1;
            q.rootInGene = roots == 2;
            q.rootChoice = &choice;
            std::vector<TransferRecord> records(6);
            std::vector<std::int32_t> vertices(4 * 5 + 3, 0);
            std::vector<double> lengths(2 * 5 + 3, 0.0);
            int K = 5, n = 6, rootA = 0, rootB = 0;
            CHgtCompleteTransfer method(f.context);
            const int status = method.RunCompleteTransfer(S, G, vertices, lengths, records, K, n, rootA, rootB, q);
            EXPECT_EQ(n, 5);
            ExpectEndsCleanly(status, f, records, K);
            if (status != 1) {
              EXPECT_EQ(choice.asked, 0) << "a root window was opened";
            }
          }
        }
      }
    }
  }
}

// A replicate search whose numbers overflow (here on huge species data) stops the validation with
// the message instead of counting the replicate for nothing.
TEST(HugeDistances, TheValidationEndsWhenAReplicateOverflows) {
  HgtFixture f;
  std::vector<std::string> speciesNames = kNames, geneNames = kNames;
  CompleteTransferRequest q;
  q.speciesNames = &speciesNames;
  q.geneNames = &geneNames;
  std::vector<TransferRecord> records(6);
  std::vector<std::int32_t> vertices(4 * 5 + 3, 0);
  std::vector<double> lengths(2 * 5 + 3, 0.0);
  int K = 5, n = 6, rootA = 0, rootB = 0;
  CHgtCompleteTransfer method(f.context);
  ASSERT_EQ(method.RunCompleteTransfer(SmallMatrix(false), SmallMatrix(true), vertices, lengths, records, K, n, rootA,
                                       rootB, q),
            1);
  ASSERT_GT(K, 0);
  // The run's matrices with the auxiliary root object; the species ones huge.
  const SquareDistances G = testing::RunMatrix(SmallMatrix(true), 5), S = testing::RunMatrix(Huge(kHuge[0]), 5);
  HgtOptionRecord options;
  options.bootstrap = true;
  options.replicateCount = 1;
  const std::vector<std::string> trees = {"((A:0.1,C:0.1):0.1,B:0.2,(D:0.1,E:0.2):0.1);"};
  TransferValidation validation;
  const std::string file = ReplicateFileText(trees);
  EXPECT_FALSE(method.ValidateTransfers(options, G, S, geneNames, speciesNames, ReplicatesOfText(file, 1), 1,
                                        validation));
  EXPECT_NE(method.Failure().find(kTooLarge), std::string::npos) << method.Failure();
}

// The partial-transfer run with huge species or gene distances, at every optimisation level.
TEST(HugeDistances, ThePartialTransferRunEnds) {
  for (const HugeMatrix& h : kHuge) {
    for (bool hugeGene : {false, true}) {
      for (int passes : {0, 1, 3}) {
        SCOPED_TRACE(std::string(h.name) + (hugeGene ? " gene" : " species") + " passes " + std::to_string(passes));
        const PackedDistances S = hugeGene ? SmallMatrix(false) : Huge(h);
        const PackedDistances G = hugeGene ? Huge(h) : SmallMatrix(true);
        HgtFixture f;
        // The species tree metric with the auxiliary root object, as the document makes it.
        CMyFunctions engine(f.engine);
        PackedDistances tree = MakePacked(6);
        FitStatistics stats;
        EdgeList edges(16);
        std::vector<double> sums(4), crits(4);
        ASSERT_EQ(engine.RunMethod(S, 6, kMethodNj, 1, 1, {}, 0.0, tree, stats, edges.vertices, edges.lengths,
                                   edges.count, 7, 1, 0, sums, crits, false),
                  1);
        std::vector<std::int32_t> v(4 * 5 + 3);
        std::vector<double> l(2 * 5 + 3);
        std::vector<TransferRecord> records(6);
        int K = 5, n = 6, rootA = 0, rootB = 0;
        CHgtPartialTransfer method(f.context);
        const int status =
            method.RunPartialTransfer(S, tree, G, v, l, records, K, n, rootA, rootB, kNames, kNames, passes);
        ExpectEndsCleanly(status, f, std::span<const TransferRecord>(records).first(status == 1 ? K : 0), K - 1);
      }
    }
  }
}

// Links that close a cycle (1-5-6-7-5, the leaves 1 to 4 hanging from it) end the rooted walk
// within the vertex count.
TEST(HugeDistances, TheRootedWalkIsBoundedByTheVertices) {
  const std::vector<std::int32_t> vertices = {5, 1, 5, 6, 6, 7, 7, 5, 6, 2};
  const std::vector<double> lengths = {1, 1, 1, 1, 1};
  const TreeAdjacency A = TreeAdjacency::FromEdges(vertices, lengths, 5, 7);
  const RootedTree tree = RootedTree::Grow(A, 1);
  EXPECT_LE(tree.PostOrder().size(), 7u);
}

}  // namespace
}  // namespace kauri
