// Fixtures of the complete-transfer tests and benchmark: a species tree and a gene tree that differs
// from it by a few moved subtrees, their matrices with the auxiliary root object, the species tree
// metric that the search starts from, the options of a run and a root choice that answers alone.
#pragma once

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hgt/HgtCompleteTransfer.h"
#include "hgt/TransferTrees.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri::testing {

// The tree with the subtree below a random edge moved to the middle of another edge; inner vertex
// numbers are kept.
inline RandomTree MoveSubtree(const RandomTree& tree, std::mt19937& rng) {
  const int n = tree.n, m = 2 * n - 3;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    RandomTree t = tree;
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    const int e = pick(m);
    int a = t.vertices[2 * e], b = t.vertices[2 * e + 1];
    if (pick(2) == 1) std::swap(a, b);
    if (a <= n) continue;  // a must be inner: it moves with the subtree below b
    // The other two edges at a.
    std::vector<int> others;
    for (int k = 0; k < m; ++k)
      if (k != e && (t.vertices[2 * k] == a || t.vertices[2 * k + 1] == a)) others.push_back(k);
    if (others.size() != 2) continue;
    auto far = [&](int k, int v) { return t.vertices[2 * k] == v ? t.vertices[2 * k + 1] : t.vertices[2 * k]; };
    const int p = far(others[0], a), q = far(others[1], a);
    // The side of b: vertices reachable from b without a.
    std::vector<bool> below(static_cast<std::size_t>(2 * n), false);
    std::vector<int> stack{b};
    below[static_cast<std::size_t>(b)] = true;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      for (int k = 0; k < m; ++k) {
        int w = -1;
        if (t.vertices[2 * k] == v) w = t.vertices[2 * k + 1];
        if (t.vertices[2 * k + 1] == v) w = t.vertices[2 * k];
        if (w < 0 || w == a || below[static_cast<std::size_t>(w)]) continue;
        below[static_cast<std::size_t>(w)] = true;
        stack.push_back(w);
      }
    }
    // p and q joined by the first of the two edges; the second carries a onto the target.
    const int k1 = others[0], k2 = others[1];
    t.vertices[2 * k1] = p;
    t.vertices[2 * k1 + 1] = q;
    t.lengths[static_cast<std::size_t>(k1)] += t.lengths[static_cast<std::size_t>(k2)];
    const int target = pick(m);
    if (target == e || target == k2 || target == k1) continue;
    const int x = t.vertices[2 * target], y = t.vertices[2 * target + 1];
    if (below[static_cast<std::size_t>(x)] || below[static_cast<std::size_t>(y)]) continue;
    const double half = t.lengths[static_cast<std::size_t>(target)] / 2;
    t.vertices[2 * target] = x;
    t.vertices[2 * target + 1] = a;
    t.vertices[2 * k2] = a;
    t.vertices[2 * k2 + 1] = y;
    t.lengths[static_cast<std::size_t>(target)] = half;
    t.lengths[static_cast<std::size_t>(k2)] = half;
    if (Splits(t.vertices, m, n) == Splits(tree.vertices, m, n)) continue;
    return t;
  }
  return tree;
}

// The Newick text of a tree, leaf k named names[k - 1], grown from its first inner vertex; the
// lengths with six decimals, or with `significant` digits.
inline std::string NewickOf(const RandomTree& t, const std::vector<std::string>& names, int significant = 0) {
  const int n = t.n;
  std::vector<std::vector<std::pair<int, double>>> links(static_cast<std::size_t>(2 * n));
  for (std::size_t k = 0; k < t.lengths.size(); ++k) {
    links[static_cast<std::size_t>(t.vertices[2 * k])].push_back({t.vertices[2 * k + 1], t.lengths[k]});
    links[static_cast<std::size_t>(t.vertices[2 * k + 1])].push_back({t.vertices[2 * k], t.lengths[k]});
  }
  std::function<std::string(int, int)> write = [&](int v, int from) {
    if (v <= n) return names[static_cast<std::size_t>(v) - 1];
    std::string text = "(";
    bool first = true;
    for (const auto& [w, l] : links[static_cast<std::size_t>(v)]) {
      if (w == from) continue;
      if (!first) text += ",";
      first = false;
      char length[400];
      if (significant > 0) {
        std::snprintf(length, sizeof length, ":%.*g", significant, l);
      } else {
        std::snprintf(length, sizeof length, ":%.6f", l);
      }
      text += write(w, v);
      text += length;
    }
    text += ')';
    return text;
  };
  std::string tree = write(n + 1, 0);
  tree += ';';
  return tree;
}

// A matrix of N species with the auxiliary root object N + 1 at 10000 from each.
inline SquareDistances WithRootObject(const SquareDistances& D, int N) {
  SquareDistances M(N + 1);
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= N; ++j) M[i][j] = D[i][j];
  for (int i = 1; i <= N; ++i) M[i][N + 1] = M[N + 1][i] = 10000.0;
  return M;
}

struct TransferCase {
  int N = 0;
  RandomTree species, gene;
  SquareDistances S, G, T, W;  // N + 1 objects
  std::vector<std::string> names;
};

// Species and gene trees on N species, the gene tree `moves` subtree moves away; uniform noise of the
// given size on both matrices.
inline TransferCase MakeTransferCase(HgtContext& context, int N, int moves, unsigned seed, double noise = 0.0) {
  TransferCase c;
  c.N = N;
  c.species = MakeRandomTree(N, seed);
  std::mt19937 rng(seed * 31 + 7);
  c.gene = c.species;
  const int m = 2 * N - 3;
  // Moves that undo one another do not count.
  for (int k = 0; k < moves || (moves > 0 && Splits(c.gene.vertices, m, N) == Splits(c.species.vertices, m, N)); ++k)
    c.gene = MoveSubtree(c.gene, rng);
  SquareDistances s = TreeMetricOf(c.species.vertices, c.species.lengths, m, N);
  SquareDistances g = TreeMetricOf(c.gene.vertices, c.gene.lengths, m, N);
  std::uniform_real_distribution<double> u(-noise, noise);
  for (int i = 1; i <= N; ++i)
    for (int j = i + 1; j <= N; ++j) {
      s[i][j] = s[j][i] = s[i][j] + (noise > 0 ? u(rng) : 0.0);
      g[i][j] = g[j][i] = g[i][j] + (noise > 0 ? u(rng) : 0.0);
    }
  c.S = WithRootObject(s, N);
  c.G = WithRootObject(g, N);
  c.T = SquareDistances(N + 1);
  if (NeighborJoining(context, c.S, c.T, N + 1) != 1) c.N = 0;
  c.W = UnitWeights(N + 1);
  c.names = Names(N);
  return c;
}

// Replicate gene trees of a case: the gene tree with its lengths varied, every third one a further
// moved subtree away.
inline std::vector<std::string> ReplicateTrees(const TransferCase& c, int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> scale(0.8, 1.25);
  std::vector<std::string> trees;
  for (int r = 0; r < count; ++r) {
    RandomTree t = r % 3 == 2 ? MoveSubtree(c.gene, rng) : c.gene;
    for (double& l : t.lengths) l *= scale(rng);
    trees.push_back(NewickOf(t, c.names));
  }
  return trees;
}

// The options of a run: criterion, scenario, the two root options and the sub-tree constraint.
inline HgtOptionRecord Options(bool rf, bool multiple, bool speciesRoot, bool geneRoot, bool constraint,
                               bool bootstrap = false) {
  HgtOptionRecord o;
  o.criterionRf = rf;
  o.multipleScenario = multiple;
  o.noSpeciesRoot = !speciesRoot;
  o.noGeneRoot = !geneRoot;
  o.geneRoot = geneRoot;
  o.subtreeConstraint = constraint;
  o.bootstrap = bootstrap;
  return o;
}

// The request of a complete-transfer run on the two name lists (criterion 0 Robinson and Foulds,
// scenario 0 unique), asking `roots` for the roots its options leave to the user.
inline CompleteTransferRequest Request(std::vector<std::string>& speciesNames, std::vector<std::string>& geneNames,
                                       int criterion, int scenario, bool speciesRoot, bool geneRoot, bool constraint,
                                       RootChoice* roots) {
  CompleteTransferRequest q;
  q.speciesNames = &speciesNames;
  q.geneNames = &geneNames;
  q.criterion = criterion;
  q.scenario = scenario;
  q.rootInSpecies = speciesRoot;
  q.rootInGene = geneRoot;
  q.subtreeConstraint = constraint;
  q.rootChoice = roots;
  return q;
}

// A root choice that answers with fixed edges and keeps what it was shown.
class FixedRootChoice : public RootChoice {
 public:
  FixedRootChoice(int speciesEdge, int geneEdge) : species_(speciesEdge), gene_(geneEdge) {}
  int ChooseRootEdge(const RootChoiceTree& tree) override {
    shown.push_back(tree);
    return tree.speciesTree ? species_ : gene_;
  }
  std::vector<RootChoiceTree> shown;

 private:
  int species_, gene_;
};

}  // namespace kauri::testing
