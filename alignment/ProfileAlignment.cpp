/*
 * Merges two groups of aligned sequences into one alignment. align_profiles_dp labels the groups,
 * takes their mean identity from tmat, has choose_profile_scoring expand a matrix and derive the
 * gap coefficients, builds one matrix profile and one frequency profile, and gives both to
 * ProfileAligner. That class scores the two halves of a block towards its middle row, cuts where
 * they join best and recurses, so memory grows with the profile lengths and not with their
 * product. The recorded path is then turned into column marks, by which each sequence is rewritten
 * with its new gaps.
 */
#include "alignment/ProfileAlignment.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "alignment/AlignmentPath.h"
#include "alignment/EngineUtilities.h"
#include "alignment/MatrixTables.h"

namespace kauri::alignment {

namespace {

std::int64_t Truncated(double value) { return TruncateTowardZero64(value); }

}  // namespace

// The nucleotide branch uses neither pcid nor the lengths. In the protein branch they pick the
// table, and the expansion must come before the gap coefficient, which reads the average mismatch
// it computes.
bool choose_profile_scoring(const AlignmentContext& context, double pcid, int len1, int len2, ProfileScoring& out,
                            EngineReport& report) {
  const EngineSettings& s = context.settings;
  int negated_average_mismatch = 0;
  if (context.is_dna) {
    const std::string& name = s.dnamatrix.name;
    const CodeXref* xref = &context.residues.nucleic_code_xref;
    out.scale = 1.0f;
    if (name == "iub") {
      out.table = iub_dna_table;
    } else if (name == "identity") {
      out.table = identity_dna_table;
      out.scale = 0.66f;
    } else {
      out.table = context.user_dna_matrix;
      xref = &context.user_dna_xref;
    }
    out.residues = expand_score_matrix(out.table, *xref, out.matrix, s.negative, 100, negated_average_mismatch);
    if (out.residues <= 1) {
      AppendError(report, "Matrix " + name + " not found.");
      return false;
    }
    // Transitions (A-G, C-T, C-U in the built-in order) score the A-A score times the weight.
    const int transition = TruncateTowardZero(static_cast<double>(out.matrix[0][0]) * s.transweight);
    // The pairs are 1-based places in the matrix's own letter order, mapped through xref to
    // residue codes. A letter without a code is skipped, and both triangles are written so that
    // the order of the two residues does not matter.
    for (const auto& [a, b] : {std::pair{1, 5}, std::pair{3, 12}, std::pair{3, 13}}) {
      const int x = (*xref)[static_cast<std::size_t>(a - 1)], y = (*xref)[static_cast<std::size_t>(b - 1)];
      if (x < 0 || y < 0) continue;
      out.matrix[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = transition;
      out.matrix[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = transition;
    }
    out.gap = Truncated(100.0 * s.gapopen * out.scale);
    out.extension = Truncated(100.0 * s.gapext * out.scale);
    return true;
  }

  // A group without residues, or of one residue per sequence, leaves the lengths out of the gap
  // coefficient (1 / log10 of one residue would be infinite).
  double logmin = 1.0, logdiff = 1.0;
  const int minlen = std::min(len1, len2);
  if (len1 > 0 && len2 > 0) {
    // A shorter length of 100 gives logmin = 1 / 2 = 0.5. A length ratio of 0.8 gives logdiff = 1
    // - 0.5 x 0.097 = 0.95, and ratios below about 0.63 stop at 0.9.
    if (minlen > 1) logmin = 1.0 / std::log10(static_cast<double>(minlen));
    if (len1 != len2) {
      const double ratio = len1 < len2 ? static_cast<double>(len1) / len2 : static_cast<double>(len2) / len1;
      logdiff = std::max(1.0 + 0.5 * std::log10(ratio), 0.9);
    }
  }

  const std::string& name = s.matrix.name;
  const bool negative = s.negative;
  const CodeXref* xref = &context.residues.protein_code_xref;
  int factor = 100;
  out.scale = 0.75f;
  if (name == "blosum") {
    if (negative) out.table = blosum40_table;
    else if (pcid > 80.0) out.table = blosum80_table;
    else if (pcid > 60.0) out.table = blosum62x2_table;
    else if (pcid > 40.0) out.table = blosum45_table;
    else if (pcid > 30.0) out.table = blosum45_table, out.scale = 0.5f;
    else if (pcid > 20.0) out.table = blosum45_table, out.scale = 0.6f;
    else out.table = blosum30_table, out.scale = 0.6f;
  } else if (name == "pam") {
    if (negative) out.table = pam120_table;
    else if (pcid > 80.0) out.table = pam20_table;
    else if (pcid > 60.0) out.table = pam60_table;
    else if (pcid > 40.0) out.table = pam120_table;
    else out.table = pam350_table;
  } else if (name == "gonnet") {
    factor = 10;
    out.scale = 0.375f;
    if (negative) out.table = gonnet250_table;
    else if (pcid > 35.0) out.table = gonnet80_table, out.scale = 0.1875f;
    else if (pcid > 25.0) out.table = minlen < 100 ? gonnet250_table : gonnet120_table;
    else out.table = minlen < 100 ? gonnet350_table : gonnet160_table;
  } else if (name == "id") {
    out.table = identity_table;
  } else {
    out.table = context.user_protein_matrix;
    xref = &context.user_protein_xref;
  }
  out.residues = expand_score_matrix(out.table, *xref, out.matrix, negative, factor, negated_average_mismatch);
  if (out.residues <= 1) {
    AppendError(report, "Matrix " + name + " not found.");
    return false;
  }
  const double gapopen = s.gapopen;
  // With a negated average mismatch of 50, scale 0.75, gapopen 10, logdiff 1 and logmin 0.5, G is
  // 50 x 0.75 x 10 / 0.5 = 750; longer sequences lower logmin and so raise G. A value of 0 or less
  // would make the product useless as a penalty, so that case adds logmin to gapopen instead.
  if (negative)
    out.gap = Truncated(100.0 * gapopen);
  else if (negated_average_mismatch <= 0)
    out.gap = Truncated(100.0 * (gapopen + logmin));
  else
    out.gap = Truncated(negated_average_mismatch * static_cast<double>(out.scale) * gapopen / (logdiff * logmin));
  out.extension = Truncated(100.0 * s.gapext);
  return true;
}

namespace {

// The linear-space alignment of two profiles: P1 (matrix profile, L1 columns) down the rows,
// P2 (frequency profile, L2 columns) along them. Scores and penalties are summed in 64 bits.
class ProfileAligner {
  using Score = std::int64_t;

 public:
  // p1 is held by reference and must outlive the aligner. Both profiles need rows 0..l+1, and
  // `path` receives the steps through path_.
  ProfileAligner(const ProfileTable& p1, int l1, const ProfileTable& p2, int l2, std::vector<int>& path)
      : p1_(p1), l1_(l1), l2_(l2), path_(path) {
    const auto fill = [](const ProfileTable& p, int l, std::vector<Score>& go, std::vector<Score>& ge,
                         std::vector<Score>& prefix) {
      go.resize(static_cast<std::size_t>(l) + 2);
      ge.resize(static_cast<std::size_t>(l) + 2);
      for (int r = 0; r <= l + 1; ++r) {
        go[static_cast<std::size_t>(r)] = p[static_cast<std::size_t>(r)][gap_open_column];
        ge[static_cast<std::size_t>(r)] = p[static_cast<std::size_t>(r)][gap_extend_column];
      }
      prefix.assign(static_cast<std::size_t>(l) + 1, 0);
      // prefix[r] is the sum of ge[0..r-1], so the extension cost of columns j..j+k-1 is one
      // subtraction, prefix[j+k] - prefix[j].
      for (int r = 0; r < l; ++r) prefix[static_cast<std::size_t>(r) + 1] = prefix[static_cast<std::size_t>(r)] + ge[static_cast<std::size_t>(r)];
    };
    fill(p1, l1, go1_, ge1_, prefix1_);
    fill(p2, l2, go2_, ge2_, prefix2_);
    // The frequency profile's non-zero scores, row by row.
    start_.assign(static_cast<std::size_t>(l2) + 2, 0);
    for (int j = 1; j <= l2; ++j) {
      start_[static_cast<std::size_t>(j)] = static_cast<int>(codes_.size());
      const ProfileRow& row = p2[static_cast<std::size_t>(j)];
      for (int c = 0; c < 32; ++c) {
        if ((c > max_residue_code && c != inserted_gap_code && c != input_gap_code) || row[static_cast<std::size_t>(c)] == 0) continue;
        codes_.push_back(c);
        values_.push_back(row[static_cast<std::size_t>(c)]);
      }
    }
    start_[static_cast<std::size_t>(l2) + 1] = static_cast<int>(codes_.size());
    const auto size = static_cast<std::size_t>(std::max(l1, l2)) + 2;
    for (auto* v : {&H_, &D_, &R_, &S_, &Sg_, &scores_}) v->assign(size, 0);
  }

  // compute_gap_coefficients leaves a 0 opening in rows 0 and l1, which makes both flags 0 here:
  // gaps at the outer ends are free.
  Score Align() { return Diff(0, 0, l1_, l2_, go1_[0] != 0, go1_[static_cast<std::size_t>(l1_)] != 0); }

 private:
  // The frequencies are tenths, so the division by 10 brings the sum back to the scale of the
  // matrix: profile scores 100 and 20 with frequencies 5 and 5 give 600 / 10 = 60.
  [[nodiscard]] Score ColumnScore(int i, int j) const {
    const ProfileRow& row = p1_[static_cast<std::size_t>(i)];
    Score sum = 0;
    for (int k = start_[static_cast<std::size_t>(j)], end = start_[static_cast<std::size_t>(j) + 1]; k < end; ++k)
      sum += row[static_cast<std::size_t>(codes_[static_cast<std::size_t>(k)])] * values_[static_cast<std::size_t>(k)];
    return sum / 10;
  }
  [[nodiscard]] bool End1(int i) const { return i == 0 || i == l1_; }
  [[nodiscard]] bool End2(int j) const { return j == 0 || j == l2_; }
  [[nodiscard]] Score Go1(int i) const { return go1_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] Score Go2(int j) const { return go2_[static_cast<std::size_t>(j)]; }
  // Profile-2 columns against gaps in profile 1 at profile-1 position i.
  [[nodiscard]] Score OpenGap1(int i, int j) const { return End1(i) ? 0 : Go2(j) + Go1(i); }
  [[nodiscard]] Score ExtendGap1(int i, int j) const { return End1(i) ? 0 : ge2_[static_cast<std::size_t>(j)]; }
  // The cost of one gap facing the k columns j..j+k-1 of profile 2. A run that reaches the last
  // column has j + k = l2 + 1 and is clipped to l2; this drops only ge2_[l2], which
  // compute_gap_coefficients has set to 0.
  [[nodiscard]] Score GapRun1(int i, int j, int k) const {
    if (k <= 0 || End1(i)) return 0;
    const auto to = static_cast<std::size_t>(std::min(j + k, l2_)), from = static_cast<std::size_t>(std::min(j, l2_));
    return Go2(j) + Go1(i) + (prefix2_[to] - prefix2_[from]);
  }
  // Profile-1 columns against gaps in profile 2.
  [[nodiscard]] Score OpenGap2(int i, int j) const { return End2(j) ? 0 : Go1(i) + Go2(j); }
  [[nodiscard]] Score ExtendGap2(int i, int j) const { return End2(j) ? 0 : ge1_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] Score GapRun2(int i, int j, int k) const {
    if (k <= 0 || End2(j)) return 0;
    const auto to = static_cast<std::size_t>(std::min(i + k, l1_)), from = static_cast<std::size_t>(std::min(i, l1_));
    return Go1(i) + Go2(j) + (prefix1_[to] - prefix1_[from]);
  }

  // Aligns columns A+1..A+M of profile 1 with B+1..B+N of profile 2; go1 and go2 say whether a
  // gap touching the start or the end of the block pays an opening cost.
  Score Diff(int A, int B, int M, int N, int go1, int go2) {
    if (N <= 0) {
      if (M > 0) path_.Delete(M);
      return -GapRun1(A, B, M);
    }
    if (M <= 0) {
      path_.Insert(N);
      return -GapRun2(A, B, N);
    }
    if (M == 1) {
      // The one column left either faces a gap, which is the starting value with column 0, or
      // pairs with column B+j, which puts j-1 columns of profile 2 before it and N-j after it.
      // With go1 = 0 its own gap is free or already paid and is left out. The strict comparison
      // keeps the first best on a tie.
      Score best = go1 == 0 ? -GapRun1(A + 1, B + 1, N) : -GapRun2(A + 1, B, 1) - GapRun1(A + 1, B + 1, N);
      int column = 0;
      for (int j = 1; j <= N; ++j) {
        const Score v = -GapRun1(A, B + 1, j - 1) + ColumnScore(A + 1, B + j) - GapRun1(A + 1, B + j + 1, N - j);
        if (v > best) {
          best = v;
          column = j;
        }
      }
      path_.SingleColumn(column, N, false);
      return best;
    }

    // The rows are shared by all levels of the recursion and overwritten by the nested calls, so
    // whatever is needed after the cut is held in locals.
    const int m = M / 2;
    Score* H = H_.data();
    Score* D = D_.data();
    Score* R = R_.data();
    Score* S = S_.data();
    Score* Sg = Sg_.data();
    Score* sc = scores_.data();

    // Forward, rows 1..m.
    H[0] = 0;
    Score t = -OpenGap1(A, B + 1);
    Score u = -ExtendGap1(A, B + 1);
    for (int j = 1; j <= N; ++j) {
      t += u;
      H[j] = t;
      D[j] = t - OpenGap2(A + 1, B + j);
    }
    t = go1 == 0 ? 0 : -OpenGap2(A + 1, B);
    u = -ExtendGap2(A + 1, B);
    for (int i = 1; i <= m; ++i) {
      const int ii = A + i;
      for (int j = 1; j <= N; ++j) sc[j] = ColumnScore(ii, B + j);
      Score s = H[0];
      t += u;
      Score h = t;
      H[0] = h;
      Score f = t - OpenGap1(ii, B + 1);
      for (int j = 1; j <= N; ++j) {
        const int jj = B + j;
        const Score x1 = ExtendGap1(ii, jj), o1 = OpenGap1(ii, jj);
        const Score x2 = ExtendGap2(ii, jj), o2 = OpenGap2(ii, jj);
        // At this point h is still the cell to the left, s the diagonal one and H[j] the one
        // above; f is the gap in profile 1, e the gap in profile 2.
        f = std::max(f - x1, h - o1 - x1);
        const Score e = std::max(D[j] - x2, H[j] - o2 - x2);
        h = std::max(std::max(s + sc[j], f), e);
        s = H[j];
        H[j] = h;
        D[j] = e;
      }
    }
    D[0] = H[0];

    // Backward, rows M-1 down to m.
    R[N] = 0;
    u = 0;
    for (int j = N - 1; j >= 0; --j) {
      u -= ExtendGap1(A + M, B + j + 1);
      R[j] = -OpenGap1(A + M, B + j + 1) + u;
      S[j] = R[j] - OpenGap2(A + M, B + j);
      Sg[j] = OpenGap2(A + M, B + j);
    }
    u = 0;
    for (int i = M - 1; i >= m; --i) {
      const int ii = A + i;
      for (int j = 0; j < N; ++j) sc[j] = ColumnScore(ii + 1, B + j + 1);
      Score s = R[N];
      Score g = go2 == 0 ? 0 : -OpenGap2(ii + 1, B + N);
      u -= ExtendGap2(ii + 1, B + N);
      Score h = g + u;
      R[N] = h;
      Score tt = OpenGap1(ii, B + N);
      Score f = R[N] - tt;
      const bool first_row = i == M - 1;
      for (int j = N - 1; j >= 0; --j) {
        g = OpenGap1(ii, B + j + 1);
        Score x = ExtendGap1(ii, B + j + 1);
        // An opening is priced at the gap's first column, and walking backwards moves that column.
        // The old opening is therefore given back and the new one charged: with tt = 30, g = 20
        // and x = 5, f changes by 30 - 20 - 5 = 5.
        f = std::max(f - x - g + tt, h - g - x);
        tt = g;
        g = OpenGap2(ii + 1, B + j);
        x = ExtendGap2(ii + 1, B + j);
        Score e;
        // In the first row S[j] already holds the opening at this same column, so only the
        // extension is due. Later rows exchange the opening of the row below for that of this one
        // and note it in Sg.
        if (first_row) {
          e = S[j] - x;
        } else {
          e = S[j] - x - g + OpenGap2(ii + 2, B + j);
          Sg[j] = g;
        }
        e = std::max(e, R[j] - g - x);
        h = std::max(std::max(s + sc[j], f), e);
        s = R[j];
        R[j] = h;
        S[j] = e;
      }
    }
    S[N] = R[N];
    Sg[N] = OpenGap2(A + m + 1, B + N);

    // The midpoint.
    Score best = H[0] + R[0];
    int column = 0;
    bool gap_row = false;
    for (int j = 0; j <= N; ++j) {
      const Score v = H[j] + R[j];
      // On a tie the cut moves to a column where the second half may begin with a gap and the
      // first half does not end with one.
      if (v > best || (v == best && H[j] != D[j] && R[j] == S[j])) {
        best = v;
        column = j;
      }
    }
    for (int j = N; j >= 0; --j) {
      // A gap that spans the cut has been charged one opening in D and another in S; adding Sg
      // gives the second one back. D = -30, S = -25 and Sg = 20 make -35.
      const Score v = D[j] + S[j] + Sg[j];
      if (v > best) {
        best = v;
        column = j;
        gap_row = true;
      }
    }
    if (!gap_row) {
      // The path is recorded from left to right, so the left block has to be finished before the
      // right one starts.
      Diff(A, B, m, column, go1, 1);
      Diff(A + m, B + column, M - m, N - column, 1, go2);
    } else {
      // The gap covers the columns on both sides of the cut, A+m and A+m+1, so both are deleted
      // here and each half loses one row. The 0 flags tell the halves that the opening of this gap
      // is already paid.
      Diff(A, B, m - 1, column, go1, 0);
      path_.Delete(2);
      Diff(A + m + 1, B + column, M - m - 1, N - column, 0, go2);
    }
    return best;
  }

  // The matrix profile; the frequency profile is kept only as its gap and score tables.
  const ProfileTable& p1_;
  int l1_, l2_;
  std::vector<Score> go1_, ge1_, go2_, ge2_;
  std::vector<Score> prefix1_, prefix2_;
  std::vector<int> start_, codes_;
  std::vector<Score> values_;
  std::vector<Score> H_, D_, R_, S_, Sg_, scores_;
  PathRecorder path_;
};

constexpr std::uint8_t kRowEnd = 127;

}  // namespace

long long align_profiles_dp(AlignmentState& state, GroupSet& groups, const std::vector<std::uint8_t>& aligned,
                            EngineReport& report, int* work_length) {
  SequenceSet& set = state.sequences;
  const int n = state.seq_count;
  int n1 = 0, n2 = 0;
  for (int s = 1; s <= n; ++s) {
    std::uint8_t& g = groups[static_cast<std::size_t>(s)];
    if (aligned[static_cast<std::size_t>(s)] == 0) g = 0;
    if (g == 1) ++n1;
    if (g == 2) ++n2;
  }
  if (n1 == 0 || n2 == 0) return 0;
  if (n2 > n1) {
    for (int s = 1; s <= n; ++s) {
      std::uint8_t& g = groups[static_cast<std::size_t>(s)];
      // 3 - g exchanges 1 and 2, so the larger group becomes profile 1, the one built with the
      // matrix.
      if (g != 0) g = static_cast<std::uint8_t>(3 - g);
    }
    std::swap(n1, n2);
  }

  // The members of both groups in increasing number, group 1 first.
  std::vector<int> members;
  members.reserve(static_cast<std::size_t>(n1 + n2));
  for (const int label : {1, 2})
    for (int s = 1; s <= n; ++s)
      if (groups[static_cast<std::size_t>(s)] == label) members.push_back(s);

  double pcid = 0.0;
  for (int a = 0; a < n1; ++a)
    for (int b = n1; b < n1 + n2; ++b) pcid += set.tmat.at(members[static_cast<std::size_t>(a)], members[static_cast<std::size_t>(b)]);
  pcid /= static_cast<double>(n1) * n2;

  int l1 = 0, l2 = 0;
  long long residues1 = 0, residues2 = 0;
  for (int k = 0; k < n1 + n2; ++k) {
    const int s = members[static_cast<std::size_t>(k)];
    const int length = set.seq_lengths[static_cast<std::size_t>(s)];
    const std::uint8_t* codes = set.seq_codes[static_cast<std::size_t>(s)].data();
    long long r = 0;
    for (int p = 1; p <= length; ++p) r += codes[p] != inserted_gap_code && codes[p] != input_gap_code ? 1 : 0;
    if (k < n1) {
      l1 = std::max(l1, length);
      residues1 += r;
    } else {
      l2 = std::max(l2, length);
      residues2 += r;
    }
  }
  const int len1 = static_cast<int>(residues1 / n1), len2 = static_cast<int>(residues2 / n2);
  if (work_length != nullptr) *work_length = l1 + l2 + 2;

  ProfileScoring scoring;
  if (!choose_profile_scoring(state.context, pcid, len1, len2, scoring, report)) return -1;

  // The work rows: each sequence padded to its group's length, then the end marker.
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(n1 + n2));
  std::vector<int> weights(static_cast<std::size_t>(n1 + n2));
  for (int k = 0; k < n1 + n2; ++k) {
    const int s = members[static_cast<std::size_t>(k)];
    const int length = set.seq_lengths[static_cast<std::size_t>(s)];
    const int profile_length = k < n1 ? l1 : l2;
    std::vector<std::uint8_t>& row = rows[static_cast<std::size_t>(k)];
    row.assign(static_cast<std::size_t>(profile_length) + 1, inserted_gap_code);
    const std::uint8_t* codes = set.seq_codes[static_cast<std::size_t>(s)].data();
    std::copy(codes + 1, codes + 1 + length, row.begin());
    row[static_cast<std::size_t>(profile_length)] = kRowEnd;
    weights[static_cast<std::size_t>(k)] = set.seq_weights[static_cast<std::size_t>(s) - 1];
  }

  const bool is_dna = state.context.is_dna;
  const EngineSettings& settings = state.context.settings;
  const ProfileGroup group1{rows, weights, 0, n1, l1};
  const ProfileGroup group2{rows, weights, n1, n1 + n2, l2};
  std::vector<int> gaps;
  ProfileTable p1, p2;
  // The order matters. compute_gap_coefficients makes the rows of a profile anew, so it has to run
  // before the builder; and `gaps` is reused, so build_matrix_profile must read the counts of
  // group 1 before those of group 2 replace them.
  compute_gap_coefficients(group1, is_dna, settings, scoring.gap, scoring.extension, gaps, p1);
  build_matrix_profile(group1, gaps, scoring.matrix, p1);
  compute_gap_coefficients(group2, is_dna, settings, scoring.gap, scoring.extension, gaps, p2);
  build_frequency_profile(group2, p2);

  std::vector<int> path;
  const long long score = ProfileAligner(p1, l1, p2, l2, path).Align();

  // The columns of the result: 2 where a profile gives a column, 1 where it gets a gap.
  std::vector<std::uint8_t> columns1, columns2;
  // A 0 is one column on both sides, e > 0 puts e gaps into profile 1 and e < 0 puts -e gaps into
  // profile 2: the path 0, 2, -1 gives the marks 2 1 1 2 and 2 2 2 1.
  for (const int e : path) {
    const int k = e == 0 ? 1 : std::abs(e);
    columns1.insert(columns1.end(), static_cast<std::size_t>(k), e > 0 ? 1 : 2);
    columns2.insert(columns2.end(), static_cast<std::size_t>(k), e < 0 ? 1 : 2);
  }
  const int length = static_cast<int>(columns1.size());
  for (int k = 0; k < n1 + n2; ++k) {
    const std::vector<std::uint8_t>& marks = k < n1 ? columns1 : columns2;
    const std::vector<std::uint8_t>& row = rows[static_cast<std::size_t>(k)];
    const int s = members[static_cast<std::size_t>(k)];
    // The codes go to 1..length with the end code after them, so the sequence needs length + 2
    // entries. Its old codes may be overwritten because `rows` holds copies.
    realloc_sequence(set, s, length);
    std::vector<std::uint8_t>& codes = set.seq_codes[static_cast<std::size_t>(s)];
    std::size_t next = 0;
    for (int c = 0; c < length; ++c)
      codes[static_cast<std::size_t>(c) + 1] =
          marks[static_cast<std::size_t>(c)] == 2 ? (next < row.size() ? row[next++] : kRowEnd) : inserted_gap_code;
    codes[static_cast<std::size_t>(length) + 1] = sequence_end_code;
    set.seq_lengths[static_cast<std::size_t>(s)] = length;
  }
  return score / 100;
}

}  // namespace kauri::alignment
