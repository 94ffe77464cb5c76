// Vectorised scans of one row of the distance matrix for the refitting passes of the
// partial-transfer search. Each kernel computes exactly the scalar expressions it names, element
// by element, so its results are those of the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kauri::kernels {

// through[y] (0 or -1) = |Dx[y] - (dxu + Du[y])| <= tol and |Dx[y] - (dxv + Dv[y])| <= tol, for y in
// [from, to): the pairs whose path runs through the edge (u, v). Returns how many.
int ThroughEdgeRow(const double* Dx, const double* Du, const double* Dv, double dxu, double dxv, double tol, int from,
                   int to, std::int64_t* through);

// The pairs x < y of 1..V (rows of `stride` doubles) whose path runs through the edge (u, v), as
// ThroughEdgeRow tests them, appended to `pairs` as x * stride + y in pair order. Returns how many.
int ThroughEdgePairs(const double* D, std::size_t stride, int V, int u, int v, double tol, int* pairs);

// RouteRow over every pair x < y of 1..V in pair order, in place: a pair whose value changes gets
// it in both orders. `scratch` has room for V + 1 doubles.
void RouteMatrix(double* D, std::size_t stride, int V, const double* cu, const double* cv, const double* allowed,
                 double l, bool transfer, double cut, double* scratch);

// value[y] = the distance of the pair (x, y) through the edge (u, v) of length l when it takes
// part (allowed[y] > 0.5, or not `transfer` and Dx[y] > cut), else Dx[y]; the route is the first,
// (xu + cv[y]) + l, when shorter and xu < xv, else the second, (xv + cu[y]) + l, when shorter.
// Returns how many values differ from Dx[y].
int RouteRow(const double* Dx, const double* cu, const double* cv, const double* allowed, double xu, double xv,
             double l, bool transfer, double cut, int from, int to, double* value);

// share[y - from] = W[y] (G[y] - Dx[y])^2 and keep[y - from] (0 or -1) = the pair takes part (as
// in RouteRow) and either max((Dx[y] - ux) - Dv[y], (Dx[y] - Du[y]) - vx) > below or a route could
// be shorter at some length (xu + cv[y] < Dx[y] or xv + cu[y] < Dx[y], cu and cv the columns of
// u and v), for y in [from, to). Returns how many are kept. Only the shares of the pairs not kept are added to sum and size.
int FitShareRow(const double* Dx, const double* G, const double* W, const double* Du, const double* Dv,
                const double* cu, const double* cv, const double* allowed, double ux, double vx, double xu, double xv,
                bool transfer, double cut, double below, int from, int to, double* share, std::int64_t* keep,
                double& sum, double& size);

}  // namespace kauri::kernels
