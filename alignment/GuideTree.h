// The guide tree of the progressive alignment. Neighbour joining over the pairwise distances
// gives an unrooted tree, written as Newick text with five decimals; reading that text back gives
// the tree in 32-bit lengths, rooted where the mean leaf depths on both sides balance. The text
// stays in memory with the order of its leaves, so each leaf is known by its sequence number and
// names that differ only in case keep leaves of their own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "alignment/EngineReport.h"
#include "alignment/SequenceSet.h"

namespace kauri::alignment {

// The text of a guide tree and the sequence of each of its leaves, in the order of the text.
struct GuideTreeText {
  std::string text;
  std::vector<int> leaf_sequences;
};

// The joins of neighbour joining over n >= 3 sequences, numbered 1..n. Cycle c (1..n-3) joined
// left[c] and right[c]: a positive entry is a sequence, a negative one -c' the node that cycle
// c' formed; left is the part that holds the lower-numbered sequence. Entries 0 are unused.
struct NeighborJoiningTree {
  std::vector<int> left, right;
  std::vector<double> left_branch, right_branch;
  // The three parts left at the end, in increasing order of their lowest sequence, and their
  // branch lengths.
  std::array<int, 3> groups{};
  std::array<double, 3> group_branch{};
};

// Neighbour joining over the distances tmat[i][j], i < j, of sequences first..first+n-1 (taken as
// 1..n; n >= 3); tmat is only read. Lengths below 0.0001 in absolute value become 0.
[[nodiscard]] NeighborJoiningTree neighbor_joining(const DistanceMatrix& tmat, int first, int n);

// The guide tree of sequences first..first+count-1: for count >= 3 neighbour joining written with
// the format "%7.5f", one node per line group; for count 2 the single line
// "(name1:d,name2:d);" with half the pair's distance on each branch. Empty below 2.
[[nodiscard]] GuideTreeText write_guide_tree(const SequenceSet& set, int first, int count);

// One node of the tree read back. Links are node numbers, -1 for none.
struct GuideTreeNode {
  int left = -1;
  int right = -1;
  int parent = -1;
  float dist = 0.0f;  // the branch above the node
  int leaf = 0;       // 1 for a sequence
  int order = 0;      // sequences at or below the node
  std::string name;   // a leaf's name, at most 30 characters
};

struct GuideTree {
  std::vector<GuideTreeNode> nodes;  // every node made, the ones rooting removed included
  int root = -1;
  std::vector<int> all_nodes;    // the nodes in the order the text gave them
  std::vector<int> tree_leaves;  // the leaves in text order
  std::vector<int> seq_leaf;     // entry i - 1: the leaf of sequence i
  bool rooted_tree = true;       // false once a node of three branches was read
  bool distance_tree = true;     // false once a leaf without a length was read

  [[nodiscard]] const GuideTreeNode& operator[](int node) const { return nodes[static_cast<std::size_t>(node)]; }
  [[nodiscard]] GuideTreeNode& operator[](int node) { return nodes[static_cast<std::size_t>(node)]; }
  [[nodiscard]] int sequence_count() const { return static_cast<int>(seq_leaf.size()); }
};

inline constexpr int kGuideTreeNameLength = 30;

// Reads the guide tree of sequences first+1..last (the run passes 0 and seq_count) from `text`,
// roots it when it is unrooted and counts the sequences below every node. Leaf k of the text
// stands for sequence text.leaf_sequences[k], whose name must match the leaf's (first 30
// characters, A-Z in lower case, blanks as '_'). False, with status 0 and the reason in the
// report, when the text cannot be read as such a tree; `tree` is then empty.
[[nodiscard]] bool load_guide_tree(const GuideTreeText& text, const SequenceSet& set, int first, int last,
                                   GuideTree& tree, EngineReport& report);

}  // namespace kauri::alignment
