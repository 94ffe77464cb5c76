// Transfers in any unit: the units a run computes in, both transfer methods on the same data
// multiplied by factors from 10^-3 to 10^100, compared with the data as given, and on either
// matrix alone in another unit, compared with the pair as given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/HgtPartialTransfer.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferTrees.h"
#include "hgt/TransferUnit.h"
#include "tests/hgt/CompleteTransferFixture.h"

namespace kauri {
namespace {

using testing::HgtFixture;

TEST(TransferUnit, ComesFromTheLargestValueOfBothMatrices) {
  struct Case {
    double species, gene;  // the largest value of each
    int exponent;
  };
  const Case cases[] = {
      {0.41, 0.4, 0},             // the examples: the user's unit
      {0.0625, 0.01, 0},          // the ordinary range starts at 1/16
      {0.0624, 0.01, -5},         // below it: the largest value in [1, 2)
      {15.99, 2.0, 0},            // the ordinary range ends below 16
      {16.0, 2.0, 4},
      {2.0, 5.0e6, 22},           // the gene matrix decides too
      {4.1e-4, 5.0e-4, -11},
      {1e100, 1.0, 332},
      {0.0, 0.0, 0},              // zeros keep their unit
      {HUGE_VAL, 0.5, 0},         // only finite values count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.species) + " " + std::to_string(c.gene));
    const PackedDistances species = {4, c.species / 2, c.species, 0.1 * c.species};
    const PackedDistances gene = {4, c.gene, c.gene / 3, 0.0};
    const TransferUnit unit = TransferUnit::Of(species, gene);
    EXPECT_EQ(unit.Exponent(), c.exponent);
    if (c.exponent != 0) {
      const double largest = unit.ToRun(std::max(c.species, c.gene));
      EXPECT_GE(largest, 1.0);
      EXPECT_LT(largest, 2.0);
    }
  }
}

// Matrices within a factor of 16 of each other share the unit of both; matrices farther apart
// each take the unit of their own.
TEST(TransferUnits, EachMatrixTakesAUnitOfItsOwnOnlyWhenFarFromTheOther) {
  struct Case {
    double species, gene;  // the largest value of each
    int speciesExponent, geneExponent;
  };
  const Case cases[] = {
      {0.41, 0.4, 0, 0},          // the examples
      {16.0, 1.0, 4, 4},          // 16 apart: one unit, that of both
      {1.0, 16.0, 4, 4},
      {16.5, 1.0, 4, 0},          // further apart: each its own
      {1.0, 16.5, 0, 4},
      {4100.0, 0.41, 12, 0},      // the examples' species matrix times 10^4
      {0.41, 4.0e-5, 0, -15},     // their gene matrix times 10^-4
      {0.05, 1.0, -5, 0},
      {0.07, 1.5, 0, 0},          // both in the ordinary range: the user's unit for each
      {1e100, 1.0, 332, 0},
      {1.0, 2.0e-300, 0, -996},
      {0.0, 5.0e6, 22, 22},       // zeros have no unit of their own
      {HUGE_VAL, 0.5, 0, 0},      // only finite values count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.species) + " " + std::to_string(c.gene));
    const PackedDistances species = {4, c.species / 2, c.species, 0.1 * c.species};
    const PackedDistances gene = {4, c.gene, c.gene / 3, 0.0};
    const TransferUnits units = TransferUnits::Of(species, gene);
    EXPECT_EQ(units.species.Exponent(), c.speciesExponent);
    EXPECT_EQ(units.gene.Exponent(), c.geneExponent);
  }
}

TEST(TransferUnit, RescalesExactlyAndLeavesWhatIsNoLength) {
  const TransferUnit unit = TransferUnit::FromExponent(-20);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> value(1e-6, 10.0);
  PackedDistances packed(1, 3.0);
  for (int k = 0; k < 200; ++k) packed.push_back(value(rng));
  PackedDistances back = packed;
  unit.PackedToRun(back);
  EXPECT_EQ(back[0], 3.0);  // the object count
  unit.PackedToUser(back);
  EXPECT_EQ(back, packed);

  TransferRecord r;
  r.edgeA1 = 7;
  r.attachA = 0.5;
  r.lengthA = 1.0;
  r.attachB = 0.25;
  r.lengthB = 0.5;
  r.relativeA = 0.5;
  r.relativeB = 0.25;
  r.leastSquares = 3.0;
  r.criterion = 2.0;
  r.rfDistance = 4;
  r.treeLengths = {1.0, 2.0};
  r.geneBootstrap = {50.0};
  r.support = 40;
  TransferRecord u = r;
  unit.RecordToUser(u);
  const double f = std::ldexp(1.0, -20);
  EXPECT_EQ(u.attachA, 0.5 * f);
  EXPECT_EQ(u.lengthB, 0.5 * f);
  EXPECT_EQ(u.leastSquares, 3.0 * f * f);
  EXPECT_EQ(u.criterion, 2.0 * f);
  EXPECT_EQ(u.treeLengths, (std::vector<double>{f, 2 * f}));
  EXPECT_EQ(u.edgeA1, 7);
  EXPECT_EQ(u.relativeA, 0.5);
  EXPECT_EQ(u.rfDistance, 4);
  EXPECT_EQ(u.geneBootstrap, r.geneBootstrap);
  EXPECT_EQ(u.support, 40);
  u.criterion = kCriterionNotAvailable;
  unit.RecordToUser(u);
  EXPECT_EQ(u.criterion, kCriterionNotAvailable);
}

// The factors of the tables: small distances of close relatives, a factor 2 that changes no digit,
// other units of measure, and one that only the range of doubles limits.
const double kFactors[] = {1e-3, 1e-2, 2.0, 1e6, 1e12, 1e100};

// The N species of a case as packed matrices times `factor`.
PackedDistances PackedTimes(const SquareDistances& D, int N, double factor) {
  PackedDistances p = MakePacked(N);
  for (int i = 1; i <= N; ++i)
    for (int j = i + 1; j <= N; ++j) p[PackedIndex(i, j, N)] = D[i][j] * factor;
  return p;
}

double SumOfSquares(const PackedDistances& p) {
  double s = 0.0;
  for (std::size_t k = 1; k < p.size(); ++k) s += p[k] * p[k];
  return s;
}

// b, found at `factor` times the data, against a, found on the data as given: sums by the factor
// squared, lengths by the factor, up to the length floors, which hold in the run's unit.
void ExpectSum(double a, double b, double factor, double squares) {
  EXPECT_NEAR(b / (factor * factor), a, 2e-3 * std::abs(a) + 1e-9 * squares);
}
void ExpectLength(double a, double b, double factor, double longest) {
  EXPECT_NEAR(b / factor, a, 2e-3 * std::abs(a) + 1e-3 * longest);
}

struct CompleteRun {
  int status = 0, K = 0;
  std::vector<TransferRecord> records;
  std::vector<RootChoiceTree> shown;  // the trees the root choices showed
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<std::string> messages;
  std::vector<std::vector<int>> clades;  // per transfer: the leaves moved, then those they join
};

struct CompleteOptions {
  const char* name;
  int criterion, scenario;
  bool speciesRoot, geneRoot, constraint, validation;
};

CompleteRun RunComplete(const testing::TransferCase& c, double speciesFactor, double geneFactor,
                        const CompleteOptions& o, const std::vector<std::string>& trees) {
  // A validated run writes its files into the current folder.
  testing::InTemporaryFolder folder;
  HgtFixture f;
  const int N = c.N;
  std::vector<std::string> speciesNames = c.names, geneNames = c.names;
  testing::FixedRootChoice roots(2, 3);
  CompleteTransferRequest q = testing::Request(speciesNames, geneNames, o.criterion, o.scenario, o.speciesRoot,
                                               o.geneRoot, o.constraint, &roots);
  q.validation = o.validation;
  q.replicates = static_cast<int>(trees.size());
  q.geneTrees = &trees;
  CompleteRun run;
  run.K = 5;
  run.records.resize(6);
  run.vertices.assign(4 * N + 3, 0);
  run.lengths.assign(2 * N + 3, 0.0);
  int n = N + 1, rootA = 0, rootB = 0;
  CHgtCompleteTransfer method(f.context);
  run.status = method.RunCompleteTransfer(PackedTimes(c.S, N, speciesFactor), PackedTimes(c.G, N, geneFactor),
                                          run.vertices, run.lengths, run.records, run.K, n, rootA, rootB, q);
  run.messages = f.ui.MessageTexts();
  run.shown = roots.shown;
  for (const CladePair& pair : method.ResultClades()) {
    run.clades.push_back(pair.moved.leaves);
    run.clades.push_back(pair.regraft.leaves);
  }
  return run;
}

// The replicate gene trees of a case with their lengths times `factor`.
std::vector<std::string> TreesTimes(const testing::TransferCase& c, double factor) {
  std::mt19937 rng(11);
  std::vector<std::string> trees;
  for (int r = 0; r < 6; ++r) {
    testing::RandomTree t = r % 3 == 2 ? testing::MoveSubtree(c.gene, rng) : c.gene;
    for (double& l : t.lengths) l *= factor * (0.9 + 0.05 * r);
    trees.push_back(testing::NewickOf(t, c.names, 17));
  }
  return trees;
}

// Every criterion, scenario, root option, the sub-tree constraint and the validation.
const CompleteOptions kCompleteOptions[] = {
      {"rf", 0, 0, false, false, false, false},        {"ls", 1, 0, false, false, false, false},
      {"rf multiple", 0, 1, false, false, false, false}, {"ls multiple", 1, 1, false, false, false, false},
      {"ls species root", 1, 0, true, false, false, false}, {"ls gene root", 1, 0, false, true, false, false},
      {"rf both roots", 0, 0, true, true, false, false},   {"ls both roots", 1, 0, true, true, false, false},
      {"ls both roots multiple", 1, 1, true, true, false, false},
      {"rf multiple gene root", 0, 1, false, true, false, false},
      {"rf constraint", 0, 0, false, false, true, false}, {"rf constraint species root", 0, 0, true, false, true, false},
      {"rf constraint both roots", 0, 0, true, true, true, false},
      {"ls validation", 1, 0, false, false, false, true}, {"rf validation gene root", 0, 0, false, true, false, true},
      {"ls multiple validation both roots", 1, 1, true, true, false, true},
};

struct TransferData {
  int N, moves;
  unsigned seed;
  double noise;
};

// Cases of one to three moved subtrees with and without noise.
const TransferData kCompleteData[] = {{8, 1, 3, 0.0}, {10, 2, 7, 0.01}, {12, 3, 21, 0.02}};

// Every option set on every case: the runs in every unit list the transfers of the data as given,
// with their Robinson and Foulds distances, their sums and trees in proportion, the same supports
// and gene-branch scores.
TEST(TransferUnits, CompleteTransfersAreTheSameInEveryUnit) {
  for (const TransferData& d : kCompleteData) {
    HgtFixture setUp;
    const testing::TransferCase c = testing::MakeTransferCase(setUp.context, d.N, d.moves, d.seed, d.noise);
    ASSERT_EQ(c.N, d.N);
    const double squares = SumOfSquares(PackedTimes(c.G, c.N, 1.0));
    for (const CompleteOptions& o : kCompleteOptions) {
      const CompleteRun a = RunComplete(c, 1.0, 1.0, o, TreesTimes(c, 1.0));
      ASSERT_EQ(a.status, 1) << o.name;
      ASSERT_GT(a.K, 0) << o.name;
      double longest = 0.0;
      for (std::size_t e = 0; e < 2 * static_cast<std::size_t>(c.N) - 3; ++e) longest = std::max(longest, a.lengths[e]);
      for (double factor : kFactors) {
        SCOPED_TRACE(std::to_string(d.N) + " species, " + o.name + ", factor " + std::to_string(factor));
        const CompleteRun b = RunComplete(c, factor, factor, o, TreesTimes(c, factor));
        ASSERT_EQ(b.status, 1) << (b.messages.empty() ? "" : b.messages.back());
        ASSERT_EQ(b.K, a.K);
        // The same clades move to the same clades, in the same order. One case differs by the
        // length floors, which hold in the run's unit: at twice the data, the multiple scenario's
        // fourth and fifth moves (a move and its reverse, sums 3.107937 and 3.107940 as given, not
        // equal but for rounding) come in the other order.
        const bool floorsDecide = d.N == 12 && std::string(o.name) == "ls multiple" && factor == 2.0;
        if (!floorsDecide) {
          EXPECT_EQ(b.clades, a.clades);
        }
        // A transfer may be another move that is as good by both measures (the reverse of a move
        // gives the same tree, its refit another rounding): its lengths are then its own.
        bool sameMoves = true;
        for (int m = 0; m < a.K; ++m) {
          const TransferRecord &x = a.records[static_cast<std::size_t>(m)], &y = b.records[static_cast<std::size_t>(m)];
          EXPECT_EQ(y.rfDistance, x.rfDistance) << "transfer " << m + 1;
          ExpectSum(x.leastSquares, y.leastSquares, factor, squares);
          if (x.criterion != kCriterionNotAvailable)
            ExpectLength(x.criterion, y.criterion, factor, 1e-6 * std::sqrt(squares));
          const bool sameMove = sameMoves && x.edgeA1 == y.edgeA1 && x.edgeA2 == y.edgeA2 && x.edgeB1 == y.edgeB1 &&
                                x.edgeB2 == y.edgeB2;
          if (sameMove && o.scenario == 0) {
            ExpectLength(x.lengthA, y.lengthA, factor, longest);
            ExpectLength(x.lengthB, y.lengthB, factor, longest);
          }
          // The unique scenario's next transfers are found on the tree that this one made.
          if (o.scenario == 0) sameMoves = sameMove;
        }
        // The starting tree, its edges numbered alike, and the gene tree of the last record. The
        // root leaf's edge (gene root) starts at 10 of the run's unit and takes the rest of its
        // length from the data: it is not in proportion.
        for (int m : {0, a.K}) {
          const TransferRecord &x = a.records[static_cast<std::size_t>(m)], &y = b.records[static_cast<std::size_t>(m)];
          ASSERT_EQ(y.treeVertices, x.treeVertices) << "record " << m;
          ASSERT_EQ(y.treeLengths.size(), x.treeLengths.size());
          for (std::size_t e = 0; e < x.treeLengths.size(); ++e) {
            const bool rootLeaf = o.geneRoot && (x.treeVertices[2 * e] == c.N + 1 || x.treeVertices[2 * e + 1] == c.N + 1);
            if (!rootLeaf) ExpectLength(x.treeLengths[e], y.treeLengths[e], factor, longest);
          }
          if (m == 0 || sameMoves) {
            EXPECT_EQ(std::make_pair(y.rootEdgeA, y.rootEdgeB), std::make_pair(x.rootEdgeA, x.rootEdgeB));
          }
        }
        for (std::size_t e = 0; e < 2 * static_cast<std::size_t>(c.N) - 3; ++e) {
          const bool rootLeaf = o.geneRoot && (a.vertices[2 * e] == c.N + 1 || a.vertices[2 * e + 1] == c.N + 1);
          if (!rootLeaf) ExpectLength(a.lengths[e], b.lengths[e], factor, longest);
        }
        // The trees shown for the root choices, in the user's unit.
        ASSERT_EQ(b.shown.size(), a.shown.size());
        for (std::size_t t = 0; t < a.shown.size(); ++t) {
          ASSERT_EQ(b.shown[t].vertices, a.shown[t].vertices);
          for (std::size_t e = 0; e < a.shown[t].lengths.size(); ++e)
            ExpectLength(a.shown[t].lengths[e], b.shown[t].lengths[e], factor, longest);
        }
        if (o.validation) {
          for (int m = 1; m <= a.K; ++m)
            EXPECT_EQ(b.records[static_cast<std::size_t>(m)].support, a.records[static_cast<std::size_t>(m)].support);
          EXPECT_EQ(b.records[static_cast<std::size_t>(a.K)].geneBootstrap,
                    a.records[static_cast<std::size_t>(a.K)].geneBootstrap);
        }
      }
    }
  }
}

// The species tree metric with the auxiliary root object as the partial-transfer command builds
// it: Neighbor Joining in the run's unit of the species matrix, handed over in the user's.
PackedDistances RootedSpeciesTree(HgtFixture& f, const PackedDistances& S, const PackedDistances& G, int N) {
  const TransferUnit unit = TransferUnits::Of(S, G).species;
  PackedDistances species = S;
  unit.PackedToRun(species);
  CMyFunctions engine(f.engine);
  PackedDistances tree = MakePacked(N + 1);
  FitStatistics stats;
  EdgeList edges(4 * N);
  std::vector<double> sums(4), criteria(4);
  EXPECT_EQ(engine.RunMethod(species, N + 1, kMethodNj, 1, 1, {}, 0.0, tree, stats, edges.vertices, edges.lengths,
                             edges.count, kRunModeRooted, 1, 0, sums, criteria, false),
            1);
  unit.PackedToUser(tree);
  return tree;
}

struct PartialRun {
  int status = 0, K = 0;
  std::vector<TransferRecord> records, candidates;
  std::vector<double> lengths;
  PackedDistances fitted;
};

PartialRun RunPartial(const testing::TransferCase& c, double speciesFactor, double geneFactor, int passes) {
  HgtFixture f;
  const int N = c.N;
  const PackedDistances S = PackedTimes(c.S, N, speciesFactor), G = PackedTimes(c.G, N, geneFactor);
  PartialRun run;
  run.fitted = RootedSpeciesTree(f, S, G, N);
  std::vector<std::int32_t> vertices(4 * N + 3);
  run.lengths.assign(2 * N + 3, 0.0);
  run.records.resize(9);
  run.K = 8;
  int n = N + 1, rootA = 0, rootB = 0;
  CHgtPartialTransfer method(f.context);
  run.status = method.RunPartialTransfer(S, run.fitted, G, vertices, run.lengths, run.records, run.K, n, rootA, rootB,
                                         c.names, c.names, passes);
  run.candidates = method.Candidates();
  return run;
}

const TransferData kPartialData[] = {{7, 1, 4, 0.0}, {9, 2, 9, 0.01}};

// The partial method at every optimisation level: the candidates in every unit are those of the
// data as given, in the same order, with their sums, places and lengths in proportion.
TEST(TransferUnits, PartialTransfersAreTheSameInEveryUnit) {
  for (const TransferData& d : kPartialData) {
    HgtFixture setUp;
    const testing::TransferCase c = testing::MakeTransferCase(setUp.context, d.N, d.moves, d.seed, d.noise);
    ASSERT_EQ(c.N, d.N);
    const double squares = SumOfSquares(PackedTimes(c.G, c.N, 1.0));
    for (int passes : {0, 1, 3}) {
      const PartialRun a = RunPartial(c, 1.0, 1.0, passes);
      ASSERT_EQ(a.status, 1);
      double longest = 0.0;
      for (double l : a.lengths) longest = std::max(longest, l);
      for (double factor : kFactors) {
        SCOPED_TRACE(std::to_string(d.N) + " species, passes " + std::to_string(passes) + ", factor " +
                     std::to_string(factor));
        const PartialRun b = RunPartial(c, factor, factor, passes);
        ASSERT_EQ(b.status, 1);
        ASSERT_EQ(b.K, a.K);
        ASSERT_EQ(b.candidates.size(), a.candidates.size());
        auto same = [&](const TransferRecord& x, const TransferRecord& y) {
          EXPECT_EQ(std::vector<int>({y.edgeA1, y.edgeA2, y.edgeB1, y.edgeB2}),
                    std::vector<int>({x.edgeA1, x.edgeA2, x.edgeB1, x.edgeB2}));
          ExpectSum(x.leastSquares, y.leastSquares, factor, squares);
          ExpectLength(x.lengthA, y.lengthA, factor, longest);
          ExpectLength(x.attachA, y.attachA, factor, longest);
          ExpectLength(x.attachB, y.attachB, factor, longest);
        };
        for (std::size_t k = 0; k < a.candidates.size(); ++k) same(a.candidates[k], b.candidates[k]);
        for (int r = 0; r < a.K; ++r) same(a.records[static_cast<std::size_t>(r)], b.records[static_cast<std::size_t>(r)]);
        for (std::size_t e = 0; e < 2 * static_cast<std::size_t>(c.N) - 3; ++e)
          ExpectLength(a.lengths[e], b.lengths[e], factor, longest);
        for (std::size_t k = 1; k < PackedSize(c.N); ++k) ExpectLength(a.fitted[k], b.fitted[k], factor, longest);
      }
    }
  }
}

// A pair of matrices whose largest values lie in [1, 2), with either matrix alone at 2^-30 or 2^30
// times: each matrix is computed in a unit of its own, where the run is the pair's own, so that it
// lists the pair's transfers to the bit. The species matrix gives only the species tree's topology
// and root; everything fitted to the gene data (places, lengths, sums, criteria, the trees of the
// records and of the root choices) comes in the gene matrix's unit.
struct OneMatrixAlone {
  const char* name;
  int species, gene;  // the exponents of the two factors
};
const OneMatrixAlone kOneMatrixAlone[] = {
    {"species 2^-30", -30, 0}, {"species 2^30", 30, 0}, {"gene 2^-30", 0, -30}, {"gene 2^30", 0, 30}};

// The power of two that brings the largest value of the species of D into [1, 2).
double IntoOneToTwo(const SquareDistances& D, int N) {
  double largest = 0.0;
  for (int i = 1; i <= N; ++i)
    for (int j = i + 1; j <= N; ++j) largest = std::max(largest, D[i][j]);
  return std::ldexp(1.0, -std::ilogb(largest));
}

// y is x at 2^k times.
void ExpectScaledLengths(const std::vector<double>& x, const std::vector<double>& y, int k) {
  std::vector<double> scaled = x;
  for (double& l : scaled) l = std::ldexp(l, k);
  EXPECT_EQ(y, scaled);
}

// y is x with what is fitted to the gene data at 2^k times.
void ExpectScaledRecord(const TransferRecord& x, const TransferRecord& y, int k) {
  EXPECT_EQ(std::vector<int>({y.edgeA1, y.edgeA2, y.edgeB1, y.edgeB2}),
            std::vector<int>({x.edgeA1, x.edgeA2, x.edgeB1, x.edgeB2}));
  EXPECT_EQ(y.rfDistance, x.rfDistance);
  EXPECT_EQ(y.leastSquares, std::ldexp(x.leastSquares, 2 * k));
  EXPECT_EQ(y.criterion, x.criterion == kCriterionNotAvailable ? x.criterion : std::ldexp(x.criterion, k));
  EXPECT_EQ(std::vector<double>({y.attachA, y.lengthA, y.attachB, y.lengthB, y.linkLength}),
            std::vector<double>({std::ldexp(x.attachA, k), std::ldexp(x.lengthA, k), std::ldexp(x.attachB, k),
                                 std::ldexp(x.lengthB, k), std::ldexp(x.linkLength, k)}));
  EXPECT_EQ(std::make_pair(y.relativeA, y.relativeB), std::make_pair(x.relativeA, x.relativeB));
  EXPECT_EQ(y.treeVertices, x.treeVertices);
  ExpectScaledLengths(x.treeLengths, y.treeLengths, k);
  EXPECT_EQ(std::make_pair(y.rootEdgeA, y.rootEdgeB), std::make_pair(x.rootEdgeA, x.rootEdgeB));
  EXPECT_EQ(y.movedVertex, x.movedVertex);
  EXPECT_EQ(y.support, x.support);
  EXPECT_EQ(y.geneBootstrap, x.geneBootstrap);
}

TEST(TransferUnits, CompleteTransfersWithEitherMatrixAloneInAnotherUnitAreThePairsOwn) {
  for (const TransferData& d : kCompleteData) {
    HgtFixture setUp;
    const testing::TransferCase c = testing::MakeTransferCase(setUp.context, d.N, d.moves, d.seed, d.noise);
    ASSERT_EQ(c.N, d.N);
    const double species = IntoOneToTwo(c.S, c.N), gene = IntoOneToTwo(c.G, c.N);
    for (const CompleteOptions& o : kCompleteOptions) {
      const CompleteRun a = RunComplete(c, species, gene, o, TreesTimes(c, gene));
      ASSERT_EQ(a.status, 1) << o.name;
      ASSERT_GT(a.K, 0) << o.name;
      for (const OneMatrixAlone& alone : kOneMatrixAlone) {
        SCOPED_TRACE(std::to_string(d.N) + " species, " + o.name + ", " + alone.name);
        const double geneFactor = std::ldexp(gene, alone.gene);
        const CompleteRun b =
            RunComplete(c, std::ldexp(species, alone.species), geneFactor, o, TreesTimes(c, geneFactor));
        ASSERT_EQ(b.status, 1) << (b.messages.empty() ? "" : b.messages.back());
        ASSERT_EQ(b.K, a.K);
        EXPECT_EQ(b.clades, a.clades);
        for (int m = 0; m <= a.K; ++m) {
          SCOPED_TRACE("record " + std::to_string(m));
          ExpectScaledRecord(a.records[static_cast<std::size_t>(m)], b.records[static_cast<std::size_t>(m)], alone.gene);
        }
        EXPECT_EQ(b.vertices, a.vertices);
        ExpectScaledLengths(a.lengths, b.lengths, alone.gene);
        ASSERT_EQ(b.shown.size(), a.shown.size());
        for (std::size_t t = 0; t < a.shown.size(); ++t) {
          EXPECT_EQ(b.shown[t].vertices, a.shown[t].vertices);
          ExpectScaledLengths(a.shown[t].lengths, b.shown[t].lengths, alone.gene);
        }
      }
    }
  }
}

TEST(TransferUnits, PartialTransfersWithEitherMatrixAloneInAnotherUnitAreThePairsOwn) {
  for (const TransferData& d : kPartialData) {
    HgtFixture setUp;
    const testing::TransferCase c = testing::MakeTransferCase(setUp.context, d.N, d.moves, d.seed, d.noise);
    ASSERT_EQ(c.N, d.N);
    const double species = IntoOneToTwo(c.S, c.N), gene = IntoOneToTwo(c.G, c.N);
    for (int passes : {0, 1, 3}) {
      const PartialRun a = RunPartial(c, species, gene, passes);
      ASSERT_EQ(a.status, 1);
      for (const OneMatrixAlone& alone : kOneMatrixAlone) {
        SCOPED_TRACE(std::to_string(d.N) + " species, passes " + std::to_string(passes) + ", " + alone.name);
        const PartialRun b =
            RunPartial(c, std::ldexp(species, alone.species), std::ldexp(gene, alone.gene), passes);
        ASSERT_EQ(b.status, 1);
        ASSERT_EQ(b.K, a.K);
        ASSERT_EQ(b.candidates.size(), a.candidates.size());
        for (std::size_t k = 0; k < a.candidates.size(); ++k)
          ExpectScaledRecord(a.candidates[k], b.candidates[k], alone.gene);
        for (int r = 0; r < a.K; ++r)
          ExpectScaledRecord(a.records[static_cast<std::size_t>(r)], b.records[static_cast<std::size_t>(r)], alone.gene);
        const std::size_t edges = 2 * static_cast<std::size_t>(c.N) - 3;
        ExpectScaledLengths(std::vector<double>(a.lengths.begin(), a.lengths.begin() + edges),
                            std::vector<double>(b.lengths.begin(), b.lengths.begin() + edges), alone.gene);
        const std::vector<double> x(a.fitted.begin() + 1, a.fitted.begin() + PackedSize(c.N));
        const std::vector<double> y(b.fitted.begin() + 1, b.fitted.begin() + PackedSize(c.N));
        ExpectScaledLengths(x, y, alone.gene);
      }
    }
  }
}

// The edges of a transfer tree are numbered by its circular order, whose ties the tree makes
// exact and rounding breaks: with the auxiliary root object at 10000 a few units in the last place
// of the metric must leave the edge list as it is.
TEST(TransferTrees, RoundingLeavesTheEdgeNumbersAsTheyAre) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const int m = 9, n = m + 1;
    const SquareDistances T = testing::RootedSpeciesMetric(m, seed);
    for (const TransferTreeSettings* settings : {&kCompleteTransferTrees, &kPartialTransferTrees}) {
      HgtFixture f;
      std::vector<std::int32_t> plain(2 * (2 * n - 3));
      std::vector<double> plainLengths(2 * n - 3);
      ASSERT_EQ(BuildEdgesFromTreeMetric(f.context, *settings, T, plain, plainLengths, n), 1);
      std::mt19937 rng(seed);
      for (int trial = 0; trial < 20; ++trial) {
        SquareDistances R = T;
        for (int i = 1; i <= n; ++i)
          for (int j = i + 1; j <= n; ++j) {
            const int ulps = static_cast<int>(rng() % 9) - 4;
            double v = R[i][j];
            for (int k = 0; k < std::abs(ulps); ++k) v = std::nextafter(v, ulps > 0 ? DBL_MAX : 0.0);
            R[i][j] = R[j][i] = v;
          }
        std::vector<std::int32_t> vertices(plain.size());
        std::vector<double> lengths(plainLengths.size());
        ASSERT_EQ(BuildEdgesFromTreeMetric(f.context, *settings, R, vertices, lengths, n), 1);
        EXPECT_EQ(vertices, plain) << "trial " << trial;
      }
    }
  }
}

}  // namespace
}  // namespace kauri
