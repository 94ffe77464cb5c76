/*
 * Turns a rooted guide tree into sequence weights, profile merge groups and pairwise identities.
 * The walks climb parent links from a sequence's leaf, with -1 marking the end above the root,
 * except in build_group_sets, which descends from the root. count_leaves_below must have filled
 * `order` before compute_sequence_weights runs, because leaf_weight divides by it. The group sets
 * and the identities do not read `order`, so they can be built without that step.
 */
#include "alignment/TreeWeights.h"

#include <algorithm>

#include "alignment/EngineUtilities.h"

namespace kauri::alignment {

void count_leaves_below(GuideTree& tree) {
  for (GuideTreeNode& node : tree.nodes) node.order = 0;
  for (const int leaf : tree.tree_leaves)
    for (int p = leaf; p != -1; p = tree[p].parent) ++tree[p].order;
}

int leaf_weight(const GuideTree& tree, int entry) {
  float weight = 0.0f;
  // A branch shared by several leaves is split evenly between them. A leaf with dist 0.25 and
  // order 1 under a node with dist 0.5 and order 2 gets 0.25 + 0.25 = 0.5, which returns 50.
  for (int p = tree.seq_leaf[static_cast<std::size_t>(entry)]; tree[p].parent != -1; p = tree[p].parent)
    weight += tree[p].dist / static_cast<float>(tree[p].order);
  return TruncateTowardZero(static_cast<float>(weight * 100.0));
}

void compute_sequence_weights(const GuideTree& tree, int first, int last, bool noweights, std::vector<int>& weights) {
  const int n = last - first;
  if (n <= 0) return;
  const auto at = [&](int i) -> int& { return weights[static_cast<std::size_t>(i)]; };
  if (n < 2 || !tree.distance_tree || noweights) {
    for (int i = first; i < last; ++i) at(i) = 100 / n;
    return;
  }
  std::vector<long long> raw(static_cast<std::size_t>(n));
  long long sum = 0;
  for (int i = first; i < last; ++i) {
    // Tree entries count from 0 while weights start at `first`, hence the shift.
    raw[static_cast<std::size_t>(i - first)] = leaf_weight(tree, i - first);
    sum += raw[static_cast<std::size_t>(i - first)];
  }
  // When all raw weights truncate to 0, equal ones replace them, which also avoids dividing by
  // zero below.
  if (sum == 0) {
    for (long long& w : raw) w = 1;
    sum = n;
  }
  for (int i = first; i < last; ++i) {
    // Raw weights 30, 50 and 120 become 15, 25 and 60. Division truncates, so the total can miss
    // 100, and the floor of 1 can raise it.
    const long long w = raw[static_cast<std::size_t>(i - first)] * 100 / sum;
    at(i) = w < 1 ? 1 : static_cast<int>(std::min<long long>(w, 2147483647LL));
  }
}

std::vector<GroupSet> build_group_sets(const GuideTree& tree, int first, int last) {
  std::vector<GroupSet> sets;
  const int n = last - first;
  if (n < 2) return sets;
  // Number the leaves in the order of a walk from the root, so that the leaves below a node are
  // the numbers from[node] .. to[node].
  const std::size_t size = tree.nodes.size();
  std::vector<int> from(size, 0), to(size, 0), postorder;
  int leaves = 0;
  struct Visit {
    int node;
    bool done;
  };
  std::vector<Visit> stack = {{tree.root, false}};
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    const GuideTreeNode& node = tree[v.node];
    const auto s = static_cast<std::size_t>(v.node);
    if (v.done) {
      to[s] = leaves;
      if (node.leaf == 0) postorder.push_back(v.node);
      continue;
    }
    from[s] = leaves + 1;
    if (node.leaf != 0) {
      ++leaves;
      to[s] = leaves;
      continue;
    }
    // An inner node goes back on the stack below its children, so its second visit comes after
    // both subtrees and can close its range. Right is pushed before left so that left is walked
    // first.
    stack.push_back({v.node, true});
    if (node.right != -1) stack.push_back({node.right, false});
    if (node.left != -1) stack.push_back({node.left, false});
  }
  std::vector<int> number(static_cast<std::size_t>(n) + 1);
  for (int s = 1; s <= n; ++s) number[static_cast<std::size_t>(s)] = from[static_cast<std::size_t>(tree.seq_leaf[static_cast<std::size_t>(s - 1)])];
  const auto below = [&](int node, int leaf_number) {
    return node != -1 && leaf_number >= from[static_cast<std::size_t>(node)] && leaf_number <= to[static_cast<std::size_t>(node)];
  };
  // For the tree ((1,3),2) the leaf numbers of sequences 1, 2, 3 are 1, 3, 2. The inner node
  // yields 1, 0, 2 for them and the root yields 1, 2, 1.
  for (const int p : postorder) {
    GroupSet set(static_cast<std::size_t>(n) + 1, 0);
    for (int s = 1; s <= n; ++s) {
      const int k = number[static_cast<std::size_t>(s)];
      if (below(tree[p].left, k))
        set[static_cast<std::size_t>(s)] = 1;
      else if (below(tree[p].right, k))
        set[static_cast<std::size_t>(s)] = 2;
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

int check_tree_distances(const GuideTree& tree, DistanceMatrix& tmat, int n) {
  if (n < 2) {
    for (int i = 1; i <= n; ++i) tmat[i][i] = 0.0;
    return 1;
  }
  // Position of each node on the current leaf's path to the root, or -1 when it is off that path.
  std::vector<int> on_path(tree.nodes.size(), -1);
  std::vector<int> path;
  std::vector<float> cumulative;
  for (int i = 0; i < n; ++i) {
    path.clear();
    cumulative.clear();
    float dist = 0.0f;
    for (int p = tree.seq_leaf[static_cast<std::size_t>(i)]; p != -1; p = tree[p].parent) {
      on_path[static_cast<std::size_t>(p)] = static_cast<int>(path.size());
      path.push_back(p);
      dist += tree[p].dist;
      cumulative.push_back(dist);
    }
    double* row_i = tmat[i + 1];
    for (int j = 0; j < i; ++j) {
      float d = 0.0f;
      int k = 0;
      // Climbs from leaf j until a parent lies on leaf i's path: that is their lowest common
      // ancestor, at position k.
      for (int p = tree.seq_leaf[static_cast<std::size_t>(j)]; tree[p].parent != -1; p = tree[p].parent) {
        const int at = on_path[static_cast<std::size_t>(tree[p].parent)];
        d += tree[p].dist;
        if (at >= 0) {
          k = at;
          break;
        }
      }
      // cumulative[k - 1] is the length from leaf i to just below the ancestor. Sibling leaves
      // with dist 0.125 and 0.25 give k = 1, distance 0.375 and identity 62.5.
      double distance = k >= 1 ? static_cast<double>(d + cumulative[static_cast<std::size_t>(k - 1)]) : d;
      if (distance < 0.01) distance = 0.01;
      if (distance > 1.0) distance = 1.0;
      const double identity = 100.0 - distance * 100.0;
      row_i[j + 1] = identity;
      tmat[j + 1][i + 1] = identity;
    }
    row_i[i + 1] = 0.0;
    // Clearing just the visited entries readies the map for the next leaf without a pass over all
    // nodes.
    for (const int p : path) on_path[static_cast<std::size_t>(p)] = -1;
  }
  return 1;
}

void free_guide_tree(GuideTree& tree) { tree = GuideTree(); }

}  // namespace kauri::alignment
