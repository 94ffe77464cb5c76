/*
 * Compares trees through their splits, written as rows of 0 and 1 over the leaves, and adds the
 * matches to support counts. The gene tree's split table is built once and each replicate is
 * brought into its leaf order before the rows are compared. MatchBranches instead derives each
 * split by walking the edge list, then looks it up in a table. Transfers are compared clade by
 * clade, first by leaves and then by topology. Counts are 1-based and added to what the caller's
 * vector already holds, so they accumulate over replicates.
 */
#include "hgt/TreeComparison.h"

#include <algorithm>

#include "hgt/TransferNewick.h"

namespace kauri {

SquareDistances TreePathLengths(std::span<const std::int32_t> vertices, std::span<const double> lengths, int n) {
  return PathLengths(vertices, lengths, 2 * n - 3, 2 * n - 2);
}

bool SameLeafList(const SubtreeBlock& a, const SubtreeBlock& b) { return a.leaves == b.leaves; }

// Entry 0 is not read. Complementary rows count as different although they describe the same
// split: 0011 and 1100 agree at 0 of 4 leaves. Both rows must therefore mark the same side with 1.
int SameBipartition(const std::uint8_t* a, const std::uint8_t* b, int n) {
  int same = 0;
  for (int i = 1; i <= n; ++i) same += a[i] == b[i] ? 1 : 0;
  return same;
}

GeneBranchSupport::GeneBranchSupport(const SquareDistances& geneMetric, std::vector<std::string> geneNames, int n)
    : m_n(n), m_names(std::move(geneNames)), m_table(n) {
  std::vector<int> order;
  m_rows = BipartitionTable(geneMetric, m_table, order, n);
}

bool GeneBranchSupport::CountGeneBranchSupport(std::vector<int>& counts, const SquareDistances& replicateMetric,
                                               const std::vector<std::string>& replicateNames) const {
  // The matching by name works on copies, so the caller's metric and names stay in their own
  // order.
  SquareDistances replicate(m_n);
  for (int i = 1; i <= m_n; ++i)
    for (int j = 1; j <= m_n; ++j) replicate[i][j] = replicateMetric[i][j];
  std::vector<std::string> names = replicateNames;
  std::string missing;
  if (!MatchGeneNames(replicate, names, m_names, m_n, missing)) return false;
  BipartitionMatrix table(m_n);
  std::vector<int> order;
  const int rows = BipartitionTable(replicate, table, order, m_n);
  // Only grows the vector, so counts from earlier replicates survive; entry 0 is unused. It comes
  // after the name check so that a rejected replicate leaves the counts untouched.
  if (counts.size() < static_cast<std::size_t>(m_rows) + 1) counts.resize(static_cast<std::size_t>(m_rows) + 1, 0);
  for (int i = 1; i <= m_rows; ++i)
    for (int j = 1; j <= rows; ++j)
      if (SameBipartition(m_table[i], table[j], m_n) == m_n) ++counts[static_cast<std::size_t>(i)];
  return true;
}

void MatchBranches(const SquareDistances& Q, std::span<const std::int32_t> vertices, int n, std::vector<int>& map) {
  const int E = 2 * n - 3, V = 2 * n - 2;
  if (n < 3) return;
  BipartitionMatrix table(n);
  std::vector<int> order;
  const int rows = BipartitionTable(Q, table, order, n);
  if (map.size() < static_cast<std::size_t>(E) + 1) map.resize(static_cast<std::size_t>(E) + 1, 0);
  std::vector<std::vector<std::pair<int, int>>> links(static_cast<std::size_t>(V) + 1);  // (vertex, edge)
  for (int k = 1; k <= E; ++k) {
    const int a = vertices[2 * static_cast<std::size_t>(k) - 2], b = vertices[2 * static_cast<std::size_t>(k) - 1];
    // A vertex out of range ends the call before any entry of map has been assigned; the vector
    // may already have been lengthened.
    if (a < 1 || a > V || b < 1 || b > V) return;
    links[static_cast<std::size_t>(a)].push_back({b, k});
    links[static_cast<std::size_t>(b)].push_back({a, k});
  }
  std::vector<std::uint8_t> side(static_cast<std::size_t>(n) + 1);
  std::vector<bool> seen(static_cast<std::size_t>(V) + 1);
  std::vector<int> stack;
  for (int k = 1; k <= E; ++k) {
    // The leaves on the second vertex's side of edge k, written as the table writes a split: 1 on
    // the side without leaf 1.
    std::fill(side.begin(), side.end(), 0);
    std::fill(seen.begin(), seen.end(), false);
    const int a = vertices[2 * static_cast<std::size_t>(k) - 2], b = vertices[2 * static_cast<std::size_t>(k) - 1];
    // Marking both ends and skipping edge k keeps the walk on b's side, so just the leaves cut off
    // from a by this edge are collected.
    seen[static_cast<std::size_t>(a)] = seen[static_cast<std::size_t>(b)] = true;
    stack.assign(1, b);
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (v <= n) side[static_cast<std::size_t>(v)] = 1;
      for (const auto& [w, e] : links[static_cast<std::size_t>(v)]) {
        if (e == k || seen[static_cast<std::size_t>(w)]) continue;
        seen[static_cast<std::size_t>(w)] = true;
        stack.push_back(w);
      }
    }
    // With n = 5 and leaves 1 and 2 on b's side, 11000 becomes 00111, the form in which the
    // table's rows can equal it.
    if (side[1] == 1)
      for (int x = 1; x <= n; ++x) side[static_cast<std::size_t>(x)] ^= 1;
    for (int r = 1; r <= rows; ++r) {
      if (SameBipartition(table[r], side.data(), n) == n) {
        map[static_cast<std::size_t>(k)] = r;
        break;
      }
    }
  }
}

namespace {

// The split table of a clade's path lengths, read as a tree metric over its leaves.
struct CladeTopology {
  explicit CladeTopology(const SubtreeBlock& block) : k(block.Count()), table(std::max(k, 1)) {
    SquareDistances T(k);
    for (int a = 1; a <= k; ++a)
      for (int b = 1; b <= k; ++b) T[a][b] = block.At(a - 1, b - 1);
    rows = BipartitionTable(T, table, order, k);
  }
  // Must stay declared before table: members are initialized in declaration order and the table's
  // size is taken from k.
  int k;
  BipartitionMatrix table;
  std::vector<int> order;
  int rows = 0;
};

}  // namespace

// The leaf lists must agree by position before the tables are compared, because column i of both
// tables then stands for the same leaf. Branch lengths may differ as long as the splits agree.
bool SameTransferSide(const SubtreeBlock& a, const SubtreeBlock& b) {
  if (!SameLeafList(a, b)) return false;
  if (a.Count() == 1) return true;
  const CladeTopology x(a), y(b);
  return RobinsonFouldsDistance(x.table, y.table, x.order, y.order, x.rows, y.rows, x.k) == 0;
}

void CountTransferSupport(const std::vector<CladePair>& main, const std::vector<CladePair>& replicate,
                          std::vector<int>& support, const HgtOptionRecord& options) {
  if (support.size() < main.size() + 1) support.resize(main.size() + 1, 0);
  // Main transfer t is counted at support[t + 1]. The replicate loop does not stop at a match, so
  // one replicate can add more than one.
  for (std::size_t t = 0; t < main.size(); ++t) {
    for (const CladePair& u : replicate) {
      if (SameTransferSide(u.regraft, main[t].regraft) && SameTransferSide(u.moved, main[t].moved)) ++support[t + 1];
      if (!options.multipleScenario && SameTransferSide(u.moved, main[t].regraft) &&
          SameTransferSide(u.regraft, main[t].moved))
        ++support[t + 1];
    }
  }
}

}  // namespace kauri
