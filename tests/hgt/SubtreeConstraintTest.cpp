/*
 * Checks the three forms of the sub-tree constraint on six-leaf species and gene trees written as
 * Newick text. Text becomes numbered edges, then path lengths, and the species vertices s and t
 * are looked up by the leaves under them before a form is asked for its verdict. Both trees are
 * read with one list of names, so a leaf number means the same species in either matrix; the
 * comparisons rest on that. Form A gets its gene clades as a list of blocks, forms B and C as a
 * bipartition table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hgt/RootedTrees.h"
#include "hgt/SubtreeConstraint.h"
#include "hgt/TransferNewick.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri {
namespace {

// A tree read from Newick with its leaves renumbered so that leaf i is named order[i - 1].
struct Tree {
  // An unrooted binary tree with leaves 1..n, inner vertices n + 1..2n - 2 and 2n - 3 edges. Edge
  // k joins vertices[2k] and vertices[2k + 1], so n = 5 gives 14 vertex entries and 7 lengths.
  int n = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
};
Tree Read(const std::string& text, const std::vector<std::string>& order) {
  TransferNewickTree t;
  std::string reason;
  EXPECT_EQ(ReadNewickText(text, t, reason), 0) << reason;
  Tree out{t.n, t.vertices, t.lengths};
  for (std::int32_t& v : out.vertices) {
    // Inner vertices have no name and keep their numbers. A leaf's name is bound before v changes,
    // so the new number cannot redirect the look-up.
    if (v > t.n) continue;
    const std::string& name = t.names[static_cast<std::size_t>(v) - 1];
    for (std::size_t k = 0; k < order.size(); ++k)
      if (order[k] == name) v = static_cast<std::int32_t>(k) + 1;
  }
  return out;
}
SquareDistances Paths(const Tree& t) {
  return PathLengths(t.vertices, t.lengths, 2 * t.n - 3, 2 * t.n - 2);
}
SubtreeBlock Block(const std::vector<int>& leaves, const SquareDistances& P) {
  SubtreeBlock b;
  // The leaves go in first: they choose the rows and columns that are cut out of P.
  b.leaves = leaves;
  FillSubmatrix(b, P);
  return b;
}
// The vertex whose block holds exactly these leaves.
int VertexOf(const std::vector<SubtreeBlock>& blocks, const std::vector<int>& leaves) {
  // Vertices count from 1, which leaves 0 free for "not found". Leaf lists are compared element by
  // element, so callers give them in ascending order.
  for (std::size_t v = 1; v < blocks.size(); ++v)
    if (blocks[v].leaves == leaves) return static_cast<int>(v);
  return 0;
}

TEST(SubtreeConstraint, SameTopologyComparesTheUnrootedTopologies) {
  const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
  // p1 and p2 both split AB|CDE and DE|ABC and differ only in lengths; p3 has AC|BDE instead of
  // the first split.
  const SquareDistances p1 = Paths(Read("((A:1,B:2):1,C:1,(D:1,E:1):3);", names));
  const SquareDistances p2 = Paths(Read("((A:5,B:1):2,C:4,(D:2,E:1):1);", names));
  const SquareDistances p3 = Paths(Read("((A:1,C:1):1,B:1,(D:1,E:1):1);", names));
  const std::vector<int> all = {1, 2, 3, 4, 5};
  EXPECT_TRUE(SameTopology(Block(all, p1), Block(all, p2)));
  EXPECT_FALSE(SameTopology(Block(all, p1), Block(all, p3)));
  // Three leaves or fewer have one topology.
  EXPECT_TRUE(SameTopology(Block({1, 2, 3}, p1), Block({1, 2, 3}, p3)));
  EXPECT_TRUE(SameTopology(Block({2, 3}, p1), Block({2, 3}, p3)));
  EXPECT_FALSE(SameTopology(Block({1, 2}, p1), Block({1, 2, 3}, p1)));
}

TEST(SubtreeConstraint, FormAAsksForGeneCladesOfTheSameTopology) {
  // Rooted at their top vertex 10 with the root leaf R = 6.
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "R"};
  const Tree species = Read("(((A:1,B:1):1,C:1):1,(D:1,E:1):1,R:10);", names);
  const SquareDistances P = Paths(species);
  std::vector<SubtreeBlock> speciesClades;
  // Six leaves give 9 edges and 10 vertices. These blocks are used without a FillSubmatrix call,
  // since P goes to the test beside them; the gene blocks are filled below.
  LeafSetsRootedAtVertex(TreeAdjacency::FromEdges(species.vertices, species.lengths, 9, 10), 10, 6, speciesClades);
  struct Case {
    const char* what;
    std::string gene;
    std::vector<int> s, t;
    bool passes;
  };
  // In the last case {A,B} is a gene clade, but its sister there is D, so {A,B,C} is none. The
  // fourth changes only lengths and the order of children, which must not matter.
  const std::vector<Case> cases = {
      {"a cherry of both", "(((A:1,B:1):1,C:1):1,(D:1,E:1):1,R:10);", {1}, {2}, true},
      {"two species that are no gene cherry", "(((A:1,C:1):1,B:1):1,(D:1,E:1):1,R:10);", {1}, {2}, false},
      {"a clade the gene tree lacks", "(((A:1,D:1):1,C:1):1,(B:1,E:1):1,R:10);", {1, 2}, {3}, false},
      {"clade and union in the gene tree", "((C:2,(B:1,A:3):1):1,(E:1,D:2):1,R:10);", {1, 2}, {3}, true},
      {"clades of the gene tree, their union not", "((D:1,(A:1,B:1):1):1,(C:1,E:1):1,R:10);", {1, 2}, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tree gene = Read(c.gene, names);
    const SquareDistances genePaths = Paths(gene);
    std::vector<SubtreeBlock> geneClades;
    LeafSetsRootedAtVertex(TreeAdjacency::FromEdges(gene.vertices, gene.lengths, 9, 10), 10, 6, geneClades);
    for (auto& b : geneClades) FillSubmatrix(b, genePaths);
    GeneCladeSource source;
    // The source keeps pointers, so the clades and paths must outlive the call that reads them.
    source.clades = &geneClades;
    source.genePaths = &genePaths;
    const int s = VertexOf(speciesClades, c.s), t = VertexOf(speciesClades, c.t);
    ASSERT_GT(s, 0);
    ASSERT_GT(t, 0);
    const ConstraintVerdict v = TestFormA(s, t, speciesClades, P, source, 6);
    EXPECT_EQ(v.passes, c.passes);
    if (c.passes) {
      // k counts the leaves of the union: {1,2} with {3} gives 3.
      EXPECT_EQ(v.k, static_cast<int>(c.s.size() + c.t.size()));
    }
  }
}

TEST(SubtreeConstraint, FormsBAndCAskTheGeneTable) {
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F"};
  const Tree species = Read("(((A:1,B:1):1,C:1):1,D:1,(E:1,F:1):1);", names);
  const SquareDistances P = Paths(species);
  std::vector<SubtreeBlock> clades;
  // The root lies on the edge from top vertex 10 to leaf 4 (D), so D stands alone on one side.
  LeafSetsRootedOnEdge(TreeAdjacency::FromEdges(species.vertices, species.lengths, 9, 10), 10, 4, 6, clades);
  struct Case {
    const char* what;
    std::string gene;
    std::vector<int> s, t;
    bool passes;
  };
  // In the last case {1,2,3} has just one unrooted topology, but the union {1,2,3,4} splits 12|34
  // in the species tree and 13|24 in the gene tree.
  const std::vector<Case> cases = {
      {"clades and union in the gene tree", "(((B:1,A:1):2,C:1):1,D:1,(E:1,F:1):1);", {1, 2}, {3}, true},
      {"the union is no gene clade", "(((A:1,B:1):1,D:1):1,C:1,(E:1,F:1):1);", {1, 2}, {3}, false},
      {"species pass, their union must be a clade", "(((A:1,B:1):1,C:1):1,D:1,(E:1,F:1):1);", {5}, {6}, true},
      {"a clade of another topology", "(((A:1,C:1):1,B:1):1,D:1,(E:1,F:1):1);", {1, 2, 3}, {4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SquareDistances G = Paths(Read(c.gene, names));
    BipartitionMatrix table(6);
    std::vector<int> order;
    ASSERT_EQ(BipartitionTable(G, table, order, 6), 9);
    GeneCladeSource source;
    source.table = &table;
    source.source = &G;
    const int s = VertexOf(clades, c.s), t = VertexOf(clades, c.t);
    ASSERT_GT(s, 0);
    ASSERT_GT(t, 0);
    EXPECT_EQ(TestFormB(s, t, clades, P, source, 6).passes, c.passes);
    // Form C reads the union from the regraft vertex's clade: here the parent of s and t.
    std::vector<int> U = MergeSortedLeaves(c.s, c.t);
    const int u = VertexOf(clades, U);
    // With the root on D's edge no clade is {1,2,3,4}, so the last case has u = 0 and asks form B
    // alone.
    if (u > 0) {
      EXPECT_EQ(TestFormC(s, t, u, clades, P, source, 6).passes, c.passes);
    }
  }
}

}  // namespace
}  // namespace kauri
