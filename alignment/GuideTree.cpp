#include "alignment/GuideTree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <stdexcept>
#include <system_error>

#include "alignment/EngineUtilities.h"
#include "alignment/TreeWeights.h"

namespace kauri::alignment {

namespace {

// Distances d(i, j), i < j, of the live nodes, by column: column(j)[i - 1] holds d(i, j).
class Triangle {
 public:
  explicit Triangle(int n) : cells_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2) {}
  [[nodiscard]] double* column(int j) {
    return cells_.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(j - 2) / 2;
  }
  [[nodiscard]] double& at(int i, int j) { return i < j ? column(j)[i - 1] : column(i)[j - 1]; }

 private:
  std::vector<double> cells_;
};

double Tidy(double length) { return std::abs(length) < 0.0001 ? 0.0 : length; }

}  // namespace

NeighborJoiningTree neighbor_joining(const DistanceMatrix& tmat, int first, int n) {
  NeighborJoiningTree tree;
  const auto size = static_cast<std::size_t>(n) + 1;
  tree.left.assign(size, 0);
  tree.right.assign(size, 0);
  tree.left_branch.assign(size, 0.0);
  tree.right_branch.assign(size, 0.0);

  Triangle d(n);
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) d.at(i, j) = tmat.at(first + i - 1, first + j - 1);

  // Per node: its distances to lower-numbered (low) and to higher-numbered (high) live nodes
  // summed apart, its height, and the part of the tree it stands for.
  std::vector<double> low(size, 0.0), high(size, 0.0), height(size, 0.0), total(size, 0.0);
  std::vector<int> part(size), live;
  for (int i = 1; i <= n; ++i) {
    part[static_cast<std::size_t>(i)] = i;
    live.push_back(i);
  }
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) low[static_cast<std::size_t>(j)] += d.at(i, j);
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) high[static_cast<std::size_t>(i)] += d.at(i, j);

  double r = n;
  for (int c = 1; c <= n - 3; ++c) {
    double sum = 0.0;
    for (const int k : live) sum += low[static_cast<std::size_t>(k)];
    for (const int k : live) total[static_cast<std::size_t>(k)] = low[static_cast<std::size_t>(k)] + high[static_cast<std::size_t>(k)];
    const double r2 = r - 2.0;
    const double twice = sum * 2.0;
    double smallest = r2 * 199998.0;
    int mi = 0, mj = 0;
    for (std::size_t jj = 1; jj < live.size(); ++jj) {
      const int j = live[jj];
      const double* dj = d.column(j);
      const double tj = total[static_cast<std::size_t>(j)];
      for (std::size_t ii = 0; ii < jj; ++ii) {
        const int i = live[ii];
        const double value = r2 * dj[i - 1] + twice - total[static_cast<std::size_t>(i)] - tj;
        if (value < smallest) {
          smallest = value;
          mi = i;
          mj = j;
        }
      }
    }
    if (mi == 0) {  // no pair below the bound (distances that are not numbers): join the first two
      mi = live[0];
      mj = live[1];
    }
    const auto si = static_cast<std::size_t>(mi), sj = static_cast<std::size_t>(mj);

    double dmin = d.at(mi, mj);
    const double dio = (total[si] - dmin) / r2;
    const double djo = (total[sj] - dmin) / r2;
    double bi = (dmin + dio - djo) * 0.5;
    double bj = dmin - bi;
    bi -= height[si];
    bj -= height[sj];
    tree.left[static_cast<std::size_t>(c)] = part[si];
    tree.right[static_cast<std::size_t>(c)] = part[sj];
    tree.left_branch[static_cast<std::size_t>(c)] = Tidy(bi);
    tree.right_branch[static_cast<std::size_t>(c)] = Tidy(bj);
    part[si] = -c;

    if (dmin <= 0.0) dmin = 0.000001;
    height[si] = dmin * 0.5;
    r -= 1.0;
    live.erase(std::find(live.begin(), live.end(), mj));

    // The joined node's distances are the means of its two parts'.
    for (const int k : live) {
      if (k == mi) continue;
      const auto sk = static_cast<std::size_t>(k);
      const double dki = d.at(k, mi), dkj = d.at(k, mj);
      const double da = (dki + dkj) * 0.5;
      (k < mi ? high[sk] : low[sk]) -= dki;
      (k < mj ? high[sk] : low[sk]) -= dkj;
      (k < mi ? high[sk] : low[sk]) += da;
      d.at(k, mi) = da;
    }
    low[si] = high[si] = 0.0;
    for (const int k : live) {
      if (k < mi) low[si] += d.at(k, mi);
      if (k > mi) high[si] += d.at(mi, k);
    }
    low[sj] = high[sj] = 0.0;
  }

  const int l1 = live[0], l2 = live[1], l3 = live[2];
  const double a = (d.at(l1, l2) + d.at(l1, l3) - d.at(l2, l3)) * 0.5;
  const double b = d.at(l1, l2) - a;
  const double c = d.at(l1, l3) - a;
  const std::array<int, 3> three = {l1, l2, l3};
  const std::array<double, 3> lengths = {a, b, c};
  for (std::size_t g = 0; g < 3; ++g) {
    const auto s = static_cast<std::size_t>(three[g]);
    tree.groups[g] = part[s];
    tree.group_branch[g] = Tidy(lengths[g] - height[s]);
  }
  return tree;
}

namespace {

// "%7.5f" without the locale's decimal separator.
void AppendLength(std::string& out, double value, int width) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
  const std::string_view digits(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), ' ');
  out.append(digits);
}

}  // namespace

GuideTreeText write_guide_tree(const SequenceSet& set, int first, int count) {
  GuideTreeText out;
  const auto name = [&](int k) -> const std::string& { return set.seq_names[static_cast<std::size_t>(first + k - 1)]; };
  if (count < 2) return out;
  if (count == 2) {
    const double half = set.tmat.at(first, first + 1) / 2.0;
    out.text = "(" + name(1) + ":";
    AppendLength(out.text, half, 0);
    out.text += "," + name(2) + ":";
    AppendLength(out.text, half, 0);
    out.text += ");\n";
    out.leaf_sequences = {first, first + 1};
    return out;
  }

  const NeighborJoiningTree nj = neighbor_joining(set.tmat, first, count);
  // What is left to write, last item first: a part of the tree, or a piece of text.
  struct Item {
    int part = 0;         // a sequence (> 0) or a cycle's node (< 0); 0: the text below
    const char* text = "";
    double length = 0.0;  // written after the text when `with_length`
    bool with_length = false;
  };
  std::vector<Item> todo;
  const auto push_text = [&](const char* text) { todo.push_back({0, text, 0.0, false}); };
  const auto push_length = [&](const char* before, double length, const char* after) {
    push_text(after);
    todo.push_back({0, before, length, true});
  };
  out.text = "(\n";
  push_length(":", nj.group_branch[2], ");\n");
  todo.push_back({nj.groups[2]});
  push_length(":", nj.group_branch[1], ",\n");
  todo.push_back({nj.groups[1]});
  push_length(":", nj.group_branch[0], ",\n");
  todo.push_back({nj.groups[0]});
  while (!todo.empty()) {
    const Item item = todo.back();
    todo.pop_back();
    if (item.part > 0) {
      out.text += name(item.part);
      out.leaf_sequences.push_back(first + item.part - 1);
    } else if (item.part < 0) {
      const auto c = static_cast<std::size_t>(-item.part);
      out.text += "(\n";
      push_length(":", nj.right_branch[c], ")\n");
      todo.push_back({nj.right[c]});
      push_length(":", nj.left_branch[c], ",\n");
      todo.push_back({nj.left[c]});
    } else {
      out.text += item.text;
      if (item.with_length) AppendLength(out.text, item.length, 7);
    }
  }
  return out;
}

namespace {

// A reason the guide tree cannot be read.
struct TreeTextError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the tree text node by node with a stack of its own, so that deep trees need no deep
// recursion. A node's text ends with the character after it, which its parent looks at next.
class GuideTreeReader {
 public:
  GuideTreeReader(std::string_view text, GuideTree& tree) : text_(text), tree_(tree) {}

  void Read() {
    SkipBlanks();
    if (Peek() != '(') throw TreeTextError("it does not begin with '('");
    tree_.rooted_tree = true;
    tree_.distance_tree = true;
    const int start = NewNode();
    frames_.push_back({start, -1, 0});
    while (!frames_.empty()) Step();
    tree_.root = start;
  }

 private:
  struct Frame {
    int node;
    int parent;
    int stage;  // 0: not begun; 1, 2, 3: that many children read
  };

  int Peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  int Get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1; }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsWhiteSpace(text_[pos_])) ++pos_;
  }

  int NewNode() {
    tree_.nodes.emplace_back();
    return static_cast<int>(tree_.nodes.size()) - 1;
  }
  void AddChildren(int node, int parent) {
    tree_[node].parent = parent;
    const int left = NewNode();
    const int right = NewNode();
    tree_[node].left = left;
    tree_[node].right = right;
  }

  void Step() {
    Frame f = frames_.back();
    switch (f.stage) {
      case 0: {
        SkipBlanks();
        const int c = Get();
        if (c < 0) throw TreeTextError("it ends early");
        if (c == '(') {
          tree_.all_nodes.push_back(f.node);
          AddChildren(f.node, f.parent);
          frames_.back().stage = 1;
          frames_.push_back({tree_[f.node].left, f.node, 0});
          return;
        }
        ReadLeaf(f, static_cast<char>(c));
        return;
      }
      case 1:
        if (ch_ != ',') throw TreeTextError("a group has a single member");
        frames_.back().stage = 2;
        frames_.push_back({tree_[f.node].right, f.node, 0});
        return;
      case 2:
        if (ch_ == ',') {
          if (f.parent != -1) throw TreeTextError("a group of three lies below the top");
          const int top = InsertAbove(f.node);
          tree_.all_nodes.push_back(top);
          tree_.rooted_tree = false;
          frames_.back() = {top, f.parent, 3};
          frames_.push_back({tree_[top].right, top, 0});
          return;
        }
        Close(f);
        return;
      default:
        if (ch_ == ',') throw TreeTextError("a group has more than three members");
        Close(f);
        return;
    }
  }

  void ReadLeaf(const Frame& f, char c) {
    tree_.all_nodes.push_back(f.node);
    tree_.tree_leaves.push_back(f.node);
    std::string name(1, c);
    for (;;) {
      const int next = Get();
      if (next < 0) throw TreeTextError("it ends early");
      ch_ = next;
      if (next == ':' || next == ',' || next == ')') break;
      if (name.size() < static_cast<std::size_t>(kGuideTreeNameLength)) name += static_cast<char>(next);
    }
    if (ch_ != ':') tree_.distance_tree = false;
    tree_[f.node].leaf = 1;
    Finish(f, std::move(name));
  }

  // After a group's last member: its ')' and the character after it.
  void Close(const Frame& f) {
    if (ch_ != ')') throw TreeTextError("a group is not closed by ')'");
    SkipBlanks();
    ch_ = Get();
    Finish(f, std::string());
  }

  // The node's length when the current character is ':', then its links and name.
  void Finish(const Frame& f, std::string name) {
    float dist = 0.0f;
    if (ch_ == ':') {
      SkipBlanks();
      dist = ReadLength();
      SkipBlanks();
      ch_ = Get();
    }
    GuideTreeNode& node = tree_[f.node];
    node.parent = f.parent;
    node.name = std::move(name);
    node.dist = dist;
    frames_.pop_back();
  }

  // A 32-bit number; none there reads as 0 and leaves the text as it was.
  float ReadLength() {
    std::size_t at = pos_;
    if (at < text_.size() && text_[at] == '+') ++at;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text_.data() + at, text_.data() + text_.size(), value);
    if (ec == std::errc::invalid_argument) return 0.0f;
    if (ec != std::errc()) throw TreeTextError("a branch length is out of range");
    pos_ = static_cast<std::size_t>(end - text_.data());
    return value;
  }

  // A node above `node`: `node` on its left, a new node for the third member on its right.
  int InsertAbove(int node) {
    const int top = NewNode();
    const int right = NewNode();
    GuideTreeNode& t = tree_[top];
    t.left = node;
    t.right = right;
    t.parent = tree_[node].parent;
    tree_[node].parent = top;
    return top;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int ch_ = -1;  // the character after the node read last
  GuideTree& tree_;
  std::vector<Frame> frames_;
};

// The leaf distances on the two sides of a candidate root: their means' difference, in 32-bit
// floating point, and the largest distance.
struct SideMeans {
  float lsum = 0.0f, rsum = 0.0f, depth = 0.0f;
  int nl = 0, nr = 0;
  void Add(bool left, float d) {
    if (left) {
      lsum += d;
      ++nl;
    } else {
      rsum += d;
      ++nr;
    }
  }
  void Reach(float d) {
    if (d > depth) depth = d;
  }
  [[nodiscard]] float Difference() const { return lsum / static_cast<float>(nl) - rsum / static_cast<float>(nr); }
};

// Rooting an unrooted tree where the mean leaf depths on both sides balance.
class Rooting {
 public:
  explicit Rooting(GuideTree& tree) : t_(tree), on_path_(tree.nodes.size(), -1) {}

  // The difference of the mean leaf distances left and right of x taken as a root, and the
  // largest of them.
  float RootMeanDifference(int x, float& depth) const {
    SideMeans sides;
    for (const int leaf : t_.tree_leaves) {
      int p = leaf;
      float dist = 0.0f;
      while (t_[p].parent != x && t_[p].parent != -1) {
        dist += t_[p].dist;
        p = t_[p].parent;
      }
      const bool left = p == t_[x].left;
      dist += t_[p].dist;
      sides.Add(left, dist);
      sides.Reach(dist);
    }
    depth = sides.depth;
    return sides.Difference();
  }

  // The same with a root on the branch above x: the leaves below x on the right, the others on
  // the left, each at its distance through the common ancestor of it and x.
  float NodeMeanDifference(int x, float& depth) {
    path_.clear();
    cumulative_.clear();
    float dist = 0.0f;
    for (int p = x; p != -1; p = t_[p].parent) {
      on_path_[static_cast<std::size_t>(p)] = static_cast<int>(path_.size());
      path_.push_back(p);
      dist += t_[p].dist;
      cumulative_.push_back(dist);
    }
    SideMeans sides;
    for (const int leaf : t_.tree_leaves) {
      bool left = false;
      float d = 0.0f;
      int k = 0;
      if (leaf != x) {
        left = true;
        int p = leaf;
        bool found = false;
        while (!found && t_[p].parent != -1) {
          const int at = on_path_[static_cast<std::size_t>(t_[p].parent)];
          if (at >= 0) {
            found = true;
            k = at;
          }
          d += t_[p].dist;
          p = t_[p].parent;
        }
        if (p == x) left = false;
      }
      sides.Add(left, d);
      if (left && k >= 1) sides.lsum += cumulative_[static_cast<std::size_t>(k - 1)];
      sides.Reach(d);
    }
    for (const int p : path_) on_path_[static_cast<std::size_t>(p)] = -1;
    depth = sides.depth;
    return sides.Difference();
  }

  // The root of the shallowest balanced tree; `start` is the first node of the text.
  int Reroot(int start) {
    int chosen = start;
    bool first = true;
    float smallest_depth = 1.0f, difference = 0.0f;
    for (const int p : t_.all_nodes) {
      float depth = 0.0f;
      const float diff = t_[p].parent == -1 ? RootMeanDifference(p, depth) : NodeMeanDifference(p, depth);
      if (diff == 0.0f || (diff > 0.0f && diff < 2.0f * t_[p].dist)) {
        if (depth < smallest_depth || first) {
          first = false;
          chosen = p;
          smallest_depth = depth;
          difference = diff;
        }
      }
    }
    if (chosen == start) {
      difference = t_[t_[start].left].dist + t_[t_[start].right].dist;
      chosen = t_[start].right;
    }
    // The top node balances as it is: it stays the root.
    if (t_[chosen].parent == -1) return chosen;
    return InsertRootAbove(chosen, difference);
  }

  // A new root on the branch above p, at half the difference from p (within the branch); the
  // links from p's parent up to the old top turn round and the old top, left with one child,
  // goes.
  int InsertRootAbove(int p, float difference) {
    const int root = static_cast<int>(t_.nodes.size());
    t_.nodes.emplace_back();
    const int t = t_[p].parent;
    float previous = t_[t].dist;
    t_[p].parent = root;
    const float old = t_[p].dist;
    float dist = difference / 2.0f;
    if (dist < 0.0f) dist = 0.0f;
    if (dist > old) dist = old;
    t_[p].dist = dist;
    t_[t].dist = old - dist;
    GuideTreeNode& r = t_[root];
    r.left = t;
    r.right = p;
    if (t_[t].left == p)
      t_[t].left = t_[t].parent;
    else
      t_[t].right = t_[t].parent;
    int prev = t;
    int q = t_[t].parent;
    t_[t].parent = root;
    while (q != -1) {
      int& towards = t_[q].left == prev ? t_[q].left : t_[q].right;
      towards = t_[q].parent;
      t_[q].parent = prev;
      const float kept = t_[q].dist;
      t_[q].dist = previous;
      previous = kept;
      prev = q;
      q = towards;
    }
    // prev is the old top: its one child takes its place.
    GuideTreeNode& top = t_[prev];
    const bool keep_right = top.left == -1;
    const int child = keep_right ? top.right : top.left;
    t_[child].dist += top.dist;
    t_[child].parent = top.parent;
    GuideTreeNode& above = t_[top.parent];
    (above.left == prev ? above.left : above.right) = child;
    (keep_right ? top.right : top.left) = -1;
    return root;
  }

 private:
  GuideTree& t_;
  std::vector<int> on_path_;  // a node's position on the current path, -1 when off it
  std::vector<int> path_;
  std::vector<float> cumulative_;
};

// The name as the tree compares it: the first 30 characters, A-Z in lower case, blanks as '_'.
std::string TreeName(std::string_view name, bool blanks) {
  std::string out(name.substr(0, kGuideTreeNameLength));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (blanks && c == ' ') c = '_';
  }
  return out;
}

}  // namespace

bool load_guide_tree(const GuideTreeText& text, const SequenceSet& set, int first, int last, GuideTree& tree,
                     EngineReport& report) {
  tree = GuideTree();
  const int n = last - first;
  try {
    GuideTreeReader(text.text, tree).Read();
    const int leaves = static_cast<int>(tree.tree_leaves.size());
    if (leaves != n)
      throw TreeTextError("it has " + std::to_string(leaves) + " leaves for " + std::to_string(n) + " sequences");
    if (!tree.distance_tree && !tree.rooted_tree) throw TreeTextError("it is unrooted and has no branch lengths");
    if (!tree.rooted_tree) tree.root = Rooting(tree).Reroot(tree.root);
    count_leaves_below(tree);

    if (static_cast<int>(text.leaf_sequences.size()) != leaves)
      throw TreeTextError("its leaves are not matched to the sequences");
    tree.seq_leaf.assign(static_cast<std::size_t>(n), -1);
    for (int k = 0; k < leaves; ++k) {
      const int s = text.leaf_sequences[static_cast<std::size_t>(k)];
      if (s <= first || s > last || tree.seq_leaf[static_cast<std::size_t>(s - first - 1)] != -1)
        throw TreeTextError("its leaves are not matched to the sequences");
      const int leaf = tree.tree_leaves[static_cast<std::size_t>(k)];
      const std::string& name = set.seq_names[static_cast<std::size_t>(s)];
      if (TreeName(name, true) != TreeName(tree[leaf].name, false))
        throw TreeTextError("sequence " + name + " is not on its leaf");
      tree.seq_leaf[static_cast<std::size_t>(s - first - 1)] = leaf;
    }
    return true;
  } catch (const TreeTextError& e) {
    ReplaceWithError(report, std::string("The guide tree cannot be read: ") + e.what() + ".");
  } catch (const std::bad_alloc&) {
    ReplaceWithError(report, kOutOfMemory);
  } catch (const std::length_error&) {
    ReplaceWithError(report, kOutOfMemory);
  }
  tree = GuideTree();
  return false;
}

}  // namespace kauri::alignment
