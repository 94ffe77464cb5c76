// The Triangle method: a tree built on the incomplete matrix from its least metric triangle by
// inserting one object at a time on the path between two placed objects, then NJ on the tree
// metric and the refit on the known values.

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/PartialMatrixTree.h"

namespace kauri {
namespace {

const char* kTooManyMissing = "Too many missing values in the data matrix";

// Any negative value counts as missing, not just -99; zero is a known distance.
bool Known(double v) { return !(v < 0); }

}  // namespace

// Both climbs go up towards the root, so a vertex above the point where they meet is reached twice
// and ends at 2, while a vertex on one side only keeps 1. Work that looks for mark 1 thus leaves
// out the shared stretch. The root has no parent edge and stays 0.
void CPartialMatrixTree::MarkPaths(int a, int b) {
  const int root = 2 * m_n - 3;
  const int vertices = 2 * m_n - 2;
  std::fill(m_mark.begin(), m_mark.begin() + vertices, 0);
  // Each climb meets the root within the number of vertices; the bound only guards a broken tree.
  int v = a;
  for (int steps = 0; v != root && v >= 0 && steps < vertices; ++steps) {
    m_mark[v] = 1;
    v = m_P[v];
  }
  v = b;
  for (int steps = 0; v != root && v >= 0 && steps < vertices; ++steps) {
    m_mark[v] += 1;
    v = m_P[v];
  }
}

// Edges are used up one by one on the way up: distance 5 over edges of 3 and 4 ends 2 up the
// second edge. A failed walk leaves distance, vertex and parent as they were.
bool CPartialMatrixTree::WalkMarkedPath(double& distance, int& vertex, int& parent) const {
  const int vertices = 2 * m_n - 2;
  double d = distance;
  int v = vertex;
  for (int steps = 0; steps < vertices; ++steps) {
    if (d <= m_L[v] + 0.001) {
      distance = d;
      vertex = v;
      parent = m_P[v];
      return true;
    }
    d -= m_L[v];
    v = m_P[v];
    // A mark of 2, or the root's 0, means the top of the path is reached, so the point lies on the
    // other object's side.
    if (v < 0 || m_mark[v] != 1) return false;
  }
  return false;
}

bool CPartialMatrixTree::FindMetricTriangle(const ZeroBasedMatrix& G, int& a, int& b, int& c) const {
  const int n = m_n;
  // Lies above three times m_vmax, so when no value exceeds m_vmax every metric triangle beats it,
  // and an untouched best means that none was found.
  const double none = 3 * m_vmax + 1;
  double best = none;
  WorkPoll poll(m_context);
  for (int i = 0; i <= n - 3; ++i) {
    poll.Spend(static_cast<std::int64_t>(n - i) * (n - i) / 2);
    const double* gi = G[i];
    for (int j = i + 1; j <= n - 2; ++j) {
      const double gij = gi[j];
      if (!Known(gij)) continue;
      const double* gj = G[j];
      for (int k = j + 1; k <= n - 1; ++k) {
        const double gik = gi[k], gjk = gj[k];
        if (!Known(gik) || !Known(gjk)) continue;
        // Two tests cover all three triangle inequalities, the absolute difference standing for
        // the two with gik or gjk as the long side. Sides 3, 4 and 5 pass, as 3 <= 9 and 1 <= 3.
        if (gij <= gik + gjk && std::abs(gik - gjk) <= gij) {
          const double s = gij + gik + gjk;
          if (s < best) {
            best = s;
            a = i;
            b = j;
            c = k;
          }
        }
      }
    }
  }
  return best != none;
}

int CPartialMatrixTree::InsertLeaf(int x, int a, int b, int k) {
  ZeroBasedMatrix& G = m_G;
  const int root = 2 * m_n - 3;
  // Inner vertices are numbered downwards from the root: with n = 5 the root is 7 and the two
  // insertions take 6 and 5, staying clear of the objects 0 to 4.
  m_next -= 1;
  const int m = m_next;
  m_P[x] = m;
  // With x-a 5, x-b 7 and a-b 6, the pendant edge is 3 and the new vertex sits 2 from a and 4 from
  // b.
  double lx = (G[x][a] + G[x][b] - G[a][b]) / 2;
  m_L[x] = lx < 0 ? 0.0 : lx;

  double da = (G[x][a] + G[a][b] - G[x][b]) / 2;
  double db = (G[x][b] + G[a][b] - G[a][x]) / 2;
  // A negative share moves to the other side, so da + db still equals the a-b distance: -1 and 7
  // become 0 and 6.
  if (da < 0) {
    db += da;
    da = 0;
  }
  if (db < 0) {
    da += db;
    db = 0;
  }

  MarkPaths(a, b);
  // The point is sought upwards from a first; if it lies past the top of the path, it is measured
  // from b instead.
  double d = da;
  int v = a, p = -1;
  bool found = WalkMarkedPath(d, v, p);
  if (!found) {
    d = db;
    v = b;
    found = WalkMarkedPath(d, v, p);
  }
  if (!found) {
    m_context.ui.ShowMessage(kTooManyMissing);
    return -1;
  }

  // m divides the edge from v to p at d from v.
  m_P[m] = p;
  // Reads the undivided length of v, so it must come before m_L[v] is cut to d.
  m_L[m] = m_L[v] - d;
  m_P[v] = m;
  m_L[v] = d;

  // The placed objects below m through v, and the others.
  int n1 = 0, n2 = 0;
  const int vertices = 2 * m_n - 2;
  for (int c = 0; c < k; ++c) {
    const int y = m_list[c];
    int u = y;
    // A climb through v stops there before it can reach p. The root test is needed because a climb
    // from another branch need not pass p.
    for (int steps = 0; u >= 0 && steps <= vertices; ++steps) {
      if (u == v) {
        m_group1[n1++] = y;
        break;
      }
      if (u == p || u == root) {
        m_group2[n2++] = y;
        break;
      }
      u = m_P[u];
    }
  }

  // The pendant edge of x, averaged over every known pair across the new vertex.
  double sum = 0.0;
  long count = 0;
  const double* gx = G[x];
  for (int s = 0; s < n1; ++s) {
    const int y = m_group1[s];
    if (!Known(gx[y])) continue;
    const double* gy = G[y];
    for (int t = 0; t < n2; ++t) {
      const int z = m_group2[t];
      if (!Known(gx[z])) continue;
      // Each term is twice a pendant length. gy[z] needs no known test, since placed objects
      // already have tree distances between them.
      sum += gx[y] + gx[z] - gy[z];
      ++count;
    }
  }
  if (count > 0) {
    const double l = sum / static_cast<double>(count) / 2;
    m_L[x] = l < 0 ? 0.0 : l;
  }
  return 1;
}

// Overwrites the values between x and the placed objects, known or missing, with path sums.
// InsertLeaf must have linked x into the tree first.
void CPartialMatrixTree::UpdateLeafDistances(int x, int k) {
  ZeroBasedMatrix& G = m_G;
  const int last = 2 * m_n - 4;
  for (int c = 0; c < k; ++c) {
    const int y = m_list[c];
    MarkPaths(x, y);
    double t = 0.0;
    for (int v = 0; v <= last; ++v) {
      if (m_mark[v] == 1) t += m_L[v];
    }
    G[x][y] = G[y][x] = t;
  }
}

// Starts from a three-leaf star and adds one object per round. G must be m_G, because InsertLeaf
// and UpdateLeafDistances work on that member, and m_vmax must be set beforehand, as it bounds
// both searches.
int CPartialMatrixTree::TriangleMethod(ZeroBasedMatrix& G, int n) {
  m_n = n;
  if (n < 3) return -1;
  const std::size_t vertices = 2 * static_cast<std::size_t>(n);
  std::vector<unsigned char> placed(n, 0);
  m_list.assign(n, 0);
  m_L.assign(vertices, 0.0);
  m_P.assign(vertices, -1);
  m_mark.assign(vertices, 0);
  m_group1.assign(n, 0);
  m_group2.assign(n, 0);
  // Works without a dialog too; with one, a cancelled run leaves the method through the exception
  // that Step throws.
  auto step = [this](int position) {
    if (m_pProgressDlg) m_pProgressDlg->Step(position);
  };
  WorkPoll poll(m_context);

  int a = 0, b = 1, c = 2;
  if (!FindMetricTriangle(G, a, b, c)) {
    m_context.ui.ShowMessage("There is no metric triangle. Try another reconstruction method.");
    return -1;
  }
  int k = 3;
  const int root = 2 * n - 3;
  m_next = root;
  placed[a] = placed[b] = placed[c] = 1;
  m_list[0] = a;
  m_list[1] = b;
  m_list[2] = c;
  // Distances a-b 3, a-c 4 and b-c 5 give edges 1, 2 and 3, which add up to them again. The metric
  // test keeps all three from being negative.
  m_L[a] = (G[a][b] + G[a][c] - G[b][c]) / 2;
  m_L[b] = (G[a][b] + G[b][c] - G[a][c]) / 2;
  m_L[c] = (G[c][b] + G[a][c] - G[b][a]) / 2;
  m_P[a] = m_P[b] = m_P[c] = root;

  while (k < n) {
    step(RoundToNearest(static_cast<double>(1000LL * k / n)));

    // The object and placed pair whose three values give the shortest pendant edge.
    double best = 2 * m_vmax;
    // Stays -1 when no unplaced object has known distances to two placed ones that beat the
    // starting bound.
    int x = -1;
    for (int y = 0; y < n; ++y) {
      if (placed[y]) continue;
      poll.Spend(static_cast<std::int64_t>(k) * k / 2);
      const double* gy = G[y];
      for (int ci = 0; ci <= k - 2; ++ci) {
        const int u = m_list[ci];
        const double gyu = gy[u];
        if (!Known(gyu)) continue;
        const double* gu = G[u];
        for (int cj = ci + 1; cj <= k - 1; ++cj) {
          const int w = m_list[cj];
          const double gyw = gy[w];
          if (!Known(gyw)) continue;
          const double s = gyu + gyw - gu[w];
          if (s < best) {
            best = s;
            x = y;
            a = u;
            b = w;
          }
        }
      }
    }
    if (x < 0) {
      m_context.ui.ShowMessage(kTooManyMissing);
      return -1;
    }
      if (InsertLeaf(x, a, b, k) == -1) {
      m_context.ui.ShowMessage("To many missing values in the data matrix");
      return -1;
    }
    // Must precede the next round, whose search reads G between placed objects without testing for
    // missing values.
    UpdateLeafDistances(x, k);
    placed[x] = 1;
    m_list[k] = x;
    ++k;
  }
  step(1000);
  return 1;
}

int CPartialMatrixTree::RunTriangle(const SquareDistances& D, std::span<std::int32_t> vertices,
                                    std::span<double> lengths) {
  const int n = m_n;
  if (TriangleMethod(m_G, n) < 0) return -1;
  SquareDistances C(n), B(n), W(n);
  // Shifts the tree distances back to indices from 1. The weights and the refit go by D, since m_G
  // has been overwritten, so a distance that only the tree supplied has no weight in the final
  // lengths.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      C[i][j] = m_G[i - 1][j - 1];
      W[i][j] = IsMissingPair(D, i, j) ? 0.0 : 1.0;
    }
  }
  if (NeighborJoiningTree(C, B) < 0) return -1;
  const int sweeps = 30;
  return MwPostFit(D, B, m_T, W, sweeps, vertices, lengths);
}

}  // namespace kauri
