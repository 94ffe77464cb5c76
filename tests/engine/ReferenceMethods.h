// Plain, slow renderings of the agglomerative methods exactly as their rules read, one scalar
// loop per rule. The engine's vectorised and threaded searches must give the same trees to the bit.
#pragma once

#include <limits>
#include <vector>

#include "engine/DataForms.h"

namespace kauri::testing {

enum class RefMethod { Nj, Unj, Addtree };

// Needs n of at least 3 and 1-based indices. It merges clusters in a working copy of D and returns
// leaf-to-leaf path lengths through the finished tree, not the tree itself.
inline SquareDistances ReferenceAgglomerate(const SquareDistances& D, int n, RefMethod method) {
  SquareDistances C(n);
  SquareDistances M(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) M[i][j] = D[i][j];
  // slot gives each leaf its cluster's current row, and height its path length up to that
  // cluster's node.
  std::vector<double> S(n + 1), o(n + 1, 0.0), size(n + 1, 1.0), height(n + 1, 0.0);
  std::vector<int> slot(n + 1);
  for (int i = 1; i <= n; ++i) {
    S[i] = 0;
    for (int k = 1; k <= n; ++k) S[i] += M[i][k];
    slot[i] = i;
  }
  double total = 0;
  for (int i = 1; i <= n; ++i) total += S[i];
  total /= 2;
  // The threshold is the same for all methods but the replacement differs: under Unj or Addtree a
  // length of 0 becomes 0.00005, while 0.00002 is kept.
  const double floorTo = method == RefMethod::Nj ? 0.00001 : 0.00005;
  auto fl = [&](double l) { return l < 0.00001 ? floorTo : l; };
  for (int r = n; r >= 4; --r) {
    int a = 1, b = 2;
    if (method == RefMethod::Nj) {
      double best = 2 * total;
      for (int i = 1; i <= r - 1; ++i)
        for (int j = i + 1; j <= r; ++j) {
          const double q = (r - 2) * M[i][j] + (2 * total - S[i] - S[j]);
          if (q < best) {
            best = q;
            a = i;
            b = j;
          }
        }
    } else if (method == RefMethod::Unj) {
      double best = (r - 2) * M[1][2] - S[1] - S[2];
      for (int i = 1; i <= r - 1; ++i)
        for (int j = i + 1; j <= r; ++j) {
          const double q = (r - 2) * M[i][j] - S[i] - S[j];
          // Ties go to the last pair scanned here, whereas the strict tests of Nj and Addtree keep
          // the first.
          if (q <= best) {
            best = q;
            a = i;
            b = j;
          }
        }
    } else {
      int best = 0;
      for (int i = 1; i <= r - 1; ++i)
        for (int j = i + 1; j <= r; ++j) {
          int score = 0;
          for (int k = 1; k <= r; ++k)
            for (int l = k + 1; l <= r; ++l) {
              if (k == i || k == j || l == i || l == j) continue;
              // The pair scores when its split of the quartet has a sum no larger than either
              // alternative. With r = 4 each pair has one such quartet, so its score is 0 or 1.
              if (M[i][k] + M[j][l] - M[i][j] - M[k][l] >= 0 && M[i][l] + M[j][k] - M[i][j] - M[k][l] >= 0) ++score;
            }
          if (score > best) {
            best = score;
            a = i;
            b = j;
          }
        }
    }
    double la, lb;
    if (method == RefMethod::Unj) {
      double X = 0;
      for (int k = 1; k <= r; ++k)
        if (k != a && k != b) X += (M[a][k] - M[b][k]) * size[k];
      const double N = n - size[a] - size[b];
      la = M[a][b] / 2 + X / (2 * N);
      lb = M[a][b] / 2 - X / (2 * N);
    } else {
      la = ((S[a] - S[b]) / (r - 2) + M[a][b]) / 2 - o[a];
      lb = ((S[b] - S[a]) / (r - 2) + M[a][b]) / 2 - o[b];
    }
    la = fl(la);
    lb = fl(lb);
    if (method == RefMethod::Unj) {
      double sa = 0;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        const double nv = ((M[k][b] - lb) * size[b] + (M[k][a] - la) * size[a]) / (size[a] + size[b]);
        // S[k] must be adjusted before the next line overwrites M[k][a].
        S[k] = S[k] + nv - (M[k][a] + M[k][b]);
        M[k][a] = M[a][k] = nv;
        sa += nv;
      }
      S[a] = sa;
      size[a] += size[b];
    } else {
      // The averages below leave the branch lengths in, so every distance to the merged row is too
      // long by this half; o carries it until a later length subtracts it.
      o[a] = M[a][b] / 2;
      for (int k = 1; k <= r; ++k) {
        if (k == a || k == b) continue;
        S[k] = S[k] - (M[k][a] + M[k][b]) / 2;
        M[k][a] = M[a][k] = (M[k][a] + M[k][b]) / 2;
      }
      // total needs the old S[a], so it is updated before the next line replaces it.
      total = total - (S[a] + S[b]) / 2;
      S[a] = (S[a] + S[b]) / 2 - M[a][b];
    }
    M[a][a] = 0;
    if (b != r) {
      // Row r moves into the freed row b, keeping the live rows at 1 to r - 1.
      for (int k = 1; k <= r - 1; ++k) {
        M[k][b] = M[k][r];
        M[b][k] = M[r][k];
      }
      M[b][b] = 0;
      S[b] = S[r];
      o[b] = o[r];
      size[b] = size[r];
    }
    for (int x = 1; x <= n; ++x) {
      if (slot[x] == a) height[x] += la;
      if (slot[x] == b) height[x] += lb;
    }
    // Leaves on opposite sides of the merge get their final distance now, since they share a slot
    // afterwards.
    for (int x = 1; x <= n; ++x)
      for (int y = 1; y <= n; ++y)
        if (slot[x] == a && slot[y] == b) C[x][y] = C[y][x] = height[x] + height[y];
    for (int x = 1; x <= n; ++x) {
      if (slot[x] == b) {
        slot[x] = a;
      } else if (b != r && slot[x] == r) {
        slot[x] = b;
      }
    }
  }
  const double sub = method == RefMethod::Unj ? 0.0 : 1.0;
  double l[4];
  // With distances 5, 6 and 7 for pairs 1-2, 1-3 and 2-3 and no offsets, the lengths are 2, 3 and
  // 4.
  l[1] = fl((M[1][2] + M[1][3] - M[2][3]) / 2 - sub * o[1]);
  l[2] = fl((M[1][2] + M[2][3] - M[1][3]) / 2 - sub * o[2]);
  l[3] = fl((M[1][3] + M[2][3] - M[1][2]) / 2 - sub * o[3]);
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y) {
      const int sx = slot[x], sy = slot[y];
      if (sx < sy) C[x][y] = C[y][x] = height[x] + height[y] + l[sx] + l[sy];
    }
  for (int x = 1; x <= n; ++x) C[x][x] = 0;
  return C;
}

}  // namespace kauri::testing
