// A plain, slow rendering of one MW build from a start pair exactly as its rules read: every
// (edge, object) pair with its eight candidates in their order, one scalar step after the other.
// The engine's build (pruned and vectorised scans, objects moved between places) must give the
// same insertion order and tree metric to the bit.
#pragma once

#include <cmath>
#include <vector>

#include "engine/DataForms.h"

namespace kauri::testing {

// The least G = Sw (p^2 + y^2) + Cpy p y + Cp p + Cy y over the box by the candidates C1..C8.
inline bool ReferenceLeastOnEdge(double Sw, double Cp, double Cy, double Cpy, double a, double b, double& bg,
                                 double& bp, double& by) {
  // This slack lets a candidate lie up to about 1e-5 outside [a, b] or below y = 0; the build
  // moves such a point back before using it.
  const double tol = 1e-5;
  auto G = [&](double p, double y) { return Sw * (p * p + y * y) + Cpy * p * y + Cp * p + Cy * y; };
  bool found = false;
  // The strict comparison keeps the earlier candidate on a tie, so the order of the calls is part
  // of the result.
  auto offer = [&](double p, double y, double v) {
    if (!found || v < bg) {
      bg = v;
      bp = p;
      by = y;
      found = true;
    }
  };
  // At the corner (b, 0) the slope in p must not be positive and the slope in y must not be
  // negative, within tol.
  if (2 * Sw * b + Cp <= tol && Cpy * b + Cy >= -tol) {  // C1 without comparison
    bg = G(b, 0.0);
    bp = b;
    by = 0.0;
    found = true;
  }
  if (Sw != 0.0) {
    const double y2 = -(Cpy * b + Cy) / (2 * Sw);
    if (y2 >= -tol && -Cp - 2 * Sw * b - Cpy * y2 >= -tol) offer(b, y2, G(b, y2));
    const double p3 = -Cp / (2 * Sw);
    if (a - tol <= p3 && p3 <= b + tol && -Cy - Cpy * p3 <= tol) offer(p3, 0.0, G(p3, 0.0));
  }
  const double den = 4 * Sw * Sw - Cpy * Cpy;
  if (den != 0.0) {
    if (Sw != 0.0) {
      const double p4 = (Cpy * Cy - 2 * Sw * Cp) / den;
      const double y4 = -(Cpy * p4 + Cy) / (2 * Sw);
      if (a - tol <= p4 && p4 <= b + tol && y4 >= -tol) offer(p4, y4, G(p4, y4));
    }
  } else if (Cp == Cy && Sw != 0.0) {
    // When Cpy = 2 Sw, G depends only on t = p + y, so a whole line of points is equally good and
    // the one at p = a stands for it. With Sw = 1, Cpy = 2, Cp = Cy = -6 and a = 1: t = 3, y5 = 2,
    // value -9.
    const double t = -Cp / (2 * Sw);
    const double y5 = t - a;
    if (t >= a - tol && y5 >= -tol) offer(a, y5, Sw * (t * t) + Cp * t);
  }
  if (2 * Sw == Cpy && Cp == Cy && Cp >= -tol) offer(a, 0.0, G(a, 0.0));
  if (2 * Sw * a + Cp >= -tol && -Cy - Cpy * a <= tol) offer(a, 0.0, G(a, 0.0));
  if (Sw != 0.0) {
    const double y8 = -(Cpy * a + Cy) / (2 * Sw);
    if (y8 >= -tol && 2 * Sw * a + Cp + Cpy * y8 >= -tol) offer(a, y8, G(a, y8));
  }
  // On false the outputs are left unset, so the caller must not read them.
  return found;
}

// One build from the start pair (i, j): the insertion list L[1..n] and the tree metric Tw.
inline void ReferenceMwBuild(const SquareDistances& D, const SquareDistances& W, int n, int i, int j,
                             std::vector<int>& L, SquareDistances& Tw) {
  // The stretch from a to a + len of the path from i to object o, measured from i.
  struct Edge {
    int o;
    double a, len;
  };
  // Slot 0 is a filler, so edge number 0 can mean "none" below. The floor keeps the first edge
  // positive even for D[i][j] = 0.
  std::vector<Edge> edges{{}, {j, 0.0, std::max(D[i][j], 0.0002 * (n - 1))}};
  L.assign(n + 1, 0);
  L[1] = i;
  L[2] = j;
  Tw[i][i] = Tw[j][j] = 0.0;
  Tw[i][j] = Tw[j][i] = edges[1].len;
  std::vector<bool> remaining(n + 1, true);
  remaining[i] = remaining[j] = false;
  // Coefficients by edge, then object.
  std::vector<std::vector<double>> Cp(2, std::vector<double>(n + 1)), Cy = Cp, Cpy = Cp, C0 = Cp;
  std::vector<double> Sw(n + 1, 0.0);
  for (int w = 1; w <= n; ++w) {
    if (!remaining[w]) continue;
    // Attached at p with pendant length y, w lies p + y from i and y - p + Tw[i][j] from j.
    // Expanding W[i][w] (p + y - r)^2 + W[j][w] (y - p - s)^2 gives these coefficients.
    Sw[w] = W[i][w] + W[j][w];
    const double r = D[i][w], s = D[j][w] - Tw[i][j];
    Cy[1][w] = 2 * (-s * W[j][w] - r * W[i][w]);
    Cp[1][w] = 2 * (s * W[j][w] - r * W[i][w]);
    Cpy[1][w] = 2 * (W[i][w] - W[j][w]);
    C0[1][w] = r * r * W[i][w] + s * s * W[j][w];
  }
  for (int k = 2; k <= n - 1; ++k) {
    const int m = static_cast<int>(edges.size()) - 1;
    bool chosen = false;
    int ce = 0, z = 0;
    double best = 0.0, cp = 0.0, cy = 0.0;
    for (int e = 1; e <= m; ++e) {
      for (int w = 1; w <= n; ++w) {
        if (!remaining[w]) continue;
        double g, p, y;
        if (!ReferenceLeastOnEdge(Sw[w], Cp[e][w], Cy[e][w], Cpy[e][w], edges[e].a, edges[e].a + edges[e].len, g, p,
                                  y)) {
          continue;
        }
        // C0 differs between edges and objects, so G alone cannot rank them.
        const double total = g + C0[e][w];
        if (!chosen || total < best) {
          chosen = true;
          best = total;
          ce = e;
          z = w;
          cp = p;
          cy = y;
        }
      }
    }
    const double a = edges[ce].a, b = edges[ce].a + edges[ce].len;
    const int h = n - k + 1;
    const double mu = h * 0.00002;
    if (cy <= mu) cy = mu;
    // The limit is 2 mu: a shorter edge has no room for mu at both ends. With n = 5 and k = 2, h =
    // 4 and the point goes three quarters of the way from a to b.
    if (std::abs(b - a) <= (2 * (n - k) + 2) * 0.00002) {
      cp = b - (b - a) / h;
    } else {
      const double p0 = cp;
      if (std::abs(p0 - a) <= mu) cp = a + mu;
      if (std::abs(p0 - b) <= mu) cp = b - mu;
    }
    double p = cp;
    const double y = cy;
    if (std::abs(p - edges[ce].a) <= 1e-5) p = edges[ce].a;
    if (std::abs(p - (edges[ce].a + edges[ce].len)) <= 1e-5) p = edges[ce].a + edges[ce].len;
    L[k + 1] = z;
    remaining[z] = false;
    const int o = edges[ce].o;
    int remainder = 0, pendant = 0;
    if (edges[ce].a < p && p < edges[ce].a + edges[ce].len) {
      // The far part must be appended before the near part is shortened, since it needs the old
      // length.
      edges.push_back({o, p, edges[ce].a + edges[ce].len - p});
      edges[ce].len = p - edges[ce].a;
      remainder = static_cast<int>(edges.size()) - 1;
    }
    if (y > 0) {
      edges.push_back({z, p, y});
      pendant = static_cast<int>(edges.size()) - 1;
    }
    Tw[i][z] = Tw[z][i] = p + y;
    for (int c = 2; c <= k; ++c) {
      const int u = L[c];
      // g is where the path to u leaves the path from i to o. With Tw[i][u] = 5, Tw[i][o] = 6,
      // Tw[o][u] = 3, g = 4; for p = 2, y = 1 the distance is 4, for p = 5 it is 3.
      const double g = (Tw[i][u] + Tw[i][o] - Tw[o][u]) / 2;
      Tw[u][z] = Tw[z][u] = g > p ? y - p + Tw[i][u] : p + y + Tw[u][o] - Tw[i][o];
    }
    Tw[z][z] = 0.0;
    for (auto* C : {&Cp, &Cy, &Cpy, &C0}) C->resize(edges.size(), std::vector<double>(n + 1, 0.0));
    // Earlier objects lie on the same side of both halves and p is still measured from i, so the
    // coefficients carry over. This copy must precede the terms of z, which differ between the
    // halves.
    if (remainder != 0) {
      Cp[remainder] = Cp[ce];
      Cy[remainder] = Cy[ce];
      Cpy[remainder] = Cpy[ce];
      C0[remainder] = C0[ce];
    }
    for (int w = 1; w <= n; ++w) {
      if (!remaining[w]) continue;
      const double Wz = W[z][w];
      for (int f = 1; f < static_cast<int>(edges.size()); ++f) {
        if (f == pendant) continue;
        const int of = edges[f].o;
        const double g = (Tw[i][of] + Tw[i][z] - Tw[z][of]) / 2;
        // Here z branches off on the i side of edge f, so its distance to w grows with p;
        // otherwise it lies beyond and the distance shrinks.
        if (g <= edges[f].a + 1e-5) {
          const double r = D[z][w] + Tw[i][of] - Tw[z][of];
          Cy[f][w] -= 2 * r * Wz;
          Cp[f][w] -= 2 * r * Wz;
          Cpy[f][w] += 2 * Wz;
          C0[f][w] += r * r * Wz;
        } else {
          const double s = D[z][w] - Tw[z][i];
          Cy[f][w] -= 2 * s * Wz;
          Cp[f][w] += 2 * s * Wz;
          Cpy[f][w] -= 2 * Wz;
          C0[f][w] += s * s * Wz;
        }
      }
      if (pendant == 0) {
        Sw[w] += Wz;
        continue;
      }
      // On the new edge only z lies at the far end; i and the other placed objects are all on the
      // near side, so their terms are summed afresh.
      double sw = W[i][w] + Wz, R = D[i][w] * W[i][w];
      const double t = Tw[i][z] - D[z][w];
      double R2 = t * t * Wz + D[i][w] * D[i][w] * W[i][w];
      for (int c = 2; c <= k; ++c) {
        const int u = L[c];
        const double uc = D[u][w] + Tw[i][z] - Tw[z][u];
        sw += W[u][w];
        R += uc * W[u][w];
        R2 += uc * uc * W[u][w];
      }
      // One Sw serves all edges, because a placed object adds its weight whichever side it is on.
      Sw[w] = sw;
      Cy[pendant][w] = 2 * (t * Wz - R);
      Cp[pendant][w] = 2 * (-t * Wz - R);
      Cpy[pendant][w] = 2 * (sw - 2 * Wz);
      C0[pendant][w] = R2;
    }
  }
}

}  // namespace kauri::testing
