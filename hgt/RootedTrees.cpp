/*
 * Turns edge lists of trees into sorted neighbour lists, grows rooted binary trees from them with
 * one edge cut out, and reads leaf sets, root edges and distance blocks off the result. The
 * adjacency comes first, then a tree grown from a start vertex, then a walk over its nodes on an
 * explicit stack. Nodes refer to their children by index, -1 for none, while leaf sets are stored
 * by vertex number, so two half-trees can fill one array.
 */
#include "hgt/RootedTrees.h"

#include <algorithm>
#include <utility>

#include "hgt/TransferLeastSquares.h"

namespace kauri {

TreeAdjacency TreeAdjacency::FromEdges(std::span<const std::int32_t> vertices, std::span<const double> lengths,
                                       int edges, int V) {
  TreeAdjacency A(V);
  for (int k = 0; k < edges; ++k) A.AddEdge(vertices[2 * k], vertices[2 * k + 1], lengths[k]);
  return A;
}

// Binary search keeps each list sorted by vertex, and Grow hands out children in that order.
// Adding an existing edge replaces its length. Both vertices must be valid indexes, as nothing is
// checked here.
void TreeAdjacency::AddEdge(int u, int v, double length) {
  auto insert = [&](int a, int b) {
    std::vector<Link>& l = links_[static_cast<std::size_t>(a)];
    auto at = std::lower_bound(l.begin(), l.end(), b, [](const Link& x, int w) { return x.vertex < w; });
    if (at != l.end() && at->vertex == b) {
      at->length = length;
    } else {
      l.insert(at, Link{b, length});
    }
  };
  insert(u, v);
  insert(v, u);
}

void TreeAdjacency::RemoveEdge(int u, int v) {
  auto erase = [&](int a, int b) {
    std::vector<Link>& l = links_[static_cast<std::size_t>(a)];
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Link& x) { return x.vertex == b; }), l.end());
  };
  if (u < 1 || v < 1 || u > VertexCount() || v > VertexCount()) return;
  erase(u, v);
  erase(v, u);
}

bool TreeAdjacency::HasEdge(int u, int v) const {
  if (u < 1 || u > VertexCount()) return false;
  for (const Link& l : Neighbours(u))
    if (l.vertex == v) return true;
  return false;
}

// Depth-first growth: each node takes its first two usable neighbours, in ascending vertex number,
// as left and right child. The edge cutA-cutB is not crossed in either direction, so an end of it
// with three neighbours can be the root of a binary tree. A start vertex out of range gives an
// empty tree.
RootedTree RootedTree::Grow(const TreeAdjacency& A, int v, int cutA, int cutB) {
  RootedTree tree;
  if (v < 1 || v > A.VertexCount()) return tree;
  // Each entry: a node and the vertex it was reached from; children are filled as they are made.
  struct Frame {
    int node, parent, next;  // next: how many children taken
  };
  auto cut = [&](int a, int b) { return (a == cutA && b == cutB) || (a == cutB && b == cutA); };
  tree.nodes_.push_back(RootedTreeNode{v, -1, -1});
  std::vector<Frame> stack{{0, 0, 0}};
  std::vector<std::size_t> scan{0};  // position in the neighbour list
  while (!stack.empty()) {
    Frame& f = stack.back();
    const int vertex = tree.nodes_[static_cast<std::size_t>(f.node)].vertex;
    const std::vector<TreeAdjacency::Link>& links = A.Neighbours(vertex);
    std::size_t& at = scan.back();
    while (at < links.size() && (links[at].vertex == f.parent || cut(vertex, links[at].vertex))) ++at;
    if (f.next == 2 || at == links.size()) {
      stack.pop_back();
      scan.pop_back();
      continue;
    }
    // A tree holds each vertex once: a further node means the links close a cycle.
    if (static_cast<int>(tree.nodes_.size()) >= A.VertexCount()) break;
    const int child = static_cast<int>(tree.nodes_.size());
    tree.nodes_.push_back(RootedTreeNode{links[at].vertex, -1, -1});
    // Fetched after the push_back above, which may move the nodes.
    RootedTreeNode& node = tree.nodes_[static_cast<std::size_t>(stack.back().node)];
    (stack.back().next == 0 ? node.left : node.right) = child;
    ++stack.back().next;
    // Must come before the pushes: `at` refers into `scan`, which may reallocate.
    ++at;
    stack.push_back(Frame{child, vertex, 0});
    scan.push_back(0);
  }
  return tree;
}

// An inner node is stacked twice: the first visit puts it back beneath its children, the second
// writes it out. Children thus precede their parent, which CollectLeafSets depends on.
std::vector<int> RootedTree::PostOrder() const {
  std::vector<int> order;
  if (nodes_.empty()) return order;
  order.reserve(nodes_.size());
  std::vector<std::pair<int, bool>> stack{{0, false}};
  while (!stack.empty()) {
    auto [node, expanded] = stack.back();
    stack.pop_back();
    if (expanded || IsLeaf(node)) {
      order.push_back(node);
      continue;
    }
    stack.push_back({node, true});
    stack.push_back({Node(node).right, false});
    stack.push_back({Node(node).left, false});
  }
  return order;
}

int RootedTree::CountTreeLeaves(int node) const {
  if (node < 0) return 0;
  int count = 0;
  std::vector<int> stack{node};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    if (IsLeaf(x)) {
      ++count;
    } else {
      stack.push_back(Node(x).left);
      stack.push_back(Node(x).right);
    }
  }
  return count;
}

int RootedTree::CountLeavesInSet(int node, std::span<const int> list) const {
  int count = 0;
  for (int leaf : WriteLeafList(node))
    if (std::find(list.begin(), list.end(), leaf) != list.end()) ++count;
  return count;
}

int RootedTree::FindTreeNode(int node, int v) const {
  if (node < 0) return -1;
  std::vector<int> stack{node};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    if (Node(x).vertex == v) return x;
    // The right subtree is searched before the left one.
    if (Node(x).left >= 0) stack.push_back(Node(x).left);
    if (Node(x).right >= 0) stack.push_back(Node(x).right);
  }
  return -1;
}

// Gives vertex numbers, not node indexes. The right child is popped first, so leaves come from
// right to left, unsorted.
std::vector<int> RootedTree::WriteLeafList(int node) const {
  std::vector<int> leaves;
  if (node < 0) return leaves;
  std::vector<int> stack{node};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    if (IsLeaf(x)) {
      leaves.push_back(Node(x).vertex);
    } else {
      stack.push_back(Node(x).left);
      stack.push_back(Node(x).right);
    }
  }
  return leaves;
}

// Rows and columns follow the order of the leaves: with leaves {2, 5}, matrix[1] is P[2][5].
void FillSubmatrix(SubtreeBlock& block, const SquareDistances& P) {
  const std::size_t k = block.leaves.size();
  block.matrix.resize(k * k);
  for (std::size_t a = 0; a < k; ++a) {
    const double* row = P[block.leaves[a]];
    for (std::size_t b = 0; b < k; ++b) block.matrix[a * k + b] = row[block.leaves[b]];
  }
}

std::vector<int> MergeSortedLeaves(std::span<const int> a, std::span<const int> b) {
  std::vector<int> out(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin());
  return out;
}

// Post-order has both children's blocks filled before the parent merges them. Blocks of vertices
// outside this tree are kept, so calls on two halves add up.
void CollectLeafSets(const RootedTree& tree, std::vector<SubtreeBlock>& blocks) {
  for (int node : tree.PostOrder()) {
    const RootedTreeNode& x = tree.Node(node);
    if (static_cast<std::size_t>(x.vertex) >= blocks.size()) blocks.resize(static_cast<std::size_t>(x.vertex) + 1);
    SubtreeBlock& block = blocks[static_cast<std::size_t>(x.vertex)];
    block.matrix.clear();
    if (tree.IsLeaf(node)) {
      block.leaves.assign(1, x.vertex);
    } else {
      block.leaves = MergeSortedLeaves(blocks[static_cast<std::size_t>(tree.Node(x.left).vertex)].leaves,
                                       blocks[static_cast<std::size_t>(tree.Node(x.right).vertex)].leaves);
    }
  }
}

// An unrooted binary tree with n leaves has 2n-2 vertices, and slot 0 is unused: n = 4 needs 7
// slots. A vertex's block gets the leaves on its side away from the edge u-v.
void LeafSetsRootedOnEdge(const TreeAdjacency& A, int u, int v, int n, std::vector<SubtreeBlock>& blocks) {
  blocks.assign(static_cast<std::size_t>(std::max(2 * n - 2, 0)) + 1, SubtreeBlock{});
  CollectLeafSets(RootedTree::Grow(A, u, u, v), blocks);
  CollectLeafSets(RootedTree::Grow(A, v, u, v), blocks);
}

// When object n is attached to v, cutting v-n keeps n out of the sets and leaves v its other two
// neighbours as children.
void LeafSetsRootedAtVertex(const TreeAdjacency& A, int v, int n, std::vector<SubtreeBlock>& blocks) {
  blocks.assign(static_cast<std::size_t>(std::max(2 * n - 2, 0)) + 1, SubtreeBlock{});
  CollectLeafSets(RootedTree::Grow(A, v, v, n), blocks);
}

// Splits the edge r-s with a new root and hangs an auxiliary leaf n + 1 from it. With n = 4, inner
// vertices 5 and 6 become 6 and 7, the leaf is 5, the root 8, and 5 edges become 7. r and s are
// updated to the new numbers. Returns the root, or 0 with nothing changed when the edge is absent
// or the arrays are too small.
int RootTreeOnEdge(std::span<std::int32_t> vertices, std::span<double> lengths, int n, int& r, int& s) {
  const int edges = 2 * n - 3;
  if (edges < 1 || vertices.size() < 2 * static_cast<std::size_t>(edges + 2) ||
      lengths.size() < static_cast<std::size_t>(edges + 2))
    return 0;
  int a = 0;
  for (int k = 1; k <= edges && a == 0; ++k) {
    const int x = vertices[2 * k - 2], y = vertices[2 * k - 1];
    if ((x == r && y == s) || (x == s && y == r)) a = k;
  }
  if (a == 0) return 0;
  // Frees number n + 1. This has to follow the search above, which compares old numbers.
  for (int k = 0; k < 2 * edges; ++k)
    if (vertices[k] > n) ++vertices[k];
  if (r > n) ++r;
  if (s > n) ++s;
  const int root = 2 * n;
  // Read before slot a is reused for the edge from the root to r.
  const double h = lengths[a - 1] / 2;
  vertices[2 * a - 2] = root;
  vertices[2 * a - 1] = r;
  lengths[a - 1] = h > 0.00002 ? h : 0.00002;
  vertices[2 * (2 * n - 2) - 2] = root;
  vertices[2 * (2 * n - 2) - 1] = s;
  lengths[2 * n - 3] = h > 0.00005 ? h : 0.00002;
  vertices[2 * (2 * n - 1) - 2] = root;
  vertices[2 * (2 * n - 1) - 1] = n + 1;
  lengths[2 * n - 2] = 10.0;
  return root;
}

// Pairs start as kNoEdge, the diagonal included, and edges are entered in both directions before
// the closure fills P.
SquareDistances PathLengths(std::span<const std::int32_t> vertices, std::span<const double> lengths, int edges,
                            int V) {
  SquareDistances A(V), P(V);
  for (int x = 0; x <= V; ++x)
    for (int y = 0; y <= V; ++y) A[x][y] = kNoEdge;
  for (int k = 0; k < edges; ++k) A[vertices[2 * k]][vertices[2 * k + 1]] = A[vertices[2 * k + 1]][vertices[2 * k]] = lengths[k];
  CloseOverVertices(A, P, V);
  return P;
}

// The first fitting edge in list order wins, numbered from 1. With a saved split, one side must
// have as many leaves as the split, all of them in it.
int FindGeneRootEdge(std::span<const std::int32_t> vertices, int n, const TreeAdjacency& A,
                     const std::vector<int>* savedSplit) {
  if (savedSplit != nullptr && savedSplit->empty()) return -1;
  for (int k = 1; k <= 2 * n - 3; ++k) {
    const int first = vertices[2 * k - 2], second = vertices[2 * k - 1];
    const RootedTree t1 = RootedTree::Grow(A, second, first, second);
    const RootedTree t2 = RootedTree::Grow(A, first, first, second);
    const int c1 = t1.CountTreeLeaves(t1.Root()), c2 = t2.CountTreeLeaves(t2.Root());
    if (savedSplit != nullptr) {
      const int c = static_cast<int>(savedSplit->size());
      if ((c1 == c && t1.CountLeavesInSet(t1.Root(), *savedSplit) == c) ||
          (c2 == c && t2.CountLeavesInSet(t2.Root(), *savedSplit) == c))
        return k;
    } else if (2 * std::abs(c2 - c1) < c1 + c2) {
      // Without a split, the sides must differ by less than half the leaves: 3 against 5 passes (4
      // < 8), 2 against 6 does not (8 < 8).
      return k;
    }
  }
  return -1;
}

std::vector<int> WriteGeneRoot(const TreeAdjacency& A, int u, int v) {
  const RootedTree tree = RootedTree::Grow(A, u, u, v);
  return tree.WriteLeafList(tree.Root());
}

// Looks for a row where the clade's leaves share a value that no other object has. In a row 0 0 1
// 1 with leaves {1, 2}, s is 0, marking gives 2 2 1 1, and no 0 remains, so it matches.
bool ExtractCladeMatrix(std::span<const int> leaves, BipartitionMatrix& table, int n, SubtreeBlock& submatrix,
                        const SquareDistances& P) {
  if (leaves.empty()) return false;
  for (int row = 1; row <= 2 * n - 3; ++row) {
    std::uint8_t* entries = table[row];
    const std::uint8_t s = entries[leaves[0]];
    bool ok = true;
    for (int leaf : leaves) {
      if (entries[leaf] == s) {
        entries[leaf] = 2;
      } else {
        ok = false;
      }
    }
    for (int j = 1; j <= n && ok; ++j) ok = entries[j] != s;
    if (ok) {
      submatrix.leaves.assign(leaves.begin(), leaves.end());
      FillSubmatrix(submatrix, P);
      return true;
    }
  }
  return false;
}

// Stops after the first pass without an exchange, so a sorted list costs one pass.
void BubbleSortInts(std::span<int> list) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::size_t k = 1; k < list.size(); ++k) {
      if (list[k - 1] > list[k]) {
        std::swap(list[k - 1], list[k]);
        exchanged = true;
      }
    }
  }
}

}  // namespace kauri
