/*
 * Inner loops over distance matrices for trying a new edge between u and v, working on four
 * columns at a time with a scalar loop for the rest of a row. FitShareRow splits a row's weighted
 * squared errors into pairs that the edge may affect and pairs whose share is summed at once,
 * ThroughEdgePairs lists the pairs whose path runs through both u and v, and RouteMatrix shortens
 * distances by way of the edge. The vector and scalar loops apply the same conditions, so a change
 * to one must be made in the other.
 */
#include "hgt/TransferKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kauri::kernels {
namespace {

// Doubles and mask integers have equal lane widths, so a comparison of two v4d gives a v4l with -1
// in lanes that hold and 0 in the others.
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4l __attribute__((vector_size(32)));

// Helpers that take or return vectors are always inlined: the AVX2 clone and the default build
// pass 32-byte vectors differently.
#define KAURI_VECTOR_INLINE __attribute__((always_inline))

// Copying through memcpy puts no alignment demand on p, which matters because rows are read from
// any starting column.
KAURI_VECTOR_INLINE inline v4d Load4(const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
KAURI_VECTOR_INLINE inline void Store4(double* p, v4d v) { std::memcpy(p, &v, sizeof v); }
// Works bit by bit, so every mask lane must be all ones or all zeros; a lane of 1 would mix the
// two values.
KAURI_VECTOR_INLINE inline v4d Select(v4l mask, v4d a, v4d b) {
  v4l ai, bi;
  std::memcpy(&ai, &a, sizeof ai);
  std::memcpy(&bi, &b, sizeof bi);
  const v4l r = (ai & mask) | (bi & ~mask);
  v4d out;
  std::memcpy(&out, &r, sizeof out);
  return out;
}
KAURI_VECTOR_INLINE inline v4d Broadcast(double x) { return v4d{x, x, x, x}; }

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The compiler builds both variants of a function marked so, and the one fitting the processor is
// picked at load time.
#define KAURI_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAURI_CLONES
#endif

// Handles columns from up to but not including to; share and keep are indexed from 0 at column
// from. A pair is flagged in keep with -1 when it may take part and either its slack against the
// old distances exceeds below or a route by u and v, the new edge's length left out, is already
// shorter. With d = 9, ux = 2, Dv[y] = 4 and below = 0.5 the slack is 3, so a participating pair
// is flagged. Returns the number of flagged pairs.
KAURI_CLONES int FitShareRow(const double* Dx, const double* G, const double* W, const double* Du, const double* Dv,
                             const double* cu, const double* cv, const double* allowed, double ux, double vx,
                             double xu, double xv, bool transfer, double cut, double below, int from, int to,
                             double* share, std::int64_t* keep, double& sum, double& size) {
  int y = from;
  v4d s = Broadcast(0.0), z = Broadcast(0.0);
  const v4d vux = Broadcast(ux), vvx = Broadcast(vx), vxu = Broadcast(xu), vxv = Broadcast(xv), vcut = Broadcast(cut),
            vbelow = Broadcast(below), half = Broadcast(0.5), zero = Broadcast(0.0);
  // When transfer is set, only the allowed entries admit a pair; otherwise a distance above cut
  // admits it as well.
  const v4l openMask = transfer ? v4l{0, 0, 0, 0} : v4l{-1, -1, -1, -1};
  v4l count = {0, 0, 0, 0};
  for (; y + 4 <= to; y += 4) {
    const v4d d = Load4(Dx + y);
    const v4d e = Load4(G + y) - d;
    const v4d old = Load4(W + y) * (e * e);
    Store4(share + (y - from), old);
    const v4d t1 = (d - vux) - Load4(Dv + y);
    const v4d t2 = (d - Load4(Du + y)) - vvx;
    const v4l part = (Load4(allowed + y) > half) | ((d > vcut) & openMask);
    const v4l shorter = ((vxu + Load4(cv + y)) < d) | ((vxv + Load4(cu + y)) < d);
    const v4l k4 = part & ((t1 > vbelow) | (t2 > vbelow) | shorter);
    // Flagged pairs add nothing to the sums, their share being left in the share array; G = 7, d =
    // 5 and W = 2 give a share of 8.
    const v4d stays = Select(k4, zero, old);
    s += stays;
    z += Select(stays < zero, zero - stays, stays);
    std::memcpy(keep + (y - from), &k4, sizeof k4);
    count += k4;
  }
  // Each flagged lane added -1 to count, hence the negation.
  int kept = -static_cast<int>(count[0] + count[1] + count[2] + count[3]);
  double tail = 0.0, tailSize = 0.0;
  for (; y < to; ++y) {
    const double d = Dx[y];
    const double e = G[y] - d;
    const double old = W[y] * (e * e);
    share[y - from] = old;
    const double t = std::max(d - ux - Dv[y], d - Du[y] - vx);
    const bool part = allowed[y] > 0.5 || (!transfer && d > cut);
    const bool shorter = xu + cv[y] < d || xv + cu[y] < d;
    keep[y - from] = part && (t > below || shorter) ? -1 : 0;
    kept += keep[y - from] != 0;
    if (!keep[y - from]) {
      tail += old;
      tailSize += std::abs(old);
    }
  }
  // The totals are added to what sum and size already hold, so they can run over several rows and
  // the caller must set their starting values.
  sum += (s[0] + s[1]) + (s[2] + s[3]) + tail;
  size += (z[0] + z[1]) + (z[2] + z[3]) + tailSize;
  return kept;
}

// A pair x < y qualifies when its distance equals, within tol, both the way by u and the way by v.
// It is stored as x * stride + y, its index in D: with stride 10 the pair (2, 5) becomes 25. The
// caller's array must have room for up to V(V-1)/2 entries.
KAURI_CLONES int ThroughEdgePairs(const double* D, std::size_t stride, int V, int u, int v, double tol, int* pairs) {
  const double* Du = D + static_cast<std::size_t>(u) * stride;
  const double* Dv = D + static_cast<std::size_t>(v) * stride;
  const v4d hi = Broadcast(tol), lo = Broadcast(-tol);
  int count = 0;
  for (int x = 1; x < V; ++x) {
    const double* Dx = D + static_cast<std::size_t>(x) * stride;
    const double dxu = Dx[u], dxv = Dx[v];
    const v4d vu = Broadcast(dxu), vv = Broadcast(dxv);
    const int code = x * static_cast<int>(stride);
    int y = x + 1;
    // Columns are numbered from 1, so a block of four fits while y + 3 is at most V.
    for (; y + 4 <= V + 1; y += 4) {
      const v4d d = Load4(Dx + y);
      const v4d e1 = d - (vu + Load4(Du + y));
      const v4d e2 = d - (vv + Load4(Dv + y));
      const v4l pass = (e1 <= hi) & (e1 >= lo) & (e2 <= hi) & (e2 >= lo);
      if ((pass[0] | pass[1] | pass[2] | pass[3]) == 0) continue;
      for (int k = 0; k < 4; ++k)
        if (pass[k] != 0) pairs[count++] = code + y + k;
    }
    for (; y <= V; ++y) {
      const double d = Dx[y];
      if (std::abs(d - (dxu + Du[y])) <= tol && std::abs(d - (dxv + Dv[y])) <= tol) pairs[count++] = code + y;
    }
  }
  return count;
}

// Replaces d by cu[x] + l + cv[y] if that is shorter and x is nearer to u, else by cv[x] + l +
// cu[y] if that is shorter. With cu[x] = 1, cv[y] = 2, l = 1 and d = 6, an x nearer to u gets 4.
// Pairs that may not take part keep d. scratch needs V + 1 entries.
KAURI_CLONES void RouteMatrix(double* D, std::size_t stride, int V, const double* cu, const double* cv,
                              const double* allowed, double l, bool transfer, double cut, double* scratch) {
  const v4d vl = Broadcast(l), vcut = Broadcast(cut), half = Broadcast(0.5);
  const v4l openMask = transfer ? v4l{0, 0, 0, 0} : v4l{-1, -1, -1, -1};
  for (int x = 1; x < V; ++x) {
    double* Dx = D + static_cast<std::size_t>(x) * stride;
    const double* Ax = allowed + static_cast<std::size_t>(x) * stride;
    const double xu = cu[x], xv = cv[x];
    const bool nearU = xu < xv;
    const v4d vu = Broadcast(xu), vv = Broadcast(xv);
    const v4l nearMask = nearU ? v4l{-1, -1, -1, -1} : v4l{0, 0, 0, 0};
    v4l any = {0, 0, 0, 0};
    int y = x + 1;
    for (; y + 4 <= V + 1; y += 4) {
      const v4d d = Load4(Dx + y);
      const v4d r1 = (vu + Load4(cv + y)) + vl;
      const v4d r2 = (vv + Load4(cu + y)) + vl;
      const v4l first = (r1 < d) & nearMask;
      const v4d through = Select(first, r1, Select(r2 < d, r2, d));
      const v4l part = (Load4(Ax + y) > half) | ((d > vcut) & openMask);
      const v4d out = Select(part, through, d);
      Store4(scratch + y, out);
      any |= out != d;
    }
    bool changed = (any[0] | any[1] | any[2] | any[3]) != 0;
    for (; y <= V; ++y) {
      const double d = Dx[y];
      const double r1 = xu + cv[y] + l;
      const double r2 = xv + cu[y] + l;
      const double through = (r1 < d && nearU) ? r1 : (r2 < d ? r2 : d);
      const bool part = Ax[y] > 0.5 || (!transfer && d > cut);
      scratch[y] = part ? through : d;
      changed |= scratch[y] != d;
    }
    // Rows without a change skip the write-back, whose mirrored writes stride through the whole
    // matrix.
    if (!changed) continue;
    for (int z = x + 1; z <= V; ++z) {
      if (scratch[z] != Dx[z]) {
        Dx[z] = scratch[z];
        // Keeps D symmetric. The mirrored entry lies below the diagonal, where this loop reads no
        // distances, so later rows still start from their old values.
        D[static_cast<std::size_t>(z) * stride + x] = scratch[z];
      }
    }
  }
}

}  // namespace kauri::kernels
