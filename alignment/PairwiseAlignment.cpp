#include "alignment/PairwiseAlignment.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "alignment/AlignmentPath.h"
#include "alignment/EngineUtilities.h"
#include "alignment/MatrixTables.h"
#include "alignment/ParallelTasks.h"

namespace kauri::alignment {

PairwiseScoring pairwise_scoring(const EngineSettings& settings, const ResidueTables& residues, bool is_dna) {
  PairwiseScoring out;
  if (is_dna) {
    out.scale = 100;
    out.residues = expand_score_matrix(iub_dna_table, residues.nucleic_code_xref, out.matrix, true, out.scale,
                                       out.negated_average_mismatch);
    const auto code = [](char c) { return static_cast<std::size_t>(residue_index(residue_alphabet, c)); };
    const std::size_t a = code('A'), c = code('C'), g = code('G'), t = code('T'), u = code('U');
    const int transition = TruncateTowardZero(static_cast<double>(out.matrix[a][a]) * settings.transweight);
    for (const auto& [x, y] : {std::pair{a, g}, std::pair{c, t}, std::pair{c, u}}) {
      out.matrix[x][y] = transition;
      out.matrix[y][x] = transition;
    }
  } else {
    out.scale = 10;
    out.residues = expand_score_matrix(gonnet250_table, residues.protein_code_xref, out.matrix, true, out.scale,
                                       out.negated_average_mismatch);
  }
  return out;
}

PairGapPenalties pair_gap_penalties(const EngineSettings& settings, const PairwiseScoring& scoring, bool is_dna,
                                    int l1, int l2) {
  const double scale = scoring.scale;
  const double open = is_dna ? settings.pwgapopen_dna : settings.pwgapopen_protein;
  const double extend = is_dna ? settings.pwgapext_dna : settings.pwgapext_protein;
  PairGapPenalties p;
  p.gh = TruncateTowardZero(scale * extend);
  if (is_dna) {
    p.g = TruncateTowardZero(2.0 * open * scale);
  } else {
    const double log_length = std::log(static_cast<double>(std::max(std::min(l1, l2), 1)));
    const int nam = scoring.negated_average_mismatch;
    p.g = nam <= 0 ? TruncateTowardZero(2.0 * (open + log_length) * scale)
                   : TruncateTowardZero((open + log_length) * 2.0 * nam);
  }
  return p;
}

int residue_count(const std::uint8_t* codes, int length) {
  int count = 0;
  for (int p = 1; p <= length; ++p)
    if (codes[p] != inserted_gap_code && codes[p] != input_gap_code) ++count;
  return count;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Rows of the recurrences. For columns j = 1..n of one row, with up[] the row above:
//   f    = max(f - gh, h[j-1] - g - gh)            a gap in the first sequence's direction
//   D[j] = max(D[j] - gh, up[j] - g - gh)          a gap in the second's, carried down the rows
//   h[j] = max(up[j-1] + s[j], f, D[j] [, 0])      s[j] the score of the row's residue and b[j]
// row[0] = h0 is the row's boundary and f0 the gap state before column 1.

// Columns from..n of a row one at a time: h, f and p are the score, the gap state and the score
// above-left at column from - 1; m the row maximum so far. Returns the row maximum.
template <class T, bool Floor, bool TrackMax>
inline T Columns(const T* up, T* row, T* D, const int* s, int from, int n, T h, T f, T p, T g, T gh, T m) {
  for (int j = from; j <= n; ++j) {
    f = std::max(f - gh, h - g - gh);
    const T e = std::max(D[j] - gh, up[j] - g - gh);
    h = std::max(std::max(p + static_cast<T>(s[j]), f), e);
    if constexpr (Floor) h = std::max(h, T(0));
    p = up[j];
    row[j] = h;
    D[j] = e;
    if constexpr (TrackMax) m = std::max(m, h);
  }
  return m;
}

template <class T, bool Floor, bool TrackMax>
inline T RowPlain(const T* up, T* row, T* D, const int* s, int n, T h0, T f0, T g, T gh) {
  row[0] = h0;
  return Columns<T, Floor, TrackMax>(up, row, D, s, 1, n, h0, f0, up[0], g, gh, std::numeric_limits<T>::min());
}

// The same row L columns at a time (L = 8 or 16). Only f runs along the row; written as
//   f[j] + j gh = max(f0, h0 - g, max over k < j of (u[k] - g + k gh)),  u[k] = h[k] without f,
// it is a running maximum, taken inside each block by log2(L) shifts and carried from block to
// block (this needs g >= 0, so that h - g - gh never beats f - gh when h is f). The last columns
// go one by one.
template <int L>
struct Lanes {
  typedef int type __attribute__((vector_size(4 * L)));
};
template <int L>
using vint = typename Lanes<L>::type;

// Every helper that takes or returns a vector is inlined even without optimisation: the clones
// for different targets pass vectors differently, so a real call between them would read and
// write the wrong places.
#define KAURI_VECTOR_INLINE __attribute__((always_inline))

template <int L>
KAURI_VECTOR_INLINE inline vint<L> Load(const int* p) {
  vint<L> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <int L>
KAURI_VECTOR_INLINE inline void Store(int* p, vint<L> v) {
  std::memcpy(p, &v, sizeof v);
}
template <int L>
KAURI_VECTOR_INLINE inline vint<L> Splat(int x) {
  return vint<L>{} + x;
}
template <int L>
KAURI_VECTOR_INLINE inline vint<L> Max(vint<L> a, vint<L> b) {
  return a > b ? a : b;
}
// Lane t takes lane t - K of x; the first K lanes take lanes of `fill`.
template <int L, int K>
KAURI_VECTOR_INLINE inline vint<L> Shift(vint<L> x, vint<L> fill) {
  if constexpr (L == 8) {
    if constexpr (K == 1) return __builtin_shufflevector(fill, x, 7, 8, 9, 10, 11, 12, 13, 14);
    if constexpr (K == 2) return __builtin_shufflevector(fill, x, 6, 7, 8, 9, 10, 11, 12, 13);
    if constexpr (K == 4) return __builtin_shufflevector(fill, x, 4, 5, 6, 7, 8, 9, 10, 11);
  } else {
    if constexpr (K == 1)
      return __builtin_shufflevector(fill, x, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    if constexpr (K == 2)
      return __builtin_shufflevector(fill, x, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
    if constexpr (K == 4)
      return __builtin_shufflevector(fill, x, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    if constexpr (K == 8)
      return __builtin_shufflevector(fill, x, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23);
  }
}
// The last lane in every lane.
template <int L>
KAURI_VECTOR_INLINE inline vint<L> Last(vint<L> x) {
  if constexpr (L == 8)
    return __builtin_shufflevector(x, x, 7, 7, 7, 7, 7, 7, 7, 7);
  else
    return __builtin_shufflevector(x, x, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15);
}
template <int L>
KAURI_VECTOR_INLINE inline bool Any(vint<L> mask) {
  long long q[L / 2];
  std::memcpy(q, &mask, sizeof q);
  long long any = 0;
  for (const long long x : q) any |= x;
  return any != 0;
}

template <int L, bool Floor, bool TrackMax>
KAURI_VECTOR_INLINE inline int RowVector(const int* up, int* row, int* D, const int* s, int n, int h0, int f0, int g,
                                         int gh) {
  using v = vint<L>;
  row[0] = h0;
  const v vg = Splat<L>(g), vgh = Splat<L>(gh), vggh = Splat<L>(g + gh), lowest = Splat<L>(INT_MIN), zero{};
  const v step = Splat<L>(L * gh);
  v jgh;
  for (int t = 0; t < L; ++t) jgh[t] = (t + 1) * gh;
  v carry = Splat<L>(std::max(f0, h0 - g));  // f[j] + j gh before the block's first column j, in every lane
  v vmax = lowest;
  int b = 1;
  for (; b + L - 1 <= n; b += L) {
    const v e = Max<L>(Load<L>(D + b) - vgh, Load<L>(up + b) - vggh);
    v u = Max<L>(Load<L>(up + b - 1) + Load<L>(s + b), e);
    if constexpr (Floor) u = Max<L>(u, zero);
    v w = u - vg + jgh;
    w = Max<L>(w, Shift<L, 1>(w, lowest));
    w = Max<L>(w, Shift<L, 2>(w, lowest));
    w = Max<L>(w, Shift<L, 4>(w, lowest));
    if constexpr (L == 16) w = Max<L>(w, Shift<L, 8>(w, lowest));
    const v W = Max<L>(w, carry);
    const v h = Max<L>(u, Shift<L, 1>(W, carry) - jgh);
    Store<L>(row + b, h);
    Store<L>(D + b, e);
    if constexpr (TrackMax) vmax = Max<L>(vmax, h);
    carry = Last<L>(W);
    jgh += step;
  }
  int m = INT_MIN;
  if constexpr (TrackMax)
    for (int t = 0; t < L; ++t) m = std::max(m, static_cast<int>(vmax[t]));
  // The gap state at column b is carry - b gh; one gh more stands for it before column b.
  return Columns<int, Floor, TrackMax>(up, row, D, s, b, n, row[b - 1], carry[0] - b * gh + gh, up[b - 1], g, gh, m);
}

// The first column 1..n whose value is at least v, 0 when none.
template <class T>
inline int FirstAtLeastPlain(const T* row, int n, T v) {
  for (int j = 1; j <= n; ++j)
    if (row[j] >= v) return j;
  return 0;
}

template <int L>
KAURI_VECTOR_INLINE inline int FirstAtLeastVector(const int* row, int n, int v) {
  const vint<L> below = Splat<L>(v - 1);
  int b = 1;
  for (; b + L - 1 <= n; b += L)
    if (Any<L>(Load<L>(row + b) > below)) break;
  for (; b <= n; ++b)
    if (row[b] >= v) return b;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The three passes, with rows of L lanes (0: one column at a time).

// Scores of one row's residue against the second sequence, s[1..n].
struct ProfileRows {
  const int* const* rows;  // by residue code
  int offset;              // s = rows[code] + offset
};

template <class T, int L>
struct Passes {
  template <bool Floor, bool TrackMax>
  KAURI_VECTOR_INLINE static T Row(const T* up, T* row, T* D, const int* s, int n, T h0, T f0, T g, T gh) {
    if constexpr (L > 0)
      return RowVector<L, Floor, TrackMax>(up, row, D, s, n, h0, f0, g, gh);
    else
      return RowPlain<T, Floor, TrackMax>(up, row, D, s, n, h0, f0, g, gh);
  }
  KAURI_VECTOR_INLINE static int FirstAtLeast(const T* row, int n, T v) {
    if constexpr (L > 0)
      return FirstAtLeastVector<L>(row, n, v);
    else
      return FirstAtLeastPlain(row, n, v);
  }

  // The best local score of a[1..l1] against the second sequence (n columns) and the first cell
  // in row order that reaches it.
  KAURI_VECTOR_INLINE static void LocalForward(const std::uint8_t* a, int l1, ProfileRows prof, int n, T g, T gh,
                                               T* up, T* row, T* D, T& best, int& end1, int& end2) {
    for (int j = 0; j <= n; ++j) {
      up[j] = 0;
      D[j] = -g;
    }
    best = 0;
    end1 = end2 = 0;
    for (int i = 1; i <= l1; ++i) {
      const T m = Row<true, true>(up, row, D, prof.rows[a[i]] + prof.offset, n, T(0), -g, g, gh);
      if (m > best) {
        best = m;
        end1 = i;
        end2 = FirstAtLeast(row, n, m);
      }
      std::swap(up, row);
    }
  }

  // From the end cell back: the first cell in reverse row order whose score reaches `best`.
  // Works on the reversed sequences, so a[e1 + 1 - i] and columns e2 + 1 - j.
  KAURI_VECTOR_INLINE static void Reverse(const std::uint8_t* a, int e1, ProfileRows rprof, int e2, T g, T gh, T best,
                                          T* up, T* row, T* D, int& start1, int& start2) {
    up[0] = 0;
    for (int j = 1; j <= e2; ++j) {
      up[j] = -1;
      D[j] = -1;
    }
    T cost = 0;
    start1 = start2 = 1;
    for (int i = 1; i <= e1; ++i) {
      const std::uint8_t code = a[e1 + 1 - i];
      const T m = Row<false, true>(up, row, D, rprof.rows[code] + rprof.offset, e2, T(-1), T(-1), g, gh);
      if (m > cost) {
        const bool reached = m >= best;
        const int j = FirstAtLeast(row, e2, reached ? best : m);
        cost = m;
        start1 = e1 + 1 - i;
        start2 = e2 + 1 - j;
        if (reached) return;
      }
      std::swap(up, row);
    }
  }

  // Rows 1..rows of the global recurrences from a corner whose gaps open at cost t0; row i takes
  // codes[first + step x i]. Returns the last row (in up or row); D then holds its gap states,
  // with D[0] equal to its boundary.
  KAURI_VECTOR_INLINE static T* GlobalHalf(const std::uint8_t* codes, int first, int step, int rows,
                                           ProfileRows prof, int n, T t0, T g, T gh, T* up, T* row, T* D) {
    up[0] = 0;
    T t = -t0;
    for (int j = 1; j <= n; ++j) {
      t -= gh;
      up[j] = t;
      D[j] = t - g;
    }
    t = -t0;
    for (int i = 1; i <= rows; ++i) {
      t -= gh;
      const std::uint8_t code = codes[first + step * i];
      Row<false, false>(up, row, D, prof.rows[code] + prof.offset, n, t, t - g, g, gh);
      std::swap(up, row);
    }
    D[0] = up[0];
    return up;
  }
};

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KAURI_CLONES __attribute__((target_clones("avx2", "default")))
#define KAURI_WIDE __attribute__((target("arch=x86-64-v4")))
#define KAURI_HAS_WIDE 1
#else
#define KAURI_CLONES
#define KAURI_WIDE
#define KAURI_HAS_WIDE 0
#endif

namespace {

// The vectorised passes: eight lanes (AVX2, or two halves on older processors), and sixteen where
// the processor has AVX-512.
#define KAURI_VECTOR_PASSES(Lanes, Attributes)                                                                     \
  Attributes void LocalForward##Lanes(const std::uint8_t* a, int l1, ProfileRows prof, int n, int g, int gh, int* up, \
                                      int* row, int* D, int& best, int& end1, int& end2) {                           \
    Passes<int, Lanes>::LocalForward(a, l1, prof, n, g, gh, up, row, D, best, end1, end2);                          \
  }                                                                                                                 \
  Attributes void Reverse##Lanes(const std::uint8_t* a, int e1, ProfileRows rprof, int e2, int g, int gh, int best,   \
                                 int* up, int* row, int* D, int& start1, int& start2) {                             \
    Passes<int, Lanes>::Reverse(a, e1, rprof, e2, g, gh, best, up, row, D, start1, start2);                         \
  }                                                                                                                 \
  Attributes int* GlobalHalf##Lanes(const std::uint8_t* codes, int first, int step, int rows, ProfileRows prof,       \
                                    int n, int t0, int g, int gh, int* up, int* row, int* D) {                      \
    return Passes<int, Lanes>::GlobalHalf(codes, first, step, rows, prof, n, t0, g, gh, up, row, D);               \
  }

KAURI_VECTOR_PASSES(8, KAURI_CLONES)
KAURI_VECTOR_PASSES(16, KAURI_WIDE)

// Whether this processor runs the sixteen-lane passes.
bool HasWideLanes() {
#if KAURI_HAS_WIDE
  static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  return wide;
#else
  return false;
#endif
}

// Below this many columns a row is done one column at a time.
constexpr int kVectorColumns = 16;

// Score rows of one value type: three for the forward direction, three for the backward one.
template <class T>
struct RowBuffers {
  std::vector<T> h1, h2, d, r1, r2, s;
  void Fit(int columns) {
    const auto size = static_cast<std::size_t>(columns) + 1;
    if (h1.size() >= size) return;
    for (auto* v : {&h1, &h2, &d, &r1, &r2, &s}) v->assign(size, 0);
  }
};

// One pair's alignment with rows of type T.
template <class T>
class PairAlignment {
 public:
  // lanes: 0, 8 or 16 (only for T = int).
  PairAlignment(RowBuffers<T>& rows, ProfileRows prof, ProfileRows rprof, int l2, int lanes, const std::uint8_t* a,
                PairGapPenalties gaps, std::vector<int>& path)
      : rows_(rows),
        prof_(prof),
        rprof_(rprof),
        l2_(l2),
        lanes_(lanes),
        a_(a),
        g_(gaps.g),
        gh_(gaps.gh),
        path_(path) {}

  void LocalForward(int l1, T& best, int& end1, int& end2) {
    T* up = rows_.h1.data();
    T* row = rows_.h2.data();
    T* D = rows_.d.data();
    if constexpr (std::is_same_v<T, int>) {
      if (lanes_ == 16) return LocalForward16(a_, l1, prof_, l2_, g_, gh_, up, row, D, best, end1, end2);
      if (lanes_ == 8) return LocalForward8(a_, l1, prof_, l2_, g_, gh_, up, row, D, best, end1, end2);
    }
    Passes<T, 0>::LocalForward(a_, l1, prof_, l2_, g_, gh_, up, row, D, best, end1, end2);
  }

  void Reverse(int e1, int e2, T best, int& start1, int& start2) {
    const ProfileRows rprof{rprof_.rows, l2_ - e2};
    T* up = rows_.h1.data();
    T* row = rows_.h2.data();
    T* D = rows_.d.data();
    if constexpr (std::is_same_v<T, int>) {
      if (lanes_ == 16 && e2 >= kVectorColumns)
        return Reverse16(a_, e1, rprof, e2, g_, gh_, best, up, row, D, start1, start2);
      if (lanes_ != 0 && e2 >= kVectorColumns) return Reverse8(a_, e1, rprof, e2, g_, gh_, best, up, row, D, start1, start2);
    }
    Passes<T, 0>::Reverse(a_, e1, rprof, e2, g_, gh_, best, up, row, D, start1, start2);
  }

  // Aligns a[A+1..A+M] with b[B+1..B+N]; tb and te open the gaps that touch the segment's
  // beginning and its end. Returns the score and records the path.
  T Segment(int A, int B, int M, int N, T tb, T te) {
    const auto tbgap = [&](int k) { return k <= 0 ? T(0) : tb + static_cast<T>(k) * gh_; };
    const auto tegap = [&](int k) { return k <= 0 ? T(0) : te + static_cast<T>(k) * gh_; };
    if (N <= 0) {
      if (M > 0) path_.Delete(M);
      return -tbgap(M);
    }
    if (M <= 0) {
      path_.Insert(N);
      return -tbgap(N);
    }
    if (M == 1) {
      T best = std::max(-(tb + gh_) - tegap(N), -(te + gh_) - tbgap(N));
      int column = 0;
      const int* s = prof_.rows[a_[A + 1]] + B;
      for (int j = 1; j <= N; ++j) {
        const T v = static_cast<T>(s[j]) - tegap(N - j) - tbgap(j - 1);
        if (v > best) {
          best = v;
          column = j;
        }
      }
      path_.SingleColumn(column, N, true);
      return best;
    }

    const int m = M / 2;
    T* D = rows_.d.data();
    T* S = rows_.s.data();
    T* H = Half(A, 1, m, ProfileRows{prof_.rows, B}, N, tb, rows_.h1.data(), rows_.h2.data(), D);
    T* R = Half(A + M + 1, -1, M - m, ProfileRows{rprof_.rows, l2_ - B - N}, N, te, rows_.r1.data(), rows_.r2.data(), S);
    // R and S run from the bottom-right corner: column j of the segment is entry N - j.
    T best = H[0] + R[N];
    int column = 0;
    bool gap_row = false;
    for (int j = 0; j <= N; ++j) {
      const T v = H[j] + R[N - j];
      if (v > best || (v == best && H[j] != D[j] && R[N - j] == S[N - j])) {
        best = v;
        column = j;
      }
    }
    for (int j = N; j >= 0; --j) {
      const T v = D[j] + S[N - j] + g_;
      if (v > best) {
        best = v;
        column = j;
        gap_row = true;
      }
    }
    if (!gap_row) {
      Segment(A, B, m, column, tb, g_);
      Segment(A + m, B + column, M - m, N - column, g_, te);
    } else {
      Segment(A, B, m - 1, column, tb, T(0));
      path_.Delete(2);
      Segment(A + m + 1, B + column, M - m - 1, N - column, T(0), te);
    }
    return best;
  }

 private:
  // Rows 1..rows of one half of a segment (see Passes::GlobalHalf).
  T* Half(int first, int step, int rows, ProfileRows prof, int n, T t0, T* up, T* row, T* D) {
    if constexpr (std::is_same_v<T, int>) {
      if (lanes_ == 16 && n >= kVectorColumns) return GlobalHalf16(a_, first, step, rows, prof, n, t0, g_, gh_, up, row, D);
      if (lanes_ != 0 && n >= kVectorColumns) return GlobalHalf8(a_, first, step, rows, prof, n, t0, g_, gh_, up, row, D);
    }
    return Passes<T, 0>::GlobalHalf(a_, first, step, rows, prof, n, t0, g_, gh_, up, row, D);
  }

  RowBuffers<T>& rows_;
  ProfileRows prof_, rprof_;
  int l2_;
  int lanes_;
  const std::uint8_t* a_;
  T g_, gh_;
  PathRecorder path_;
};

}  // namespace

// Profiles: for every code c, row c holds the scores of c against b[1..l2] (forward) and against
// b[l2..1] (reversed). Codes outside the matrix score as the empty code 24.
struct FullPairAligner::Work {
  Work(const ScoreMatrix& m, int longest, RowKernel k) : matrix(m), kernel(k) {
    stride = static_cast<std::size_t>(std::max(longest, 0)) + 8;
    profile.assign(32 * stride, 0);
    reversed.assign(32 * stride, 0);
    for (int c = 0; c < 256; ++c) {
      const std::size_t row = static_cast<std::size_t>(c < 32 ? c : 24) * stride;
      by_code[static_cast<std::size_t>(c)] = profile.data() + row;
      reversed_by_code[static_cast<std::size_t>(c)] = reversed.data() + row;
    }
    maxabs = 0;
    for (const auto& r : matrix)
      for (const int v : r) maxabs = std::max(maxabs, std::abs(static_cast<long long>(v)));
  }

  const ScoreMatrix& matrix;
  RowKernel kernel;
  std::size_t stride = 0;
  std::vector<int> profile, reversed;
  std::array<const int*, 256> by_code{}, reversed_by_code{};
  long long maxabs = 0;
  const std::uint8_t* b = nullptr;
  int l2 = 0;
  RowBuffers<int> rows32;
  RowBuffers<long long> rows64;
};

FullPairAligner::FullPairAligner(const ScoreMatrix& matrix, int longest, RowKernel kernel)
    : work_(std::make_unique<Work>(matrix, longest, kernel)) {}

FullPairAligner::~FullPairAligner() = default;

void FullPairAligner::SetSecond(const std::uint8_t* b, int l2) {
  Work& w = *work_;
  w.b = b;
  w.l2 = l2;
  for (int c = 0; c < 32; ++c) {
    int* row = w.profile.data() + static_cast<std::size_t>(c) * w.stride;
    int* rev = w.reversed.data() + static_cast<std::size_t>(c) * w.stride;
    const auto& scores = w.matrix[static_cast<std::size_t>(c)];
    for (int j = 1; j <= l2; ++j) {
      const std::uint8_t code = b[j] < 32 ? b[j] : 24;
      row[j] = scores[code];
      rev[l2 + 1 - j] = scores[code];
    }
  }
}

namespace {

template <class T>
void AlignWith(RowBuffers<T>& rows, ProfileRows prof, ProfileRows rprof, const std::uint8_t* a, const std::uint8_t* b,
               int l1, int l2, int r1, int r2, int lanes, PairGapPenalties gaps, FullPairResult& result) {
  rows.Fit(std::max(l1, l2));
  PairAlignment<T> pair(rows, prof, rprof, l2, lanes, a, gaps, result.path);
  T best = 0;
  pair.LocalForward(l1, best, result.end1, result.end2);
  result.best = static_cast<int>(best);
  result.start1 = result.start2 = 1;
  result.segment_score = 0;
  result.identities = 0;
  result.distance = 1.0;
  if (best <= 0) return;
  pair.Reverse(result.end1, result.end2, best, result.start1, result.start2);
  result.segment_score = static_cast<int>(pair.Segment(result.start1 - 1, result.start2 - 1,
                                                       result.end1 - result.start1 + 1,
                                                       result.end2 - result.start2 + 1, T(0), T(0)));
  int i1 = result.start1, i2 = result.start2, count = 0;
  for (const int e : result.path) {
    if (e == 0) {
      const std::uint8_t c1 = a[i1], c2 = b[i2];
      if (c1 != inserted_gap_code && c1 != input_gap_code && c1 == c2) ++count;
      ++i1;
      ++i2;
    } else if (e > 0) {
      i2 += e;
    } else {
      i1 -= e;
    }
  }
  result.identities = count;
  if (r1 == 0 || r2 == 0) return;
  float percent = static_cast<float>(100.0 * count);
  percent /= static_cast<float>(std::min(r1, r2));
  result.distance = (100.0 - static_cast<double>(percent)) / 100.0;
}

}  // namespace

void FullPairAligner::Align(const std::uint8_t* a, int l1, int r1, int r2, PairGapPenalties gaps,
                            FullPairResult& result) {
  Work& w = *work_;
  const ProfileRows prof{w.by_code.data(), 0};
  const ProfileRows rprof{w.reversed_by_code.data(), 0};
  // Every value of the rows stays within (maximum score + 2 gh) x (l1 + l2) of 0, give or take a
  // few opening costs; 32 bits hold that with room to spare, or the 64-bit rows are used.
  const long long gh = std::abs(static_cast<long long>(gaps.gh)), g = std::abs(static_cast<long long>(gaps.g));
  const long long reach = (w.maxabs + 2 * gh + 2) * (static_cast<long long>(l1) + w.l2 + 16) + 4 * (g + gh) + 16;
  const bool fits = reach < (1LL << 30);
  RowKernel kernel = w.kernel;
  if (kernel != RowKernel::Plain64 && kernel != RowKernel::Plain32) {
    if (!fits) kernel = RowKernel::Plain64;
    if (gaps.g < 0) kernel = RowKernel::Plain32;  // the running maximum needs g >= 0
  }
  if (kernel == RowKernel::Plain64) {
    AlignWith(w.rows64, prof, rprof, a, w.b, l1, w.l2, r1, r2, 0, gaps, result);
    return;
  }
  const int lanes = kernel == RowKernel::Plain32 ? 0 : kernel == RowKernel::Vector8 || !HasWideLanes() ? 8 : 16;
  AlignWith(w.rows32, prof, rprof, a, w.b, l1, w.l2, r1, r2, lanes, gaps, result);
}

int align_all_pairs_full(AlignmentState& state, int istart, int iend, int jstart, int jend) {
  const bool is_dna = state.context.is_dna;
  const PairwiseScoring scoring = pairwise_scoring(state.context.settings, state.context.residues, is_dna);
  if (scoring.residues <= 1) return -1;
  SequenceSet& set = state.sequences;
  const int n = state.seq_count;
  const int first_j = std::max(jstart + 2, 2), last_j = std::min(jend, n);
  const int first_i = std::max(istart + 1, 1);
  if (first_j > last_j) return 1;
  int longest = 0;
  for (int s = 1; s <= n; ++s) longest = std::max(longest, set.seq_lengths[s]);
  try {
    std::vector<double*> rows(static_cast<std::size_t>(n) + 1);
    std::vector<int> residues(static_cast<std::size_t>(n) + 1);
    for (int s = 1; s <= n; ++s) {
      rows[static_cast<std::size_t>(s)] = set.tmat[s];
      residues[static_cast<std::size_t>(s)] = residue_count(set.seq_codes[s].data(), set.seq_lengths[s]);
    }
    const EngineSettings& settings = state.context.settings;
    // One task per second sequence, the longest columns first.
    RunTasks(last_j - first_j + 1, state.context.threads, [&](const NextTask& next) {
      FullPairAligner aligner(scoring.matrix, longest);
      FullPairResult result;
      for (int t = 0; !state.Cancelled() && next(t);) {
        const int j = last_j - t;
        const int l2 = set.seq_lengths[j];
        const int last_i = std::min(iend, j - 1);
        if (l2 > 0) aligner.SetSecond(set.seq_codes[j].data(), l2);
        for (int i = first_i; i <= last_i; ++i) {
          const int l1 = set.seq_lengths[i];
          double distance = 1.0;
          if (l1 > 0 && l2 > 0) {
            const PairGapPenalties gaps = pair_gap_penalties(settings, scoring, is_dna, l1, l2);
            aligner.Align(set.seq_codes[i].data(), l1, residues[static_cast<std::size_t>(i)],
                          residues[static_cast<std::size_t>(j)], gaps, result);
            distance = result.distance;
          }
          rows[static_cast<std::size_t>(i)][j] = distance;
          rows[static_cast<std::size_t>(j)][i] = distance;
        }
        state.Advance(std::max(last_i - first_i + 1, 0));
      }
    });
  } catch (const std::bad_alloc&) {
    ReplaceWithError(state.report, kOutOfMemory);
    return -1;
  } catch (const std::length_error&) {
    ReplaceWithError(state.report, kOutOfMemory);
    return -1;
  }
  return 1;
}

}  // namespace kauri::alignment
