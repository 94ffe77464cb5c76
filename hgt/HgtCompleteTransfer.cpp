#include "hgt/HgtCompleteTransfer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/LeastSquares.h"
#include "engine/ProgressDlg.h"
#include "engine/WorkerPool.h"
#include "hgt/Bipartitions.h"
#include "hgt/FiniteValues.h"
#include "hgt/RowProgress.h"
#include "hgt/SubtreeConstraint.h"
#include "hgt/TransferLeastSquares.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferTrees.h"
#include "hgt/UnitWeightSweeps.h"

namespace kauri {

int KeptTransferCount(int H, int K, bool geneRoot, bool multiple, bool criterionRf) {
  if (H <= 0) return 0;
  if (!geneRoot) {
    if (multiple && H < K) return std::max(H - 2, 0);
    if (!multiple && H < K) return H;
    return K;
  }
  if (multiple && !criterionRf && H <= K) return H - 1;
  return H < K ? H : K;
}

namespace {

constexpr int kSweeps = 100;
// Below this many species a round runs on one thread: the threads would cost more than they give.
constexpr int kParallelFrom = 16;

// The current species tree of a round: its edges (1-based), each vertex's neighbours in ascending
// order with the edges to them, and the path lengths between all its vertices.
struct CurrentTree {
  int n = 0, E = 0, V = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  struct Link {
    int vertex = 0, edge = 0;
  };
  std::vector<std::array<Link, 3>> links;
  std::vector<int> degree;
  SquareDistances P;

  void Set(const std::vector<std::int32_t>& v, const std::vector<double>& l, int leaves) {
    n = leaves;
    E = 2 * n - 3;
    V = 2 * n - 2;
    vertices.assign(v.begin(), v.begin() + 2 * E);
    lengths.assign(l.begin(), l.begin() + E);
    links.assign(static_cast<std::size_t>(V) + 1, {});
    degree.assign(static_cast<std::size_t>(V) + 1, 0);
    for (int e = 1; e <= E; ++e) {
      const int a = First(e), b = Second(e);
      links[static_cast<std::size_t>(a)][static_cast<std::size_t>(degree[a]++)] = Link{b, e};
      links[static_cast<std::size_t>(b)][static_cast<std::size_t>(degree[b]++)] = Link{a, e};
    }
    for (int x = 1; x <= V; ++x) {
      auto& l3 = links[static_cast<std::size_t>(x)];
      std::sort(l3.begin(), l3.begin() + degree[x], [](const Link& p, const Link& q) { return p.vertex < q.vertex; });
    }
    P = PathLengths(vertices, lengths, E, V);
  }
  [[nodiscard]] int First(int e) const { return vertices[2 * static_cast<std::size_t>(e) - 2]; }
  [[nodiscard]] int Second(int e) const { return vertices[2 * static_cast<std::size_t>(e) - 1]; }
  [[nodiscard]] double Length(int e) const { return lengths[static_cast<std::size_t>(e) - 1]; }
  [[nodiscard]] int Other(int e, int v) const { return First(e) == v ? Second(e) : First(e); }
  [[nodiscard]] TreeAdjacency Adjacency() const { return TreeAdjacency::FromEdges(vertices, lengths, E, V); }
};

// One candidate (regraft edge i, moved edge j) with the vertices of its move and its values.
struct Candidate {
  int i = 0, j = 0;
  int u = 0;          // the end of j that moves to the middle of i
  int p1 = 0, p2 = 0;  // u's other neighbours, p1 < p2
  int edgeB = 0;      // the edge between u and p1: it joins p1 and p2
  int edgeA = 0;      // the edge between u and p2: it joins i's first vertex and u
  int s = 0, t = 0;   // the clade ends: of i and of j
  int w = 0;          // no root: the end of i nearer to j
  int rf = 0;
  std::size_t scan = 0;  // its place in the round's scan order
  double ls = 0.0, criterion = 0.0;
  double regraftLength = 0.0;  // i's two ends apart in the refitted candidate
  double movedLength = 0.0;    // the refitted length of j
  double bound = 0.0;          // least squares: no refit of this topology has a smaller sum
  bool hasRf = false;
  bool hasLs = false;          // ls, criterion and the two lengths are known
  bool literal = false;        // they are those of the literal refit
  bool failed = false;
};

// The candidate's edge list: the current tree with u moved to the middle of i (edge numbers kept).
void ApplyCandidate(const CurrentTree& cur, const Candidate& c, std::vector<std::int32_t>& v, std::vector<double>& l) {
  v.assign(cur.vertices.begin(), cur.vertices.end());
  l.assign(cur.lengths.begin(), cur.lengths.end());
  auto half = [](double x) { return x / 2 < 0.00002 ? 0.00002 : x / 2; };
  const std::size_t a = static_cast<std::size_t>(c.edgeA), b = static_cast<std::size_t>(c.edgeB);
  const std::size_t i = static_cast<std::size_t>(c.i), j = static_cast<std::size_t>(c.j);
  v[2 * b - 2] = c.p1;
  v[2 * b - 1] = c.p2;
  l[b - 1] = l[b - 1] + l[a - 1];
  const double target = half(l[i - 1]);
  v[2 * a - 2] = cur.First(c.i);
  v[2 * a - 1] = c.u;
  v[2 * i - 2] = cur.Second(c.i);
  v[2 * i - 1] = c.u;
  l[a - 1] = target;
  l[i - 1] = target;
  l[j - 1] = half(l[j - 1]);
}

}  // namespace

// The refit structure of a candidate's edges (2n-3 edges, leaves 1..n) by one walk from the inner
// vertex n + 1: the three edges there are e1, e2 and the root edge, every edge's children are the
// two edges at its end away from n + 1, and the edges come after their children. False when the
// edges form no binary tree.
bool BuildCandidateTree(std::span<const std::int32_t> vertices, int n, lsq::EdgeTree& t,
                        std::vector<std::array<int, 3>>& incident, std::vector<int>& degree) {
  const int m = 2 * n - 3, V = 2 * n - 2;
  t.n = n;
  t.m = m;
  t.end0.resize(static_cast<std::size_t>(m));
  t.end1.resize(static_cast<std::size_t>(m));
  degree.assign(static_cast<std::size_t>(V) + 1, 0);
  incident.resize(static_cast<std::size_t>(V) + 1);
  for (int e = 0; e < m; ++e) {
    const int u = vertices[2 * e], w = vertices[2 * e + 1];
    if (u < 1 || u > V || w < 1 || w > V || u == w) return false;
    for (int x : {u, w}) {
      if (degree[static_cast<std::size_t>(x)] == 3) return false;
      incident[static_cast<std::size_t>(x)][static_cast<std::size_t>(degree[static_cast<std::size_t>(x)]++)] = e;
    }
    t.end0[static_cast<std::size_t>(e)] = u;
    t.end1[static_cast<std::size_t>(e)] = w;
  }
  for (int v = 1; v <= V; ++v)
    if (degree[static_cast<std::size_t>(v)] != (v <= n ? 1 : 3)) return false;
  t.child1.assign(static_cast<std::size_t>(m), -1);
  t.child2.assign(static_cast<std::size_t>(m), -1);
  t.leafOf.assign(static_cast<std::size_t>(m), 0);
  t.pendantPlacement.assign(static_cast<std::size_t>(m), false);
  t.rangeBegin.assign(static_cast<std::size_t>(m), 0);
  t.rangeSize.assign(static_cast<std::size_t>(m), 0);
  t.postOrder.clear();
  t.leafSequence.clear();
  const int z = n + 1;
  auto lower = [&](int e, int upper) { return t.end0[static_cast<std::size_t>(e)] == upper ? t.end1[static_cast<std::size_t>(e)] : t.end0[static_cast<std::size_t>(e)]; };
  // Each frame: an edge, its upper end, how many children have been entered.
  struct Frame {
    int edge, upper, entered;
  };
  std::vector<Frame> stack;
  // Every edge of a tree is entered once: more entries mean the edges close a cycle.
  int entered = 0;
  for (int k = 0; k < 3; ++k) {
    if (++entered > m) return false;
    stack.push_back(Frame{incident[static_cast<std::size_t>(z)][static_cast<std::size_t>(k)], z, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const int e = f.edge, v = lower(e, f.upper);
      if (v <= n) {
        t.leafOf[static_cast<std::size_t>(e)] = v;
        t.pendantPlacement[static_cast<std::size_t>(e)] = true;
        t.rangeBegin[static_cast<std::size_t>(e)] = static_cast<int>(t.leafSequence.size());
        t.rangeSize[static_cast<std::size_t>(e)] = 1;
        t.leafSequence.push_back(v);
        t.postOrder.push_back(e);
        stack.pop_back();
        continue;
      }
      if (f.entered == 2) {
        const int c1 = t.child1[static_cast<std::size_t>(e)], c2 = t.child2[static_cast<std::size_t>(e)];
        t.rangeBegin[static_cast<std::size_t>(e)] = t.rangeBegin[static_cast<std::size_t>(c1)];
        t.rangeSize[static_cast<std::size_t>(e)] = t.rangeSize[static_cast<std::size_t>(c1)] + t.rangeSize[static_cast<std::size_t>(c2)];
        t.postOrder.push_back(e);
        stack.pop_back();
        continue;
      }
      int child = -1;
      for (int q = 0, seen = 0; q < 3; ++q) {
        const int c = incident[static_cast<std::size_t>(v)][static_cast<std::size_t>(q)];
        if (c == e) continue;
        if (seen++ == f.entered) child = c;
      }
      (f.entered == 0 ? t.child1 : t.child2)[static_cast<std::size_t>(e)] = child;
      ++f.entered;
      if (++entered > m) return false;
      stack.push_back(Frame{child, v, 0});
    }
  }
  if (static_cast<int>(t.postOrder.size()) != m || static_cast<int>(t.leafSequence.size()) != n) return false;
  t.e1 = incident[static_cast<std::size_t>(z)][0];
  t.e2 = incident[static_cast<std::size_t>(z)][1];
  t.root = incident[static_cast<std::size_t>(z)][2];
  t.z = z;
  return true;
}

namespace {

// The splits of a tree topology as sorted keys of `words` 64-bit words each: every edge's side
// without leaf 1.
void SplitKeys(const lsq::EdgeTree& tree, int words, std::vector<std::uint64_t>& keys, std::vector<int>& order,
               std::vector<std::uint64_t>& sorted) {
  const int n = tree.n, m = tree.m;
  keys.assign(static_cast<std::size_t>(m) * words, 0);
  for (int e = 0; e < m; ++e) {
    std::uint64_t* key = keys.data() + static_cast<std::size_t>(e) * words;
    const int* leaves = tree.leafSequence.data() + tree.rangeBegin[e];
    for (int k = 0; k < tree.rangeSize[e]; ++k) {
      const int x = leaves[k] - 1;
      key[x / 64] |= std::uint64_t{1} << (x % 64);
    }
    if (key[0] & 1u) {
      for (int w = 0; w < words; ++w) key[w] = ~key[w];
      const int spare = words * 64 - n;
      if (spare > 0) key[words - 1] &= ~std::uint64_t{0} >> spare;
    }
  }
  order.resize(static_cast<std::size_t>(m));
  for (int e = 0; e < m; ++e) order[static_cast<std::size_t>(e)] = e;
  auto less = [&](int p, int q) {
    const std::uint64_t* a = keys.data() + static_cast<std::size_t>(p) * words;
    const std::uint64_t* b = keys.data() + static_cast<std::size_t>(q) * words;
    for (int w = words - 1; w >= 0; --w)
      if (a[w] != b[w]) return a[w] < b[w];
    return false;
  };
  std::sort(order.begin(), order.end(), less);
  sorted.resize(keys.size());
  for (int e = 0; e < m; ++e)
    std::copy_n(keys.data() + static_cast<std::size_t>(order[static_cast<std::size_t>(e)]) * words, words,
                sorted.data() + static_cast<std::size_t>(e) * words);
}

// The splits that two sorted key lists share.
int CommonSplits(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b, int words) {
  const std::size_t ma = a.size() / static_cast<std::size_t>(words), mb = b.size() / static_cast<std::size_t>(words);
  std::size_t x = 0, y = 0;
  int common = 0;
  while (x < ma && y < mb) {
    const std::uint64_t* p = a.data() + x * words;
    const std::uint64_t* q = b.data() + y * words;
    int c = 0;
    for (int w = words - 1; w >= 0 && c == 0; --w)
      if (p[w] != q[w]) c = p[w] < q[w] ? -1 : 1;
    if (c == 0) {
      ++common;
      ++x;
      ++y;
    } else if (c < 0) {
      ++x;
    } else {
      ++y;
    }
  }
  return common;
}

// The rows of a split table as sorted keys, as SplitKeys makes them.
std::vector<std::uint64_t> LiteralTableKeys(const BipartitionMatrix& table, int rows, int n, int words) {
  std::vector<std::vector<std::uint64_t>> keys;
  for (int r = 1; r <= rows; ++r) {
    std::vector<std::uint64_t> key(static_cast<std::size_t>(words), 0);
    for (int x = 1; x <= n; ++x)
      if (table[r][x] == 1) key[static_cast<std::size_t>(x - 1) / 64] |= std::uint64_t{1} << ((x - 1) % 64);
    keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  });
  std::vector<std::uint64_t> out;
  for (const auto& key : keys) out.insert(out.end(), key.begin(), key.end());
  return out;
}

// Sorts stably with a comparison that may refine the elements it compares.
template <class T, class Less>
void StableMergeSort(std::vector<T>& items, std::size_t begin, std::size_t end, Less less) {
  if (end - begin < 2) return;
  const std::size_t middle = begin + (end - begin) / 2;
  StableMergeSort(items, begin, middle, less);
  StableMergeSort(items, middle, end, less);
  std::vector<T> merged;
  merged.reserve(end - begin);
  std::size_t a = begin, b = middle;
  while (a < middle && b < end) {
    if (less(items[b], items[a])) {
      merged.push_back(std::move(items[b++]));
    } else {
      merged.push_back(std::move(items[a++]));
    }
  }
  while (a < middle) merged.push_back(std::move(items[a++]));
  while (b < end) merged.push_back(std::move(items[b++]));
  std::move(merged.begin(), merged.end(), items.begin() + static_cast<std::ptrdiff_t>(begin));
}

// The Robinson and Foulds distance between the gene table and the literal split table of T.
int LiteralRf(const SquareDistances& T, int n, const BipartitionMatrix& geneTable, const std::vector<int>& geneOrder,
              int geneRows) {
  BipartitionMatrix table(n);
  std::vector<int> order;
  const int m = BipartitionTable(T, table, order, n);
  return RobinsonFouldsDistance(geneTable, table, geneOrder, order, geneRows, m, n);
}

// What every candidate of a search reads.
struct Shared {
  int n = 0;  // leaves of the trees compared (N, or N + 1 with the root leaf)
  int N = 0;
  int parameterCount = 0;
  const SquareDistances* geneData = nullptr;  // the gene matrix, or the rooted gene tree's path lengths
  const SquareDistances* W = nullptr;
  bool fastRefit = true;      // unit weights: the rows of the sweeps formed from sums over the tree
  bool topologyRf = true;     // split tables are the topologies': splits compared as keys
  bool needBound = false;     // least squares: each candidate's bound is computed
  double geneSquares = 0.0;   // the sum of the squares of the gene data over the leaf pairs
  int words = 1;
  std::vector<std::uint64_t> geneKeys;
  BipartitionMatrix geneTable;
  std::vector<int> geneOrder;
  int geneRows = 0;
};

// A candidate's refit on buffers of its own, with the rows of the sweeps formed from sums over the
// tree.
class FastRefit {
 public:
  // Refits made together, their sweeps interleaved.
  static constexpr int kLanes = 2;

  explicit FastRefit(const Shared& s) : s_(s) {
    for (Slot& slot : slots_) slot.tout = SquareDistances(s.n);
  }

  // What the scan reads before any refit: the Robinson and Foulds distance and, under least squares,
  // the bound below which no refit of the candidate's topology can come.
  void Prepare(const CurrentTree& cur, Candidate& c) {
    Slot& slot = slots_[0];
    if (s_.needBound) {
      if (Topology(slot, cur, c)) c.bound = unconstrained_.Fit(slot.tree, *s_.geneData, s_.geneSquares);
    } else if (!s_.topologyRf) {
      Candidate* one[] = {&c};
      Refit(cur, one);
    } else if (Topology(slot, cur, c)) {
      TopologyRf(slot, c);
    }
  }

  // The candidates' lengths (at most kLanes) refitted by sweeps whose rows are formed from sums
  // over the tree, then their values.
  void Refit(const CurrentTree& cur, std::span<Candidate*> candidates) {
    std::vector<UnitWeightSweeps::Lane> lanes;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      Slot& slot = slots_[k];
      if (!Topology(slot, cur, *candidates[k])) continue;
      lsq::DiagonalAndRightHandSide(slot.tree, *s_.geneData, *s_.W, slot.diagonal, slot.rhs);
      slot.plan.Plan(slot.tree);
      lanes.push_back({&slot.plan, &slot.diagonal, &slot.rhs, &slot.lengths});
    }
    UnitWeightSweeps::RunTogether(lanes, kSweeps);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      Candidate& c = *candidates[k];
      if (c.failed) continue;
      Slot& slot = slots_[k];
      for (double& x : slot.lengths)
        if (x < 0.00002) x = 0.00002;
      lsq::TreeMetric(slot.tree, slot.lengths, slot.tout);
      c.ls = LeastSquaresSum(*s_.geneData, slot.tout, *s_.W, s_.n);
      c.criterion = NormalisedCriterion(c.ls, s_.n, s_.parameterCount);
      c.regraftLength =
          slot.lengths[static_cast<std::size_t>(c.edgeA) - 1] + slot.lengths[static_cast<std::size_t>(c.i) - 1];
      c.movedLength = slot.lengths[static_cast<std::size_t>(c.j) - 1];
      c.hasLs = true;
      if (c.hasRf) continue;
      if (s_.topologyRf) {
        TopologyRf(slot, c);
      } else {
        c.rf = LiteralRf(slot.tout, s_.n, s_.geneTable, s_.geneOrder, s_.geneRows);
        c.hasRf = true;
      }
    }
  }

  // The Robinson and Foulds distance from the candidate's topology.
  void Rf(const CurrentTree& cur, Candidate& c) {
    if (Topology(slots_[0], cur, c)) TopologyRf(slots_[0], c);
  }

 private:
  struct Slot {
    std::vector<std::int32_t> vertices;
    std::vector<double> lengths, diagonal, rhs;
    lsq::EdgeTree tree;
    std::vector<std::array<int, 3>> incident;
    std::vector<int> degree;
    SquareDistances tout;
    UnitWeightSweeps plan;
  };

  // The distance from the topology in the slot.
  void TopologyRf(const Slot& slot, Candidate& c) {
    SplitKeys(slot.tree, s_.words, keys_, order_, sorted_);
    c.rf = 2 * slot.tree.m - 2 * CommonSplits(s_.geneKeys, sorted_, s_.words);
    c.hasRf = true;
  }

  bool Topology(Slot& slot, const CurrentTree& cur, Candidate& c) {
    ApplyCandidate(cur, c, slot.vertices, slot.lengths);
    if (!BuildCandidateTree(slot.vertices, s_.n, slot.tree, slot.incident, slot.degree)) {
      c.failed = true;
      return false;
    }
    return true;
  }

  const Shared& s_;
  Slot slots_[kLanes];
  std::vector<std::uint64_t> keys_, sorted_;
  std::vector<int> order_;
  UnconstrainedFit unconstrained_;
};

// The edge order of the candidate list of one round: the candidates of edge i, in the order of j.
struct RoundCandidates {
  std::vector<Candidate> list;
  std::vector<std::size_t> rowBegin;  // candidates of edge i from rowBegin[i] to rowBegin[i + 1]
};

// What a search is given besides the object that runs it.
struct SearchData {
  const SquareDistances& G;  // the gene matrix with the auxiliary root object
  const SquareDistances& T;  // the species tree metric with that object
  const SquareDistances& W;
  std::vector<std::int32_t>& speciesVertices;  // out: the working trees
  std::vector<double>& speciesLengths;
  std::vector<std::int32_t>& geneVertices;
  std::vector<double>& geneLengths;
  std::span<TransferRecord> records;
  const HgtOptionRecord& options;
  const CompleteTransferMainRun* main;  // null in a replicate run
};

// One complete-transfer search: its working trees, the state of its rounds and the candidates'
// sums. SearchTransfers runs the steps in the order of their declarations; a step that cannot go
// on throws std::runtime_error with the reason, or std::bad_alloc. The steps that run once a
// search are marked cold, so that the compiler's inlining goes to the code of the rounds.
class CompleteSearch {
 public:
  CompleteSearch(CHgtCompleteTransfer& method, HgtContext& context, std::vector<CladePair>& resultClades,
                 ScopedProgress& progress, const SearchData& data)
      : method(method),
        context(context),
        engine(context.engine),
        resultClades(resultClades),
        progress(progress),
        G(data.G),
        T(data.T),
        W(data.W),
        speciesVertices(data.speciesVertices),
        speciesLengths(data.speciesLengths),
        geneVertices(data.geneVertices),
        geneLengths(data.geneLengths),
        records(data.records),
        options(data.options),
        main(data.main),
        replicate(data.main == nullptr),
        N(context.leafCount - 1),
        geneRoot(data.options.geneRoot),
        speciesRoot(!data.options.noSpeciesRoot),
        multiple(data.options.multipleScenario),
        rfCriterion(data.options.criterionRf),
        K(method.transferCount) {}

  // The species tree, its root edge last, and the gene tree with least-squares lengths against G.
  [[gnu::cold]] void BuildTrees();

  // The species root, and the gene root edge. False when a replicate's gene tree has no edge with
  // the saved root split.
  [[gnu::cold]] [[nodiscard]] bool TakeRoots();

  // Record 0 and the root-edge outputs, and a copy of the gene tree for the delivery.
  [[gnu::cold]] void KeepStartingTree();

  // The starting sum. The two trees and the starting sum in the finite range, or no search (and no
  // root window).
  [[gnu::cold]] void TakeStartingSum();

  // The roots the user chooses.
  [[gnu::cold]] void AskForRoots();

  // With the gene-root option, both trees rooted with the root leaf N + 1, the gene tree's clades
  // and the starting sum of the rooted trees.
  [[gnu::cold]] void RootBothTrees();

  // The gene root split for the replicate runs.
  [[gnu::cold]] void SaveGeneRootSplit();

  // The gene bipartition table and the starting distance, and how the candidates are refitted and
  // their splits compared.
  [[gnu::cold]] void PrepareComparisons();

  // The progress dialog.
  [[gnu::cold]] void OpenProgress();

  // The gene data of the constraint's forms B and C: a split table of G or of the gene tree metric;
  // the scales of the sums' comparisons; the worker threads.
  [[gnu::cold]] void PrepareRounds();

  // The rounds: the multiple scenario's one round keeps its candidates; each round of the unique
  // scenario applies its best candidate, until none improves, the trees agree or the round limit.
  void RunRounds();

  // The multiple scenario's kept candidates in ascending order of the criterion, ties in scan
  // order: under least squares a run of sums equal to its first but for rounding goes back to the
  // scan order.
  [[gnu::cold]] void OrderKept();

  // Delivery. The main run and the replicates leave the clade pairs of the transfers they deliver,
  // K' of them, so that the validation counts the transfers the run lists; a main run fills the
  // records, in the user's unit.
  [[gnu::cold]] void Deliver();

 private:
  // A record's copy of the current species tree and its root edge.
  void KeepTree(TransferRecord& r, int edges) const;

  // The root edge the user chooses for the species tree or the gene tree; edge 1 when none is.
  int AskRoot(bool species);

  // The literal refit of a candidate: its values, and its tree in the literal buffers.
  void MakeLiteral(Candidate& c);

  // How far apart the two refits may put two sums.
  [[nodiscard]] double Margin(double a, double b) const;

  // The candidate's sum, refitted when the scan first needs it, together with the next candidates
  // that `speculate` expects to need one too, on the worker threads.
  void EnsureLs(Candidate& c);

  // Two sums (a candidate's, or an exact value when the pointer is null) as the refits give them,
  // or as the literal refits give them where those could be `width` apart or closer.
  std::pair<double, double> Sums(Candidate* a, double av, Candidate* b, double bv, double width);

  // The order of two sums, 0 for sums equal but for rounding.
  int Compare(Candidate* a, double av, Candidate* b, double bv);

  // Whether the candidate's sum is surely not below `value`: its bound is above it by more than
  // the two sums' roundings.
  [[nodiscard]] bool CannotGoBelow(const Candidate& c, double value) const;

  // Lists the candidates of the round in scan order with what the scan reads before any refit.
  void ListCandidates(int R, double tolerance);

  // The clade pair of a candidate: the clades below s and t, with P's values as six decimals keep them.
  CladePair CladePairOf(const Candidate& c, const std::vector<SubtreeBlock>& clades) const;

  // The clades of the candidate tree rooted between the near ends (no root option).
  const std::vector<SubtreeBlock>& CandidateClades(const Candidate& c);

  // A record's transfer words from a candidate.
  void TransferWords(TransferRecord& r, const Candidate& c, bool lengthsToo) const;

  // The multiple scenario's round: every candidate that does not worsen the criterion is kept.
  void KeepCandidates();

  // One round of the unique scenario: its best candidate in scan order, applied when it improves.
  // False when the search ends.
  bool UniqueRound();

  // The round's best: each candidate considered in scan order replaces it when it is better.
  void ChooseBest();

  // The sub-tree constraint's test of a candidate, in the form the root options choose.
  ConstraintVerdict TestConstraint(const Candidate& c);

  // The round's best applied: its clade pair, the refitted tree, the root followed and, in a main
  // run, the record of the new tree.
  void ApplyBest();

  CHgtCompleteTransfer& method;
  HgtContext& context;
  EngineContext& engine;
  std::vector<CladePair>& resultClades;
  ScopedProgress& progress;
  const SquareDistances& G;
  const SquareDistances& T;
  const SquareDistances& W;
  std::vector<std::int32_t>& speciesVertices;
  std::vector<double>& speciesLengths;
  std::vector<std::int32_t>& geneVertices;
  std::vector<double>& geneLengths;
  std::span<TransferRecord> records;
  const HgtOptionRecord& options;
  const CompleteTransferMainRun* main;
  const bool replicate;
  const int N;
  const bool geneRoot, speciesRoot, multiple, rfCriterion;
  const int K;  // the transfers asked for

  // The trees of the set-up.
  SquareDistances speciesPaths, geneMetric, genePaths;
  int E0 = 0;                // the unrooted trees' edges
  int rootA = 0, rootB = 0;  // the species root edge, followed from round to round
  int geneA = 0, geneB = 0;  // the gene root edge
  std::vector<TransferRecord> pool;
  std::vector<std::int32_t> geneTreeVertices;  // the unrooted gene tree
  std::vector<double> geneTreeLengths;
  double lsStart = 0.0;  // the round's starting sum
  int n = 0, E = 0;      // leaves and edges of the trees compared
  const SquareDistances* geneData = nullptr;  // G, or the rooted gene tree's path lengths
  SquareDistances rootedGenePaths;
  std::vector<SubtreeBlock> geneClades;

  // The comparisons.
  Shared shared;
  int rfStart = 0, rfBest = 0;
  GeneCladeSource geneSource;
  BipartitionMatrix constraintTable;
  double geneScale = 0.0;  // the scale of the refits' margin
  double tie = 0.0;        // sums this close are equal but for rounding
  int threads = 1;
  std::unique_ptr<WorkerPool> workers;
  long long progressCount = 0, progressRange = 1;
  std::size_t batch = 16;  // the most candidates refitted together

  // The rounds.
  CurrentTree cur;
  std::vector<std::int32_t> literalVertices;
  std::vector<double> literalLengths;
  SquareDistances literalPaths;
  RoundCandidates round;
  std::function<bool(const Candidate&)> speculate = [](const Candidate&) { return false; };
  std::vector<SubtreeBlock> roundClades, candidateClades;
  Candidate* best = nullptr;  // the unique round's best
  int bestK = 0;
  int H = 0;  // transfers applied, or candidates kept
  std::vector<Candidate> kept;  // the multiple scenario's
};

void CompleteSearch::BuildTrees() {
  const int N1 = N + 1;
  const std::size_t room = static_cast<std::size_t>(2 * N1 + 1);
  speciesVertices.assign(2 * room, 0);
  speciesLengths.assign(room, 0.0);
  geneVertices.assign(2 * room, 0);
  geneLengths.assign(room, 0.0);
  speciesPaths = SquareDistances(N1);
  int count = N1;
  if (BuildRootedSpeciesTree(context, kCompleteTransferTrees, G, T, speciesPaths, W, kSweeps, speciesVertices,
                             speciesLengths, count) < 0)
    throw std::runtime_error("The species tree could not be built.");
  context.leafCount = N;
  E0 = 2 * N - 3;

  geneMetric = SquareDistances(N1);
  genePaths = SquareDistances(N1);
  if (NeighborJoining(context, G, geneMetric, N) < 0) throw std::runtime_error("The gene tree could not be built.");
  if (FitTree(context, G, geneMetric, genePaths, W, kSweeps, geneVertices, geneLengths, false, N) < 0)
    throw std::runtime_error("The gene tree could not be built.");
}

bool CompleteSearch::TakeRoots() {
  if (replicate) {
    rootA = context.rootEdgeA;
    rootB = context.rootEdgeB;
  } else {
    rootA = speciesVertices[2 * static_cast<std::size_t>(E0) - 1];
    rootB = speciesVertices[2 * static_cast<std::size_t>(E0) - 2];
    context.rootEdgeA = rootA;
    context.rootEdgeB = rootB;
  }

  int geneEdge = E0;
  if (!replicate || geneRoot) {
    const TreeAdjacency geneAdjacency = TreeAdjacency::FromEdges(geneVertices, geneLengths, E0, 2 * N - 2);
    geneEdge = FindGeneRootEdge(geneVertices, N, geneAdjacency, replicate ? &context.geneRootSplit : nullptr);
    if (geneEdge < 0) return false;
  }
  geneA = geneVertices[2 * static_cast<std::size_t>(geneEdge) - 1];
  geneB = geneVertices[2 * static_cast<std::size_t>(geneEdge) - 2];
  if (!replicate) {
    // The validation roots its gene tree on this edge unless the user chooses another.
    context.geneRootEdge = geneEdge;
    context.geneRootEndA = geneA;
    context.geneRootEndB = geneB;
  }
  return true;
}

void CompleteSearch::KeepStartingTree() {
  pool.assign(1, TransferRecord{});
  if (!replicate) {
    KeepTree(pool[0], E0);
    method.m_rootEdgeA = rootA;
    method.m_rootEdgeB = rootB;
  }
  geneTreeVertices.assign(geneVertices.begin(), geneVertices.begin() + 2 * E0);
  geneTreeLengths.assign(geneLengths.begin(), geneLengths.begin() + E0);
}

void CompleteSearch::TakeStartingSum() {
  lsStart = LeastSquaresSum(G, speciesPaths, W, N);
  if (!std::isfinite(method.unit.Sum(lsStart)) || !FiniteValues(std::span(speciesLengths).first(E0)) ||
      !FiniteValues(std::span(geneLengths).first(E0)) || !FiniteMatrix(speciesPaths, N) ||
      !FiniteMatrix(geneMetric, N) || !FiniteMatrix(genePaths, N))
    throw std::runtime_error(kDistancesTooLarge);
}

void CompleteSearch::AskForRoots() {
  if (!replicate && speciesRoot && main->rootChoice != nullptr) {
    const int edge = AskRoot(true);
    rootA = speciesVertices[2 * static_cast<std::size_t>(edge) - 2];
    rootB = speciesVertices[2 * static_cast<std::size_t>(edge) - 1];
    context.rootEdgeA = rootA;
    context.rootEdgeB = rootB;
    pool[0].rootEdgeA = rootA;
    pool[0].rootEdgeB = rootB;
    method.m_rootEdgeA = rootA;
    method.m_rootEdgeB = rootB;
  }
  if (!replicate && geneRoot && main->rootChoice != nullptr) {
    const int edge = AskRoot(false);
    geneA = geneVertices[2 * static_cast<std::size_t>(edge) - 2];
    geneB = geneVertices[2 * static_cast<std::size_t>(edge) - 1];
    context.geneRootEdge = edge;
    context.geneRootEndA = geneA;
    context.geneRootEndB = geneB;
  }
}

void CompleteSearch::RootBothTrees() {
  n = N;
  geneData = &G;
  if (geneRoot) {
    if (RootTreeOnEdge(speciesVertices, speciesLengths, N, rootA, rootB) == 0 ||
        RootTreeOnEdge(geneVertices, geneLengths, N, geneA, geneB) == 0)
      throw std::runtime_error("Internal error: a root edge is not an edge of its tree.");
    n = N + 1;
    context.leafCount = n;
    if (!replicate) {
      KeepTree(pool[0], 2 * n - 3);
      method.m_rootEdgeA = rootA;
      method.m_rootEdgeB = rootB;
    }
    rootedGenePaths = PathLengths(geneVertices, geneLengths, 2 * n - 3, 2 * n - 2);
    if (!FiniteMatrix(rootedGenePaths, 2 * n - 2)) throw std::runtime_error(kDistancesTooLarge);
    geneData = &rootedGenePaths;
    const TreeAdjacency geneAdjacency = TreeAdjacency::FromEdges(geneVertices, geneLengths, 2 * n - 3, 2 * n - 2);
    LeafSetsRootedAtVertex(geneAdjacency, 2 * n - 2, n, geneClades);
    for (std::size_t g = 1; g < geneClades.size(); ++g) FillSubmatrix(geneClades[g], rootedGenePaths);
    // The starting sum as the candidates' are taken: the rooted tree refitted to the rooted gene
    // tree's path lengths, over the N + 1 leaves.
    std::vector<std::int32_t> startVertices(speciesVertices);
    std::vector<double> startLengths(speciesLengths);
    SquareDistances startPaths(n);
    if (FitTree(context, rootedGenePaths, rootedGenePaths, startPaths, W, kSweeps, startVertices, startLengths, true,
                n) < 0)
      throw std::bad_alloc();
    double Q = 0.0;
    LeastSquaresCriterion(rootedGenePaths, startPaths, W, n, 2 * N + 3, lsStart, Q);
  }
  E = 2 * n - 3;
}

void CompleteSearch::SaveGeneRootSplit() {
  if (replicate) return;
  context.geneRootSplit.clear();
  if (options.bootstrap) {
    const TreeAdjacency geneAdjacency = TreeAdjacency::FromEdges(geneVertices, geneLengths, E, 2 * n - 2);
    context.geneRootSplit = WriteGeneRoot(geneAdjacency, geneA, geneB);
  }
}

void CompleteSearch::PrepareComparisons() {
  shared.n = n;
  shared.N = N;
  shared.parameterCount = 2 * N + 3;
  shared.geneData = geneData;
  shared.W = &W;
  const SquareDistances& geneLeafPaths = geneRoot ? rootedGenePaths : genePaths;
  shared.geneTable = BipartitionMatrix(n);
  shared.geneRows = BipartitionTable(geneLeafPaths, shared.geneTable, shared.geneOrder, n);
  {
    BipartitionMatrix speciesTable(n);
    std::vector<int> speciesOrder;
    const SquareDistances startPaths = PathLengths(speciesVertices, speciesLengths, E, 2 * n - 2);
    const int m = BipartitionTable(startPaths, speciesTable, speciesOrder, n);
    rfStart = RobinsonFouldsDistance(shared.geneTable, speciesTable, shared.geneOrder, speciesOrder,
                                     shared.geneRows, m, n);
  }
  shared.words = (n + 63) / 64;
  {
    lsq::EdgeTree geneTree;
    std::vector<std::uint64_t> keys;
    std::vector<int> order;
    shared.topologyRf = shared.geneRows == E && lsq::BuildEdgeTree(geneVertices, n, geneTree);
    if (shared.topologyRf) {
      SplitKeys(geneTree, shared.words, keys, order, shared.geneKeys);
      shared.topologyRf = LiteralTableKeys(shared.geneTable, shared.geneRows, n, shared.words) == shared.geneKeys;
    }
  }
  {
    bool unit = true;
    for (int x = 1; x <= n && unit; ++x)
      for (int y = 1; y <= n && unit; ++y) unit = x == y || W[x][y] == 1.0;
    shared.fastRefit = unit;
    shared.needBound = unit && !rfCriterion;
    // A fitted length is at most the largest gene value, so no path is longer than E times it; the
    // split tables are the topologies' while such a path's rounding stays far below their
    // tolerance of 0.00001 (every length is at least 0.00002).
    double largest = 0.0;
    for (int x = 1; x <= n; ++x)
      for (int y = 1; y <= n; ++y) largest = std::max(largest, std::abs((*geneData)[x][y]));
    if (!(256.0 * (2 * n) * E * DBL_EPSILON * largest < 0.000001)) shared.topologyRf = false;
  }
  rfBest = rfStart;
}

void CompleteSearch::OpenProgress() {
  if (!replicate) progress.Open("Computation in progress. HGT method running ...");
}

void CompleteSearch::PrepareRounds() {
  geneSource.clades = &geneClades;
  geneSource.genePaths = &rootedGenePaths;
  if (options.subtreeConstraint && !multiple && !geneRoot) {
    const SquareDistances& source = speciesRoot ? G : geneMetric;
    constraintTable = BipartitionMatrix(n);
    std::vector<int> order;
    (void)BipartitionTable(source, constraintTable, order, n);
    geneSource.table = &constraintTable;
    geneSource.source = &source;
  }
  literalPaths = SquareDistances(n);
  // Sums closer than Margin() may be ordered otherwise by the two refits: decided on literal values.
  geneScale = 0.0;
  for (int x = 1; x < n; ++x)
    for (int y = x + 1; y <= n; ++y) geneScale += (*geneData)[x][y] * (*geneData)[x][y];
  shared.geneSquares = geneScale;
  // Sums this close are equal but for rounding, measured on the scale of the gene data over the
  // species (not on that of the root leaf's long edge, nor on the sums' own).
  double speciesSquares = 0.0;
  for (int x = 1; x < N; ++x)
    for (int y = x + 1; y <= N; ++y) speciesSquares += G[x][y] * G[x][y];
  tie = kCompleteSumTies * speciesSquares;
  threads = N < kParallelFrom ? 1 : WorkerPool::ResolveThreads(engine.threads);
  if (threads > 1) workers = std::make_unique<WorkerPool>(threads);
  progressRange = static_cast<long long>(E) * std::max(K, 1);
  batch = static_cast<std::size_t>(std::max(16, 8 * threads));
}

void CompleteSearch::RunRounds() {
  for (int roundIndex = 0; roundIndex < options.roundLimit; ++roundIndex) {
    if (rfBest == 0) break;
    cur.Set(speciesVertices, speciesLengths, n);
    // The round's choices read these path lengths: none may have overflowed.
    if (!FiniteMatrix(cur.P, cur.V)) throw std::runtime_error(kDistancesTooLarge);
    const int R = geneRoot ? n : (speciesRoot ? rootA : 0);
    if (geneRoot) {
      LeafSetsRootedAtVertex(cur.Adjacency(), 2 * n - 2, n, roundClades);
    } else if (speciesRoot) {
      LeafSetsRootedOnEdge(cur.Adjacency(), rootA, rootB, n, roundClades);
    }
    ListCandidates(R, geneRoot ? 0.000005 : 0.00002);

    if (multiple) {
      KeepCandidates();
      break;
    }
    if (!UniqueRound()) break;
  }
}

void CompleteSearch::OrderKept() {
  if (!multiple) return;
  H = static_cast<int>(kept.size());
  if (H <= 1) return;
  auto key = [&](Candidate& a, Candidate& b) {
    if (rfCriterion) return a.rf < b.rf;
    const auto [x, y] = Sums(&a, 0.0, &b, 0.0, 0.0);
    return x < y;
  };
  StableMergeSort(kept, 0, static_cast<std::size_t>(H), key);
  for (std::size_t a = 0; !rfCriterion && a < kept.size();) {
    std::size_t b = a + 1;
    while (b < kept.size()) {
      const auto [x, y] = Sums(&kept[b], 0.0, &kept[a], 0.0, tie);
      if (x - y > tie) break;
      ++b;
    }
    std::sort(kept.begin() + static_cast<std::ptrdiff_t>(a), kept.begin() + static_cast<std::ptrdiff_t>(b),
              [](const Candidate& p, const Candidate& q) { return p.scan < q.scan; });
    a = b;
  }
}

void CompleteSearch::Deliver() {
  const bool bothOff = !geneRoot && !speciesRoot;
  const int delivered = KeptTransferCount(H, K, geneRoot, multiple, rfCriterion);
  if (multiple) {
    const std::vector<SubtreeBlock>* clades = bothOff ? nullptr : &roundClades;
    auto pairOf = [&](const Candidate& c) { return CladePairOf(c, clades != nullptr ? *clades : CandidateClades(c)); };
    for (int m = 0; m < delivered && m < H; ++m) resultClades.push_back(pairOf(kept[static_cast<std::size_t>(m)]));
  } else if (static_cast<int>(resultClades.size()) > delivered) {
    resultClades.resize(static_cast<std::size_t>(delivered));
  }
  if (replicate) return;
  const int kp = KeptTransferCount(H, K, geneRoot, multiple, rfCriterion);
  if (multiple) {
    pool.assign(static_cast<std::size_t>(H) + 1, TransferRecord{});
    KeepTree(pool[0], E);
    for (int h = 0; h < H; ++h) {
      Candidate& c = kept[static_cast<std::size_t>(h)];
      if (h <= kp && !c.literal) MakeLiteral(c);
      TransferWords(pool[static_cast<std::size_t>(h)], c, false);
      KeepTree(pool[static_cast<std::size_t>(h) + 1], E);
      pool[static_cast<std::size_t>(h) + 1].movedVertex = 0;
    }
  }
  pool.resize(std::max(pool.size(), static_cast<std::size_t>(kp) + 1));
  for (int m = 0; m <= kp && static_cast<std::size_t>(m) < records.size(); ++m) {
    TransferRecord r = pool[static_cast<std::size_t>(m)];
    std::swap(r.edgeA1, r.edgeB1);
    std::swap(r.edgeA2, r.edgeB2);
    records[static_cast<std::size_t>(m)] = std::move(r);
  }
  if (static_cast<std::size_t>(kp) < records.size()) {
    TransferRecord& r = records[static_cast<std::size_t>(kp)];
    if (geneRoot) {
      r.treeVertices.assign(geneVertices.begin(), geneVertices.begin() + 2 * E);
      r.treeLengths.assign(geneLengths.begin(), geneLengths.begin() + E);
      r.rootEdgeA = geneA;
      r.rootEdgeB = geneB;
    } else {
      r.treeVertices = geneTreeVertices;
      r.treeLengths = geneTreeLengths;
    }
  }
  method.transferCount = kp;
  // What the run delivers, in the user's unit; a value that overflows there stops it.
  for (int m = 0; m <= kp && static_cast<std::size_t>(m) < records.size(); ++m) {
    TransferRecord& r = records[static_cast<std::size_t>(m)];
    method.unit.RecordToUser(r);
    if (!TransferUnit::FiniteRecord(r)) throw std::runtime_error(kDistancesTooLarge);
  }
  method.unit.LengthsToUser(speciesLengths);
  method.unit.LengthsToUser(geneLengths);
}

void CompleteSearch::KeepTree(TransferRecord& r, int edges) const {
  r.treeVertices.assign(speciesVertices.begin(), speciesVertices.begin() + 2 * edges);
  r.treeLengths.assign(speciesLengths.begin(), speciesLengths.begin() + edges);
  r.rootEdgeA = rootA;
  r.rootEdgeB = rootB;
}

int CompleteSearch::AskRoot(bool species) {
  RootChoiceTree tree;
  tree.speciesTree = species;
  tree.title = species ? "Species_Tree_Without_Root" : "Gene_Tree_Without_Root";
  tree.n = N;
  const std::vector<std::int32_t>& v = species ? speciesVertices : geneVertices;
  const std::vector<double>& l = species ? speciesLengths : geneLengths;
  tree.vertices.assign(v.begin(), v.begin() + 2 * E0);
  tree.lengths.assign(l.begin(), l.begin() + E0);
  method.unit.LengthsToUser(tree.lengths);
  const std::vector<std::string>* names = species ? main->speciesNames : main->geneNames;
  static const std::vector<std::string> kNone;
  tree.names = main->geneNames != nullptr ? *main->geneNames : kNone;
  tree.branchLabels = BranchLabels(tree.vertices, E0, N, names != nullptr ? *names : kNone);
  const int edge = main->rootChoice != nullptr ? main->rootChoice->ChooseRootEdge(tree) : 0;
  return edge >= 1 && edge <= E0 ? edge : 1;
}

void CompleteSearch::MakeLiteral(Candidate& c) {
  engine.Poll();
  ApplyCandidate(cur, c, literalVertices, literalLengths);
  if (FitTree(context, *geneData, *geneData, literalPaths, W, kSweeps, literalVertices, literalLengths, true, n) < 0)
    throw std::bad_alloc();
  double S = 0.0, Q = 0.0;
  LeastSquaresCriterion(*geneData, literalPaths, W, n, shared.parameterCount, S, Q);
  // Q may be infinite on finite data (its divisor is 0 for some counts of species); S and the
  // lengths are not.
  if (!std::isfinite(S) || !FiniteValues(std::span(literalLengths).first(static_cast<std::size_t>(E))))
    throw std::runtime_error(kDistancesTooLarge);
  c.ls = S;
  c.criterion = Q;
  c.regraftLength = literalLengths[static_cast<std::size_t>(c.edgeA) - 1] + literalLengths[static_cast<std::size_t>(c.i) - 1];
  c.movedLength = literalLengths[static_cast<std::size_t>(c.j) - 1];
  if (!c.hasRf) {
    if (shared.topologyRf) {
      FastRefit(shared).Rf(cur, c);
    } else {
      c.rf = LiteralRf(literalPaths, n, shared.geneTable, shared.geneOrder, shared.geneRows);
    }
    c.hasRf = true;
  }
  c.literal = true;
}

double CompleteSearch::Margin(double a, double b) const {
  return 1e-9 * (std::abs(a) + std::abs(b)) + 1e-11 * geneScale + 1e-300;
}

void CompleteSearch::EnsureLs(Candidate& c) {
  if (c.hasLs || c.literal) return;
  if (!shared.fastRefit) {
    MakeLiteral(c);
    return;
  }
  engine.Poll();
  std::vector<Candidate*> todo{&c};
  for (std::size_t k = static_cast<std::size_t>(&c - round.list.data()) + 1; k < round.list.size() && todo.size() < batch; ++k) {
    Candidate& next = round.list[k];
    if (!next.hasLs && !next.literal && speculate(next)) todo.push_back(&next);
  }
  std::atomic<bool> failed{false};
  const std::size_t lanes = FastRefit::kLanes;
  const int tasks = static_cast<int>((todo.size() + lanes - 1) / lanes);
  auto task = [&](int t) {
    try {
      FastRefit refit(shared);
      const std::size_t from = static_cast<std::size_t>(t) * lanes;
      refit.Refit(cur, std::span<Candidate*>(todo).subspan(from, std::min(lanes, todo.size() - from)));
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  if (workers && tasks > 1) {
    workers->Run(tasks, task, engine.WhileWaiting());
  } else {
    for (int t = 0; t < tasks; ++t) task(t);
  }
  if (failed) throw std::bad_alloc();
}

std::pair<double, double> CompleteSearch::Sums(Candidate* a, double av, Candidate* b, double bv, double width) {
  if (a != nullptr) EnsureLs(*a);
  if (b != nullptr) EnsureLs(*b);
  const double x = a != nullptr ? a->ls : av, y = b != nullptr ? b->ls : bv;
  const bool exact = (a == nullptr || a->literal) && (b == nullptr || b->literal);
  if (!exact && std::abs(x - y) > Margin(x, y) + width) return std::pair(x, y);
  if (a != nullptr && !a->literal) MakeLiteral(*a);
  if (b != nullptr && !b->literal) MakeLiteral(*b);
  return std::pair(a != nullptr ? a->ls : av, b != nullptr ? b->ls : bv);
}

int CompleteSearch::Compare(Candidate* a, double av, Candidate* b, double bv) {
  const auto [x, y] = Sums(a, av, b, bv, tie);
  if (std::abs(x - y) <= tie) return 0;
  return x < y ? -1 : 1;
}

bool CompleteSearch::CannotGoBelow(const Candidate& c, double value) const {
  return shared.needBound && c.bound > value + 2 * Margin(c.bound, value);
}

void CompleteSearch::ListCandidates(int R, double tolerance) {
  round.list.clear();
  round.rowBegin.assign(static_cast<std::size_t>(E) + 2, 0);
  const SquareDistances& P = cur.P;
  const int rootVertex = 2 * n - 2;
  auto isRootEdge = [&](int e) {
    const int a = cur.First(e), b = cur.Second(e);
    return (a == rootA && b == rootB) || (a == rootB && b == rootA);
  };
  for (int i = 1; i <= E; ++i) {
    round.rowBegin[static_cast<std::size_t>(i)] = round.list.size();
    const int ai = cur.First(i), bi = cur.Second(i);
    const double li = cur.Length(i);
    for (int j = 1; j <= E; ++j) {
      const int aj = cur.First(j), bj = cur.Second(j);
      if (j == i || aj == ai || aj == bi || bj == ai || bj == bi) continue;
      if (geneRoot && (aj == rootVertex || bj == rootVertex || aj == n || bj == n || ai == n || bi == n)) continue;
      if (speciesRoot && (isRootEdge(i) || isRootEdge(j))) continue;
      const double lj = cur.Length(j);
      if (R != 0) {
        const double dxR = MinDouble(P[ai][R], P[bi][R]) + li / 2;
        const double dyR = MinDouble(P[aj][R], P[bj][R]) + lj / 2;
        const double dxy =
            li / 2 + lj / 2 + MinDouble(MinDouble(P[ai][aj], P[ai][bj]), MinDouble(P[bi][aj], P[bi][bj]));
        if (std::abs(dyR + dxy - dxR) < tolerance || std::abs(dxR + dxy - dyR) < tolerance) continue;
      }
      Candidate c;
      c.i = i;
      c.j = j;
      if (R != 0) {
        c.u = P[bj][R] < P[aj][R] ? bj : aj;
        c.s = P[ai][rootA] > P[bi][rootA] ? ai : bi;
        c.t = P[aj][rootA] > P[bj][rootA] ? aj : bj;
      } else {
        c.u = P[aj][bi] < P[bj][bi] ? aj : bj;
        c.w = P[ai][bj] < P[bi][bj] ? ai : bi;
        c.s = c.w == ai ? bi : ai;
        c.t = c.u == aj ? bj : aj;
      }
      const int far = cur.Other(j, c.u);
      int taken = 0;
      for (int k = 0; k < cur.degree[c.u]; ++k) {
        const CurrentTree::Link& l = cur.links[static_cast<std::size_t>(c.u)][static_cast<std::size_t>(k)];
        if (l.vertex == far) continue;
        if (taken++ == 0) {
          c.p1 = l.vertex;
          c.edgeB = l.edge;
        } else {
          c.p2 = l.vertex;
          c.edgeA = l.edge;
        }
      }
      if (taken != 2) continue;
      c.scan = round.list.size();
      round.list.push_back(c);
    }
  }
  round.rowBegin[static_cast<std::size_t>(E) + 1] = round.list.size();

  // What the scan reads before any refit, on worker threads; the bar moves on this thread.
  std::atomic<bool> failed{false};
  auto row = [&](int i) {
    if (failed) return;
    try {
      FastRefit refit(shared);
      Candidate* const list = round.list.data();
      const std::size_t end = round.rowBegin[static_cast<std::size_t>(i) + 1];
      for (std::size_t k = round.rowBegin[static_cast<std::size_t>(i)]; k < end; ++k) refit.Prepare(cur, list[k]);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  RunRowsInOrder(workers.get(), engine, E, row, [&](int) {
    ++progressCount;
    if (progress) progress->Step(static_cast<int>(std::min<long long>(1000, progressCount * 1000 / progressRange)));
  });
  if (failed) throw std::bad_alloc();
  for (const Candidate& c : round.list)
    if (c.failed) throw std::runtime_error("Internal error: a candidate tree is not a binary tree.");
}

CladePair CompleteSearch::CladePairOf(const Candidate& c, const std::vector<SubtreeBlock>& clades) const {
  CladePair pair;
  pair.regraft = clades[static_cast<std::size_t>(c.s)];
  pair.moved = clades[static_cast<std::size_t>(c.t)];
  for (SubtreeBlock* b : {&pair.regraft, &pair.moved}) {
    FillSubmatrix(*b, cur.P);
    for (double& x : b->matrix) x = RoundedToSixDecimals(x);
  }
  return pair;
}

const std::vector<SubtreeBlock>& CompleteSearch::CandidateClades(const Candidate& c) {
  engine.Poll();
  std::vector<std::int32_t> v;
  std::vector<double> l;
  ApplyCandidate(cur, c, v, l);
  const TreeAdjacency A = TreeAdjacency::FromEdges(v, l, E, 2 * n - 2);
  LeafSetsRootedOnEdge(A, c.u, c.w, n, candidateClades);
  return candidateClades;
}

void CompleteSearch::TransferWords(TransferRecord& r, const Candidate& c, bool lengthsToo) const {
  r.edgeA1 = cur.First(c.i);
  r.edgeA2 = cur.Second(c.i);
  r.edgeB1 = cur.First(c.j);
  r.edgeB2 = cur.Second(c.j);
  if (lengthsToo) {
    r.lengthA = c.regraftLength;
    r.attachA = c.regraftLength / 2;
    r.lengthB = c.movedLength;
    r.attachB = c.movedLength / 2;
  }
  // A sum equal to 0 but for rounding is 0.
  const bool zero = c.ls <= tie;
  r.leastSquares = zero ? 0.0 : c.ls;
  r.criterion = zero ? NormalisedCriterion(0.0, n, shared.parameterCount) : c.criterion;
  r.linkLength = 0.0;
  r.rfDistance = c.rf;
}

void CompleteSearch::KeepCandidates() {
  speculate = [this](const Candidate& c) { return !rfCriterion && !CannotGoBelow(c, lsStart); };
  for (Candidate& c : round.list) {
    const bool keep = rfCriterion ? c.rf <= rfStart
                                  : !CannotGoBelow(c, lsStart) && Compare(&c, 0.0, nullptr, lsStart) < 0;
    if (keep) kept.push_back(c);
  }
}

bool CompleteSearch::UniqueRound() {
  const int roundStartRf = rfBest;
  ChooseBest();
  if (best == nullptr) return false;
  if (!best->literal) MakeLiteral(*best);
  if (static_cast<std::size_t>(H) >= pool.size()) pool.resize(static_cast<std::size_t>(H) + 1);
  TransferWords(pool[static_cast<std::size_t>(H)], *best, true);
  const bool improves = rfCriterion ? (roundStartRf > 0 && rfBest < roundStartRf)
                                    : best->ls < lsStart - 0.0000000001;
  if (!improves) return false;
  ApplyBest();
  return true;
}

void CompleteSearch::ChooseBest() {
  best = nullptr;
  bestK = 0;
  // The sums a refit may be needed for: under least squares those that the bound does not rule
  // out, under Robinson and Foulds those of the ties with the best.
  speculate = [this](const Candidate& c) {
    if (rfCriterion) return best != nullptr && c.rf == rfBest;
    return !CannotGoBelow(c, best != nullptr ? best->ls : lsStart);
  };
  for (Candidate& c : round.list) {
    bool considered;
    if (rfCriterion) {
      considered = rfBest > 0 && c.rf <= rfBest;
    } else {
      if (best != nullptr) EnsureLs(*best);
      considered = !CannotGoBelow(c, best != nullptr ? best->ls : lsStart) && Compare(&c, 0.0, best, lsStart) < 0;
    }
    if (!considered) continue;
    bool better = false;
    ConstraintVerdict verdict;
    if (!options.subtreeConstraint) {
      better = !rfCriterion || c.rf < rfBest || (c.rf == rfBest && best != nullptr && Compare(&c, 0.0, best, 0.0) <= 0);
    } else {
      verdict = TestConstraint(c);
      better = verdict.passes;
      if (better && rfCriterion && best != nullptr && c.rf == rfBest) {
        const int order = Compare(&c, 0.0, best, 0.0);
        if (geneRoot) {
          better = verdict.k < bestK || (verdict.k == bestK && order < 0);
        } else {
          better = order <= 0;
        }
      }
    }
    if (rfCriterion && c.rf == 0) better = true;
    if (!better) continue;
    best = &c;
    rfBest = c.rf;
    bestK = verdict.k;
  }
}

ConstraintVerdict CompleteSearch::TestConstraint(const Candidate& c) {
  if (geneRoot) {
    // Form A reads the ends farther from the root leaf (they differ from those farther from
    // rootEndA only on the edge between the root vertex and rootEndA).
    auto far = [&](int e) { return cur.P[cur.First(e)][n] > cur.P[cur.Second(e)][n] ? cur.First(e) : cur.Second(e); };
    return TestFormA(far(c.i), far(c.j), roundClades, cur.P, geneSource, n);
  }
  if (speciesRoot) return TestFormB(c.s, c.t, roundClades, cur.P, geneSource, n);
  return TestFormC(c.s, c.t, c.u, CandidateClades(c), cur.P, geneSource, n);
}

void CompleteSearch::ApplyBest() {
  resultClades.push_back(CladePairOf(*best, geneRoot || speciesRoot ? roundClades : CandidateClades(*best)));
  MakeLiteral(*best);
  std::copy(literalVertices.begin(), literalVertices.end(), speciesVertices.begin());
  std::copy(literalLengths.begin(), literalLengths.end(), speciesLengths.begin());
  lsStart = best->ls;
  const int u = best->u;
  if (geneRoot) {
    const int rootVertex = 2 * n - 2;
    std::vector<int> ends;
    for (int e = 1; e <= E; ++e) {
      const int a = speciesVertices[2 * e - 2], b = speciesVertices[2 * e - 1];
      if (a == rootVertex && b != n) ends.push_back(b);
      if (b == rootVertex && a != n) ends.push_back(a);
    }
    std::sort(ends.begin(), ends.end());
    if (ends.size() == 2) {
      rootA = ends[0];
      rootB = ends[1];
    }
  } else if (speciesRoot) {
    if (u == rootA) rootA = best->p1 != rootB ? best->p1 : best->p2;
    if (u == rootB) rootB = best->p1 != rootA ? best->p1 : best->p2;
  }
  ++H;
  if (!replicate) {
    pool.resize(static_cast<std::size_t>(H) + 1);
    KeepTree(pool[static_cast<std::size_t>(H)], E);
    pool[static_cast<std::size_t>(H)].movedVertex = u;
  }
}

}  // namespace

int CHgtCompleteTransfer::SearchTransfers(const SquareDistances& G, const SquareDistances& T,
                                          std::vector<std::int32_t>& speciesVertices,
                                          std::vector<double>& speciesLengths,
                                          std::vector<std::int32_t>& geneVertices, std::vector<double>& geneLengths,
                                          const SquareDistances& W, std::span<TransferRecord> records,
                                          const HgtOptionRecord& options, const CompleteTransferMainRun* main) {
  HgtContext& context = m_context;
  m_resultClades.clear();
  m_failure.clear();
  const int N1 = context.leafCount, N = N1 - 1;
  auto fail = [&](const std::string& why) {
    m_failure = why;
    context.leafCount = N;
    return kSearchFailed;
  };
  if (N < 3 || G.n() < N1 || T.n() < N1 || W.n() < N1) return fail("The complete-transfer search needs at least three species.");
  if (!FiniteMatrix(G, N1) || !FiniteMatrix(T, N1)) return fail(kDistancesTooLarge);

  ScopedProgress progress(context.engine);

  try {
    CompleteSearch search(*this, context, m_resultClades, progress,
                          SearchData{G, T, W, speciesVertices, speciesLengths, geneVertices, geneLengths, records,
                                     options, main});
    // The set-up takes tens of milliseconds at a hundred species: the stop is looked at between
    // its steps (a replicate's search runs on the window's thread too).
    EngineContext& engine = context.engine;
    search.BuildTrees();
    engine.Poll();
    if (!search.TakeRoots()) {
      context.leafCount = N;
      return kSearchNoGeneRoot;
    }
    search.KeepStartingTree();
    search.TakeStartingSum();
    search.AskForRoots();
    engine.Poll();
    search.RootBothTrees();
    engine.Poll();
    search.SaveGeneRootSplit();
    search.PrepareComparisons();
    search.OpenProgress();
    search.PrepareRounds();
    engine.Poll();
    search.RunRounds();
    search.OrderKept();
    search.Deliver();
  } catch (const std::bad_alloc&) {
    return fail("Data matrix is too large");
  } catch (const std::runtime_error& e) {
    return fail(e.what());
  }
  context.leafCount = N;
  return 0;
}

}  // namespace kauri
