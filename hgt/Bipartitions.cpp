/*
 * Turns a tree metric into its table of splits and compares two such tables. BipartitionTable
 * rebuilds the tree by adding objects in circular order, following the path from object 1 to the
 * latest object, then sorts the row numbers by split. RobinsonFouldsDistance merges two of these
 * sorted lists, so it needs both tables made that way for the same n. TopologicalDistance unpacks
 * two packed metrics and runs both steps.
 */
#include "hgt/Bipartitions.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/MyFunctions.h"

namespace kauri {

// Row 0 and column 0 stay unused: n = 5 takes 8 rows of 6 cells for its up to 7 splits. The
// minimum of two rows keeps row 1 present for a tiny n.
BipartitionMatrix::BipartitionMatrix(int n)
    : n_(n),
      stride_(static_cast<std::size_t>(n) + 1),
      cells_(static_cast<std::size_t>(std::max(2 * n - 2, 2)) * stride_, 0) {}

void BipartitionMatrix::Clear() { std::fill(cells_.begin(), cells_.end(), 0); }

void CircularOrderForTable(const SquareDistances& T, std::span<int> order, int n) {
  CMyFunctions::CircularOrderOf(T, order, 1, n, n);
}

namespace {

// Whether split r1 of B1 is below split r2 of B2, read as binary numbers (object n first).
int CompareSplits(const BipartitionMatrix& B1, int r1, const BipartitionMatrix& B2, int r2, int n) {
  const std::uint8_t* a = B1[r1];
  const std::uint8_t* b = B2[r2];
  for (int j = n; j >= 2; --j) {
    if (a[j] != b[j]) return a[j] < b[j] ? -1 : 1;
  }
  return 0;
}

}  // namespace

int BipartitionTable(const SquareDistances& T, BipartitionMatrix& B, std::vector<int>& order, int n) {
  B.Clear();
  order.assign(static_cast<std::size_t>(std::max(2 * n - 2, 2)), 0);
  if (n < 3) return 0;
  std::vector<int> o(static_cast<std::size_t>(n) + 1, 0);
  CircularOrderForTable(T, o, n);
  struct Entry {
    int row;
    double length;
  };
  std::vector<Entry> path;
  path.reserve(static_cast<std::size_t>(n));
  B[1][o[2]] = 1;
  path.push_back({1, T[o[1]][o[2]]});
  int s = 1;
  auto copyRow = [&](int to, int from) { std::copy(B[from], B[from] + n + 1, B[to]); };
  for (int i = 2; i <= n - 1; ++i) {
    const int z = o[i + 1], y = o[i];
    // a is the distance from the last object y back to the branching point of z, b the length of
    // z's own edge. With d(1,y) = 5, d(y,z) = 4 and d(1,z) = 7, a = 1 and b = 3.
    double a = (T[o[1]][y] + T[y][z] - T[o[1]][z]) / 2;
    double b = (T[o[1]][z] + T[y][z] - T[o[1]][y]) / 2;
    if (a <= -0.01 || b <= -0.01) return 0;
    if (a <= 0.00001) a = 0;
    if (b <= 0.00001) b = 0;
    const int entries = static_cast<int>(path.size());
    double c = 0;
    // A zero-length last edge is skipped, so that z joins at the node before it instead of
    // splitting it into another zero edge.
    int k = path.back().length == 0.0 ? entries - 1 : entries;
    while (c <= a - 0.00001) {
      // Rounding can leave c just short of a at the end of the path; the branching point is then
      // object 1.
      if (k == 0) {
        c = a;
        break;
      }
      c += path[static_cast<std::size_t>(k) - 1].length;
      --k;
    }
    if (std::abs(c - a) > 0.00001) {
      // Inside the edge of entry k+1: its part toward object 1 is a new row on the path.
      const int r = path[static_cast<std::size_t>(k)].row;
      copyRow(s + 2, r);
      path.resize(static_cast<std::size_t>(k) + 1);
      path[static_cast<std::size_t>(k)] = {s + 2, c - a};
      path.push_back({s + 1, b});
      s += 2;
    } else if (k == 0) {
      // z branches off at object 1, whose edge stays on the path with length 0 so that it still
      // has its split.
      const int r = path[0].row;
      copyRow(s + 2, r);
      path.resize(1);
      path[0] = {s + 2, 0.0};
      path.push_back({s + 1, b});
      s += 2;
    } else if (k == entries) {
      // z branches off at y itself: the old row stays as y's own split, and the copy takes over
      // the path edge, to which z is added below.
      const int r = path.back().row;
      copyRow(s + 2, r);
      path.back().row = s + 2;
      path.push_back({s + 1, b});
      s += 2;
    } else {
      // At an existing node the edges beyond it leave the path, and z adds one row, not two.
      path.resize(static_cast<std::size_t>(k));
      path.push_back({s + 1, b});
      s += 1;
    }
    // The edges still on the path separate z from object 1.
    for (const Entry& e : path) B[e.row][z] = 1;
  }
  for (int r = 1; r <= s; ++r) order[static_cast<std::size_t>(r)] = r;
  std::sort(order.begin() + 1, order.begin() + s + 1,
            [&](int r1, int r2) { return CompareSplits(B, r1, B, r2, n) < 0; });
  return s;
}

int RobinsonFouldsDistance(const BipartitionMatrix& B1, const BipartitionMatrix& B2, const std::vector<int>& L1,
                           const std::vector<int>& L2, int m1, int m2, int n) {
  int i1 = 1, i2 = 1, common = 0;
  while (i1 <= m1 && i2 <= m2) {
    const int c = CompareSplits(B1, L1[static_cast<std::size_t>(i1)], B2, L2[static_cast<std::size_t>(i2)], n);
    if (c == 0) {
      ++common;
      ++i1;
      ++i2;
    } else if (c < 0) {
      ++i1;
    } else {
      ++i2;
    }
  }
  return m1 + m2 - 2 * common;
}

int TopologicalDistance(EngineContext& context, std::span<const double> S, std::span<const double> G, int n) {
  if (n < 2 || S.size() < PackedSize(n) || G.size() < PackedSize(n)) return -1;
  try {
    SquareDistances s(n), g(n);
    s.Unpack(S);
    g.Unpack(G);
    BipartitionMatrix b1(n), b2(n);
    std::vector<int> l1, l2;
    const int m1 = BipartitionTable(s, b1, l1, n);
    const int m2 = BipartitionTable(g, b2, l2, n);
    if (m1 == 0 || m2 == 0) {
      context.ui.ShowMessage("This is not an additive distance");
      return -1;
    }
    return RobinsonFouldsDistance(b1, b2, l1, l2, m1, m2, n);
  } catch (const std::bad_alloc&) {
    context.ui.ShowMessage("Data matrix is too large");
    return -1;
  }
}

}  // namespace kauri
