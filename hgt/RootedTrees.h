// Rooted views of the unrooted trees of the complete-transfer search: node trees grown from a
// tree's adjacency, rooting a tree on an edge with a root vertex and a root leaf, the leaf set of
// every subtree (SubtreeBlock) with the path lengths among its leaves, the choice of the gene
// tree's root edge and its saved split, and the clade test of the sub-tree constraint.
//
// A tree of n leaves has leaves 1..n and inner vertices n+1..2n-2; its rooted form (after
// RootTreeOnEdge) has the root leaf n+1, inner vertices n+2..2n-1 and the root vertex 2n.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/Bipartitions.h"

namespace kauri {

// The adjacency of a tree over vertices 1..V: each vertex's neighbours in ascending order, with the
// lengths of the edges to them.
class TreeAdjacency {
 public:
  struct Link {
    int vertex;
    double length;
  };
  TreeAdjacency() = default;
  explicit TreeAdjacency(int V) : links_(static_cast<std::size_t>(V) + 1) {}
  // The first `edges` edges of an edge list over vertices 1..V.
  static TreeAdjacency FromEdges(std::span<const std::int32_t> vertices, std::span<const double> lengths, int edges,
                                 int V);
  [[nodiscard]] int VertexCount() const { return static_cast<int>(links_.size()) - 1; }
  void AddEdge(int u, int v, double length);
  // Removes the edge {u, v} when there is one.
  void RemoveEdge(int u, int v);
  [[nodiscard]] bool HasEdge(int u, int v) const;
  [[nodiscard]] const std::vector<Link>& Neighbours(int v) const { return links_[static_cast<std::size_t>(v)]; }

 private:
  std::vector<std::vector<Link>> links_;
};

// A rooted binary tree of RootedTreeNodes: every node keeps the number of the tree vertex it stands
// for; a node without a right child is a leaf.
struct RootedTreeNode {
  int vertex = 0;
  int left = -1;   // node indices, -1 for none
  int right = -1;
};

class RootedTree {
 public:
  // The tree grown from v, each node taking as its left and right child the trees of its first two
  // neighbours in ascending order that it has not yet been joined to (the edge {v, cut} and the
  // edge to each node's parent are left out). Equivalent to growing from a copy of the adjacency
  // matrix whose edges are used up as they are followed.
  static RootedTree Grow(const TreeAdjacency& A, int v, int cutA = 0, int cutB = 0);

  [[nodiscard]] bool Empty() const { return nodes_.empty(); }
  [[nodiscard]] int Root() const { return nodes_.empty() ? -1 : 0; }
  [[nodiscard]] const RootedTreeNode& Node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
  [[nodiscard]] bool IsLeaf(int index) const { return Node(index).right < 0; }

  // 1 for a leaf, else the sum over the two children.
  [[nodiscard]] int CountTreeLeaves(int node) const;
  // The leaves under the node whose vertex number is in `list`.
  [[nodiscard]] int CountLeavesInSet(int node, std::span<const int> list) const;
  // The node standing for v (searching the node, then its right subtree, then its left), or -1.
  [[nodiscard]] int FindTreeNode(int node, int v) const;
  // The vertex numbers of the leaves under the node, right subtree before left.
  [[nodiscard]] std::vector<int> WriteLeafList(int node) const;
  // The nodes in an order that puts every node after its children.
  [[nodiscard]] std::vector<int> PostOrder() const;

 private:
  std::vector<RootedTreeNode> nodes_;
};

// The leaf set of one subtree: its leaves in ascending order and, once filled, the k x k path
// lengths among them (row-major, entry [a][b] at a * k + b for leaves a, b counted from 0).
struct SubtreeBlock {
  std::vector<int> leaves;
  std::vector<double> matrix;
  [[nodiscard]] int Count() const { return static_cast<int>(leaves.size()); }
  [[nodiscard]] double At(int a, int b) const {
    return matrix[static_cast<std::size_t>(a) * leaves.size() + static_cast<std::size_t>(b)];
  }
};

// block.matrix = P restricted to block.leaves.
void FillSubmatrix(SubtreeBlock& block, const SquareDistances& P);

// The union of two ascending lists, ascending.
[[nodiscard]] std::vector<int> MergeSortedLeaves(std::span<const int> a, std::span<const int> b);

// For every node of the tree: blocks[vertex].leaves = its leaves (a leaf: its own vertex).
void CollectLeafSets(const RootedTree& tree, std::vector<SubtreeBlock>& blocks);

// The tree rooted on the edge {u, v}: the leaf sets of every vertex 1..2n-2 (both sides), matrices
// not filled. `blocks` gets room for 2n-2 vertices.
void LeafSetsRootedOnEdge(const TreeAdjacency& A, int u, int v, int n, std::vector<SubtreeBlock>& blocks);
// The tree rooted at vertex v, its edge to the root leaf n cut: every vertex 1..2n-2 but n.
void LeafSetsRootedAtVertex(const TreeAdjacency& A, int v, int n, std::vector<SubtreeBlock>& blocks);

// Roots the tree of n leaves (2n-3 edges; the arrays have room for 2n-1) on the edge {r, s}: the
// inner vertices and r and s are raised by one, that edge becomes (2n, r) and edges 2n-2 = (2n, s)
// and 2n-1 = (2n, n+1) are added; its old length h is split into h/2 (at least 0.00002) and h/2
// (0.00002 when at most 0.00005), the root leaf's edge is 10. Returns the root vertex 2n, or 0 when
// {r, s} is no edge (nothing changed then).
[[nodiscard]] int RootTreeOnEdge(std::span<std::int32_t> vertices, std::span<double> lengths, int n, int& r, int& s);

// Path lengths between every two of the vertices 1..V of the tree of `edges` edges, by the closure
// of its adjacency matrix over each intermediate vertex in turn (so with the closure's sums).
[[nodiscard]] SquareDistances PathLengths(std::span<const std::int32_t> vertices, std::span<const double> lengths,
                                          int edges, int V);

// The gene tree's root edge (1..2n-3), or -1 when none qualifies. Without a saved split: the first
// edge, in edge-list order, whose larger side has fewer than three times the leaves of the smaller.
// With one (a replicate run): the first edge one of whose sides holds exactly the saved leaves;
// an empty saved split finds none.
[[nodiscard]] int FindGeneRootEdge(std::span<const std::int32_t> vertices, int n, const TreeAdjacency& A,
                                   const std::vector<int>* savedSplit);

// The leaves on u's side of the gene root: of the edge {u, v}, or, after rooting on it, of the root
// vertex; in the order of WriteLeafList.
[[nodiscard]] std::vector<int> WriteGeneRoot(const TreeAdjacency& A, int u, int v);

// Whether the k listed leaves (ascending) form exactly one side of some row 1..2n-3 of the table;
// the table is used up by the test (entries of the listed leaves in the rows examined become 2).
// On success `submatrix` receives P restricted to the list.
[[nodiscard]] bool ExtractCladeMatrix(std::span<const int> leaves, BipartitionMatrix& table, int n,
                                      SubtreeBlock& submatrix, const SquareDistances& P);

// Ascending by passes of adjacent exchanges until a pass exchanges nothing.
void BubbleSortInts(std::span<int> list);

}  // namespace kauri
