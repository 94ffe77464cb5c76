/*
 * Inner loops on fixed-width vectors: the smallest criterion value in a stretch of a row, a count
 * of the positions that pass two inequalities, and repeated non-negative Gauss-Seidel sweeps over
 * several linear systems side by side. The scans take whole blocks of entries first and finish the
 * remainder with a scalar loop of the same formula. The sweeps have no remainder, because each
 * vector holds one value from every system. The minimum scans return only the value, not its
 * position. Nothing is kept between calls; only the sweeps write to a caller's array.
 */
#include "engine/ScanKernels.h"

#include <cstring>
#include <limits>

namespace kauri::kernels {
namespace {

typedef double v4d __attribute__((vector_size(32)));
typedef float v8f __attribute__((vector_size(32)));
// Comparing two v4d gives 64-bit integer lanes of 0 or -1, which this type can add up directly.
typedef long long v4l __attribute__((vector_size(32)));

// Every helper that takes or returns a vector is inlined even without optimisation: the AVX2
// clone and a helper built for the default target pass 32-byte vectors differently (in ymm0
// or through memory), so a real call between them would read and write the wrong places.
#define KAURI_VECTOR_INLINE __attribute__((always_inline))

// Copying through memcpy lets p have any alignment, so a scan may start at any index.
KAURI_VECTOR_INLINE inline v4d Load4(const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
KAURI_VECTOR_INLINE inline v8f Load8(const float* p) {
  v8f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KAURI_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAURI_CLONES
#endif

namespace {

enum class Criterion { Nj, Unj };

// The row minimum of either criterion; `Mode` is fixed per instantiation so that the loop
// carries no test.
template <Criterion Mode>
inline double MinRow(const double* row, const double* S, int from, int to, double rm2, double c) {
  const double inf = std::numeric_limits<double>::infinity();
  // Starting from infinity makes an empty range return infinity; a NaN entry never replaces the
  // minimum, since its comparison is false.
  v4d m0 = {inf, inf, inf, inf}, m1 = m0;
  const v4d vr = {rm2, rm2, rm2, rm2};
  const v4d vc = {c, c, c, c};
  auto q4 = [&](int b) KAURI_VECTOR_INLINE {
    // With rm2 = 3, row = 4, c = 5 and S = 6, Nj gives 12 + (5 - 6) = 11 and Unj gives (12 - 5) -
    // 6 = 1.
    return Mode == Criterion::Nj ? vr * Load4(row + b) + (vc - Load4(S + b)) : (vr * Load4(row + b) - vc) - Load4(S + b);
  };
  int b = from;
  // From 3 to 14, one pass takes entries 3 to 10 and the scalar loop takes 11 to 13.
  for (; b + 8 <= to; b += 8) {
    const v4d q0 = q4(b), q1 = q4(b + 4);
    m0 = q0 < m0 ? q0 : m0;
    m1 = q1 < m1 ? q1 : m1;
  }
  m0 = m1 < m0 ? m1 : m0;
  double m = inf;
  for (int k = 0; k < 4; ++k) m = m0[k] < m ? m0[k] : m;
  for (; b < to; ++b) {
    // Keeps the grouping of q4, as another order of operations could round differently.
    const double q = Mode == Criterion::Nj ? rm2 * row[b] + (c - S[b]) : (rm2 * row[b] - c) - S[b];
    m = q < m ? q : m;
  }
  return m;
}

}  // namespace

KAURI_CLONES
double MinNjRow(const double* row, const double* S, int from, int to, double rm2, double ca) {
  return MinRow<Criterion::Nj>(row, S, from, to, rm2, ca);
}

KAURI_CLONES
double MinUnjRow(const double* row, const double* S, int from, int to, double rm2, double sa) {
  return MinRow<Criterion::Unj>(row, S, from, to, rm2, sa);
}

KAURI_CLONES
float MinBioNjRow(const float* row, const float* S, int count, float rm2, float sx) {
  const float inf = std::numeric_limits<float>::infinity();
  v8f m0 = {inf, inf, inf, inf, inf, inf, inf, inf}, m1 = m0;
  const v8f vr = {rm2, rm2, rm2, rm2, rm2, rm2, rm2, rm2};
  const v8f vs = {sx, sx, sx, sx, sx, sx, sx, sx};
  int y = 0;
  // Two accumulators of eight floats each: a count of 21 means one pass here and five scalar
  // steps.
  for (; y + 16 <= count; y += 16) {
    const v8f q0 = (vr * Load8(row + y) - vs) - Load8(S + y);
    const v8f q1 = (vr * Load8(row + y + 8) - vs) - Load8(S + y + 8);
    m0 = q0 < m0 ? q0 : m0;
    m1 = q1 < m1 ? q1 : m1;
  }
  m0 = m1 < m0 ? m1 : m0;
  float m = inf;
  for (int k = 0; k < 8; ++k) m = m0[k] < m ? m0[k] : m;
  for (; y < count; ++y) {
    const float q = (rm2 * row[y] - sx) - S[y];
    m = q < m ? q : m;
  }
  return m;
}

KAURI_CLONES
int CountQuartets(const double* ri, const double* rj, const double* rk, int from, int to, double aik, double ajk,
                  double mij) {
  const v4d vaik = {aik, aik, aik, aik};
  const v4d vajk = {ajk, ajk, ajk, ajk};
  const v4d vmij = {mij, mij, mij, mij};
  const v4d zero = {0, 0, 0, 0};
  v4l acc = {0, 0, 0, 0};
  int l = from;
  for (; l + 4 <= to; l += 4) {
    const v4d kl = Load4(rk + l);
    const v4d c1 = ((vaik + Load4(rj + l)) - vmij) - kl;
    const v4d c2 = ((Load4(ri + l) + vajk) - vmij) - kl;
    acc += (c1 >= zero) & (c2 >= zero);  // -1 where both hold
  }
  // Three matches in a block add -3 in total, hence the negation.
  int count = static_cast<int>(-(acc[0] + acc[1] + acc[2] + acc[3]));
  for (; l < to; ++l) {
    const double c1 = ((aik + rj[l]) - mij) - rk[l];
    const double c2 = ((ri[l] + ajk) - mij) - rk[l];
    // Equality counts as a match, here as in the vector loop.
    if (c1 >= 0 && c2 >= 0) ++count;
  }
  return count;
}

namespace {

typedef double v8 __attribute__((vector_size(8 * sizeof(double))));
// The sweep steps by kSweepLanes but loads a whole v8, so unequal sizes would make loads overlap
// or skip values.
static_assert(sizeof(v8) == kSweepLanes * sizeof(double));

KAURI_VECTOR_INLINE inline v8 LoadLanes(const double* p) {
  v8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Entry (k, j) of system s lies at A[(k * m + j) * L + s]; with m = 3 and L = 8, entry (1, 2)
// starts at 40. `length` supplies the starting values and receives the result.
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void SweepDenseLanes(const double* A, const double* rhs, int m, int sweeps, double* length) {
  const v8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
  constexpr int L = kSweepLanes;
  for (int s = 0; s < sweeps; ++s) {
    for (int k = 0; k < m; ++k) {
      const double* row = A + static_cast<std::size_t>(k) * m * L;
      const v8 diagonal = LoadLanes(row + static_cast<std::size_t>(k) * L);
      v8 sum = zero;
      // Rows before k contribute values already updated in this sweep, later rows those of the
      // previous one, so the order of k matters.
      for (int j = 0; j < k; ++j) sum += LoadLanes(row + static_cast<std::size_t>(j) * L) * LoadLanes(length + j * L);
      for (int j = k + 1; j < m; ++j) {
        sum += LoadLanes(row + static_cast<std::size_t>(j) * L) * LoadLanes(length + j * L);
      }
      v8 v = (LoadLanes(rhs + k * L) - sum) / diagonal;
      // With rhs 6, sum 8 and diagonal 2, the quotient -1 becomes 0.
      v = v < zero ? zero : v;
      const v8 old = LoadLanes(length + k * L);
      // A system with a zero diagonal keeps its old value, which discards the infinity or NaN of
      // the division in that lane alone.
      v = diagonal == zero ? old : v;
      std::memcpy(length + k * L, &v, sizeof v);
    }
  }
}

}  // namespace kauri::kernels
