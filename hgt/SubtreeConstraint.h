// The sub-tree constraint of the unique scenario of the complete-transfer search: a candidate may
// become the round's best only when the clades that it moves and joins are clades of the gene tree
// with the same topology. Form A (gene tree rooted) compares with the rooted gene tree's clades,
// forms B (species root only) and C (no root) with the splits of a gene table; every clade test
// works on its own copy of that table.
#pragma once

#include <vector>

#include "engine/DataForms.h"
#include "hgt/Bipartitions.h"
#include "hgt/RootedTrees.h"

namespace kauri {

// Whether two matrices over the same k leaves (block matrices, row-major) have the same topology:
// their split tables, built with the explicit count k, are at Robinson and Foulds distance 0.
[[nodiscard]] bool SameTopology(const SubtreeBlock& a, const SubtreeBlock& b);

// What the constraint compares with.
struct GeneCladeSource {
  // Form A: the rooted gene tree's clades (vertex 1..2n-2) and its path lengths.
  const std::vector<SubtreeBlock>* clades = nullptr;
  const SquareDistances* genePaths = nullptr;
  // Forms B and C: the split table of the gene data over the n leaves and the matrix its clade
  // matrices are cut from (the gene matrix in form B, the gene tree metric in form C).
  const BipartitionMatrix* table = nullptr;
  const SquareDistances* source = nullptr;
};

struct ConstraintVerdict {
  bool passes = false;
  int k = 0;  // form A: the leaves of the union of the two clades, when both passed
};

// Form A for the clades below s and t, the ends of the regraft edge and of the moved edge farther
// from the root leaf, in the species tree rooted at its root vertex; n is the leaf count with the
// root leaf n. `P` holds the species tree's path lengths.
[[nodiscard]] ConstraintVerdict TestFormA(int s, int t, const std::vector<SubtreeBlock>& speciesClades,
                                          const SquareDistances& P, const GeneCladeSource& gene, int n);
// Form B: the same with the species tree rooted on its root edge and the gene table.
[[nodiscard]] ConstraintVerdict TestFormB(int s, int t, const std::vector<SubtreeBlock>& speciesClades,
                                          const SquareDistances& P, const GeneCladeSource& gene, int n);
// Form C: the clades of the candidate tree rooted between the near ends; u is the regraft vertex,
// whose clade is tested last.
[[nodiscard]] ConstraintVerdict TestFormC(int s, int t, int u, const std::vector<SubtreeBlock>& candidateClades,
                                          const SquareDistances& P, const GeneCladeSource& gene, int n);

}  // namespace kauri
