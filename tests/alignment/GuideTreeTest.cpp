// The guide tree: the neighbour-joining text byte for byte, reading it back rooted, the sequence
// weights, the group sets and the tree identities, names that differ only in case, and texts
// that cannot be read back.
#include <gtest/gtest.h>

#include "AlignmentTestUtil.h"
#include "alignment/GuideTree.h"
#include "alignment/TreeWeights.h"

namespace kauri::alignment {
namespace {

// A set of named sequences whose distance matrix is given (entries i < j, in 64ths so that every
// sum of the joining is exact and its ties are true ties).
SequenceSet Distances(const std::vector<std::string>& names, const std::vector<std::vector<int>>& sixty_fourths) {
  SequenceSet set;
  const int n = static_cast<int>(names.size());
  alloc_sequence_arrays(set, n);
  for (int i = 1; i <= n; ++i) set.seq_names[i] = names[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      set.tmat[i][j] = set.tmat[j][i] = sixty_fourths[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] / 64.0;
  return set;
}

// The tree below `node` as text with the lengths read back, for comparing shapes.
std::string Shape(const GuideTree& tree, int node) {
  const GuideTreeNode& x = tree[node];
  char length[32];
  std::snprintf(length, sizeof length, ":%.5g", static_cast<double>(x.dist));
  std::string out;
  if (x.leaf) return out.append(x.name).append(length);
  return out.append("(").append(Shape(tree, x.left)).append(",").append(Shape(tree, x.right)).append(")").append(length);
}

// Five sequences; Abc and abc differ only in case. Delta and eps join first; then the four live
// nodes tie, as they always do for complementary pairs, and the pair met first (Abc, abc) joins.
const std::vector<std::string> kNames = {"Abc", "abc", "Delta", "eps", "Zeta"};
const std::vector<std::vector<int>> kFive = {
    {0, 7, 28, 30, 33}, {0, 0, 29, 31, 35}, {0, 0, 0, 13, 40}, {0, 0, 0, 0, 44}, {0, 0, 0, 0, 0}};

TEST(GuideTree, NeighbourJoiningText) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::vector<int>> d;
    std::string text;
    std::vector<int> leaves;
  };
  const std::vector<Case> cases = {
      {"five", kNames, kFive,
       "(\n(\nAbc:0.04297,\nabc:0.06641)\n:0.11328,\n(\nDelta:0.08073,\neps:0.12240)\n:0.19141,\nZeta:0.36328);\n",
       {1, 2, 3, 4, 5}},
      {"three: no joining", {"X", "Y", "Z"}, {{0, 16, 32}, {0, 0, 24}, {0, 0, 0}},
       "(\nX:0.18750,\nY:0.06250,\nZ:0.31250);\n", {1, 2, 3}},
      // A and B are identical: their node's height is 0.0000005 and their lengths print as 0.
      {"identical sequences", {"A", "B", "C", "D"}, {{0, 0, 32, 32}, {0, 0, 32, 32}, {0, 0, 0, 16}, {0, 0, 0, 0}},
       "(\n(\nA:0.00000,\nB:0.00000)\n:0.37500,\nC:0.12500,\nD:0.12500);\n", {1, 2, 3, 4}},
      // Distances that no tree fits: a negative length keeps its sign; C is written after A.
      {"negative length", {"A", "B", "C", "D"}, {{0, 32, 8, 32}, {0, 0, 8, 16}, {0, 0, 0, 32}, {0, 0, 0, 0}},
       "(\n(\nA:0.15625,\nC:-0.03125)\n:0.21875,\nB:0.03125,\nD:0.21875);\n", {1, 3, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SequenceSet set = Distances(c.names, c.d);
    const GuideTreeText text = write_guide_tree(set, 1, static_cast<int>(c.names.size()));
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.leaf_sequences, c.leaves);
  }

  SequenceSet two = Distances({"Abc", "abc"}, {{0, 0}, {0, 0}});
  two.tmat[1][2] = two.tmat[2][1] = 0.3;
  EXPECT_EQ(write_guide_tree(two, 1, 2).text, "(Abc:0.15000,abc:0.15000);\n");
  EXPECT_TRUE(write_guide_tree(two, 1, 1).text.empty());
}

TEST(GuideTree, ReadBackRootedWithWeightsGroupsAndIdentities) {
  SequenceSet set = Distances(kNames, kFive);
  const GuideTreeText text = write_guide_tree(set, 1, 5);
  GuideTree tree;
  EngineReport report;
  ASSERT_TRUE(load_guide_tree(text, set, 0, 5, tree, report)) << report.engine_message;
  EXPECT_FALSE(tree.rooted_tree);
  EXPECT_TRUE(tree.distance_tree);
  // The root sits on Zeta's branch, where the mean depths of the two sides balance.
  EXPECT_EQ(Shape(tree, tree.root),
            "(((Abc:0.04297,abc:0.06641):0.11328,(Delta:0.08073,eps:0.1224):0.19141):0.066404,Zeta:0.29688):0");
  EXPECT_EQ(tree[tree.root].order, 5);
  EXPECT_EQ(tree[tree[tree.root].left].order, 4);
  // Abc and abc keep leaves of their own.
  ASSERT_EQ(tree.sequence_count(), 5);
  EXPECT_EQ(tree[tree.seq_leaf[0]].name, "Abc");
  EXPECT_EQ(tree[tree.seq_leaf[1]].name, "abc");

  std::vector<int> weights(6, 0);
  compute_sequence_weights(tree, 0, 5, false, weights);
  EXPECT_EQ(std::vector<int>(weights.begin(), weights.begin() + 5), (std::vector<int>{11, 13, 20, 24, 30}));
  compute_sequence_weights(tree, 0, 5, true, weights);
  EXPECT_EQ(std::vector<int>(weights.begin(), weights.begin() + 5), (std::vector<int>{20, 20, 20, 20, 20}));

  const std::vector<GroupSet> sets = build_group_sets(tree, 0, 5);
  const std::vector<GroupSet> expected = {
      {0, 1, 2, 0, 0, 0}, {0, 0, 0, 1, 2, 0}, {0, 1, 1, 2, 2, 0}, {0, 1, 1, 1, 1, 2}};
  EXPECT_EQ(sets, expected);

  EXPECT_EQ(check_tree_distances(tree, set.tmat, 5), 1);
  // 100 - 100 x the path in 32-bit lengths: Abc-abc 0.04297 + 0.06641, Delta-Zeta the longest.
  EXPECT_DOUBLE_EQ(set.tmat[1][2], 100.0 - static_cast<double>(0.04297f + 0.06641f) * 100.0);
  EXPECT_DOUBLE_EQ(set.tmat[2][1], set.tmat[1][2]);
  EXPECT_DOUBLE_EQ(set.tmat[3][5], 36.458003520965576);
  EXPECT_DOUBLE_EQ(set.tmat[4][5], 32.291001081466675);
  EXPECT_EQ(set.tmat[3][3], 0.0);

  free_guide_tree(tree);
  EXPECT_TRUE(tree.nodes.empty());
  EXPECT_EQ(tree.root, -1);
}

TEST(GuideTree, TwoAndThreeSequences) {
  {
    SequenceSet set = Distances({"Abc", "abc"}, {{0, 0}, {0, 0}});
    set.tmat[1][2] = set.tmat[2][1] = 0.3;
    GuideTree tree;
    EngineReport report;
    ASSERT_TRUE(load_guide_tree(write_guide_tree(set, 1, 2), set, 0, 2, tree, report));
    EXPECT_TRUE(tree.rooted_tree);  // read as written, no rooting
    EXPECT_EQ(Shape(tree, tree.root), "(Abc:0.15,abc:0.15):0");
    std::vector<int> weights(3);
    compute_sequence_weights(tree, 0, 2, false, weights);
    EXPECT_EQ(weights[0], 50);
    EXPECT_EQ(weights[1], 50);
    EXPECT_EQ(build_group_sets(tree, 0, 2), (std::vector<GroupSet>{{0, 1, 2}}));
  }
  {
    SequenceSet set = Distances({"X", "Y", "Z"}, {{0, 16, 32}, {0, 0, 24}, {0, 0, 0}});
    GuideTree tree;
    EngineReport report;
    ASSERT_TRUE(load_guide_tree(write_guide_tree(set, 1, 3), set, 0, 3, tree, report));
    EXPECT_EQ(Shape(tree, tree.root), "((X:0.1875,Y:0.0625):0.09375,Z:0.21875):0");
    std::vector<int> weights(4);
    compute_sequence_weights(tree, 0, 3, false, weights);
    EXPECT_EQ(std::vector<int>(weights.begin(), weights.begin() + 3), (std::vector<int>{42, 18, 38}));
    check_tree_distances(tree, set.tmat, 3);
    EXPECT_DOUBLE_EQ(set.tmat[1][2], 75.0);
    EXPECT_DOUBLE_EQ(set.tmat[2][3], 62.5);
  }
}

// Texts written by hand, with the sequence of each leaf in text order.
struct Crafted {
  std::string text;
  std::vector<int> leaves;
};

GuideTree Load(const Crafted& c, SequenceSet& set, EngineReport& report, bool& ok) {
  GuideTree tree;
  ok = load_guide_tree(GuideTreeText{c.text, c.leaves}, set, 0, set.allocated, tree, report);
  return tree;
}

TEST(TreeWeights, EdgesOfWeightsGroupsAndIdentities) {
  SequenceSet set = Distances({"A", "B", "C", "D"}, std::vector<std::vector<int>>(4, std::vector<int>(4, 0)));
  EngineReport report;
  bool ok = false;

  // Rooted ((A,B),(C,D)): the sets of both pairs, then the root's.
  GuideTree four = Load({"((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1);", {1, 2, 3, 4}}, set, report, ok);
  ASSERT_TRUE(ok) << report.engine_message;
  EXPECT_EQ(build_group_sets(four, 0, 4), (std::vector<GroupSet>{{0, 1, 2, 0, 0}, {0, 0, 0, 1, 2}, {0, 1, 1, 2, 2}}));

  SequenceSet three = Distances({"A", "B", "C"}, std::vector<std::vector<int>>(3, std::vector<int>(3, 0)));
  std::vector<int> weights(4);
  // Every length 0: the raw weights sum to 0, so every weight is 100 / n.
  GuideTree flat = Load({"(A:0,B:0,C:0);", {1, 2, 3}}, three, report, ok);
  ASSERT_TRUE(ok);
  compute_sequence_weights(flat, 0, 3, false, weights);
  EXPECT_EQ(std::vector<int>(weights.begin(), weights.begin() + 3), (std::vector<int>{33, 33, 33}));
  // Leaves at tree distance 0 have identity 99; beyond 1.0 the distance is held at 1.0.
  check_tree_distances(flat, three.tmat, 3);
  EXPECT_DOUBLE_EQ(three.tmat[1][2], 99.0);
  GuideTree far = Load({"(A:0.001,B:0.001,C:2);", {1, 2, 3}}, three, report, ok);
  ASSERT_TRUE(ok);
  check_tree_distances(far, three.tmat, 3);
  EXPECT_DOUBLE_EQ(three.tmat[1][3], 0.0);
  EXPECT_DOUBLE_EQ(three.tmat[1][2], 99.0);

  // A weight that computes to 0 is raised to 1.
  SequenceSet two = Distances({"A", "B"}, {{0, 0}, {0, 0}});
  GuideTree lopsided = Load({"(A:0,B:0.75);", {1, 2}}, two, report, ok);
  ASSERT_TRUE(ok);
  compute_sequence_weights(lopsided, 0, 2, false, weights);
  EXPECT_EQ(weights[0], 1);
  EXPECT_EQ(weights[1], 100);
  // A tree without lengths weighs every sequence alike.
  GuideTree bare = Load({"(A,B);", {1, 2}}, two, report, ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(bare.distance_tree);
  compute_sequence_weights(bare, 0, 2, false, weights);
  EXPECT_EQ(weights[0], 50);
}

TEST(GuideTree, LeafNamesAreComparedAsTheTreeKeepsThem) {
  // A leaf name is cut to 30 characters and compared without case.
  const std::string thirty = "Sequence_with_a_long_name_0123";
  SequenceSet set = Distances({thirty, "b", "c"}, std::vector<std::vector<int>>(3, std::vector<int>(3, 0)));
  EngineReport report;
  bool ok = false;
  GuideTree tree = Load({"(\nSEQUENCE_WITH_A_LONG_NAME_0123456789:0.1,\nB:0.2,\nc:0.3);\n", {1, 2, 3}}, set, report, ok);
  ASSERT_TRUE(ok) << report.engine_message;
  EXPECT_EQ(tree[tree.seq_leaf[0]].name, "SEQUENCE_WITH_A_LONG_NAME_0123");
}

TEST(GuideTree, TextsThatCannotBeReadBackAreFailures) {
  const std::string prefix = "The guide tree cannot be read: ";
  struct Case {
    Crafted tree;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"A:0.1,B:0.2;", {1, 2, 3}}, "it does not begin with '('."},
      {{"", {}}, "it does not begin with '('."},
      {{"(\nA:0.1,\nB:0.2,\nC", {1, 2, 3}}, "it ends early."},
      {{"(A:0.1,B:0.2);", {1, 2}}, "it has 2 leaves for 3 sequences."},
      {{"(A,B,C);", {1, 2, 3}}, "it is unrooted and has no branch lengths."},
      {{"((A:0.1):0.1,B:0.2,C:0.3);", {1, 2, 3}}, "a group has a single member."},
      {{"(A:0.1,(B:0.1,C:0.1,A:0.1):0.2,C:0.3);", {1, 2, 3}}, "a group of three lies below the top."},
      {{"(A:0.1,B:0.2,C:0.3,A:0.1);", {1, 2, 3}}, "a group has more than three members."},
      {{"(A:0.1,B:0.2:C:0.3);", {1, 2, 3}}, "a group is not closed by ')'."},
      {{"(A:1e99,B:0.2,C:0.3);", {1, 2, 3}}, "a branch length is out of range."},
      {{"(A:0.1,B:0.2,C:0.3);", {1, 3, 2}}, "sequence C is not on its leaf."},
      {{"(A:0.1,B:0.2,C:0.3);", {1, 2}}, "its leaves are not matched to the sequences."},
      {{"(A:0.1,B:0.2,C:0.3);", {1, 1, 3}}, "its leaves are not matched to the sequences."},
  };
  SequenceSet set = Distances({"A", "B", "C"}, std::vector<std::vector<int>>(3, std::vector<int>(3, 0)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree.text);
    EngineReport report;
    bool ok = true;
    const GuideTree tree = Load(c.tree, set, report, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(report.engine_status, kStatusError);
    EXPECT_EQ(report.engine_message, prefix + c.reason);
    EXPECT_TRUE(tree.nodes.empty());
  }
}

}  // namespace
}  // namespace kauri::alignment
