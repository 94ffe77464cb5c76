// Least-squares edge lengths: the post-order of the edges, the normal equations over it and the
// Gauss-Seidel sweeps that solve them, none of the lengths negative.

#include "engine/LeastSquares.h"

#include <algorithm>
#include <new>

#include "engine/MyFunctions.h"

namespace kauri {
namespace lsq {
namespace {

// A vertex waits until two child edges are placed on it, is complete for the rest of that pass,
// ready from the next pass on, and consumed once the edge to its parent is placed. Leaves start
// out ready.
enum VertexState : unsigned char { kWaiting, kReady, kConsumed, kComplete };

}  // namespace

// Peels the tree from its leaves inwards, a layer per pass, so that an edge is placed after the
// two edges below it; the last one placed is the root edge. Returns false for n < 3, a short
// array, a bad vertex number or edges that form no binary tree, and `tree` may then be partly
// filled. With n = 4 and the edges (1,5), (2,5), (3,6), (4,6), (5,6) the post-order is 0 1 2 3 4,
// the root is edge 4, z is 6 and the leaf sequence is 3 4 1 2.
bool BuildEdgeTree(std::span<const std::int32_t> vertices, int n, EdgeTree& tree, WorkPoll* poll) {
  if (n < 3) return false;
  const int m = 2 * n - 3;
  const int V = 2 * n - 2;
  if (vertices.size() < 2 * static_cast<std::size_t>(m)) return false;
  tree = EdgeTree{};
  tree.n = n;
  tree.m = m;
  tree.end0.resize(m);
  tree.end1.resize(m);
  std::vector<int> degree(V + 1, 0);
  for (int e = 0; e < m; ++e) {
    const int u = vertices[2 * e], w = vertices[2 * e + 1];
    if (u < 1 || u > V || w < 1 || w > V || u == w) return false;
    tree.end0[e] = u;
    tree.end1[e] = w;
    ++degree[u];
    ++degree[w];
  }
  for (int v = 1; v <= V; ++v) {
    if (degree[v] != (v <= n ? 1 : 3)) return false;
  }

  tree.child1.assign(m, -1);
  tree.child2.assign(m, -1);
  tree.leafOf.assign(m, 0);
  tree.pendantPlacement.assign(m, false);
  for (int e = 0; e < m; ++e) {
    if (tree.end0[e] <= n) tree.leafOf[e] = tree.end0[e];
    if (tree.end1[e] <= n) tree.leafOf[e] = tree.end1[e];
    tree.pendantPlacement[e] = tree.leafOf[e] != 0;
  }

  std::vector<unsigned char> state(V + 1, kWaiting);
  for (int v = 1; v <= n; ++v) state[v] = kReady;
  std::vector<int> collected(2 * (V + 1), -1);  // two child edges per vertex
  std::vector<int> ncollected(V + 1, 0), thisPass(V + 1, 0);
  std::vector<int> upper(m, 0), lower(m, 0);
  std::vector<bool> isCollected(m, false), placed(m, false);
  tree.postOrder.reserve(m);

  // Places an edge and, when its sibling was collected in the same pass, the sibling right after
  // it. The recursion is one level deep, since the sibling is the second collected edge and fails
  // the test for the first. The parent turns complete only when both edges are placed.
  auto placeChild = [&](int e, auto&& self) -> void {
    placed[e] = true;
    tree.postOrder.push_back(e);
    const int c = lower[e];
    tree.child1[e] = ncollected[c] > 0 ? collected[2 * c] : -1;
    tree.child2[e] = ncollected[c] > 1 ? collected[2 * c + 1] : -1;
    state[c] = kConsumed;
    const int p = upper[e];
    if (thisPass[p] == 2 && e == collected[2 * p] && !placed[collected[2 * p + 1]]) {
      self(collected[2 * p + 1], self);
    }
    if (ncollected[p] == 2 && placed[collected[2 * p]] && placed[collected[2 * p + 1]] && state[p] == kWaiting) {
      state[p] = kComplete;
    }
  };

  while (static_cast<int>(tree.postOrder.size()) < m) {
    Spend(poll, V + 3 * m);
    const std::size_t before = tree.postOrder.size();
    for (int v = 1; v <= V; ++v) {
      if (state[v] == kComplete) state[v] = kReady;
      thisPass[v] = 0;
    }
    for (int e = 0; e < m; ++e) {
      if (placed[e] || isCollected[e]) continue;
      const int u = tree.end0[e], w = tree.end1[e];
      int c, p;
      // A vertex takes at most two child edges; its third edge is left to lead to its own parent
      // or to become the root edge.
      if (state[u] == kReady && state[w] == kWaiting && ncollected[w] < 2) {
        c = u;
        p = w;
      } else if (state[w] == kReady && state[u] == kWaiting && ncollected[u] < 2) {
        c = w;
        p = u;
      } else {
        continue;
      }
      collected[2 * p + ncollected[p]] = e;
      ++ncollected[p];
      ++thisPass[p];
      upper[e] = p;
      lower[e] = c;
      isCollected[e] = true;
    }
    for (int e = 0; e < m; ++e) {
      if (isCollected[e] && !placed[e]) placeChild(e, placeChild);
    }
    for (int e = 0; e < m && tree.root < 0; ++e) {
      if (placed[e] || isCollected[e]) continue;
      const int u = tree.end0[e], w = tree.end1[e];
      const unsigned char su = state[u], sw = state[w];
      // The root edge is the one whose ends have both gathered their child edges, or are leaves,
      // so neither end can be the other's parent. At least one end must have been completed in
      // this pass.
      const bool close = (su == kComplete && (sw == kReady || sw == kComplete)) || (su == kReady && sw == kComplete);
      if (!close) continue;
      // The root edge takes the child edges of its ready end, or of end0 when both ends were
      // completed in this pass; its leaf set is therefore the leaves on that side.
      const int readyEnd = su == kReady ? u : (sw == kReady ? w : u);
      placed[e] = true;
      tree.postOrder.push_back(e);
      tree.child1[e] = ncollected[readyEnd] > 0 ? collected[2 * readyEnd] : -1;
      tree.child2[e] = ncollected[readyEnd] > 1 ? collected[2 * readyEnd + 1] : -1;
      state[u] = kConsumed;
      state[w] = kConsumed;
      tree.root = e;
    }
    // The degree test alone lets some graphs with cycles through: for n = 4, the edges 1-2, 5-6,
    // 5-6, 3-5, 4-6 have the right degrees, but the second pass finds nothing to place. Without
    // this exit the loop would not end.
    if (tree.postOrder.size() == before) return false;  // not a tree
  }
  if (tree.root < 0 || tree.postOrder.back() != tree.root) return false;

  const int root = tree.root;
  auto touches = [&](int e, int v) { return tree.end0[e] == v || tree.end1[e] == v; };
  if (tree.child1[root] < 0) {
    tree.z = tree.end0[root];
  } else {
    const int c1 = tree.child1[root];
    // z is the end of the root edge that its child edges do not touch. The root edge, e1 and e2
    // meet there, and their three leaf sets split the tree.
    tree.z = touches(c1, tree.end0[root]) ? tree.end1[root] : tree.end0[root];
  }
  for (int e : tree.postOrder) {
    if (e == root || !touches(e, tree.z)) continue;
    if (tree.e1 < 0) {
      tree.e1 = e;
    } else if (tree.e2 < 0) {
      tree.e2 = e;
    }
  }
  if (tree.e1 < 0 || tree.e2 < 0) return false;

  // Leaf sets as runs of one sequence: sizes bottom-up, starts top-down.
  tree.rangeSize.assign(m, 0);
  tree.rangeBegin.assign(m, -1);
  for (int e : tree.postOrder) {
    if (tree.pendantPlacement[e]) {
      tree.rangeSize[e] = 1;
    } else {
      if (tree.child1[e] < 0 || tree.child2[e] < 0) return false;
      tree.rangeSize[e] = tree.rangeSize[tree.child1[e]] + tree.rangeSize[tree.child2[e]];
    }
  }
  // The three sets around z must hold each leaf once, or the runs laid out below would not fill
  // the sequence exactly.
  if (tree.rangeSize[tree.e1] + tree.rangeSize[tree.e2] + tree.rangeSize[root] != n) return false;
  tree.rangeBegin[tree.e1] = 0;
  tree.rangeBegin[tree.e2] = tree.rangeSize[tree.e1];
  tree.rangeBegin[root] = tree.rangeSize[tree.e1] + tree.rangeSize[tree.e2];
  tree.leafSequence.assign(n, 0);
  // In reverse post-order an edge comes before its children, so its start is known when it is
  // split: the first child takes the front of the run and the second child the rest.
  for (auto it = tree.postOrder.rbegin(); it != tree.postOrder.rend(); ++it) {
    const int e = *it;
    if (tree.rangeBegin[e] < 0) return false;
    if (tree.pendantPlacement[e]) {
      tree.leafSequence[tree.rangeBegin[e]] = tree.leafOf[e];
    } else {
      tree.rangeBegin[tree.child1[e]] = tree.rangeBegin[e];
      tree.rangeBegin[tree.child2[e]] = tree.rangeBegin[e] + tree.rangeSize[tree.child1[e]];
    }
  }
  return true;
}

// For each edge, sums the weights (diagonal) and the weighted distances (rhs) of the pairs of
// leaves that the edge separates. The post-order matters: an inner edge derives its sums from
// those of its two children.
void DiagonalAndRightHandSide(const EdgeTree& tree, const SquareDistances& D, const SquareDistances& W,
                              std::vector<double>& diagonal, std::vector<double>& rhs, WorkPoll* poll) {
  const int n = tree.n;
  diagonal.assign(tree.m, 0.0);
  rhs.assign(tree.m, 0.0);
  // With all weights 1 the weight matrix need not be read in the inner loops: the weight between
  // two leaf sets is the product of their sizes.
  const bool unit = W.IsConstant() && W[1][2] == 1.0;
  for (int e : tree.postOrder) {
    if (tree.pendantPlacement[e]) {
      Spend(poll, n);
      const int x = tree.leafOf[e];
      const double* dx = D[x];
      const double* wx = W[x];
      double a = 0.0, b = 0.0;
      for (int y = 1; y <= n; ++y) {
        if (y == x) continue;
        a += wx[y];
        b += wx[y] * dx[y];
      }
      diagonal[e] = a;
      rhs[e] = b;
      continue;
    }
    const int c1 = tree.child1[e], c2 = tree.child2[e];
    const int* s1 = tree.leafSequence.data() + tree.rangeBegin[c1];
    const int* s2 = tree.leafSequence.data() + tree.rangeBegin[c2];
    const int n1 = tree.rangeSize[c1], n2 = tree.rangeSize[c2];
    double Z = 0.0, Y = 0.0;
    if (unit) {
      Rows(poll, n1, n2, [&](int i) {
        const double* dx = D[s1[i]];
        for (int j = 0; j < n2; ++j) Y += dx[s2[j]];
      });
      Z = static_cast<double>(n1) * n2;
    } else {
      Rows(poll, n1, n2, [&](int i) {
        const double* dx = D[s1[i]];
        const double* wx = W[s1[i]];
        for (int j = 0; j < n2; ++j) {
          Z += wx[s2[j]];
          Y += wx[s2[j]] * dx[s2[j]];
        }
      });
    }
    // A pair with one leaf under each child crosses both child edges but not e, so it is in both
    // sums and comes off twice. With n = 4 and unit weights, the edge above two leaves gets 3 + 3
    // - 2 * 1 = 4, its 2 * 2 separated pairs.
    diagonal[e] = diagonal[c1] + diagonal[c2] - 2 * Z;
    rhs[e] = rhs[c1] + rhs[c2] - 2 * Y;
  }
}

// The unit-weight form for a triangle: the same recurrence over the post-order, with the leaves'
// sums gathered beforehand so that the matrix is read along its rows rather than down its columns.
void DiagonalAndRightHandSide(const EdgeTree& tree, const TriangleView& D, std::vector<double>& diagonal,
                              std::vector<double>& rhs, WorkPoll* poll) {
  const int n = tree.n;
  diagonal.assign(tree.m, 0.0);
  rhs.assign(tree.m, 0.0);
  // Each leaf's sum over y = 1..n in that order, from one pass over the rows: the cells of leaf x
  // before its diagonal arrive as the rows 1..x-1 go by.
  std::vector<double> sums(static_cast<std::size_t>(n) + 1, 0.0);
  Rows(poll, n, n / 2, [&](int i) {
    const int x = i + 1;
    const double* row = D.Row(x);
    double b = sums[x];
    for (int y = x + 1; y <= n; ++y) {
      b += row[y];
      // Passes the cell on to the later leaf y, whose own row does not hold it.
      sums[y] += row[y];
    }
    sums[x] = b;
  });
  double others = 0.0;  // n - 1, summed as the weights of 1 are
  for (int y = 1; y < n; ++y) others += 1.0;
  for (int e : tree.postOrder) {
    if (tree.pendantPlacement[e]) {
      diagonal[e] = others;
      rhs[e] = sums[tree.leafOf[e]];
      continue;
    }
    const int c1 = tree.child1[e], c2 = tree.child2[e];
    const int* s1 = tree.leafSequence.data() + tree.rangeBegin[c1];
    const int* s2 = tree.leafSequence.data() + tree.rangeBegin[c2];
    const int n1 = tree.rangeSize[c1], n2 = tree.rangeSize[c2];
    double Y = 0.0;
    Rows(poll, n1, n2, [&](int i) {
      const int x = s1[i];
      const double* row = D.Row(x);
      for (int j = 0; j < n2; ++j) {
        const int y = s2[j];
        // The triangle holds a pair in the row of its smaller object, and the leaf sequence is not
        // in ascending order, so the row depends on the pair.
        Y += x < y ? row[y] : D.Row(y)[x];
      }
    });
    const double Z = static_cast<double>(n1) * n2;
    diagonal[e] = diagonal[c1] + diagonal[c2] - 2 * Z;
    rhs[e] = rhs[c1] + rhs[c2] - 2 * Y;
  }
}

// Fills the m by m matrix whose cell (i, j) is the summed weight of the pairs that cross both edge
// i and edge j. Cells lie `step` doubles apart, and the doubles between them are left untouched; a
// step of 1 gives a plain row-major matrix. Each cell of an inner edge comes from cells already
// filled, so the post-order has to be kept.
void NormalEquations(const EdgeTree& tree, const SquareDistances& D, const SquareDistances& W, double* A,
                     std::size_t step, std::vector<double>& rhs, WorkPoll* poll) {
  const int m = tree.m;
  std::vector<double> diagonal;
  DiagonalAndRightHandSide(tree, D, W, diagonal, rhs, poll);
  auto at = [&](int i, int j) -> double& { return A[(static_cast<std::size_t>(i) * m + j) * step]; };
  for (int e = 0; e < m; ++e) at(e, e) = diagonal[e];
  // Pendant edges against each other.
  for (int k = 0; k < m; ++k) {
    if (!tree.pendantPlacement[k]) continue;
    Spend(poll, m);
    for (int q = 0; q < m; ++q) {
      if (q == k || !tree.pendantPlacement[q]) continue;
      // Two pendant edges are both crossed by a single pair, that of their own leaves.
      at(k, q) = W[tree.leafOf[k]][tree.leafOf[q]];
    }
  }
  // Each inner edge against every edge placed before it.
  for (std::size_t pos = 0; pos < tree.postOrder.size(); ++pos) {
    const int e = tree.postOrder[pos];
    if (tree.pendantPlacement[e]) continue;
    const int c1 = tree.child1[e], c2 = tree.child2[e];
    Spend(poll, static_cast<std::int64_t>(pos));
    // The first pass of BuildEdgeTree places the leaves' edges, so the pendant edges all precede
    // the inner ones and these two loops together reach every cell off the diagonal.
    for (std::size_t before = 0; before < pos; ++before) {
      const int f = tree.postOrder[before];
      double v;
      if (f == c1 || f == c2) {
        const int g = f == c1 ? c2 : c1;
        // Let a and b be the weights from the two children's leaves to the outside and z the
        // weight between the children. Then e has a + b, f has a + z and g has b + z, and half of
        // e + f - g is a, the pairs that cross both e and f.
        v = (at(e, e) + at(f, f) - at(g, g)) / 2;
      } else if (tree.Below(f, c1)) {
        // Of the pairs that cross f and c1, those that end under c2 do not leave e. They are the
        // pairs that cross both f and c2, so that cell is subtracted.
        v = at(f, c1) - at(f, c2);
      } else if (tree.Below(f, c2)) {
        v = at(f, c2) - at(f, c1);
      } else {
        // Here f lies outside the subtree of e, so a pair crossing both has one leaf under exactly
        // one child, and the two children's cells add up.
        v = at(c1, f) + at(c2, f);
      }
      at(e, f) = v;
      at(f, e) = v;
    }
  }
}

void NormalEquations(const EdgeTree& tree, const SquareDistances& D, const SquareDistances& W,
                     std::vector<double>& A, std::vector<double>& rhs, WorkPoll* poll) {
  A.assign(static_cast<std::size_t>(tree.m) * tree.m, 0.0);
  NormalEquations(tree, D, W, A.data(), 1, rhs, poll);
}

// Solves each equation in turn for its own edge, with the current lengths of the others. Lengths
// change in place, so later edges of the same sweep already use the new values; the result depends
// on the edge order and on the starting lengths. A sweep costs m * m steps.
void SweepDense(const std::vector<double>& A, const std::vector<double>& rhs, int m, int sweeps,
                std::vector<double>& length, const SweepProgress& progress, WorkPoll* poll) {
  for (int s = 0; s < sweeps; ++s) {
    Spend(poll, static_cast<std::int64_t>(m) * m);
    if (progress) progress(s, sweeps);
    for (int k = 0; k < m; ++k) {
      const double* row = A.data() + static_cast<std::size_t>(k) * m;
      if (row[k] == 0.0) continue;  // no pair crosses the edge: keep its length
      double sum = 0.0;
      for (int j = 0; j < m; ++j) {
        if (j != k) sum += row[j] * length[j];
      }
      const double v = (rhs[k] - sum) / row[k];
      // A negative solution is cut to 0 at once, so the following edges are solved against the
      // length that is really kept.
      length[k] = v < 0 ? 0.0 : v;
    }
  }
}

// Does the sweeps of SweepDense for unit weights without the matrix. The off-diagonal sum of edge
// k is the sum, over the pairs it separates, of their tree distance without k itself, which
// follows from leaf counts and distance sums on the two sides. These sums are kept valid only
// towards a moving focus vertex, so a step costs the walk from one edge to the next instead of m
// products.
void SweepUnitWeights(const EdgeTree& tree, const std::vector<double>& diagonal, const std::vector<double>& rhs,
                      int sweeps, std::vector<double>& length, const SweepProgress& progress, WorkPoll* poll) {
  const int n = tree.n, m = tree.m, V = 2 * n - 2;
  if (sweeps <= 0) return;
  // Directed edge (x | y): the side of an edge that holds x, seen from y; index 2e for x = end0.
  // sd[(x | y)] is the sum of the distances from x to the leaves on its side, count[(x | y)] their
  // number. Per vertex, up to three neighbours with the edge to each and both directions' indices.
  struct Link {
    int neighbour, edge, towardsMe, awayFromMe;  // (neighbour | me), (me | neighbour)
  };
  std::vector<int> degree(V + 1, 0);
  std::vector<Link> links(3 * (V + 1), Link{0, -1, 0, 0});
  for (int e = 0; e < m; ++e) {
    const int u = tree.end0[e], w = tree.end1[e];
    links[3 * u + degree[u]++] = Link{w, e, 2 * e + 1, 2 * e};
    links[3 * w + degree[w]++] = Link{u, e, 2 * e, 2 * e + 1};
  }
  // A fixed rooting, for paths and leaf counts.
  const int root = tree.end0[0];
  std::vector<int> parent(V + 1, 0), parentLink(V + 1, -1), depth(V + 1, 0), visit;
  visit.reserve(V);
  visit.push_back(root);
  for (std::size_t i = 0; i < visit.size(); ++i) {
    const int v = visit[i];
    for (int t = 0; t < degree[v]; ++t) {
      const Link& l = links[3 * v + t];
      // Skips the edge back to the parent; the root has no parent link and follows all of its
      // edges.
      if (parentLink[v] >= 0 && l.edge == links[parentLink[v]].edge) continue;
      parent[l.neighbour] = v;
      // the link of the child that leads to its parent
      for (int q = 0; q < degree[l.neighbour]; ++q) {
        if (links[3 * l.neighbour + q].edge == l.edge) parentLink[l.neighbour] = 3 * l.neighbour + q;
      }
      depth[l.neighbour] = depth[v] + 1;
      visit.push_back(l.neighbour);
    }
  }
  std::vector<int> below(V + 1, 0);
  // The visit list has parents before children, so reading it backwards completes a subtree's
  // count before it is added to the parent.
  for (auto it = visit.rbegin(); it != visit.rend(); ++it) {
    const int v = *it;
    if (v <= n) below[v] += 1;
    if (v != root) below[parent[v]] += below[v];
  }
  std::vector<double> count(2 * m), sd(2 * m, 0.0);
  for (int v = 1; v <= V; ++v) {
    if (v == root) continue;
    const Link& up = links[parentLink[v]];
    count[up.awayFromMe] = below[v];
    count[up.towardsMe] = n - below[v];
  }
  const Link* L = links.data();
  const double* len = length.data();
  // The sum of the distances from x to the leaves on its side of the link to y; every link
  // pointing towards x is up to date.
  auto sideSum = [&](int x, int yEdge) {
    double s = 0.0;
    const Link* lx = L + 3 * x;
    for (int t = 0; t < degree[x]; ++t) {
      if (lx[t].edge == yEdge) continue;
      s += sd[lx[t].towardsMe] + count[lx[t].towardsMe] * len[lx[t].edge];
    }
    return s;
  };
  // Bottom-up, so that the sums sideSum reads from the children are ready. Afterwards every link
  // pointing towards the root is valid, which is what a focus at the root requires.
  for (auto it = visit.rbegin(); it != visit.rend(); ++it) {
    const int v = *it;
    if (v != root) sd[L[parentLink[v]].awayFromMe] = sideSum(v, L[parentLink[v]].edge);
  }
  // The focus moves along the tree; sd stays valid for every link pointing towards it.
  int focus = root;
  std::vector<int> down;
  down.reserve(V);
  // Walks from the focus up to the common ancestor and down to the target, recomputing the sum of
  // each link it passes in the direction that now points to the new focus. The upward part must
  // come first, because the downward sums build on it; `down` is filled from the target upwards
  // and so read backwards.
  auto moveTo = [&](int target) {
    down.clear();
    int a = focus, b = target;
    while (depth[b] > depth[a]) {
      down.push_back(b);
      b = parent[b];
    }
    while (depth[a] > depth[b]) {  // a leaves for its parent
      const Link& up = L[parentLink[a]];
      sd[up.awayFromMe] = sideSum(a, up.edge);
      a = parent[a];
    }
    while (a != b) {
      const Link& up = L[parentLink[a]];
      sd[up.awayFromMe] = sideSum(a, up.edge);
      a = parent[a];
      down.push_back(b);
      b = parent[b];
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {  // the parent leaves for x
      const Link& up = L[parentLink[*it]];
      sd[up.towardsMe] = sideSum(parent[*it], up.edge);
    }
    focus = target;
  };
  for (int s = 0; s < sweeps; ++s) {
    Spend(poll, m);
    if (progress) progress(s, sweeps);
    for (int k = 0; k < m; ++k) {
      const int u = tree.end0[k], w = tree.end1[k];
      if (focus != u && focus != w) {
        // In the fixed rooting one end is the other's parent; the focus goes to the child end
        // when it lies in the child's subtree, to the parent end otherwise.
        const int child = parent[w] == u && L[parentLink[w]].edge == k ? w : u;
        int x = focus;
        while (depth[x] > depth[child]) x = parent[x];
        // Moves to the nearer end of edge k. The focus has to be at an end of k when its length
        // changes: no sum pointing towards that end contains the length of k, so all of them stay
        // valid.
        moveTo(x == child ? child : (child == w ? u : w));
      }
      if (diagonal[k] == 0.0) continue;
      // With the focus at q: the sides of q and of o = the other end.
      const bool atEnd0 = focus == u;
      const int qSide = atEnd0 ? 2 * k : 2 * k + 1, oSide = atEnd0 ? 2 * k + 1 : 2 * k;
      const double dq = sideSum(focus, k);
      // Each leaf distance on one side counts once for every leaf on the other. With two leaves on
      // each side and pendant lengths of 1 both side sums are 2, so sum = 2 * 2 + 2 * 2 = 8; if
      // the four separated distances are 3, the new length is (12 - 8) / 4 = 1.
      const double sum = count[oSide] * dq + count[qSide] * sd[oSide];
      const double v = (rhs[k] - sum) / diagonal[k];
      length[k] = v < 0 ? 0.0 : v;
    }
  }
}

namespace {

// Hands each pair of leaves to `set` once, at the vertex where their paths meet: under an inner
// edge when both lie below it, otherwise at z. height[x] is the distance from leaf x to the lower
// end of the highest edge handled so far above it, and 0 at first.
template <class Set>
void WriteTreeMetric(const EdgeTree& tree, const std::vector<double>& length, WorkPoll* poll, Set&& set) {
  const int n = tree.n;
  std::vector<double> height(n + 1, 0.0);
  const int* seq = tree.leafSequence.data();
  for (int e : tree.postOrder) {
    if (tree.pendantPlacement[e]) continue;
    const int c1 = tree.child1[e], c2 = tree.child2[e];
    const int* s1 = seq + tree.rangeBegin[c1];
    const int* s2 = seq + tree.rangeBegin[c2];
    const int n1 = tree.rangeSize[c1], n2 = tree.rangeSize[c2];
    // The children's lengths go in before the pairs are written, so height reaches the vertex that
    // joins the children. The length of e itself is added later, by its parent or by `across`.
    // Leaves at 1 and 2 from that vertex get the distance 3.
    for (int i = 0; i < n1; ++i) height[s1[i]] += length[c1];
    for (int j = 0; j < n2; ++j) height[s2[j]] += length[c2];
    Rows(poll, n1, n2, [&](int i) {
      const int x = s1[i];
      for (int j = 0; j < n2; ++j) {
        const int y = s2[j];
        set(x, y, height[x] + height[y]);
      }
    });
  }
  // The edges that meet at z have no common parent edge, so their own lengths are still missing
  // from the heights and are added here.
  auto across = [&](int ea, int eb, double la, double lb) {
    const int* sa = seq + tree.rangeBegin[ea];
    const int* sb = seq + tree.rangeBegin[eb];
    Rows(poll, tree.rangeSize[ea], tree.rangeSize[eb], [&](int i) {
      const int x = sa[i];
      for (int j = 0; j < tree.rangeSize[eb]; ++j) {
        const int y = sb[j];
        set(x, y, height[x] + height[y] + la + lb);
      }
    });
  };
  across(tree.e1, tree.e2, length[tree.e1], length[tree.e2]);
  across(tree.root, tree.e1, length[tree.root], length[tree.e1]);
  across(tree.root, tree.e2, length[tree.root], length[tree.e2]);
}

}  // namespace

void TreeMetric(const EdgeTree& tree, const std::vector<double>& length, SquareDistances& T2, WorkPoll* poll) {
  WriteTreeMetric(tree, length, poll, [&](int x, int y, double v) {
    T2[x][y] = v;
    T2[y][x] = v;
  });
  for (int x = 1; x <= tree.n; ++x) T2[x][x] = 0.0;
}

// Cell orders the two indices itself and needs them to differ, which holds because the two leaf
// sets of a write are disjoint. The diagonal is not stored.
void TreeMetric(const EdgeTree& tree, const std::vector<double>& length, const TriangleView& T2, WorkPoll* poll) {
  WriteTreeMetric(tree, length, poll, [&](int x, int y, double v) { T2.Cell(x, y) = v; });
}

}  // namespace lsq

namespace {

// The unit-weight sweeps of a refit: the edge lengths found, copied out, and the tree metric they give.
template <class Metric>
void SweepAndWrite(const lsq::EdgeTree& tree, const std::vector<double>& diagonal, const std::vector<double>& rhs,
                   int sweeps, std::vector<double>& length, std::span<double> lengths, Metric&& T2,
                   const lsq::SweepProgress& progress, WorkPoll& poll) {
  lsq::SweepUnitWeights(tree, diagonal, rhs, sweeps, length, progress, &poll);
  std::copy(length.begin(), length.end(), lengths.begin());
  lsq::TreeMetric(tree, length, T2, &poll);
}

}  // namespace

// Turns the tree metric into edges and orders them for the sweeps, with the metric's own edge
// lengths as the starting point. Returns 1, or -1 on failure; edges that form no tree also set the
// run status to -1.
template <class Metric>
int CMyFunctions::EdgesToRefit(const Metric& T, std::span<std::int32_t> vertices, std::span<double> lengths,
                               lsq::EdgeTree& tree, std::vector<double>& length, WorkPoll& poll) {
  const int n = m_n;
  if (BuildEdgesFromTreeMetric(T, vertices, lengths, n) < 0) return -1;
  if (!lsq::BuildEdgeTree(vertices, n, tree, &poll)) {
    m_context.ui.ShowMessage("Internal error: the edges built from the tree metric do not form a tree.");
    m_context.runStatus = -1;
    return -1;
  }
  // Takes the first m lengths only, since the caller's array may be longer.
  length.assign(lengths.begin(), lengths.begin() + tree.m);
  return 1;
}

// Builds everything a dense sweep needs: edge tree, starting lengths, matrix and right-hand side.
// With a non-null A the matrix goes to the caller's storage, which must have room for m * m cells
// at the given step, and system.A is left alone. Returns -1 after reporting when memory runs out.
int CMyFunctions::PrepareRefit(const SquareDistances& D, const SquareDistances& T, const SquareDistances& W,
                               std::span<std::int32_t> vertices, std::span<double> lengths, lsq::DenseSystem& system,
                               double* A, std::size_t step) {
  try {
    WorkPoll poll(m_context);
    if (EdgesToRefit(T, vertices, lengths, system.tree, system.length, poll) < 0) return -1;
    if (A != nullptr) {
      lsq::NormalEquations(system.tree, D, W, A, step, system.rhs, &poll);
    } else {
      lsq::NormalEquations(system.tree, D, W, system.A, system.rhs, &poll);
    }
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

lsq::SweepProgress CMyFunctions::SweepSteps(bool show) {
  // An empty function stands for no progress display; the sweeps test for it before each call.
  if (!show || !m_bShowProgress || m_context.progressDlg == nullptr) return {};
  // The bar runs again from 0 over the sweeps, one position for each thousandth of them; the
  // runner sets 1000 when the refit is done.
  return [this, shown = -1](int done, int sweeps) mutable {
    // Multiplied in 64 bits so that a large sweep number cannot overflow. With 19 sweeps, done = 3
    // gives position 157; with 5000 sweeps, five calls in a row share a position and only the
    // first of them steps the bar.
    const int position = static_cast<int>(std::int64_t{done} * 1000 / sweeps);
    if (position == shown) return;
    shown = position;
    StepProgress(position);
  };
}

// Rebuilds the edges of the tree metric T, fits their lengths to D under the weights W, and writes
// the edges to the caller's arrays and the fitted metric to T2. T serves only for the tree's shape
// and the starting lengths. Returns 1, or -1 on failure.
int CMyFunctions::RefitEdgeLengths(const SquareDistances& D, const SquareDistances& T, SquareDistances& T2,
                                   const SquareDistances& W, const int& sweeps, std::span<std::int32_t> vertices,
                                   std::span<double> lengths, bool showSweeps) {
  const int n = m_n;
  // With fewer than three objects there is no inner vertex and nothing to sweep: the edges come
  // straight from T, and for n = 2 its one distance is copied.
  if (n < 3) {
    if (BuildEdgesFromTreeMetric(T, vertices, lengths, n) < 0) return -1;
    if (n == 2) {
      T2[1][2] = T2[2][1] = T[1][2];
      T2[1][1] = T2[2][2] = 0.0;
    }
    return 1;
  }
  try {
    WorkPoll poll(m_context);
    // General weights need the full m by m matrix. Only a constant matrix of ones takes the route
    // below, which keeps vectors of size proportional to n; a constant other than 1 is treated as
    // general.
    if (!(W.IsConstant() && W[1][2] == 1.0)) {
      lsq::DenseSystem system;
      if (PrepareRefit(D, T, W, vertices, lengths, system) < 0) return -1;
      lsq::SweepDense(system.A, system.rhs, system.tree.m, sweeps, system.length, SweepSteps(showSweeps), &poll);
      std::copy(system.length.begin(), system.length.end(), lengths.begin());
      lsq::TreeMetric(system.tree, system.length, T2, &poll);
      return 1;
    }
    lsq::EdgeTree tree;
    std::vector<double> length, diagonal, rhs;
    if (EdgesToRefit(T, vertices, lengths, tree, length, poll) < 0) return -1;
    lsq::DiagonalAndRightHandSide(tree, D, W, diagonal, rhs, &poll);
    SweepAndWrite(tree, diagonal, rhs, sweeps, length, lengths, T2, SweepSteps(showSweeps), poll);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

// The counterpart of RefitEdgeLengths for triangles, with all weights taken as 1, so it needs
// neither a weight matrix nor the dense system. T2 is a view, and the fitted distances land in the
// storage behind it.
int CMyFunctions::RefitEdgeLengthsUnitWeights(const TriangleView& D, const TriangleView& T, const TriangleView& T2,
                                              int sweeps, std::span<std::int32_t> vertices, std::span<double> lengths,
                                              bool showSweeps) {
  const int n = m_n;
  if (n < 3) {
    if (BuildEdgesFromTreeMetric(T, vertices, lengths, n) < 0) return -1;
    if (n == 2) T2.Cell(1, 2) = T.Cell(1, 2);
    return 1;
  }
  try {
    WorkPoll poll(m_context);
    lsq::EdgeTree tree;
    std::vector<double> length, diagonal, rhs;
    if (EdgesToRefit(T, vertices, lengths, tree, length, poll) < 0) return -1;
    lsq::DiagonalAndRightHandSide(tree, D, diagonal, rhs, &poll);
    SweepAndWrite(tree, diagonal, rhs, sweeps, length, lengths, T2, SweepSteps(showSweeps), poll);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

}  // namespace kauri
