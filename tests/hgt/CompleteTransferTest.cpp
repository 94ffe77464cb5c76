/*
 * Runs the complete-transfer search on random species and gene trees and checks it in two ways:
 * against PlainCompleteTransfer, a second implementation that must agree exactly, and against
 * properties an answer must have, such as a single moved subtree being undone. MakeTransferCase
 * supplies the matrices, RunLibrary turns a search into a LibraryRun, and ExpectSameRun compares
 * that with a PlainResult. Library and plain runs share the context of one HgtFixture. A search
 * leaves leafCount one lower than it found it, so the count is set to the species plus the root
 * object before each search. Replicate runs also depend on the roots an earlier main run left in
 * the context.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/LeastSquares.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/TransferNewick.h"
#include "tests/TimeLimits.h"
#include "tests/hgt/CompleteTransferFixture.h"
#include "tests/hgt/PlainCompleteTransfer.h"

namespace kauri {
namespace {

using testing::HgtFixture;
using testing::MakeTransferCase;
using testing::Options;

// Lengths and scores are compared with ==, without a tolerance. A change in the order of
// floating-point operations in the search can therefore fail here even if the new result is
// equally good, and a NaN never matches.
void ExpectSameRecord(const TransferRecord& a, const TransferRecord& b) {
  EXPECT_EQ(a.edgeA1, b.edgeA1);
  EXPECT_EQ(a.edgeA2, b.edgeA2);
  EXPECT_EQ(a.edgeB1, b.edgeB1);
  EXPECT_EQ(a.edgeB2, b.edgeB2);
  EXPECT_EQ(a.attachA, b.attachA);
  EXPECT_EQ(a.lengthA, b.lengthA);
  EXPECT_EQ(a.attachB, b.attachB);
  EXPECT_EQ(a.lengthB, b.lengthB);
  EXPECT_EQ(a.leastSquares, b.leastSquares);
  EXPECT_EQ(a.criterion, b.criterion);
  EXPECT_EQ(a.linkLength, b.linkLength);
  EXPECT_EQ(a.rfDistance, b.rfDistance);
  EXPECT_EQ(a.treeVertices, b.treeVertices);
  EXPECT_EQ(a.treeLengths, b.treeLengths);
  EXPECT_EQ(a.rootEdgeA, b.rootEdgeA);
  EXPECT_EQ(a.rootEdgeB, b.rootEdgeB);
  EXPECT_EQ(a.movedVertex, b.movedVertex);
}

// What one search leaves behind, copied out so that runs can be compared after the search object
// is gone. The transfers are records 0 to kept - 1, and the vector holds kept + 1 entries.
struct LibraryRun {
  int status = 0;
  std::vector<TransferRecord> records;
  int kept = 0;
  std::vector<CladePair> clades;
  int rootA = 0, rootB = 0;
};

// Does a main run: the non-null CompleteTransferMainRun carries the names and the root choice,
// which replicate runs go without. The choice may be null if the options ask for no root. Both
// name lists are the same because the matrices of a case share one order.
LibraryRun RunLibrary(HgtContext& context, const testing::TransferCase& c, const HgtOptionRecord& o, int K,
                      RootChoice* choice) {
  LibraryRun run;
  CHgtCompleteTransfer search(context);
  // Goes in as the largest number of transfers wanted and is read back after the search as the
  // number kept.
  search.transferCount = K;
  std::vector<std::int32_t> sv, gv;
  std::vector<double> sl, gl;
  run.records.assign(static_cast<std::size_t>(K) + 1, TransferRecord{});
  CompleteTransferMainRun main;
  main.speciesNames = &c.names;
  main.geneNames = &c.names;
  main.rootChoice = choice;
  // The matrices have N + 1 objects, the last being the auxiliary root, and the search expects the
  // count with it.
  context.leafCount = c.N + 1;
  run.status = search.SearchTransfers(c.G, c.T, sv, sl, gv, gl, c.W, run.records, o, &main);
  run.kept = search.transferCount;
  // Cuts off the unused records, so the size can be compared with the plain result. With K = 5 and
  // 2 kept, 3 of the 6 records remain.
  run.records.resize(static_cast<std::size_t>(run.kept) + 1);
  run.clades = search.ResultClades();
  run.rootA = search.m_rootEdgeA;
  run.rootB = search.m_rootEdgeB;
  return run;
}

// Declared ahead because the first test uses it before its definition.
void ExpectSameRun(const LibraryRun& lib, const testing::PlainResult& p);

// Each bit of the mask switches one option, so the 32 masks run through the combinations, on 9, 11
// and 13 species for the three seeds. The noise of 0.02 keeps the matrices from being exact tree
// metrics.
TEST(CompleteTransfer, TheSearchIsThePlainProcedure) {
  HgtFixture f;
  int compared = 0;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    for (int mask = 0; mask < 32; ++mask) {
      const bool rf = mask & 1, multiple = mask & 2, speciesRoot = mask & 4, geneRoot = mask & 8, constraint = mask & 16;
      // Leaves 24 masks per seed. That the constraint has no effect in the multiple scenario has
      // its own test, TheSubtreeConstraintChangesNothingInTheMultipleScenario.
      if (multiple && constraint) continue;
      const int N = 7 + static_cast<int>(seed) * 2;
      // The seeds run from 100 to 131, 200 to 231 and 300 to 331, so no two combinations share
      // their trees.
      const testing::TransferCase c = MakeTransferCase(f.context, N, 2, seed * 100 + static_cast<unsigned>(mask), 0.02);
      const HgtOptionRecord o = Options(rf, multiple, speciesRoot, geneRoot, constraint);
      SCOPED_TRACE("seed " + std::to_string(seed) + " mask " + std::to_string(mask));
      testing::FixedRootChoice choice(3, 4);
      const LibraryRun lib = RunLibrary(f.context, c, o, 5, &choice);
      // The library run has lowered the count to N, and the plain run needs it with the root
      // object again.
      f.context.leafCount = N + 1;
      testing::PlainCompleteTransfer plain(f.context);
      // The plain procedure gets the root edges as numbers, 0 for no root. They must equal the
      // answers of the FixedRootChoice above, or the two runs would work on different rooted
      // trees.
      const testing::PlainResult p = plain.Search(c.G, c.T, c.W, o, 5, false, speciesRoot ? 3 : 0, geneRoot ? 4 : 0);
      ASSERT_EQ(lib.status, 0);
      ExpectSameRun(lib, p);
      EXPECT_EQ(lib.rootA, p.rootEdgeA);
      EXPECT_EQ(lib.rootB, p.rootEdgeB);
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
  // Enough species for the rounds to run on threads.
  for (const int mask : {0, 1 + 2 + 8, 4 + 16}) {
    // The three masks are no option at all, then Robinson and Foulds with the multiple scenario
    // and the gene root (11), then the species root with the constraint (20).
    const bool rf = mask & 1, multiple = mask & 2, speciesRoot = mask & 4, geneRoot = mask & 8, constraint = mask & 16;
    SCOPED_TRACE("17 species, mask " + std::to_string(mask));
    const testing::TransferCase c = MakeTransferCase(f.context, 17, 3, 900 + static_cast<unsigned>(mask), 0.02);
    const HgtOptionRecord o = Options(rf, multiple, speciesRoot, geneRoot, constraint);
    testing::FixedRootChoice choice(5, 7);
    // Exact equality with the plain result also means that the order in which threads finish must
    // not influence which candidate wins.
    f.engine.threads = 4;
    const LibraryRun lib = RunLibrary(f.context, c, o, 5, &choice);
    f.context.leafCount = 18;
    testing::PlainCompleteTransfer plain(f.context);
    ExpectSameRun(lib, plain.Search(c.G, c.T, c.W, o, 5, false, speciesRoot ? 5 : 0, geneRoot ? 7 : 0));
  }
}

// Sizes are asserted before the loops index into both sides. A failed ASSERT returns from this
// helper only, so the calling test goes on with its next case.
void ExpectSameRun(const LibraryRun& lib, const testing::PlainResult& p) {
  ASSERT_EQ(lib.status, p.status);
  ASSERT_EQ(lib.kept, p.kept);
  ASSERT_EQ(lib.records.size(), p.records.size());
  for (std::size_t r = 0; r < p.records.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    ExpectSameRecord(lib.records[r], p.records[r]);
  }
  ASSERT_EQ(lib.clades.size(), p.clades.size());
  for (std::size_t k = 0; k < p.clades.size(); ++k) {
    // Both clades of a pair are compared by leaf list and by matrix, in the order the transfers
    // were found.
    EXPECT_EQ(lib.clades[k].regraft.leaves, p.clades[k].regraft.leaves);
    EXPECT_EQ(lib.clades[k].moved.leaves, p.clades[k].moved.leaves);
    EXPECT_EQ(lib.clades[k].regraft.matrix, p.clades[k].regraft.matrix);
    EXPECT_EQ(lib.clades[k].moved.matrix, p.clades[k].moved.matrix);
  }
}

// Replaces the unit weights by random ones from 0.5 to 2, including those of the root object,
// number 10. The generator is seeded inside the loop, so both criteria see the same weights.
TEST(CompleteTransfer, WeightsOtherThanOneAreRefittedLiterally) {
  HgtFixture f;
  for (const bool rf : {false, true}) {
    testing::TransferCase c = MakeTransferCase(f.context, 9, 2, 77, 0.02);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    for (int i = 1; i <= 10; ++i)
      for (int j = i + 1; j <= 10; ++j) c.W[i][j] = c.W[j][i] = u(rng);
    const HgtOptionRecord o = Options(rf, false, false, false, false);
    const LibraryRun lib = RunLibrary(f.context, c, o, 4, nullptr);
    f.context.leafCount = 10;
    testing::PlainCompleteTransfer plain(f.context);
    ExpectSameRun(lib, plain.Search(c.G, c.T, c.W, o, 4, false, 0, 0));
  }
}

// A main run with the bootstrap option comes first, because it saves in the context the roots that
// the replicate then uses without asking anyone. The order of the two searches is therefore fixed.
TEST(CompleteTransfer, ReplicateRunsTakeTheSavedRootsAndLeaveTheirCladePairs) {
  HgtFixture f;
  int withPairs = 0;
  for (int mask = 0; mask < 8; ++mask) {
    const bool multiple = mask & 1, speciesRoot = mask & 2, geneRoot = mask & 4;
    SCOPED_TRACE(mask);
    const testing::TransferCase c = MakeTransferCase(f.context, 10, 2, 300 + static_cast<unsigned>(mask), 0.02);
    const HgtOptionRecord o = Options(false, multiple, speciesRoot, geneRoot, false, true);
    testing::FixedRootChoice choice(2, 5);
    const LibraryRun main = RunLibrary(f.context, c, o, 5, &choice);
    ASSERT_EQ(main.status, 0);
    // Expected for each mask, including those without a gene root.
    EXPECT_FALSE(f.context.geneRootSplit.empty());
    // A replicate gene matrix: the gene data with more noise.
    testing::TransferCase r = c;
    // The loops stop at object 10, so the distances of 10000 to the root object 11 stay as they
    // are. The matrix for the species tree is not varied.
    std::mt19937 rng(9 + mask);
    std::uniform_real_distribution<double> u(-0.03, 0.03);
    for (int i = 1; i <= 10; ++i)
      for (int j = i + 1; j <= 10; ++j) r.G[i][j] = r.G[j][i] = c.G[i][j] + u(rng);
    // A replicate delivers as many transfers as the main run kept, at most.
    CHgtCompleteTransfer search(f.context);
    search.transferCount = 5;
    std::vector<std::int32_t> sv, gv;
    std::vector<double> sl, gl;
    std::vector<TransferRecord> records(3);
    f.context.leafCount = 11;
    // The null last argument makes this a replicate run: no names and no root choice.
    const int status = search.SearchTransfers(r.G, r.T, sv, sl, gv, gl, r.W, records, o, nullptr);
    EXPECT_EQ(f.context.leafCount, 10);
    f.context.leafCount = 11;
    testing::PlainCompleteTransfer plain(f.context);
    // The flag true selects the replicate procedure, and the root edges are 0 because the saved
    // roots apply.
    const testing::PlainResult p = plain.Search(r.G, r.T, r.W, o, 5, true, 0, 0);
    ASSERT_EQ(status, p.status);
    // A replicate may end without a result; what counts is that both implementations give the same
    // status.
    if (status != 0) continue;
    LibraryRun lib;
    // A replicate delivers clade pairs only. The kept count and the records are filled in from the
    // plain result, so the comparison that matters in ExpectSameRun is the one of the clades.
    lib.clades = search.ResultClades();
    lib.kept = p.kept;
    lib.records = p.records;
    ExpectSameRun(lib, p);
    withPairs += !lib.clades.empty();
    // Records are not touched by a replicate run.
    EXPECT_TRUE(records[0].treeVertices.empty());
  }
  // Guards against a test that passes on empty lists: at least half of the eight masks must yield
  // clade pairs.
  EXPECT_GE(withPairs, 4);
}

TEST(CompleteTransfer, AReplicateWithoutTheSavedSplitIsSkipped) {
  HgtFixture f;
  const testing::TransferCase c = MakeTransferCase(f.context, 8, 1, 41);
  // Leaves 1 and 2 together and apart from the rest: made a split only by luck; find a pair that
  // is none of the gene tree's.
  const auto splits = testing::Splits(c.gene.vertices, 2 * 8 - 3, 8);
  std::vector<int> pair;
  // A pair is a split only if its two leaves are neighbours, and a binary tree on 8 leaves has at
  // most 4 such pairs. The 21 pairs from leaves 2 to 8 therefore always include a suitable one.
  for (int a = 2; a <= 8 && pair.empty(); ++a)
    for (int b = a + 1; b <= 8 && pair.empty(); ++b) {
      const std::vector<int> side = {a, b};
      std::vector<int> other;
      for (int x = 1; x <= 8; ++x)
        if (x != a && x != b) other.push_back(x);
      // Looks up both sides, since a split may be stored by either of them.
      if (!splits.count(side) && !splits.count(other)) pair = side;
    }
  ASSERT_FALSE(pair.empty());
  // Set by hand in place of the split a main run would have saved.
  f.context.geneRootSplit = pair;
  CHgtCompleteTransfer search(f.context);
  std::vector<std::int32_t> sv, gv;
  std::vector<double> sl, gl;
  std::vector<TransferRecord> records(2);
  f.context.leafCount = 9;
  EXPECT_EQ(search.SearchTransfers(c.G, c.T, sv, sl, gv, gl, c.W, records, Options(true, false, false, true, false),
                                   nullptr),
            kSearchNoGeneRoot);
  // The count is lowered on this early return too, so a caller can rely on it whatever the status.
  EXPECT_EQ(f.context.leafCount, 8);
  EXPECT_TRUE(search.ResultClades().empty());
}

// The matrices carry no noise, so the gene tree is exactly one subtree move away and a perfect
// transfer exists.
TEST(CompleteTransfer, OneMovedSubtreeIsUndoneByTheFirstTransfer) {
  HgtFixture f;
  for (unsigned seed : {3u, 8u}) {
    for (int mask = 0; mask < 4; ++mask) {
      const bool rf = mask & 1, multiple = mask & 2;
      SCOPED_TRACE("seed " + std::to_string(seed) + " mask " + std::to_string(mask));
      const testing::TransferCase c = MakeTransferCase(f.context, 11, 1, seed);
      const LibraryRun run = RunLibrary(f.context, c, Options(rf, multiple, false, false, false), 5, nullptr);
      ASSERT_EQ(run.status, 0);
      ASSERT_GE(run.kept, 1);
      // Unique: the first transfer; multiple: the best of the records delivered.
      const TransferRecord* fix = &run.records[0];
      if (multiple) {
        for (int m = 0; m < run.kept; ++m) {
          const TransferRecord& r = run.records[static_cast<std::size_t>(m)];
          // Fewer differing splits win, and least squares decides only between equal distances.
          if (r.rfDistance < fix->rfDistance || (r.rfDistance == fix->rfDistance && r.leastSquares < fix->leastSquares)) fix = &r;
        }
      } else {
        EXPECT_EQ(run.kept, 1);
        ASSERT_EQ(run.clades.size(), 1u);
        // The moved clade and the clade it is grafted to cannot share leaves, so together they
        // hold at most the 11 species.
        EXPECT_EQ(run.clades[0].moved.Count() + run.clades[0].regraft.Count() <= 11, true);
      }
      EXPECT_EQ(fix->rfDistance, 0);
      // The fit goes through floating-point arithmetic, so a perfect one is only close to 0,
      // whereas the topological distance is a count and must be exactly 0.
      EXPECT_LT(fix->leastSquares, 1e-8);
      EXPECT_EQ(fix->linkLength, 0.0);
      // The regraft point is midway along the regraft edge.
      EXPECT_EQ(fix->attachB * 2, fix->lengthB);
    }
  }
}

// With the gene root, least squares scores the starting tree as it scores the candidates, over the
// rooted trees: wherever Robinson and Foulds finds a transfer it finds one too, and where one
// transfer undoes the move, its last one brings the rooted trees together.
TEST(CompleteTransfer, LeastSquaresWithAGeneRootFindsTheTransfers) {
  HgtFixture f;
  // The first counts the root pairs for which Robinson and Foulds finds a transfer, the second
  // those where a single one brings the distance to 0.
  int found = 0, paths = 0;
  for (unsigned seed : {3u, 8u}) {
    const testing::TransferCase c = MakeTransferCase(f.context, 7, 1, seed, 0.05);
    // Seven species give 11 edges. Species edge 0 stands for a run without the species root; with
    // the even edges 2 to 10 and the 11 gene edges that makes 66 root pairs per seed.
    for (int speciesEdge = 0; speciesEdge <= 2 * 7 - 3; speciesEdge += 2)
      for (int geneEdge = 1; geneEdge <= 2 * 7 - 3; ++geneEdge) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " root edges " + std::to_string(speciesEdge) + " and " +
                     std::to_string(geneEdge));
        testing::FixedRootChoice choice(speciesEdge, geneEdge);
        const bool speciesRoot = speciesEdge > 0;
        const LibraryRun rf = RunLibrary(f.context, c, Options(true, false, speciesRoot, true, false), 5, &choice);
        ASSERT_EQ(rf.status, 0);
        // Without a transfer from Robinson and Foulds nothing is claimed about least squares.
        if (rf.kept == 0) continue;
        ++found;
        const LibraryRun ls = RunLibrary(f.context, c, Options(false, false, speciesRoot, true, false), 5, &choice);
        ASSERT_EQ(ls.status, 0);
        ASSERT_GE(ls.kept, 1);
        if (rf.kept != 1 || rf.records[0].rfDistance != 0) continue;
        ++paths;
        // Least squares may take several steps where the other criterion needs one, so only its
        // last record has to reach 0.
        EXPECT_EQ(ls.records[static_cast<std::size_t>(ls.kept) - 1].rfDistance, 0);
      }
  }
  EXPECT_GE(paths, 4);
  // Requires that some root pairs stay outside the stricter check, so both kinds of case have been
  // exercised.
  EXPECT_GT(found, paths);
}

// Zero moves make the topologies equal, while the noise still gives the two matrices different
// lengths.
TEST(CompleteTransfer, IdenticalTopologiesGiveNoTransferAndRecordZeroHoldsTheGeneTree) {
  HgtFixture f;
  for (int mask = 0; mask < 4; ++mask) {
    const bool rf = mask & 1, multiple = mask & 2;
    SCOPED_TRACE(mask);
    const testing::TransferCase c = MakeTransferCase(f.context, 9, 0, 21, 0.01);
    CHgtCompleteTransfer search(f.context);
    search.transferCount = 3;
    std::vector<std::int32_t> sv, gv;
    std::vector<double> sl, gl;
    std::vector<TransferRecord> records(4);
    CompleteTransferMainRun main;
    main.speciesNames = main.geneNames = &c.names;
    f.context.leafCount = 10;
    ASSERT_EQ(search.SearchTransfers(c.G, c.T, sv, sl, gv, gl, c.W, records, Options(rf, multiple, false, false, false),
                                     &main),
              0);
    EXPECT_EQ(search.transferCount, 0);
    EXPECT_TRUE(search.ResultClades().empty());
    // A binary tree on 9 leaves has 15 edges and 30 vertex entries. Only that part of the output
    // vectors is compared, as they may be longer.
    EXPECT_EQ(records[0].treeVertices, std::vector<std::int32_t>(gv.begin(), gv.begin() + 2 * 15));
    EXPECT_EQ(records[0].treeLengths, std::vector<double>(gl.begin(), gl.begin() + 15));
    EXPECT_EQ(records[0].rfDistance, 0);
    // Vertex numbers start at 1, so 0 marks a record without a moved edge.
    EXPECT_EQ(records[0].edgeA1, 0);
    EXPECT_TRUE(records[1].treeVertices.empty());
  }
}

TEST(CompleteTransfer, TheKeptCountFollowsTheScenarioAndTheRootOptions) {
  struct Row {
    int H, K;
    bool geneRoot, multiple, rf;
    int kept;
  };
  // The unique scenario keeps the smaller of H and K. The multiple scenario without a gene root
  // keeps K once H reaches it and otherwise H - 2, not below 0: 4 gives 2, 5 gives 5, 1 gives 0.
  // With a gene root, least squares keeps H - 1, at most K, so 5 gives 4, while Robinson and
  // Foulds keeps H, at most K.
  const Row rows[] = {
      {0, 5, false, false, false, 0}, {0, 5, true, true, false, 0},   {3, 5, false, false, true, 3},
      {7, 5, false, false, true, 5},  {5, 5, false, false, false, 5}, {1, 5, false, true, true, 0},
      {2, 5, false, true, false, 0},  {4, 5, false, true, true, 2},   {5, 5, false, true, false, 5},
      {9, 5, false, true, true, 5},   {4, 5, true, true, false, 3},   {5, 5, true, true, false, 4},
      {6, 5, true, true, false, 5},   {4, 5, true, true, true, 4},    {5, 5, true, true, true, 5},
      {3, 5, true, false, true, 3},   {8, 5, true, false, false, 5},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(KeptTransferCount(r.H, r.K, r.geneRoot, r.multiple, r.rf), r.kept)
        << "H " << r.H << " K " << r.K << " gene root " << r.geneRoot << " multiple " << r.multiple << " rf " << r.rf;
  }
}

// The vertices of an edge of a record's tree.
bool Touches(int a, int b, int v) { return a == v || b == v; }

// The species root is on for each mask and the gene root for half of them. Candidates that would
// move or regraft at the root must not appear among the transfers.
TEST(CompleteTransfer, RootOptionsKeepTheRootInPlace) {
  HgtFixture f;
  for (int mask = 0; mask < 4; ++mask) {
    const bool multiple = mask & 1, geneRoot = mask & 2;
    SCOPED_TRACE(mask);
    const int N = 10;
    const testing::TransferCase c = MakeTransferCase(f.context, N, 3, 500 + static_cast<unsigned>(mask), 0.02);
    testing::FixedRootChoice choice(4, 6);
    const LibraryRun run = RunLibrary(f.context, c, Options(true, multiple, true, geneRoot, false), 5, &choice);
    ASSERT_EQ(run.status, 0);
    // The species tree is shown first and the gene tree second, and the latter only if its root is
    // wanted.
    ASSERT_EQ(choice.shown.size(), geneRoot ? 2u : 1u);
    EXPECT_EQ(choice.shown[0].title, "Species_Tree_Without_Root");
    EXPECT_EQ(choice.shown[0].branchLabels.size(), static_cast<std::size_t>(2 * N - 3));
    if (geneRoot) {
      EXPECT_EQ(choice.shown[1].title, "Gene_Tree_Without_Root");
      EXPECT_EQ(f.context.geneRootEdge, 6);
      // Edges are numbered from 1, so the ends of edge 6 are at 2 * (6 - 1) = 10 and 11.
      EXPECT_EQ(f.context.geneRootEndA, choice.shown[1].vertices[10]);
      EXPECT_EQ(f.context.geneRootEndB, choice.shown[1].vertices[11]);
    } else {
      // The chosen edge's first vertex, then its second.
      EXPECT_EQ(run.rootA, choice.shown[0].vertices[6]);
      EXPECT_EQ(run.rootB, choice.shown[0].vertices[7]);
    }
    for (int m = 0; m < run.kept; ++m) {
      const TransferRecord& r = run.records[static_cast<std::size_t>(m)];
      // The moved edge is words 0-1, the regraft edge words 2-3.
      if (geneRoot) {
        // With the root as leaf 11, the tree has 11 leaves and inner vertices 12 to 20, so the
        // root vertex 2N is the highest number. Its 2N - 1 = 19 edges take 38 vertex entries.
        const int rootLeaf = N + 1, rootVertex = 2 * N;
        EXPECT_FALSE(Touches(r.edgeA1, r.edgeA2, rootLeaf) || Touches(r.edgeA1, r.edgeA2, rootVertex)) << m;
        // The regraft edge may touch the root vertex, unlike the moved edge; only the edge to the
        // root leaf is excluded.
        EXPECT_FALSE(Touches(r.edgeB1, r.edgeB2, rootLeaf)) << m;
        EXPECT_EQ(r.treeVertices.size(), static_cast<std::size_t>(2 * (2 * N - 1)));
      } else {
        // An edge may be stored with its ends in either order. The root edge is taken from the
        // record itself, since it belongs to that record's tree.
        auto isRoot = [&](int a, int b) {
          return (a == r.rootEdgeA && b == r.rootEdgeB) || (a == r.rootEdgeB && b == r.rootEdgeA);
        };
        EXPECT_FALSE(isRoot(r.edgeA1, r.edgeA2)) << m;
        EXPECT_FALSE(isRoot(r.edgeB1, r.edgeB2)) << m;
      }
    }
  }
}

// Half of the mask picks the root options: 0 none, 1 the species root, 2 both. The same choice
// object serves both runs, as its answers do not depend on earlier calls.
TEST(CompleteTransfer, TheSubtreeConstraintChangesNothingInTheMultipleScenario) {
  HgtFixture f;
  for (int mask = 0; mask < 6; ++mask) {
    const bool rf = mask & 1;
    const int roots = mask / 2;
    const testing::TransferCase c = MakeTransferCase(f.context, 10, 2, 600 + static_cast<unsigned>(mask), 0.02);
    testing::FixedRootChoice choice(2, 3);
    const LibraryRun without = RunLibrary(f.context, c, Options(rf, true, roots >= 1, roots == 2, false), 5, &choice);
    const LibraryRun with = RunLibrary(f.context, c, Options(rf, true, roots >= 1, roots == 2, true), 5, &choice);
    SCOPED_TRACE(mask);
    ASSERT_EQ(with.kept, without.kept);
    // Runs up to and including kept, because the vector has one record more than there are
    // transfers.
    for (int m = 0; m <= with.kept; ++m) ExpectSameRecord(with.records[static_cast<std::size_t>(m)], without.records[static_cast<std::size_t>(m)]);
  }
}

TEST(CompleteTransfer, ThreadsAndTheGeneOrderChangeNothing) {
  HgtFixture f;
  // Enough species for the rounds to run on threads.
  constexpr int kSpecies = 17;
  for (const bool rf : {false, true}) {
    const testing::TransferCase c = MakeTransferCase(f.context, kSpecies, 3, 71, 0.02);
    f.engine.threads = 1;
    const LibraryRun one = RunLibrary(f.context, c, Options(rf, false, false, false, false), 5, nullptr);
    f.engine.threads = 4;
    const LibraryRun four = RunLibrary(f.context, c, Options(rf, false, false, false, false), 5, nullptr);
    // The gene matrix in another order, put back by name.
    testing::TransferCase p = c;
    std::vector<int> order(kSpecies);
    // 5 and 17 have no common factor, so each species comes up exactly once: 1, 6, 11, 16, 4 and
    // so on.
    for (int k = 0; k < kSpecies; ++k) order[static_cast<std::size_t>(k)] = (k * 5) % kSpecies + 1;
    std::vector<std::string> geneNames;
    for (int k = 0; k < kSpecies; ++k) geneNames.push_back(c.names[static_cast<std::size_t>(order[static_cast<std::size_t>(k)]) - 1]);
    // Reads from the untouched matrix of the case, so no entry is overwritten before it is used.
    // Row and column 18 of the root object keep their place.
    for (int x = 1; x <= kSpecies; ++x)
      for (int y = 1; y <= kSpecies; ++y) p.G[x][y] = c.G[order[static_cast<std::size_t>(x) - 1]][order[static_cast<std::size_t>(y) - 1]];
    std::string missing;
    // Rearranges the gene matrix in place into the species order, which the search relies on. It
    // has to come before the run.
    ASSERT_TRUE(MatchGeneNames(p.G, geneNames, c.names, kSpecies, missing));
    // Still runs on 4 threads, so its comparison with the single-threaded run covers both changes
    // at once.
    const LibraryRun permuted = RunLibrary(f.context, p, Options(rf, false, false, false, false), 5, nullptr);
    ASSERT_EQ(one.kept, four.kept);
    ASSERT_EQ(one.kept, permuted.kept);
    for (int m = 0; m <= one.kept; ++m) {
      ExpectSameRecord(one.records[static_cast<std::size_t>(m)], four.records[static_cast<std::size_t>(m)]);
      ExpectSameRecord(one.records[static_cast<std::size_t>(m)], permuted.records[static_cast<std::size_t>(m)]);
    }
  }
}

TEST(CompleteTransfer, TheProgressBarStopsAtItsEnd) {
  HgtFixture f;
  const testing::TransferCase c = MakeTransferCase(f.context, 10, 3, 91, 0.02);
  // K = 1 with more than one round: the count runs past the range.
  const LibraryRun run = RunLibrary(f.context, c, Options(true, false, false, false, false), 1, nullptr);
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.kept, 1);
  bool titled = false;
  // The title can come at any point among the progress events, so the whole list is searched.
  for (const ProgressEvent& e : f.ui.ProgressEvents())
    titled = titled || (e.what == "title" && e.text == "Computation in progress. HGT method running ...");
  EXPECT_TRUE(titled);
  const std::vector<int> positions = f.ui.ProgressPositions();
  ASSERT_FALSE(positions.empty());
  // The bar must never move back, and it must end at exactly 1000 even though the rounds outnumber
  // the one transfer asked for.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.back(), 1000);
  EXPECT_EQ(f.ui.ProgressWindowsAlive(), 0);
}

// A count of 3 with the root object leaves 2 species. The search must answer with its failure
// status and a text for the user, and still lower the count as after a normal run.
TEST(CompleteTransfer, TooFewSpeciesIsAFailureNotAnEnd) {
  HgtFixture f;
  SquareDistances G(3), T(3), W = testing::UnitWeights(3);
  CHgtCompleteTransfer search(f.context);
  std::vector<std::int32_t> sv, gv;
  std::vector<double> sl, gl;
  std::vector<TransferRecord> records(2);
  f.context.leafCount = 3;
  EXPECT_EQ(search.SearchTransfers(G, T, sv, sl, gv, gl, W, records, Options(true, false, false, false, false), nullptr),
            kSearchFailed);
  EXPECT_FALSE(search.Failure().empty());
  EXPECT_EQ(f.context.leafCount, 2);
}

// A candidate's edges make a tree or are refused, and the walk over them ends either way: every
// degree right but the edges from vertex n + 1 closing a cycle (its two other edges lead round
// 6-7-8-6, and leaves 4 and 5 are joined to each other) is refused, not walked for ever. Each answer
// comes from a child process that an alarm ends should its walk not end.
TEST(CompleteTransferDeathTest, ACandidateThatIsNoTreeIsRefused) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> vertices;  // 7 edges on the 5 leaves and the inner vertices 6, 7, 8
    bool tree;
  };
  // Seven edges is the right number for 5 leaves, so counting edges refuses none of these. The two
  // cycles also have the right degrees, and only the walk can tell them from a tree; in the last
  // case vertex 9 lies beyond the highest number, 8.
  const std::vector<Case> cases = {
      {"a tree", {6, 1, 6, 2, 6, 7, 7, 3, 7, 8, 8, 4, 8, 5}, true},
      {"a cycle through vertex 6", {6, 1, 6, 7, 7, 8, 8, 6, 7, 2, 8, 3, 4, 5}, false},
      {"a cycle away from vertex 6", {6, 1, 6, 2, 6, 3, 7, 8, 7, 8, 7, 4, 8, 5}, false},
      {"an inner vertex of degree two", {6, 1, 6, 2, 6, 7, 7, 3, 7, 8, 8, 4, 4, 5}, false},
      {"an end out of range", {6, 1, 6, 2, 6, 7, 7, 3, 7, 8, 8, 4, 8, 9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lsq::EdgeTree tree;
    std::vector<std::array<int, 3>> incident;
    std::vector<int> degree;
    // The child exits with 1 for an accepted candidate and 0 for a refused one. An alarm kills it
    // by signal, which is no exit code at all, so an endless walk fails either expectation.
    EXPECT_EXIT(
        {
          alarm(testing::HangGuard(5u));
          std::_Exit(BuildCandidateTree(c.vertices, 5, tree, incident, degree) ? 1 : 0);
        },
        ::testing::ExitedWithCode(c.tree ? 1 : 0), "");
    // What the child built is lost with its process, so a valid tree is built again here to look
    // at its contents.
    if (!c.tree) continue;
    // Each edge once, after its children; the leaves each once.
    ASSERT_TRUE(BuildCandidateTree(c.vertices, 5, tree, incident, degree));
    // Sorted copies show that each edge and each leaf occurs exactly once; they say nothing about
    // the sequence itself.
    std::vector<int> order = tree.postOrder;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    std::vector<int> leaves = tree.leafSequence;
    std::sort(leaves.begin(), leaves.end());
    EXPECT_EQ(leaves, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tree.z, 6);
  }
}

}  // namespace
}  // namespace kauri
