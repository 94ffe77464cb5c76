/*
 * Fits edge lengths by Gauss-Seidel sweeps, using sums of leaf distances kept for each side of
 * each edge instead of visiting leaf pairs. Plan turns a topology into a fixed list of sum updates
 * and row steps, and Run or RunTogether replays it on actual numbers, so Plan must come first and
 * be repeated when the topology changes. The plan moves a focus vertex through the tree: the sums
 * pointing towards the focus are current, the others may be stale. A length changes only while the
 * focus is at an end of its edge, where none of the current sums contains it.
 */
#include "hgt/UnitWeightSweeps.h"

namespace kauri {

// Finds the edges at x other than yEdge and the far side of each. The distances from x to the
// leaves beyond such an edge add up to that side's sum plus its leaf count times the edge length.
// A leaf has no other edge, so both terms stay on the dummies and contribute 0.
void UnitWeightSweeps::SideTerms(int x, int yEdge, int& a, int& ea, double& ca, int& b, int& eb, double& cb) const {
  a = b = dummySide_;
  ea = eb = dummyEdge_;
  ca = cb = 0.0;
  int taken = 0;
  const Link* lx = links_.data() + 3 * static_cast<std::size_t>(x);
  for (int t = 0; t < degree_[static_cast<std::size_t>(x)]; ++t) {
    if (lx[t].edge == yEdge) continue;
    if (taken++ == 0) {
      a = lx[t].towardsMe;
      ea = lx[t].edge;
      ca = count_[static_cast<std::size_t>(a)];
    } else {
      b = lx[t].towardsMe;
      eb = lx[t].edge;
      cb = count_[static_cast<std::size_t>(b)];
    }
  }
}

// Records an update instead of computing it: the target becomes the summed distance from x to the
// leaves on x's side of yEdge.
void UnitWeightSweeps::LinkUpdate(int target, int x, int yEdge) {
  Op op{};
  op.target = target;
  SideTerms(x, yEdge, op.a, op.ea, op.ca, op.b, op.eb, op.cb);
  ops_.push_back(op);
}

void UnitWeightSweeps::Plan(const lsq::EdgeTree& tree) {
  // Only the address is kept, so the tree must outlive this plan; Run still reads it when planned_
  // is false.
  tree_ = &tree;
  const int n = tree.n, m = tree.m, V = 2 * n - 2;
  m_ = m;
  V_ = V;
  dummySide_ = 2 * m;
  dummyEdge_ = m;
  degree_.assign(static_cast<std::size_t>(V) + 1, 0);
  // Each vertex owns three consecutive slots, so no vertex may have more than three edges. Side 2e
  // belongs to end0 of edge e and side 2e + 1 to end1.
  links_.assign(3 * (static_cast<std::size_t>(V) + 1), Link{0, -1, 0, 0});
  for (int e = 0; e < m; ++e) {
    const int u = tree.end0[e], w = tree.end1[e];
    links_[3 * static_cast<std::size_t>(u) + degree_[static_cast<std::size_t>(u)]++] = Link{w, e, 2 * e + 1, 2 * e};
    links_[3 * static_cast<std::size_t>(w) + degree_[static_cast<std::size_t>(w)]++] = Link{u, e, 2 * e, 2 * e + 1};
  }
  const int root = tree.end0[0];
  parent_.assign(static_cast<std::size_t>(V) + 1, 0);
  parentLink_.assign(static_cast<std::size_t>(V) + 1, -1);
  depth_.assign(static_cast<std::size_t>(V) + 1, 0);
  visit_.clear();
  visit_.push_back(root);
  for (std::size_t i = 0; i < visit_.size(); ++i) {
    const int v = visit_[i];
    for (int t = 0; t < degree_[static_cast<std::size_t>(v)]; ++t) {
      const Link& l = links_[3 * static_cast<std::size_t>(v) + t];
      // Skips the edge to the parent; in a tree each vertex is then queued once, after its parent.
      if (parentLink_[static_cast<std::size_t>(v)] >= 0 && l.edge == links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(v)])].edge)
        continue;
      parent_[static_cast<std::size_t>(l.neighbour)] = v;
      for (int q = 0; q < degree_[static_cast<std::size_t>(l.neighbour)]; ++q) {
        if (links_[3 * static_cast<std::size_t>(l.neighbour) + q].edge == l.edge)
          parentLink_[static_cast<std::size_t>(l.neighbour)] = 3 * l.neighbour + q;
      }
      depth_[static_cast<std::size_t>(l.neighbour)] = depth_[static_cast<std::size_t>(v)] + 1;
      visit_.push_back(l.neighbour);
    }
  }
  std::vector<int> below(static_cast<std::size_t>(V) + 1, 0);
  // The reverse visiting order handles children before parents, so below[v] is complete when it is
  // added to the parent's count.
  for (auto it = visit_.rbegin(); it != visit_.rend(); ++it) {
    const int v = *it;
    if (v <= n) below[static_cast<std::size_t>(v)] += 1;
    if (v != root) below[static_cast<std::size_t>(parent_[static_cast<std::size_t>(v)])] += below[static_cast<std::size_t>(v)];
  }
  count_.assign(2 * static_cast<std::size_t>(m) + 1, 0.0);
  for (int v = 1; v <= V; ++v) {
    if (v == root) continue;
    const Link& up = links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(v)])];
    count_[static_cast<std::size_t>(up.awayFromMe)] = below[static_cast<std::size_t>(v)];
    count_[static_cast<std::size_t>(up.towardsMe)] = n - below[static_cast<std::size_t>(v)];
  }
  // The starting sums, then the first sweep and one from where it ends; when that one ends where
  // it began, every later sweep repeats it.
  ops_.clear();
  // Children come before parents here too, because each sum is built from the sums further out.
  // Afterwards the sums point towards the root, which is the first focus.
  for (auto it = visit_.rbegin(); it != visit_.rend(); ++it) {
    const int v = *it;
    if (v == root) continue;
    const Link& up = links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(v)])];
    LinkUpdate(up.awayFromMe, v, up.edge);
  }
  int focus = root;
  first_.rows.clear();
  steady_.rows.clear();
  planned_ = PlanSweep(focus, first_);
  const int start = focus;
  // If the second sweep ends at another vertex, its moves cannot be replayed from there; planned_
  // becomes false and Run falls back to lsq::SweepUnitWeights.
  planned_ = planned_ && PlanSweep(focus, steady_) && focus == start;
}

bool UnitWeightSweeps::PlanSweep(int& focus, Sweep& sweep) {
  const lsq::EdgeTree& tree = *tree_;
  // Walks from the focus up to the common ancestor and down to the target, turning round the sums
  // of the edges crossed. Each update reads the one before it, so the order must follow the path;
  // the descending part is gathered from the target upwards and therefore replayed backwards.
  auto moveTo = [&](int target) {
    down_.clear();
    int a = focus, b = target;
    while (depth_[static_cast<std::size_t>(b)] > depth_[static_cast<std::size_t>(a)]) {
      down_.push_back(b);
      b = parent_[static_cast<std::size_t>(b)];
    }
    while (depth_[static_cast<std::size_t>(a)] > depth_[static_cast<std::size_t>(b)]) {
      const Link& up = links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(a)])];
      LinkUpdate(up.awayFromMe, a, up.edge);
      a = parent_[static_cast<std::size_t>(a)];
    }
    while (a != b) {
      const Link& up = links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(a)])];
      LinkUpdate(up.awayFromMe, a, up.edge);
      a = parent_[static_cast<std::size_t>(a)];
      down_.push_back(b);
      b = parent_[static_cast<std::size_t>(b)];
    }
    for (auto it = down_.rbegin(); it != down_.rend(); ++it) {
      const Link& up = links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(*it)])];
      LinkUpdate(up.towardsMe, parent_[static_cast<std::size_t>(*it)], up.edge);
    }
    focus = target;
  };
  for (int k = 0; k < m_; ++k) {
    const int u = tree.end0[k], w = tree.end1[k];
    const int opBegin = static_cast<int>(ops_.size());
    if (focus != u && focus != w) {
      // The end of edge k farther from the root. If the focus lies below it, that end is the
      // nearer one, otherwise the other end is; the move thus stops before crossing edge k.
      const int child = parent_[static_cast<std::size_t>(w)] == u &&
                                links_[static_cast<std::size_t>(parentLink_[static_cast<std::size_t>(w)])].edge == k
                            ? w
                            : u;
      int x = focus;
      while (depth_[static_cast<std::size_t>(x)] > depth_[static_cast<std::size_t>(child)]) x = parent_[static_cast<std::size_t>(x)];
      moveTo(x == child ? child : (child == w ? u : w));
    }
    RowOp row{};
    row.row = k;
    row.opBegin = opBegin;
    row.opEnd = static_cast<int>(ops_.size());
    const bool atEnd0 = focus == u;
    const int qSide = atEnd0 ? 2 * k : 2 * k + 1, oSide = atEnd0 ? 2 * k + 1 : 2 * k;
    SideTerms(focus, k, row.a, row.ea, row.ca, row.b, row.eb, row.cb);
    row.cFar = count_[static_cast<std::size_t>(oSide)];
    row.cNear = count_[static_cast<std::size_t>(qSide)];
    row.farSide = oSide;
    sweep.rows.push_back(row);
  }
  return true;
}

void UnitWeightSweeps::Run(const std::vector<double>& diagonal, const std::vector<double>& rhs, int sweeps,
                           std::vector<double>& length) {
  if (sweeps <= 0) return;
  if (!planned_) {
    lsq::SweepUnitWeights(*tree_, diagonal, rhs, sweeps, length);
    return;
  }
  sd_.assign(2 * static_cast<std::size_t>(m_) + 1, 0.0);
  // The extra zero length belongs to the dummy edge, which the updates of leaves read.
  len_.assign(length.begin(), length.begin() + m_);
  len_.push_back(0.0);
  double* sd = sd_.data();
  double* len = len_.data();
  const Op* ops = ops_.data();
  auto apply = [&](const Op& op) { sd[op.target] = (sd[op.a] + op.ca * len[op.ea]) + (sd[op.b] + op.cb * len[op.eb]); };
  // The starting sums are the updates before the first row's.
  const int initial = first_.rows.empty() ? static_cast<int>(ops_.size()) : first_.rows.front().opBegin;
  for (int k = 0; k < initial; ++k) apply(ops[k]);
  auto run = [&](const Sweep& sweep) {
    for (const RowOp& r : sweep.rows) {
      for (int k = r.opBegin; k < r.opEnd; ++k) apply(ops[k]);
      // The row's updates have already been applied at this point, as later rows depend on them;
      // only the length stays as it was.
      if (diagonal[static_cast<std::size_t>(r.row)] == 0.0) continue;
      const double dq = (sd[r.a] + r.ca * len[r.ea]) + (sd[r.b] + r.cb * len[r.eb]);
      // The sum of all leaf paths across this edge without the edge's own length. With leaves at 1
      // and 3 on the near side and 2 and 2 on the far side it is 2 * 4 + 2 * 4 = 16, the paths
      // being 3, 3, 5 and 5.
      const double sum = r.cFar * dq + r.cNear * sd[r.farSide];
      const double v = (rhs[static_cast<std::size_t>(r.row)] - sum) / diagonal[static_cast<std::size_t>(r.row)];
      // A negative solution is set to 0 at once, so the following rows of the same sweep already
      // compute with the clamped length.
      len[r.row] = v < 0 ? 0.0 : v;
    }
  };
  run(first_);
  for (int s = 1; s < sweeps; ++s) run(steady_);
  std::copy(len_.begin(), len_.begin() + m_, length.begin());
}

// Advances the lanes row by row in turn, with the same arithmetic as Run. The working sums and
// lengths live in each lane's plan, so lanes run together need separate plans.
void UnitWeightSweeps::RunTogether(std::vector<Lane>& lanes, int sweeps) {
  if (sweeps <= 0 || lanes.empty()) return;
  // Lanes without a plan, or of another size than the first, run on their own.
  std::vector<Lane> together;
  for (Lane& l : lanes) {
    if (!l.plan->planned_ || l.plan->m_ != lanes.front().plan->m_) {
      l.plan->Run(*l.diagonal, *l.rhs, sweeps, *l.length);
    } else {
      together.push_back(l);
    }
  }
  if (together.empty()) return;
  const int m = together.front().plan->m_;
  for (Lane& l : together) {
    UnitWeightSweeps& p = *l.plan;
    p.sd_.assign(2 * static_cast<std::size_t>(m) + 1, 0.0);
    p.len_.assign(l.length->begin(), l.length->begin() + m);
    p.len_.push_back(0.0);
    const int initial = p.first_.rows.empty() ? static_cast<int>(p.ops_.size()) : p.first_.rows.front().opBegin;
    for (int k = 0; k < initial; ++k) {
      const Op& op = p.ops_[static_cast<std::size_t>(k)];
      p.sd_[static_cast<std::size_t>(op.target)] =
          (p.sd_[static_cast<std::size_t>(op.a)] + op.ca * p.len_[static_cast<std::size_t>(op.ea)]) +
          (p.sd_[static_cast<std::size_t>(op.b)] + op.cb * p.len_[static_cast<std::size_t>(op.eb)]);
    }
  }
  for (int s = 0; s < sweeps; ++s) {
    for (int k = 0; k < m; ++k) {
      for (Lane& l : together) {
        UnitWeightSweeps& p = *l.plan;
        // Row k means edge k in both sweeps and in each lane; equal m therefore suffices to step
        // lanes of different topologies together.
        const RowOp& r = (s == 0 ? p.first_ : p.steady_).rows[static_cast<std::size_t>(k)];
        double* sd = p.sd_.data();
        double* len = p.len_.data();
        for (int o = r.opBegin; o < r.opEnd; ++o) {
          const Op& op = p.ops_[static_cast<std::size_t>(o)];
          sd[op.target] = (sd[op.a] + op.ca * len[op.ea]) + (sd[op.b] + op.cb * len[op.eb]);
        }
        const double diag = (*l.diagonal)[static_cast<std::size_t>(r.row)];
        if (diag == 0.0) continue;
        const double dq = (sd[r.a] + r.ca * len[r.ea]) + (sd[r.b] + r.cb * len[r.eb]);
        const double sum = r.cFar * dq + r.cNear * sd[r.farSide];
        const double v = ((*l.rhs)[static_cast<std::size_t>(r.row)] - sum) / diag;
        len[r.row] = v < 0 ? 0.0 : v;
      }
    }
  }
  // The callers' lengths are written only here, after the last sweep; until then the lanes work on
  // the copies in their plans.
  for (Lane& l : together) std::copy(l.plan->len_.begin(), l.plan->len_.begin() + m, l.length->begin());
}

}  // namespace kauri
