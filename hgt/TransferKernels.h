// Vectorised scans of the distance matrix for the refitting passes of the partial-transfer
// search. Each kernel computes exactly the scalar expressions it names, element by element, so its
// results are those of the plain loop. Rows hold `stride` doubles; vertices are 1..V.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kauri::kernels {

// The pairs x < y whose path runs through the edge (u, v): |D[x][y] - (D[x][u] + D[u][y])| <= tol
// and |D[x][y] - (D[x][v] + D[v][y])| <= tol, appended to `pairs` as x * stride + y in pair order.
// Returns how many.
int ThroughEdgePairs(const double* D, std::size_t stride, int V, int u, int v, double tol, int* pairs);

// Every pair x < y in pair order, in place, takes its distance through the edge (u, v) of length l
// when it takes part (allowed[x][y] > 0.5, or not `transfer` and D[x][y] > cut): the first route
// (cu[x] + cv[y]) + l when shorter and cu[x] < cv[x], else the second (cv[x] + cu[y]) + l when
// shorter, cu and cv being the columns of u and v before the update. A pair whose value changes
// gets it in both orders. `scratch` has room for V + 1 doubles.
void RouteMatrix(double* D, std::size_t stride, int V, const double* cu, const double* cv, const double* allowed,
                 double l, bool transfer, double cut, double* scratch);

// For the leaf pairs (x, y), y in [from, to), of one row: share[y - from] = W[y] (G[y] - Dx[y])^2,
// and keep[y - from] (0 or -1) = the pair takes part (as in RouteMatrix) and either
// max((Dx[y] - ux) - Dv[y], (Dx[y] - Du[y]) - vx) > below or a route could be shorter at some
// length (xu + cv[y] < Dx[y] or xv + cu[y] < Dx[y]). Adds the shares of the pairs not kept, and
// their magnitudes, to sum and size; returns how many are kept.
int FitShareRow(const double* Dx, const double* G, const double* W, const double* Du, const double* Dv,
                const double* cu, const double* cv, const double* allowed, double ux, double vx, double xu, double xv,
                bool transfer, double cut, double below, int from, int to, double* share, std::int64_t* keep,
                double& sum, double& size);

}  // namespace kauri::kernels
