// What the progressive alignment draws from the rooted guide tree: a weight for every sequence
// (sequences in crowded parts of the tree weigh less), the group sets that fix the order of the
// profile alignments (one per inner node, children before parents), and the percent identity of
// every pair that the tree implies, which replaces the distances in tmat.
#pragma once

#include <cstdint>
#include <vector>

#include "alignment/GuideTree.h"

namespace kauri::alignment {

// Sets `order` of every node: the sequences at or below it.
void count_leaves_below(GuideTree& tree);

// The raw weight of the sequence at entry `entry` (sequence entry + 1): the sum of dist / order
// over the nodes from its leaf up to the root (excluded), in 32-bit floating point, times 100,
// truncated toward zero.
[[nodiscard]] int leaf_weight(const GuideTree& tree, int entry);

// Writes weights[first..last-1] (sequence i + 1 at entry i): the raw weights scaled to add up to
// about 100, none below 1; 100 / (last - first) each when there are fewer than two sequences,
// the tree has no lengths or `noweights` is set.
void compute_sequence_weights(const GuideTree& tree, int first, int last, bool noweights, std::vector<int>& weights);

// One group set: entry s (1..n) is 1 when sequence s is in the first group of the step, 2 when
// in the second, 0 when it takes no part; entry 0 is unused.
using GroupSet = std::vector<std::uint8_t>;

// The group sets of the tree's inner nodes in post-order (left subtree, right subtree, the node;
// the root's set last), each with the sequences of the node's left child as 1 and of its right
// child as 2. None with fewer than two sequences.
[[nodiscard]] std::vector<GroupSet> build_group_sets(const GuideTree& tree, int first, int last);

// Rewrites tmat over sequences 1..n as the identities the tree implies: 100 - 100 x the path
// length between the two leaves (in 32-bit floating point, held within 0.01 and 1.0), 0 on the
// diagonal. Returns 1: the run always goes on.
int check_tree_distances(const GuideTree& tree, DistanceMatrix& tmat, int n);

// Releases the tree and the reader's lists.
void free_guide_tree(GuideTree& tree);

}  // namespace kauri::alignment
