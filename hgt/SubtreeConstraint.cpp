/*
 * Decides whether the clades touched by a candidate transfer also occur in the gene tree with the
 * same branching. The three forms follow one course: the clades at s and t are tested first, then
 * the joined clade, and a failure ends the test with passes left false. Form A looks leaf sets up
 * among rooted gene clades, forms B and C look for a matching split in a table, and SameTopology
 * has the last word in all three.
 */
#include "hgt/SubtreeConstraint.h"

namespace kauri {

namespace {

SubtreeBlock BlockOf(const std::vector<int>& leaves, const SquareDistances& P) {
  SubtreeBlock block;
  block.leaves = leaves;
  FillSubmatrix(block, P);
  return block;
}

// Whether the listed leaves are a clade of the gene table; its clade matrix then goes to `clade`.
bool GeneTableClade(const std::vector<int>& leaves, const GeneCladeSource& gene, int n, SubtreeBlock& clade) {
  // ExtractCladeMatrix overwrites entries of the rows it examines, so without this copy the test
  // at s would spoil the table for t and for the union.
  BipartitionMatrix table = *gene.table;
  return ExtractCladeMatrix(leaves, table, n, clade, *gene.source);
}

bool TableVerdict(const std::vector<int>& leaves, const SquareDistances& P, const GeneCladeSource& gene, int n) {
  SubtreeBlock geneClade;
  return GeneTableClade(leaves, gene, n, geneClade) && SameTopology(geneClade, BlockOf(leaves, P));
}

// Forms B and C: a species passes; another vertex's clade must be a gene clade of the same topology.
bool PassesTable(int v, const std::vector<SubtreeBlock>& clades, const SquareDistances& P, const GeneCladeSource& gene,
                 int n) {
  // A single species is trivially a clade, and here n counts as one too, unlike in form A, where n
  // is the root leaf.
  return v <= n || TableVerdict(clades[static_cast<std::size_t>(v)].leaves, P, gene, n);
}

}  // namespace

bool SameTopology(const SubtreeBlock& a, const SubtreeBlock& b) {
  const int k = a.Count();
  // At indexes each block by its own leaf count, so blocks of unequal size must be turned away
  // before the copy below.
  if (b.Count() != k) return false;
  SquareDistances ma(k), mb(k);
  for (int x = 1; x <= k; ++x)
    for (int y = 1; y <= k; ++y) {
      ma[x][y] = a.At(x - 1, y - 1);
      mb[x][y] = b.At(x - 1, y - 1);
    }
  BipartitionMatrix ta(k), tb(k);
  std::vector<int> la, lb;
  const int m1 = BipartitionTable(ma, ta, la, k);
  const int m2 = BipartitionTable(mb, tb, lb, k);
  return RobinsonFouldsDistance(ta, tb, la, lb, m1, m2, k) == 0;
}

ConstraintVerdict TestFormA(int s, int t, const std::vector<SubtreeBlock>& speciesClades, const SquareDistances& P,
                            const GeneCladeSource& gene, int n) {
  const std::vector<SubtreeBlock>& geneClades = *gene.clades;
  // The gene clade with these leaves among the inner vertices but the root vertex, or 0.
  auto geneVertexOf = [&](const std::vector<int>& leaves) {
    // Vertex 2n-2 is left out: with n = 6 the search covers 7 to 9. Comparing the vectors directly
    // works because both leaf lists are ascending.
    for (int g = n + 1; g <= 2 * n - 3; ++g)
      if (geneClades[static_cast<std::size_t>(g)].leaves == leaves) return g;
    return 0;
  };
  auto passes = [&](int v) {
    if (v < n) return true;
    const std::vector<int>& leaves = speciesClades[static_cast<std::size_t>(v)].leaves;
    const int g = geneVertexOf(leaves);
    if (g == 0) return false;
    // Three leaves have only one unrooted topology, so finding the clade already settles the
    // matter.
    return leaves.size() == 3 || SameTopology(BlockOf(leaves, *gene.genePaths), BlockOf(leaves, P));
  };
  ConstraintVerdict verdict;
  if (!passes(s) || !passes(t)) return verdict;
  const std::vector<int> U = MergeSortedLeaves(speciesClades[static_cast<std::size_t>(s)].leaves,
                                               speciesClades[static_cast<std::size_t>(t)].leaves);
  verdict.k = static_cast<int>(U.size());
  const int g = geneVertexOf(U);
  // A union found only at the root vertex gives g = 0 and fails, though k is already set by then.
  verdict.passes = g != 0 && SameTopology(BlockOf(U, *gene.genePaths), BlockOf(U, P));
  return verdict;
}

ConstraintVerdict TestFormB(int s, int t, const std::vector<SubtreeBlock>& speciesClades, const SquareDistances& P,
                            const GeneCladeSource& gene, int n) {
  ConstraintVerdict verdict;
  if (!PassesTable(s, speciesClades, P, gene, n) || !PassesTable(t, speciesClades, P, gene, n)) return verdict;
  const std::vector<int> U = MergeSortedLeaves(speciesClades[static_cast<std::size_t>(s)].leaves,
                                               speciesClades[static_cast<std::size_t>(t)].leaves);
  verdict.k = static_cast<int>(U.size());
  verdict.passes = TableVerdict(U, P, gene, n);
  return verdict;
}

ConstraintVerdict TestFormC(int s, int t, int u, const std::vector<SubtreeBlock>& candidateClades,
                            const SquareDistances& P, const GeneCladeSource& gene, int n) {
  ConstraintVerdict verdict;
  if (!PassesTable(s, candidateClades, P, gene, n) || !PassesTable(t, candidateClades, P, gene, n)) return verdict;
  // The candidate tree already has the joined clade below u, so no merge of the two leaf lists is
  // needed.
  const std::vector<int>& U = candidateClades[static_cast<std::size_t>(u)].leaves;
  verdict.k = static_cast<int>(U.size());
  verdict.passes = TableVerdict(U, P, gene, n);
  return verdict;
}

}  // namespace kauri
