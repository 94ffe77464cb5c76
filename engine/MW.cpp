// The MW weighted least-squares method: from each start pair, a tree built by inserting at every
// step the object and place that least raise the weighted squared error, refitted and scored;
// the best start pair wins.

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>
#include <new>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/ScanKernels.h"
#include "engine/SearchTrials.h"

namespace kauri {
namespace {

constexpr double kTol = 1e-5;
constexpr double kFloorUnit = 0.00002;
constexpr std::size_t kLanes = 8;
const char* const kNoWeightTowardsTree =
    "Too many missing values for the MW* method: the objects still to be placed have no known or estimated "
    "distance to the objects already in the tree.";

// The state of one build, kept per thread and reused. Edges are numbered from 1; the
// coefficients of edge e and the remaining object at position q of `remaining` lie at
// e * stride + q.
struct MwWork {
  std::size_t stride = 0;
  std::vector<int> far;                 // o: the inserted object the edge leads to from the base
  std::vector<double> start, length;    // a and len
  std::vector<double> end;              // a + len, as the scan of a step finds it
  std::vector<double> Cp, Cy, Cpy, C0;  // per (edge, remaining object)
  std::vector<double> Sw;               // per remaining object
  std::vector<int> remaining;           // ascending
  std::vector<double> dz, wz, sw2, R, R2;
  std::vector<double> total;        // the scan of one edge: each object's total and whether it has one
  std::vector<long long> valid;
  std::vector<double> dRows, wRows;  // row c: D and W of L[c] at the places of the remaining objects
  std::vector<double> tz;
  std::vector<int> columns;                 // the objects of largest weight sum
  std::vector<int> order, identity;         // places by object number; 0, 1, 2, ...
  std::vector<double> gSw, gCp, gCy, gCpy, gC0;  // their coefficients on one edge, side by side

  void Fit(int n) {
    // Rows padded to whole vectors: the scan reads up to the next multiple of kLanes.
    const std::size_t cols = (static_cast<std::size_t>(n) + 1 + kLanes - 1) / kLanes * kLanes;
    const std::size_t edges = 2 * static_cast<std::size_t>(n);
    if (stride < cols || far.size() < edges) {
      stride = cols;
      far.assign(edges, 0);
      start.assign(edges, 0.0);
      length.assign(edges, 0.0);
      end.assign(edges, 0.0);
      for (auto* v : {&Cp, &Cy, &Cpy, &C0}) v->assign(edges * stride, 0.0);
      for (auto* v : {&Sw, &dz, &wz, &sw2, &R, &R2, &total, &gSw, &gCp, &gCy, &gCpy, &gC0}) v->assign(cols, 0.0);
      remaining.assign(cols, 0);
      dRows.assign((static_cast<std::size_t>(n) + 2) * cols, 0.0);
      wRows.assign((static_cast<std::size_t>(n) + 2) * cols, 0.0);
      tz.assign(cols, 0.0);
      columns.assign(cols, 0);
      order.assign(cols, 0);
      identity.assign(cols, 0);
      valid.assign(cols, 0);
    }
  }
};

// The least G = Sw (p^2 + y^2) + Cpy p y + Cp p + Cy y over a <= p <= b, y >= 0 by the eight
// closed-form candidates, in their order; false when none applies. Candidates that divide by Sw
// are skipped when Sw is 0.
inline bool LeastOnEdge(double Sw, double Cp, double Cy, double Cpy, double a, double b, double& bg, double& bp,
                        double& by) {
  auto G = [&](double p, double y) { return Sw * (p * p + y * y) + Cpy * p * y + Cp * p + Cy * y; };
  const double twoSw = 2 * Sw;
  const bool divisible = Sw != 0.0;
  bool found = false;
  auto offer = [&](double p, double y, double v) {
    if (!found || v < bg) {
      bg = v;
      bp = p;
      by = y;
      found = true;
    }
  };
  if (twoSw * b + Cp <= kTol && Cpy * b + Cy >= -kTol) {  // C1, taken without comparison
    bg = G(b, 0.0);
    bp = b;
    by = 0.0;
    found = true;
  }
  if (divisible) {
    const double y2 = -(Cpy * b + Cy) / twoSw;
    if (y2 >= -kTol && -Cp - twoSw * b - Cpy * y2 >= -kTol) offer(b, y2, G(b, y2));
    const double p3 = -Cp / twoSw;
    if (a - kTol <= p3 && p3 <= b + kTol && -Cy - Cpy * p3 <= kTol) offer(p3, 0.0, G(p3, 0.0));
  }
  const double den = 4 * Sw * Sw - Cpy * Cpy;
  if (den != 0.0) {
    if (divisible) {
      const double p4 = (Cpy * Cy - twoSw * Cp) / den;
      const double y4 = -(Cpy * p4 + Cy) / twoSw;
      if (a - kTol <= p4 && p4 <= b + kTol && y4 >= -kTol) offer(p4, y4, G(p4, y4));
    }
  } else if (Cp == Cy && divisible) {
    const double t = -Cp / twoSw;
    const double y5 = t - a;
    if (t >= a - kTol && y5 >= -kTol) offer(a, y5, Sw * (t * t) + Cp * t);
  }
  if (twoSw == Cpy && Cp == Cy && Cp >= -kTol) offer(a, 0.0, G(a, 0.0));
  if (twoSw * a + Cp >= -kTol && -Cy - Cpy * a <= kTol) offer(a, 0.0, G(a, 0.0));
  if (divisible) {
    const double y8 = -(Cpy * a + Cy) / twoSw;
    if (y8 >= -kTol && twoSw * a + Cp + Cpy * y8 >= -kTol) offer(a, y8, G(a, y8));
  }
  return found;
}


// Every helper or lambda that takes or returns a vector is inlined even without optimisation:
// the AVX2 clone and a helper built for the default target pass 32-byte vectors differently (in
// ymm0 or through memory), so a real call between them would read and write the wrong places.
// No vector thus crosses a call, and the warning about that ABI does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double v8d __attribute__((vector_size(32)));
typedef long long v8l __attribute__((vector_size(32)));
#define KAURI_VECTOR_INLINE __attribute__((always_inline))

KAURI_VECTOR_INLINE inline v8d Load(const double* p) {
  v8d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KAURI_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAURI_CLONES
#endif

// What the scan of one edge found: the least total among the objects that have one, whether any
// has one, and whether a total is not a number.
struct EdgeScan {
  double least;
  bool any, nan;
  // The place of the one object of least total, or -1 when several may have it (or it was not
  // looked for).
  int at = -1;
  // In: a total no object of this edge can become the choice with (it is not below the current
  // choice's); +infinity when every object counts.
  double bound;
};

// One step of the least-total choice over every (edge, remaining object) pair. Edges 1..updated
// first take the last inserted object z's share in their coefficients (the update of
// UpdateEdges, written back); the pendant edge of the last insertion is evaluated whole before
// the others, and its least total bounds them. Every other pair is passed over when its bound
// lies above the least total reached so far, and evaluated eight at a time otherwise. The choice
// is the least total, then the first edge, then the least object number: the pair of the scan
// edge by edge.
struct StepPass {
  double *Cp, *Cy, *Cpy, *C0;
  std::size_t stride;
  const double* Sw;
  const int* rem;  // object numbers by place, readable up to the next multiple of eight
  int R, m;
  int updated;  // edges 1..updated take z's share first; 0 for none
  int pendant;  // the edge evaluated first, 0 for none; it takes no share and no move
  int moveTo, moveFrom;  // places: first row[moveTo] = row[moveFrom] on every other edge (-1: none)
  const int* far;
  const double *start, *length;
  double* end;  // written: start + length of each edge
  const double *Ti, *Tz, *dz, *wz;
  double Tiz, Tzi;
  // Out: whether a pair has a total, whether a total is not a number, the choice.
  bool any = false, nan = false;
  int edge = 0, place = 0;
};

// LeastOnEdge for the objects 0..R-1 of one edge, eight at a time: every candidate is evaluated
// with the same operations in every lane and kept under the same masks, so each lane's total is
// the scalar one to the bit. Writes total[q] = G_best + C0 and valid[q] (all ones when a candidate
// applies).
KAURI_CLONES void ScanEdge(const double* Sw, const double* Cp, const double* Cy, const double* Cpy, const double* C0,
                           int R, double a, double b, double* total, long long* valid, EdgeScan& scan) {
  const v8d zero = {0, 0, 0, 0};
  const v8d va = zero + a, vb = zero + b;
  const double inf = std::numeric_limits<double>::infinity();
  v8d least = zero + inf;
  v8l any = zero != zero, nan = any;
  const int lanes = static_cast<int>(sizeof(v8d) / sizeof(double));
  for (int q = 0; q < R; q += static_cast<int>(sizeof(v8d) / sizeof(double))) {
    const v8d sw = Load(Sw + q), cp = Load(Cp + q), cy = Load(Cy + q), cpy = Load(Cpy + q), c0 = Load(C0 + q);
    auto G = [&](v8d p, v8d y) KAURI_VECTOR_INLINE { return sw * (p * p + y * y) + cpy * p * y + cp * p + cy * y; };
    const v8d twoSw = 2 * sw;
    const v8l divisible = sw != 0.0;
    v8l found = (twoSw * vb + cp <= kTol) & (cpy * vb + cy >= -kTol);  // C1, taken without comparison
    v8d bg = G(vb, zero);
    auto offer = [&](v8l cond, v8d v) KAURI_VECTOR_INLINE {
      const v8l take = cond & (~found | (v < bg));
      bg = take ? v : bg;
      found |= cond;
    };
    const v8d y2 = -(cpy * vb + cy) / twoSw;
    offer(divisible & (y2 >= -kTol) & (-cp - twoSw * vb - cpy * y2 >= -kTol), G(vb, y2));
    const v8d p3 = -cp / twoSw;
    offer(divisible & (va - kTol <= p3) & (p3 <= vb + kTol) & (-cy - cpy * p3 <= kTol), G(p3, zero));
    const v8d den = 4 * sw * sw - cpy * cpy;
    const v8l denNonZero = den != 0.0;
    const v8d p4 = (cpy * cy - twoSw * cp) / den;
    const v8d y4 = -(cpy * p4 + cy) / twoSw;
    offer(denNonZero & divisible & (va - kTol <= p4) & (p4 <= vb + kTol) & (y4 >= -kTol), G(p4, y4));
    const v8d t = p3;  // -Cp / (2 Sw)
    const v8d y5 = t - va;
    offer(~denNonZero & (cp == cy) & divisible & (t >= va - kTol) & (y5 >= -kTol), sw * (t * t) + cp * t);
    const v8d ga = G(va, zero);
    offer((twoSw == cpy) & (cp == cy) & (cp >= -kTol), ga);
    offer((twoSw * va + cp >= -kTol) & (-cy - cpy * va <= kTol), ga);
    const v8d y8 = -(cpy * va + cy) / twoSw;
    offer(divisible & (y8 >= -kTol) & (twoSw * va + cp + cpy * y8 >= -kTol), G(va, y8));
    const v8d tot = bg + c0;
    std::memcpy(total + q, &tot, sizeof tot);
    std::memcpy(valid + q, &found, sizeof found);
    if (q + lanes > R) {  // the lanes past the last object take no part
      v8l inside = found;
      for (int l = 0; l < lanes; ++l) inside[l] = q + l < R ? -1 : 0;
      found &= inside;
    }
    least = (found & (tot < least)) ? tot : least;
    any |= found;
    nan |= found & (tot != tot);
  }
  scan.least = inf;
  scan.any = scan.nan = false;
  for (int l = 0; l < lanes; ++l) {
    if (least[l] < scan.least) scan.least = least[l];
    scan.any = scan.any || any[l] != 0;
    scan.nan = scan.nan || nan[l] != 0;
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same scan with 512-bit vectors and mask registers, for processors that have them: every
// operation and comparison is the one of the generic kernel, so the totals are the same bits.
// The lanes of `beyond` whose least of G on a line, constant - slope^2 / (4 Sw) with inv = 1 / (4 Sw),
// plus C0 and less a margin for rounding, lies above the bound.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __mmask8 LineOut(__mmask8 beyond, __m512d constant,
                                                                                 __m512d slope, __m512d c0,
                                                                                 __m512d inv, __m512d absBound,
                                                                                 __m512d bound) {
  const __m512d drop = _mm512_mul_pd(_mm512_mul_pd(slope, slope), inv);
  const __m512d least = _mm512_sub_pd(_mm512_add_pd(c0, constant), drop);
  const __m512d size = _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_abs_pd(c0), absBound),
                                                   _mm512_add_pd(_mm512_abs_pd(constant), drop)),
                                     _mm512_set1_pd(1.0));
  const __m512d margin = _mm512_mul_pd(_mm512_set1_pd(1e-8), size);
  return beyond & _mm512_cmp_pd_mask(_mm512_sub_pd(least, margin), bound, _CMP_GT_OQ);
}

#define neg(x) _mm512_xor_pd((x), _mm512_set1_pd(-0.0))
#define mul(x, y) _mm512_mul_pd((x), (y))
#define add(x, y) _mm512_add_pd((x), (y))
#define sub(x, y) _mm512_sub_pd((x), (y))
#define le(x, y) _mm512_cmp_pd_mask((x), (y), _CMP_LE_OQ)
#define ge(x, y) _mm512_cmp_pd_mask((x), (y), _CMP_GE_OQ)
#define eq(x, y) _mm512_cmp_pd_mask((x), (y), _CMP_EQ_OQ)
#define ne(x, y) _mm512_cmp_pd_mask((x), (y), _CMP_NEQ_UQ)
#define G(p, y) add(add(add(mul(sw, add(mul(p, p), mul(y, y))), mul(mul(cpy, p), y)), mul(cp, p)), mul(cy, y))
#define OFFER(cond, v)                                                                            \
  do {                                                                                            \
    const __mmask8 c_ = (cond);                                                                   \
    const __m512d v_ = (v);                                                                       \
    const __mmask8 take = c_ & static_cast<__mmask8>(~found | _mm512_cmp_pd_mask(v_, bg, _CMP_LT_OQ)); \
    bg = _mm512_mask_blend_pd(take, bg, v_);                                                      \
    found |= c_;                                                                                  \
  } while (false)

#define KAURI_INLINE_512 __attribute__((target("avx512f,avx512dq"), always_inline))

// The eight candidates of LeastOnEdge for eight objects; the lanes where one applies, with their
// least G in `bg`.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __mmask8 Candidates512(__m512d sw, __m512d cp,
                                                                                       __m512d cy, __m512d cpy,
                                                                                       __m512d va, __m512d vb,
                                                                                       __m512d& bg) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d tol = _mm512_set1_pd(kTol), ntol = _mm512_set1_pd(-kTol);
  const __m512d two = _mm512_set1_pd(2.0), four = _mm512_set1_pd(4.0);
  const __m512d twoSw = mul(two, sw);
  const __mmask8 divisible = ne(sw, zero);
  const __m512d cpyb = add(mul(cpy, vb), cy), cpya = add(mul(cpy, va), cy);
  __mmask8 found = le(add(mul(twoSw, vb), cp), tol) & ge(cpyb, ntol);
  bg = G(vb, zero);
  const __m512d y2 = _mm512_div_pd(neg(cpyb), twoSw);
  OFFER(divisible & ge(y2, ntol) & ge(sub(sub(neg(cp), mul(twoSw, vb)), mul(cpy, y2)), ntol), G(vb, y2));
  const __m512d p3 = _mm512_div_pd(neg(cp), twoSw);
  OFFER(divisible & le(sub(va, tol), p3) & le(p3, add(vb, tol)) & le(sub(neg(cy), mul(cpy, p3)), tol), G(p3, zero));
  const __m512d den = sub(mul(mul(four, sw), sw), mul(cpy, cpy));
  const __mmask8 denNonZero = ne(den, zero);
  const __m512d p4 = _mm512_div_pd(sub(mul(cpy, cy), mul(twoSw, cp)), den);
  const __m512d y4 = _mm512_div_pd(neg(add(mul(cpy, p4), cy)), twoSw);
  OFFER(denNonZero & divisible & le(sub(va, tol), p4) & le(p4, add(vb, tol)) & ge(y4, ntol), G(p4, y4));
  const __m512d y5 = sub(p3, va);
  OFFER(static_cast<__mmask8>(~denNonZero) & eq(cp, cy) & divisible & ge(p3, sub(va, tol)) & ge(y5, ntol),
        add(mul(sw, mul(p3, p3)), mul(cp, p3)));
  const __m512d ga = G(va, zero);
  OFFER(eq(twoSw, cpy) & eq(cp, cy) & ge(cp, ntol), ga);
  OFFER(ge(add(mul(twoSw, va), cp), ntol) & le(sub(neg(cy), mul(cpy, va)), tol), ga);
  const __m512d y8 = _mm512_div_pd(neg(cpya), twoSw);
  OFFER(divisible & ge(y8, ntol) & ge(add(add(mul(twoSw, va), cp), mul(cpy, y8)), ntol), G(va, y8));
  return found;
}

// The lanes of `lanes` whose objects the bounds cannot pass over: every candidate's G is at least
// the unconstrained least of the quadratic, -num / dd, when that is well conditioned (dd clearly
// positive); objects whose bound, less a margin for rounding, lies above `bound` (a total that is
// reached) cannot be the choice. The test is taken times dd, so that no division is needed.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline unsigned Undecided512(
    __m512d sw, __m512d cp, __m512d cy, __m512d cpy, __m512d c0, __m512d bound, __m512d absBound, __m512d ab2,
    __m512d vlo, __m512d vhi, __mmask8 lanes) {
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  const __m512d two = _mm512_set1_pd(2.0), four = _mm512_set1_pd(4.0);
  const __m512d relative = _mm512_set1_pd(1e-8), conditioned = _mm512_set1_pd(0x1p-20);
  const __m512d sw2 = mul(sw, sw), cpy2 = mul(cpy, cpy);
  const __m512d dd = sub(mul(four, sw2), cpy2);
  const __mmask8 definite = _mm512_cmp_pd_mask(dd, mul(conditioned, add(mul(four, sw2), cpy2)), _CMP_GT_OQ) &
                            _mm512_cmp_pd_mask(sw, zero, _CMP_GT_OQ);
  const __m512d num = sub(mul(sw, add(mul(cp, cp), mul(cy, cy))), mul(mul(cpy, cp), cy));
  const __m512d excess = sub(mul(sub(c0, bound), dd), num);
  const __m512d scale =
      add(mul(add(add(_mm512_abs_pd(c0), absBound), add(mul(sw, ab2), one)), dd), _mm512_abs_pd(num));
  __mmask8 out = definite & _mm512_cmp_pd_mask(excess, mul(relative, scale), _CMP_GT_OQ);
  if ((out & lanes) == lanes) return 0;
  // Every candidate lies in a - tolerance <= p <= b + tolerance, y >= -tolerance. When the
  // unconstrained least lies beyond one of those lines, the least of G on that side is on the
  // line itself, a one-dimensional least with a closed form: a tighter bound.
  const __m512d inv = _mm512_div_pd(one, mul(four, sw));
  const __m512d ysNum = sub(mul(cpy, cp), mul(mul(two, sw), cy));  // ys = ysNum / dd
  const __m512d psNum = sub(mul(cpy, cy), mul(mul(two, sw), cp));  // ps = psNum / dd
  const __m512d ty = _mm512_set1_pd(kTol);
  // y = -tolerance: G = Sw p^2 + (Cp - Cpy t) p + Sw t^2 - Cy t.
  out |= LineOut(definite & _mm512_cmp_pd_mask(ysNum, mul(neg(ty), dd), _CMP_LT_OQ),
                 sub(mul(sw, mul(ty, ty)), mul(cy, ty)), sub(cp, mul(cpy, ty)), c0, inv, absBound, bound);
  // p = a - tolerance and p = b + tolerance: G = Sw y^2 + (Cpy p + Cy) y + Sw p^2 + Cp p.
  out |= LineOut(definite & _mm512_cmp_pd_mask(psNum, mul(vlo, dd), _CMP_LT_OQ),
                 add(mul(sw, mul(vlo, vlo)), mul(cp, vlo)), add(mul(cpy, vlo), cy), c0, inv, absBound, bound);
  out |= LineOut(definite & _mm512_cmp_pd_mask(psNum, mul(vhi, dd), _CMP_GT_OQ),
                 add(mul(sw, mul(vhi, vhi)), mul(cp, vhi)), add(mul(cpy, vhi), cy), c0, inv, absBound, bound);
  return static_cast<unsigned>(~out & lanes) & 0xFFu;
}

__attribute__((target("avx512f,avx512dq"))) void ScanEdge512(const double* Sw, const double* Cp, const double* Cy,
                                                             const double* Cpy, const double* C0, int R, double a,
                                                             double b, double* total, long long* valid,
                                                             EdgeScan& scan) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d va = _mm512_set1_pd(a), vb = _mm512_set1_pd(b);
  const __m512d tol = _mm512_set1_pd(kTol);
  const __m512i ones = _mm512_set1_epi64(-1);
  const double inf = std::numeric_limits<double>::infinity();
  __m512d least = _mm512_set1_pd(inf);
  __mmask8 any = 0, nan = 0;
  const bool prune = scan.bound < inf;
  const __m512d bound = _mm512_set1_pd(scan.bound);
  const __m512d ab2 = _mm512_set1_pd(a * a + b * b);
  const __m512d absBound = _mm512_set1_pd(prune ? std::abs(scan.bound) : 0.0);
  // The bounds of p that the candidates' tests allow, computed as they compute them.
  const __m512d vlo = _mm512_sub_pd(va, tol), vhi = _mm512_add_pd(vb, tol);
  // Per lane: the least total, its place, and whether another place reached it too.
  __m512i where = _mm512_set1_epi64(-1);
  __mmask8 tie = 0;
  auto accumulate = [&](__mmask8 found, __m512d tot, __m512i places) KAURI_INLINE_512 {
    const __mmask8 lower = found & _mm512_cmp_pd_mask(tot, least, _CMP_LT_OQ);
    const __mmask8 same = found & _mm512_cmp_pd_mask(tot, least, _CMP_EQ_OQ);
    tie = static_cast<__mmask8>((tie & ~lower) | same);
    least = _mm512_mask_blend_pd(lower, least, tot);
    where = _mm512_mask_blend_epi64(lower, where, places);
    any |= found;
    nan |= found & _mm512_cmp_pd_mask(tot, tot, _CMP_UNORD_Q);
  };
  const __m512i steps = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  // Objects that the bounds let through, gathered eight at a time.
  alignas(64) int pending[16];
  int waiting = 0;
  auto evaluatePending = [&](int count) KAURI_INLINE_512 {
    for (int l = count; l < 8; ++l) pending[l] = pending[0];
    const __m256i idx = _mm256_load_si256(reinterpret_cast<const __m256i*>(pending));
    const __m512d sw = _mm512_mask_i32gather_pd(zero, 0xFF, idx, Sw, 8), cp = _mm512_mask_i32gather_pd(zero, 0xFF, idx, Cp, 8);
    const __m512d cy = _mm512_mask_i32gather_pd(zero, 0xFF, idx, Cy, 8), cpy = _mm512_mask_i32gather_pd(zero, 0xFF, idx, Cpy, 8);
    const __m512d c0 = _mm512_mask_i32gather_pd(zero, 0xFF, idx, C0, 8);
    __m512d bg;
    const __mmask8 found = Candidates512(sw, cp, cy, cpy, va, vb, bg) & static_cast<__mmask8>((1u << count) - 1);
    const __m512d tot = add(bg, c0);
    _mm512_mask_i32scatter_pd(total, found, idx, tot, 8);
    _mm512_mask_i32scatter_epi64(valid, found, idx, ones, 8);
    accumulate(found, tot, _mm512_maskz_cvtepi32_epi64(0xFF, idx));
  };
  for (int q = 0; q < R; q += 8) {
    const __m512d sw = _mm512_loadu_pd(Sw + q), cp = _mm512_loadu_pd(Cp + q), cy = _mm512_loadu_pd(Cy + q);
    const __m512d cpy = _mm512_loadu_pd(Cpy + q), c0 = _mm512_loadu_pd(C0 + q);
    if (!prune) {
      __m512d bg;
      __mmask8 found = Candidates512(sw, cp, cy, cpy, va, vb, bg);
      const __m512d tot = add(bg, c0);
      _mm512_storeu_pd(total + q, tot);
      _mm512_storeu_si512(valid + q, _mm512_maskz_mov_epi64(found, ones));
      if (q + 8 > R) found &= static_cast<__mmask8>((1u << (R - q)) - 1);
      accumulate(found, tot, _mm512_add_epi64(_mm512_set1_epi64(q), steps));
      continue;
    }
    _mm512_storeu_si512(valid + q, _mm512_setzero_si512());
    const __mmask8 lanes = q + 8 > R ? static_cast<__mmask8>((1u << (R - q)) - 1) : static_cast<__mmask8>(0xFF);
    unsigned live = Undecided512(sw, cp, cy, cpy, c0, bound, absBound, ab2, vlo, vhi, lanes);
    while (live != 0) {
      pending[waiting++] = q + __builtin_ctz(live);
      live &= live - 1;
    }
    if (waiting >= 8) {
      evaluatePending(8);
      waiting -= 8;
      for (int l = 0; l < waiting; ++l) pending[l] = pending[8 + l];
    }
  }
  if (waiting > 0) evaluatePending(waiting);
  alignas(64) double lanes[8];
  alignas(64) long long places[8];
  _mm512_store_pd(lanes, least);
  _mm512_store_si512(places, where);
  scan.least = inf;
  for (double l : lanes) {
    if (l < scan.least) scan.least = l;
  }
  scan.any = any != 0;
  scan.nan = nan != 0;
  scan.at = -1;
  int holders = 0;
  for (int l = 0; l < 8; ++l) {
    if (((any >> l) & 1) == 0 || lanes[l] != scan.least) continue;
    ++holders;
    scan.at = ((tie >> l) & 1) != 0 ? -1 : static_cast<int>(places[l]);
  }
  if (holders != 1) scan.at = -1;
}
// The least of the eight lanes.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline double LeastLane(__m512d v) {
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, v);
  double least = lanes[0];
  for (int l = 1; l < 8; ++l) least = lanes[l] < least ? lanes[l] : least;
  return least;
}

__attribute__((target("avx512f,avx512dq"))) void UpdateAndScan512(StepPass& s) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d tol = _mm512_set1_pd(kTol), two = _mm512_set1_pd(2.0);
  const double inf = std::numeric_limits<double>::infinity();
  const int R = s.R;
  const std::size_t stride = s.stride;
  // Per lane: the least total and the key of its pair, edge << 40 | object << 20 | place, so that
  // the least key among equal totals is the first edge and then the least object number.
  __m512d least = _mm512_set1_pd(inf);
  __m512i key = _mm512_set1_epi64(std::numeric_limits<long long>::max());
  __mmask8 any = 0, nan = 0;
  auto accumulate = [&](__mmask8 found, __m512d tot, __m512i keys) KAURI_INLINE_512 {
    const __mmask8 take = found & (_mm512_cmp_pd_mask(tot, least, _CMP_LT_OQ) |
                                   (_mm512_cmp_pd_mask(tot, least, _CMP_EQ_OQ) &
                                    _mm512_cmp_epi64_mask(keys, key, _MM_CMPINT_LT)));
    least = _mm512_mask_blend_pd(take, least, tot);
    key = _mm512_mask_blend_epi64(take, key, keys);
    any |= found;
    nan |= found & _mm512_cmp_pd_mask(tot, tot, _CMP_UNORD_Q);
  };
  const __m512i steps = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  auto keysOf = [&](int e, int q) KAURI_INLINE_512 {
    const __m512i objects =
        _mm512_maskz_cvtepi32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.rem + q)));
    const __m512i places = _mm512_add_epi64(_mm512_set1_epi64(q), steps);
    return _mm512_or_si512(_mm512_set1_epi64(static_cast<long long>(e) << 40),
                           _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, objects, 20), places));
  };
  auto tail = [&](int q) KAURI_INLINE_512 {
    return q + 8 > R ? static_cast<__mmask8>((1u << (R - q)) - 1) : static_cast<__mmask8>(0xFF);
  };
  // The least total reached so far.
  double bound = inf;
  if (s.pendant != 0) {
    const int e = s.pendant;
    s.end[e] = s.start[e] + s.length[e];
    const __m512d va = _mm512_set1_pd(s.start[e]), vb = _mm512_set1_pd(s.end[e]);
    const std::size_t row = e * stride;
    for (int q = 0; q < R; q += 8) {
      const __m512d sw = _mm512_loadu_pd(s.Sw + q), c0 = _mm512_loadu_pd(s.C0 + row + q);
      __m512d bg;
      const __mmask8 found = Candidates512(sw, _mm512_loadu_pd(s.Cp + row + q), _mm512_loadu_pd(s.Cy + row + q),
                                           _mm512_loadu_pd(s.Cpy + row + q), va, vb, bg) &
                             tail(q);
      accumulate(found, add(bg, c0), keysOf(e, q));
    }
    bound = LeastLane(least);
  }
  // Pairs the bounds let through, gathered eight at a time.
  alignas(64) long long pendingIndex[16], pendingKey[16];
  alignas(32) int pendingPlace[16], pendingEdge[16];
  int waiting = 0;
  auto evaluatePending = [&](int count) KAURI_INLINE_512 {
    for (int l = count; l < 8; ++l) {
      pendingIndex[l] = pendingIndex[0];
      pendingKey[l] = pendingKey[0];
      pendingPlace[l] = pendingPlace[0];
      pendingEdge[l] = pendingEdge[0];
    }
    const __m512i index = _mm512_load_si512(pendingIndex);
    const __m256i places = _mm256_load_si256(reinterpret_cast<const __m256i*>(pendingPlace));
    const __m256i edges = _mm256_load_si256(reinterpret_cast<const __m256i*>(pendingEdge));
    const __m512d sw = _mm512_mask_i32gather_pd(zero, 0xFF, places, s.Sw, 8);
    const __m512d cp = _mm512_mask_i64gather_pd(zero, 0xFF, index, s.Cp, 8), cy = _mm512_mask_i64gather_pd(zero, 0xFF, index, s.Cy, 8);
    const __m512d cpy = _mm512_mask_i64gather_pd(zero, 0xFF, index, s.Cpy, 8), c0 = _mm512_mask_i64gather_pd(zero, 0xFF, index, s.C0, 8);
    const __m512d va = _mm512_mask_i32gather_pd(zero, 0xFF, edges, s.start, 8), vb = _mm512_mask_i32gather_pd(zero, 0xFF, edges, s.end, 8);
    __m512d bg;
    const __mmask8 found = Candidates512(sw, cp, cy, cpy, va, vb, bg) & static_cast<__mmask8>((1u << count) - 1);
    accumulate(found, add(bg, c0), _mm512_load_si512(pendingKey));
    bound = std::min(bound, LeastLane(least));
  };
  for (int e = 1; e <= s.m; ++e) {
    if (e == s.pendant) continue;
    const double a = s.start[e], b = a + s.length[e];
    s.end[e] = b;
    const __m512d va = _mm512_set1_pd(a), vb = _mm512_set1_pd(b);
    const __m512d ab2 = _mm512_set1_pd(a * a + b * b);
    const __m512d vlo = sub(va, tol), vhi = add(vb, tol);
    const std::size_t row = e * stride;
    double* const cpRow = s.Cp + row;
    double* const cyRow = s.Cy + row;
    double* const cpyRow = s.Cpy + row;
    double* const c0Row = s.C0 + row;
    if (s.moveTo >= 0) {
      cpRow[s.moveTo] = cpRow[s.moveFrom];
      cyRow[s.moveTo] = cyRow[s.moveFrom];
      cpyRow[s.moveTo] = cpyRow[s.moveFrom];
      c0Row[s.moveTo] = c0Row[s.moveFrom];
    }
    // z's share as UpdateEdges forms it: near and far differ in the sign of two terms and in the
    // residual.
    const bool update = e <= s.updated;
    bool near = false;
    __m512d tiof = zero, tzof = zero, sign = zero;
    const __m512d tzi = _mm512_set1_pd(s.Tzi);
    if (update) {
      const int of = s.far[e];
      const double Tiof = s.Ti[of], Tzof = s.Tz[of];
      near = (Tiof + s.Tiz - Tzof) / 2 <= a + kTol;
      tiof = _mm512_set1_pd(Tiof);
      tzof = _mm512_set1_pd(Tzof);
      sign = _mm512_set1_pd(near ? -1.0 : 1.0);
    }
    for (int q = 0; q < R; q += 8) {
      const __m512d sw = _mm512_loadu_pd(s.Sw + q);
      __m512d cp = _mm512_loadu_pd(cpRow + q), cy = _mm512_loadu_pd(cyRow + q);
      __m512d cpy = _mm512_loadu_pd(cpyRow + q), c0 = _mm512_loadu_pd(c0Row + q);
      if (update) {
        const __m512d w = _mm512_loadu_pd(s.wz + q), d = _mm512_loadu_pd(s.dz + q);
        const __m512d x = near ? sub(add(d, tiof), tzof) : sub(d, tzi);
        const __m512d t = mul(mul(two, x), w);
        cy = sub(cy, t);
        cp = add(cp, mul(sign, t));
        cpy = add(cpy, mul(neg(sign), mul(two, w)));
        c0 = add(c0, mul(mul(x, x), w));
        _mm512_storeu_pd(cpRow + q, cp);
        _mm512_storeu_pd(cyRow + q, cy);
        _mm512_storeu_pd(cpyRow + q, cpy);
        _mm512_storeu_pd(c0Row + q, c0);
      }
      const __mmask8 lanes = tail(q);
      unsigned live = lanes;
      if (bound < inf) {
        live = Undecided512(sw, cp, cy, cpy, c0, _mm512_set1_pd(bound), _mm512_set1_pd(std::abs(bound)), ab2, vlo,
                            vhi, lanes);
      }
      while (live != 0) {
        const int p = q + __builtin_ctz(live);
        live &= live - 1;
        pendingIndex[waiting] = static_cast<long long>(row) + p;
        pendingKey[waiting] = static_cast<long long>(e) << 40 | static_cast<long long>(s.rem[p]) << 20 | p;
        pendingPlace[waiting] = p;
        pendingEdge[waiting] = e;
        ++waiting;
      }
      if (waiting >= 8) {
        evaluatePending(8);
        waiting -= 8;
        for (int l = 0; l < waiting; ++l) {
          pendingIndex[l] = pendingIndex[8 + l];
          pendingKey[l] = pendingKey[8 + l];
          pendingPlace[l] = pendingPlace[8 + l];
          pendingEdge[l] = pendingEdge[8 + l];
        }
      }
    }
  }
  if (waiting > 0) evaluatePending(waiting);
  s.any = any != 0;
  s.nan = nan != 0;
  if (!s.any) return;
  alignas(64) double totals[8];
  alignas(64) long long keys[8];
  _mm512_store_pd(totals, least);
  _mm512_store_si512(keys, key);
  int best = -1;
  for (int l = 0; l < 8; ++l) {
    if (((any >> l) & 1) == 0) continue;
    if (best < 0 || totals[l] < totals[best] || (totals[l] == totals[best] && keys[l] < keys[best])) best = l;
  }
  s.edge = static_cast<int>(keys[best] >> 40);
  s.place = static_cast<int>(keys[best] & 0xFFFFF);
}

#undef neg
#undef mul
#undef add
#undef sub
#undef le
#undef ge
#undef eq
#undef ne
#undef G
#undef OFFER

using ScanFunction = void (*)(const double*, const double*, const double*, const double*, const double*, int, double,
                              double, double*, long long*, EdgeScan&);

ScanFunction PickScan() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return ScanEdge512;
  return ScanEdge;
}

// Whether UpdateAndScan512 runs here.
bool HasOnePass() { return PickScan() == ScanEdge512; }
void UpdateAndScan(StepPass& s) { UpdateAndScan512(s); }
#else
using ScanFunction = decltype(&ScanEdge);
ScanFunction PickScan() { return ScanEdge; }
bool HasOnePass() { return false; }
void UpdateAndScan(StepPass&) {}
#endif

// The pendant edge's sums over the inserted objects u (row c of Drows and Wrows: D[u] and W[u] at
// the places of the remaining objects; tz[c] = Tw[z][u]; in insertion order) for the remaining
// objects: sw2 += W[u][w], Rs += uc W[u][w] and R2 += uc^2 W[u][w] with uc = D[u][w] + Tiz - Tz[u],
// object after object as the scalar loop does, eight remaining objects side by side.
typedef double v8x __attribute__((vector_size(8 * sizeof(double))));
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void PendantSums(const double* Drows, const double* Wrows, std::size_t stride, const double* tz, int count, int R,
                 double Tiz, double* sw2, double* Rs, double* R2) {
  for (int q = 0; q < R; q += 8) {  // the lanes past R work on padding
    v8x s, r, r2;
    std::memcpy(&s, sw2 + q, sizeof s);
    std::memcpy(&r, Rs + q, sizeof r);
    std::memcpy(&r2, R2 + q, sizeof r2);
    for (int c = 0; c < count; ++c) {
      v8x d, wu;
      std::memcpy(&d, Drows + c * stride + q, sizeof d);
      std::memcpy(&wu, Wrows + c * stride + q, sizeof wu);
      const v8x uc = (d + Tiz) - tz[c];
      s += wu;
      r += uc * wu;
      r2 += uc * uc * wu;
    }
    std::memcpy(sw2 + q, &s, sizeof s);
    std::memcpy(Rs + q, &r, sizeof r);
    std::memcpy(R2 + q, &r2, sizeof r2);
  }
}

// z's share in the coefficients of the edges 1..last for the remaining objects (dz and wz: z's
// distances and weights to them). For an edge f whose far object o leaves the path at or before
// the edge's start, z is near: r = D[z][w] + T[i][o] - T[z][o]; otherwise far: s = D[z][w] - T[z][i].
// Eight objects side by side; the lanes past R write only padding.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void UpdateEdges(double* Cp, double* Cy, double* Cpy, double* C0, std::size_t stride, int last, const int* far,
                 const double* start, const double* Ti, const double* Tz, double Tiz, double Tzi, const double* dz,
                 const double* wz, int R) {
  for (int f = 1; f <= last; ++f) {
    const std::size_t row = f * stride;
    const int of = far[f];
    const double Tiof = Ti[of];
    const double Tzof = Tz[of];
    const double g = (Tiof + Tiz - Tzof) / 2;
    double* cp_ = Cp + row;
    double* cy_ = Cy + row;
    double* cpy_ = Cpy + row;
    double* c0_ = C0 + row;
    // Near and far differ in the sign of two terms (a sign change is exact) and in the residual;
    // both residuals are formed and one is kept, so that the loop has no branch.
    const bool near = g <= start[f] + kTol;
    const double sign = near ? -1.0 : 1.0;
    for (int q = 0; q < R; q += 8) {
      v8x w, d, cy, cp, cpy, c0;
      std::memcpy(&w, wz + q, sizeof w);
      std::memcpy(&d, dz + q, sizeof d);
      std::memcpy(&cy, cy_ + q, sizeof cy);
      std::memcpy(&cp, cp_ + q, sizeof cp);
      std::memcpy(&cpy, cpy_ + q, sizeof cpy);
      std::memcpy(&c0, c0_ + q, sizeof c0);
      const v8x r = d + Tiof - Tzof, sd = d - Tzi;
      const v8x x = near ? r : sd;
      const v8x t = 2 * x * w;
      cy = cy - t;
      cp = cp + sign * t;
      cpy = cpy + (-sign) * (2 * w);
      c0 = c0 + x * x * w;
      std::memcpy(cy_ + q, &cy, sizeof cy);
      std::memcpy(cp_ + q, &cp, sizeof cp);
      std::memcpy(cpy_ + q, &cpy, sizeof cpy);
      std::memcpy(c0_ + q, &c0, sizeof c0);
    }
  }
}

}  // namespace

int CMyFunctions::MwBuildFromPair(const SquareDistances& D, SquareDistances& Tw, std::span<int> record,
                                  const SquareDistances& W, MwChoice choice) {
  const int n = m_n;
  if (n < 2 || record.size() < static_cast<std::size_t>(n) + 1) {
    m_context.ui.ShowMessage("Internal error: the start record given to the MW method is too small.");
    m_context.runStatus = -1;
    return -1;
  }
  thread_local MwWork work;
  try {
    work.Fit(n);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  const std::size_t stride = work.stride;
  int* far = work.far.data();
  double* start = work.start.data();
  double* len = work.length.data();
  double* Cp = work.Cp.data();
  double* Cy = work.Cy.data();
  double* Cpy = work.Cpy.data();
  double* C0 = work.C0.data();
  double* Sw = work.Sw.data();
  int* rem = work.remaining.data();
  double* dz = work.dz.data();
  double* wz = work.wz.data();

  int* L = record.data();
  const int i = L[1], j = L[2];
  double L0 = D[i][j];
  const double startFloor = 0.0002 * (n - 1);
  if (L0 < startFloor) L0 = startFloor;
  int m = 1;
  far[1] = j;
  start[1] = 0.0;
  len[1] = L0;
  Tw[i][i] = Tw[j][j] = 0.0;
  Tw[i][j] = Tw[j][i] = L0;

  int R = 0;
  for (int w = 1; w <= n; ++w) {
    if (w != i && w != j) rem[R++] = w;
  }
  const double* Di = D[i];
  const double* Dj = D[j];
  const double* Wi = W[i];
  const double* Wj = W[j];
  const double Tij = Tw[i][j];
  for (int q = 0; q < R; ++q) {
    const int w = rem[q];
    work.dRows[2 * stride + q] = Dj[w];
    work.wRows[2 * stride + q] = Wj[w];
    Sw[q] = Wi[w] + Wj[w];
    const double r = Di[w];
    const double s = Dj[w] - Tij;
    Cy[stride + q] = 2 * (-s * Wj[w] - r * Wi[w]);
    Cp[stride + q] = 2 * (s * Wj[w] - r * Wi[w]);
    Cpy[stride + q] = 2 * (Wi[w] - Wj[w]);
    C0[stride + q] = r * r * Wi[w] + s * s * Wj[w];
  }

  static const ScanFunction scanEdge = PickScan();
  // With the least-total choice and 512-bit vectors, an insertion's share in the coefficients of
  // the edges is added by the next step's scan, in the same pass: edges 1..deferred still lack
  // the share of the last object inserted, whose row of the tree metric is lastTz.
  static const bool onePassHere = HasOnePass();
  const bool onePass = onePassHere && choice == MwChoice::LeastTotal && n < (1 << 20);
  int deferred = 0;
  // The same pass moves the coefficients of the last place into the place of the object that
  // left, on every edge but the new pendant one.
  int moveTo = -1, moveFrom = -1;
  const double* lastTz = nullptr;
  double lastTiz = 0.0, lastTzi = 0.0;
  // The pendant edge of the last insertion: the next object's place is often near it.
  int lastPendant = 0;
  // The places of the remaining objects in the order of their numbers, made when a step needs it.
  int* order = work.order.data();
  int* identity = work.identity.data();
  for (int q = 0; q < R; ++q) identity[q] = q;
  bool orderValid = false;
  auto ObjectOrder = [&]() -> const int* {
    if (!orderValid) {
      for (int q = 0; q < R; ++q) order[q] = q;
      std::sort(order, order + R, [&](int x, int y) { return rem[x] < rem[y]; });
      orderValid = true;
    }
    return order;
  };
  // A step scans every (edge, remaining object) pair: a long build looks at the window as it goes.
  WorkPoll poll(m_context);
  for (int k = 2; k <= n - 1; ++k) {
    poll.Spend(static_cast<std::int64_t>(m) * R + 4 * static_cast<std::int64_t>(k));
    // 1. The pair (edge, remaining object) of least total, edges outer, objects inner; with the
    // most-weight-first choice, the object of largest weight sum first.
    bool chosen = false;
    // A total that some pair reaches: no pair above it can be the choice.
    double seed = std::numeric_limits<double>::infinity();
    bool sawNan = false;
    int ce = 0, cq = 0;
    double bestTotal = 0.0, bestSw = 0.0, cp = 0.0, cy = 0.0;
    double* total = work.total.data();
    long long* valid = work.valid.data();
    bool scanned = false;
    if (onePass) {
      StepPass pass;
      pass.Cp = Cp;
      pass.Cy = Cy;
      pass.Cpy = Cpy;
      pass.C0 = C0;
      pass.stride = stride;
      pass.Sw = Sw;
      pass.rem = rem;
      pass.R = R;
      pass.m = m;
      pass.updated = deferred;
      pass.pendant = lastPendant;
      pass.far = far;
      pass.start = start;
      pass.length = len;
      pass.end = work.end.data();
      pass.Ti = Tw[i];
      pass.Tz = lastTz;
      pass.dz = dz;
      pass.wz = wz;
      pass.Tiz = lastTiz;
      pass.Tzi = lastTzi;
      pass.moveTo = moveTo;
      pass.moveFrom = moveFrom;
      UpdateAndScan(pass);
      deferred = 0;
      moveTo = -1;
      // A total that is not a number (met only with weights of zero) leaves the choice to the
      // scans edge by edge below.
      if (!pass.nan) {
        scanned = true;
        chosen = pass.any;
        ce = pass.edge;
        cq = pass.place;
      }
    }
    // Scans the pairs of the objects `columns[0..count)` (all R when null), by the least total
    // alone or by the most-weight-first rule.
    auto scanPairs = [&](bool byTotal, const int* columns, int count) {
      for (int e = 1; e <= m; ++e) {
        const std::size_t row = e * stride;
        const double *sw = Sw, *cpe = Cp + row, *cye = Cy + row, *cpye = Cpy + row, *c0e = C0 + row;
        if (columns != nullptr) {
          double* g0 = work.gSw.data();
          double* g1 = work.gCp.data();
          double* g2 = work.gCy.data();
          double* g3 = work.gCpy.data();
          double* g4 = work.gC0.data();
          for (int g = 0; g < count; ++g) {
            const int q = columns[g];
            g0[g] = Sw[q];
            g1[g] = cpe[q];
            g2[g] = cye[q];
            g3[g] = cpye[q];
            g4[g] = c0e[q];
          }
          sw = g0;
          cpe = g1;
          cye = g2;
          cpye = g3;
          c0e = g4;
        }
        auto column = [&](int g) { return columns != nullptr ? columns[g] : g; };
        EdgeScan scan;
        scan.bound = !byTotal ? std::numeric_limits<double>::infinity() : chosen ? std::min(seed, bestTotal) : seed;
        scanEdge(sw, cpe, cye, cpye, c0e, count, start[e], start[e] + len[e], total, valid, scan);
        sawNan = sawNan || scan.nan;
        if (!scan.any) continue;
        if (byTotal && !scan.nan) {
          // The object of least number among those of least total is the only one of this edge
          // that can become the choice.
          if (chosen && !(scan.least < bestTotal)) continue;
          int pick = scan.at;
          if (pick < 0) {
            for (int g = 0; g < count; ++g) {
              if (valid[g] != 0 && total[g] == scan.least && (pick < 0 || rem[column(g)] < rem[column(pick)])) {
                pick = g;
              }
            }
          }
          chosen = true;
          bestTotal = total[pick];
          bestSw = sw[pick];
          ce = e;
          cq = column(pick);
          continue;
        }
        // One by one in the order of the objects' numbers.
        const int* byNumber = columns != nullptr ? identity : ObjectOrder();
        for (int h = 0; h < count; ++h) {
          const int g = byNumber[h];
          if (valid[g] == 0) continue;
          bool better;
          if (!chosen) {
            better = true;
          } else if (byTotal) {
            better = total[g] < bestTotal;
          } else {
            better = sw[g] > bestSw || (sw[g] == bestSw && total[g] < bestTotal);
          }
          if (better) {
            chosen = true;
            bestTotal = total[g];
            bestSw = sw[g];
            ce = e;
            cq = column(g);
          }
        }
      }
    };
    if (scanned) {
    } else if (choice == MwChoice::LeastTotal) {
      // The least total on the last pendant edge bounds the scan from its first edge on. Pruned
      // pairs lie above a total that is reached, so the choice is the one of the whole scan; a
      // total that is not a number (met only with weights of zero) voids that, and the scan is
      // made again without the bound.
      if (lastPendant != 0) {
        const std::size_t row = lastPendant * stride;
        EdgeScan scan;
        scan.bound = std::numeric_limits<double>::infinity();
        scanEdge(Sw, Cp + row, Cy + row, Cpy + row, C0 + row, R, start[lastPendant],
                 start[lastPendant] + len[lastPendant], total, valid, scan);
        if (scan.any && !scan.nan) seed = scan.least;
      }
      scanPairs(true, nullptr, R);
      if (sawNan && seed < std::numeric_limits<double>::infinity()) {
        chosen = false;
        seed = std::numeric_limits<double>::infinity();
        scanPairs(true, nullptr, R);
      }
    } else {
      // The choice has the largest weight sum of the objects that have a place; when objects of
      // the largest sum of all have one, the least total among them decides, as among equal sums.
      const int* byNumber = ObjectOrder();
      double top = Sw[byNumber[0]];
      for (int h = 1; h < R; ++h) {
        if (Sw[byNumber[h]] > top) top = Sw[byNumber[h]];
      }
      int* columns = work.columns.data();
      int count = 0;
      for (int h = 0; h < R; ++h) {
        if (Sw[byNumber[h]] == top) columns[count++] = byNumber[h];
      }
      if (count == R) {
        scanPairs(true, nullptr, R);
      } else {
        if (count > 0) scanPairs(true, columns, count);
        if (!chosen) scanPairs(false, nullptr, R);
      }
    }
    if (chosen) {
      double g = 0.0;
      const std::size_t row = ce * stride;
      (void)LeastOnEdge(Sw[cq], Cp[row + cq], Cy[row + cq], Cpy[row + cq], start[ce], start[ce] + len[ce], g, cp, cy);
    }
    if (!chosen) {
      m_context.ui.ShowMessage(kMwWeightsZeroOrNotNumbers);
      m_context.runStatus = -1;
      return -1;
    }
    if (choice == MwChoice::MostWeightFirst && Sw[cq] == 0.0) {
      // The most weight any object still to place has towards the tree is none: its place would
      // come from a division by zero.
      m_context.ui.ShowMessage(kNoWeightTowardsTree);
      m_context.runStatus = -1;
      return -1;
    }
    {
      const double a = start[ce], b = start[ce] + len[ce];
      const int h = n - k + 1;
      const double mu = h * kFloorUnit;
      if (cy <= mu) cy = mu;
      if (std::abs(b - a) <= (2 * (n - k) + 2) * kFloorUnit) {
        cp = b - (b - a) / h;
      } else {
        const double p0 = cp;
        if (std::abs(p0 - a) <= mu) cp = a + mu;
        if (std::abs(p0 - b) <= mu) cp = b - mu;
      }
    }

    // 2. Insert z on edge ce at (p, y).
    const int z = rem[cq];
    double p = cp;
    const double y = cy;
    if (std::abs(p - start[ce]) <= kTol) p = start[ce];
    if (std::abs(p - (start[ce] + len[ce])) <= kTol) p = start[ce] + len[ce];
    L[k + 1] = z;
    const int o = far[ce];
    const int mOld = m;
    int remainder = 0;
    if (start[ce] < p && p < start[ce] + len[ce]) {
      remainder = ++m;
      far[m] = o;
      start[m] = p;
      len[m] = start[ce] + len[ce] - p;
      len[ce] = p - start[ce];
    }
    int pendant = 0;
    if (y > 0) {
      pendant = ++m;
      far[m] = z;
      start[m] = p;
      len[m] = y;
    }
    lastPendant = pendant;
    double* Ti = Tw[i];
    const double* To = Tw[o];
    const double Tio = Ti[o];
    Ti[z] = Tw[z][i] = p + y;
    double* Tz = Tw[z];
    for (int c = 2; c <= k; ++c) {
      const int u = L[c];
      const double g = (Ti[u] + Tio - To[u]) / 2;
      const double v = g > p ? y - p + Ti[u] : p + y + To[u] - Tio;
      Tw[u][z] = v;
      Tz[u] = v;
    }
    Tz[z] = 0.0;

    // z leaves the remaining objects and the last one takes its place (ties between objects are
    // broken by their numbers, not their places).
    const int lastPlace = R - 1;
    if (cq != lastPlace) {
      if (onePass) {
        moveTo = cq;
        moveFrom = lastPlace;
      } else {
        for (int e = 1; e <= mOld; ++e) {
          const std::size_t row = e * stride;
          for (double* C : {Cp, Cy, Cpy, C0}) C[row + cq] = C[row + lastPlace];
        }
      }
      Sw[cq] = Sw[lastPlace];
      rem[cq] = rem[lastPlace];
      for (int c = 2; c <= k; ++c) {
        work.dRows[c * stride + cq] = work.dRows[c * stride + lastPlace];
        work.wRows[c * stride + cq] = work.wRows[c * stride + lastPlace];
      }
    }
    --R;
    orderValid = false;
    if (R == 0) break;

    // 3. The coefficients of every remaining object.
    const double* Dz = D[z];
    const double* Wz = W[z];
    for (int q = 0; q < R; ++q) {
      dz[q] = Dz[rem[q]];
      wz[q] = Wz[rem[q]];
    }
    // z's distances and weights become its row of the inserted objects.
    std::copy(dz, dz + R, work.dRows.data() + static_cast<std::size_t>(k + 1) * stride);
    std::copy(wz, wz + R, work.wRows.data() + static_cast<std::size_t>(k + 1) * stride);
    if (remainder != 0) {
      const std::size_t from = ce * stride, to = remainder * stride;
      const int places = moveTo >= 0 ? R + 1 : R;  // the last place still to move
      for (double* C : {Cp, Cy, Cpy, C0}) std::copy(C + from, C + from + places, C + to);
    }
    const double Tiz = Ti[z];
    const int last = pendant != 0 ? m - 1 : m;  // every edge but the new pendant one
    if (onePass) {
      deferred = last;
      lastTz = Tz;
      lastTiz = Tiz;
      lastTzi = Tz[i];
    } else {
      UpdateEdges(Cp, Cy, Cpy, C0, stride, last, far, start, Ti, Tz, Tiz, Tz[i], dz, wz, R);
    }
    if (pendant != 0) {
      double* sw2 = work.sw2.data();
      double* Rs = work.R.data();
      double* R2 = work.R2.data();
      for (int q = 0; q < R; ++q) {
        const int w = rem[q];
        const double t = Tiz - dz[q];
        sw2[q] = Wi[w] + wz[q];
        Rs[q] = Di[w] * Wi[w];
        R2[q] = t * t * wz[q] + Di[w] * Di[w] * Wi[w];
      }
      double* tz = work.tz.data();
      for (int c = 2; c <= k; ++c) tz[c - 2] = Tz[L[c]];
      PendantSums(work.dRows.data() + 2 * stride, work.wRows.data() + 2 * stride, stride, tz, k - 1, R, Tiz, sw2,
                  Rs, R2);
      const std::size_t row = pendant * stride;
      for (int q = 0; q < R; ++q) {
        const double t = Tiz - dz[q];
        Sw[q] = sw2[q];
        Cy[row + q] = 2 * (t * wz[q] - Rs[q]);
        Cp[row + q] = 2 * (-t * wz[q] - Rs[q]);
        Cpy[row + q] = 2 * (sw2[q] - 2 * wz[q]);
        C0[row + q] = R2[q];
      }
    } else {
      for (int q = 0; q < R; ++q) Sw[q] += wz[q];
    }
  }
  return 1;
}

void CMyFunctions::RunMW(const SquareDistances& D, const SquareDistances& W, SquareDistances& T, const int& sweeps,
                         std::span<std::int32_t> vertices, std::span<double> lengths) {
  const int n = m_n;
  if (n < 3) return;
  MwSearch search;
  search.trialSweeps = sweeps;
  search.finalSweeps = n <= 10 ? 15 : 2 * n - 3;
  search.firstObjectOnly = RoundToNearest(D[0][0]) == 2;
  (void)SearchMwStartPairs(D, W, T, search, vertices, lengths);
}

int CMyFunctions::SearchMwStartPairs(const SquareDistances& D, const SquareDistances& W, SquareDistances& T,
                                     const MwSearch& search, std::span<std::int32_t> vertices,
                                     std::span<double> lengths) {
  const int n = m_n;
  if (n < 3) return -1;
  try {
    const int rows = search.firstObjectOnly ? 1 : n;
    // The start pairs in scan order, those of weight 0 left out, and where each row begins.
    std::vector<int> pairI, pairJ, rowBegin(static_cast<std::size_t>(rows) + 2, 0);
    for (int i = 1; i <= rows; ++i) {
      rowBegin[i] = static_cast<int>(pairI.size());
      for (int j = i + 1; j <= n; ++j) {
        if (W[i][j] == 0) continue;
        pairI.push_back(i);
        pairJ.push_back(j);
      }
    }
    rowBegin[rows + 1] = static_cast<int>(pairI.size());
    const int trials = static_cast<int>(pairI.size());
    if (trials == 0) {
      for (int i = 1; i <= rows; ++i) StepProgress(RoundToNearest(1000 * i / n));
      m_context.ui.ShowMessage(
          "The MW method has no pair of objects with a nonzero weight to start from. Check the weight matrix.");
      m_context.runStatus = -1;
      return -1;
    }
    TrialRunner runner(*this, true);
    std::vector<double> scores(static_cast<std::size_t>(trials), 0.0);
    const MwChoice choice = search.choice;
    // Trials go kSweepLanes at a time: each tree is built and its equations formed, then their
    // refits are swept side by side, each in a vector lane of its own.
    constexpr int L = kernels::kSweepLanes;
    const int m = 2 * n - 3;
    const std::size_t cells = static_cast<std::size_t>(m) * m;
    auto batch = [&](TrialWorker& w, int t0, int t1) -> int {
      const int lanes = t1 - t0;
      thread_local std::vector<double> single;
      try {
        if (w.systems.size() < static_cast<std::size_t>(L)) w.systems.resize(L);
        // The first batch of a thread takes its buffers (40 MB each at 400 objects), a piece at a time.
        ResizePolling(w.laneA, cells * L, w.context);  // every cell of a lane in use is written below
        ResizePolling(single, cells * L, w.context);
        w.laneRhs.assign(static_cast<std::size_t>(m) * L, 0.0);
        w.laneLength.assign(static_cast<std::size_t>(m) * L, 0.0);
      } catch (const std::bad_alloc&) {
        w.context.ui.ShowMessage("Data matrix is too large");
        w.context.runStatus = -1;
        return t0;
      }
      for (int g = 0; g < lanes; ++g) {
        const int t = t0 + g;
        w.order[0] = 1;
        w.order[1] = pairI[t];
        w.order[2] = pairJ[t];
        if (w.engine.MwBuildFromPair(D, w.Tw, w.order, W, choice) < 0) return t;
        // Each system's equations are formed in a matrix of their own, small enough to stay in the
        // cache while they are; the matrices are then laid side by side in one pass.
        double* own = single.data() + static_cast<std::size_t>(g) * cells;
        std::fill(own, own + cells, 0.0);
        if (w.engine.PrepareRefit(D, w.Tw, W, w.vertices, w.lengths, w.systems[g], own, 1) < 0) return t;
      }
      // The lanes' equations side by side, a row at a time between polls; then their sweeps, one
      // at a time between polls.
      WorkPoll poll(w.context);
      for (int k = 0; k < m; ++k) {
        poll.Spend(static_cast<std::int64_t>(m) * L);
        for (std::size_t c = static_cast<std::size_t>(k) * m; c < static_cast<std::size_t>(k + 1) * m; ++c) {
          double* cell = w.laneA.data() + c * L;
          for (int g = 0; g < lanes; ++g) cell[g] = single[static_cast<std::size_t>(g) * cells + c];
        }
      }
      try {
        for (int g = 0; g < lanes; ++g) {
          const lsq::DenseSystem& sys = w.systems[g];
          for (int k = 0; k < m; ++k) {
            w.laneRhs[static_cast<std::size_t>(k) * L + g] = sys.rhs[k];
            w.laneLength[static_cast<std::size_t>(k) * L + g] = sys.length[k];
          }
        }
        for (int sweep = 0; sweep < search.trialSweeps; ++sweep) {
          poll.Spend(static_cast<std::int64_t>(m) * m * L);
          kernels::SweepDenseLanes(w.laneA.data(), w.laneRhs.data(), m, 1, w.laneLength.data());
        }
        for (int g = 0; g < lanes; ++g) {
          lsq::DenseSystem& sys = w.systems[g];
          for (int k = 0; k < m; ++k) sys.length[k] = w.laneLength[static_cast<std::size_t>(k) * L + g];
          lsq::TreeMetric(sys.tree, sys.length, w.T, &poll);
          poll.Spend(static_cast<std::int64_t>(n) * (n - 1) / 2);
          scores[t0 + g] = WeightedSquares(D, w.T, &W, n);
        }
      } catch (const std::bad_alloc&) {
        w.context.ui.ShowMessage("Data matrix is too large");
        w.context.runStatus = -1;
        return t0;
      }
      return -1;
    };
    // Whole rows go to the workers, enough of them to keep every worker busy; each row's
    // position is shown as its chunk starts. The pairs (1, j) alone are one row, which takes the
    // whole run: the bar then steps over them, one batch for each worker at a time.
    double best = 0.0;
    int bt = -1;
    int shown = 0;
    const auto step = [&](int position) {
      shown = position;
      StepProgress(position);
    };
    for (int first = 1; first <= rows;) {
      int last = first;
      while (last < rows && rowBegin[last + 1] - rowBegin[first] < L * runner.ChunkTrials()) ++last;
      for (int i = first; i <= last; ++i) step(RoundToNearest(1000 * i / n));
      const int begin = rowBegin[first], end = rowBegin[last + 1];
      const int piece = rows == 1 ? L * runner.Workers() : end - begin;
      for (int t0 = begin; t0 < end; t0 += piece) {
        const int t1 = std::min(end, t0 + piece);
        if (!runner.RunBatches(t0, t1, L, batch)) return -1;
        if (rows == 1) step(std::max(shown, static_cast<int>(1000LL * (t1 - begin) / (end - begin))));
      }
      for (int t = rowBegin[first]; t < rowBegin[last + 1]; ++t) {
        if (bt < 0 || scores[t] < best) {
          best = scores[t];
          bt = t;
        }
      }
      first = last + 1;
    }
    std::vector<int> record(static_cast<std::size_t>(n) + 1, 0);
    record[0] = 1;
    record[1] = pairI[bt];
    record[2] = pairJ[bt];
    SquareDistances Tw(n);
    if (MwBuildFromPair(D, Tw, record, W, choice) < 0) return -1;
    if (RefitEdgeLengths(D, Tw, T, W, search.finalSweeps, vertices, lengths) < 0) return -1;
    StepProgress(shown);
  } catch (const std::bad_alloc&) {
    ReportNoMemory();
    return -1;
  }
  return 1;
}

}  // namespace kauri
