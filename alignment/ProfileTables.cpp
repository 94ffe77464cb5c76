/*
 * Turns a group of aligned rows into the position-specific tables that profile alignment reads.
 * compute_gap_coefficients comes first: it counts the gaps, creates the rows of the profile and
 * sets an opening and an extension coefficient for each column, for proteins with the help of
 * residue and hydrophilic weights. One of the two builders then fills in the scores of the same
 * rows, the matrix profile with averaged substitution scores, the frequency profile with weight
 * shares in tenths. Group columns count from 0 and profile columns from 1, so column p is profile
 * row p + 1.
 */
#include "alignment/ProfileTables.h"

#include <algorithm>

#include "alignment/EngineUtilities.h"

namespace kauri::alignment {

namespace {

// The gap weight of each residue code, 0 for the codes without one.
constexpr std::array<int, 32> ResidueGapTable() {
  std::array<int, 32> table{};
  constexpr std::string_view letters = "ACDEFGHKILMNPQRSTVYW";
  constexpr int weights[] = {87, 87, 104, 69, 80, 139, 100, 104, 68, 79, 71, 137, 126, 93, 128, 124, 111, 75, 100, 77};
  for (std::size_t i = 0; i < letters.size(); ++i)
    table[static_cast<std::size_t>(residue_alphabet.find(letters[i]))] = weights[i];
  return table;
}
constexpr std::array<int, 32> kResidueGapWeight = ResidueGapTable();

// Truncation of a product formed in double precision from the stored operands.
std::int64_t Scaled(std::int64_t value, double factor) {
  return TruncateTowardZero64(static_cast<double>(value) * factor);
}

// The share of a group of n sequences without a gap in a column of `count` gaps, held as a float.
float Share(int n, int count) { return static_cast<float>(static_cast<double>(n - count) / n); }

}  // namespace

void residue_gap_weights(const ProfileGroup& group, std::vector<int>& weights) {
  weights.assign(static_cast<std::size_t>(group.length), 0);
  for (int r = group.first; r < group.last; ++r) {
    const std::vector<std::uint8_t>& row = group.rows[static_cast<std::size_t>(r)];
    for (int p = 0; p < group.length; ++p) {
      const int code = row[static_cast<std::size_t>(p)];
      if (code < 32 && kResidueGapWeight[static_cast<std::size_t>(code)] != 0)
        weights[static_cast<std::size_t>(p)] += 180 - kResidueGapWeight[static_cast<std::size_t>(code)];
    }
  }
  for (int& w : weights) w /= group.count();
}

void hydrophilic_gap_weights(const ProfileGroup& group, std::string_view residues, std::vector<int>& weights) {
  std::array<bool, 256> hydrophilic{};
  for (const char c : residues) {
    const int code = residue_index(residue_alphabet, c);
    if (code >= 0) hydrophilic[static_cast<std::size_t>(code)] = true;
  }
  std::vector<int> sums(static_cast<std::size_t>(group.length), 0);
  for (int r = group.first; r < group.last; ++r) {
    const std::vector<std::uint8_t>& row = group.rows[static_cast<std::size_t>(r)];
    int p = 0;
    while (p < group.length) {
      if (!hydrophilic[row[static_cast<std::size_t>(p)]]) {
        ++p;
        continue;
      }
      int end = p;
      while (end < group.length && hydrophilic[row[static_cast<std::size_t>(end)]]) ++end;
      // Only runs of four or more count. One sequence in four with such a run gives its columns
      // 100 / 4 = 25; local_gap_penalty asks only whether the value is above 0, which takes one
      // sequence in a hundred.
      if (end - p >= 4)
        for (int q = p; q < end; ++q) sums[static_cast<std::size_t>(q)] += 100;
      p = end;
    }
  }
  weights.assign(static_cast<std::size_t>(group.length), 0);
  for (int p = 0; p < group.length; ++p)
    weights[static_cast<std::size_t>(p)] = TruncateTowardZero(
        static_cast<float>(static_cast<double>(sums[static_cast<std::size_t>(p)]) / group.count()));
}

// A hydrophilic column costs half the coefficient whatever its residues are. Otherwise the residue
// weight is a percentage: an all-I column, weight 112, turns 1000 into 1120.
std::int64_t local_gap_penalty(std::int64_t coefficient, int column, const std::vector<int>& residue_weights,
                               const std::vector<int>& hydrophilic_weights) {
  const auto at = static_cast<std::size_t>(column);
  const float w = hydrophilic_weights[at] > 0 ? 0.5f
                                              : static_cast<float>(static_cast<double>(residue_weights[at]) / 100.0);
  return Scaled(coefficient, w);
}

void compute_gap_coefficients(const ProfileGroup& group, bool is_dna, const EngineSettings& settings,
                              std::int64_t gap, std::int64_t extension, std::vector<int>& gaps, ProfileTable& profile) {
  const int length = group.length;
  const int n = group.count();
  gaps.assign(static_cast<std::size_t>(length), 0);
  for (int r = group.first; r < group.last; ++r) {
    const std::vector<std::uint8_t>& row = group.rows[static_cast<std::size_t>(r)];
    // Gaps outside the first and last residue of a sequence are not counted, and a row without
    // residues adds nothing. In --AC-G- only the gap between C and G counts.
    int from = 0, to = length - 1;
    while (from < length && !IsResidueCode(row[static_cast<std::size_t>(from)])) ++from;
    while (to >= from && !IsResidueCode(row[static_cast<std::size_t>(to)])) --to;
    for (int p = from; p <= to; ++p)
      if (!IsResidueCode(row[static_cast<std::size_t>(p)])) ++gaps[static_cast<std::size_t>(p)];
  }
  profile.assign(static_cast<std::size_t>(length) + 2, ProfileRow{});

  // The distance of each column to the nearest gap column: -1 next to one, down to -gapdist after
  // a run (-(gapdist - 1) before one); columns with gaps keep their counts.
  std::vector<int> marks = gaps;
  std::vector<int> residue_weights, hydrophilic;
  const int distance = settings.gapdist;
  if (!is_dna) {
    residue_gap_weights(group, residue_weights);
    hydrophilic_gap_weights(group, settings.hgapresidues, hydrophilic);
    const auto has_gap = [&](int p) { return gaps[static_cast<std::size_t>(p)] > 0; };
    int p = 0;
    while (p < length) {
      if (!has_gap(p)) {
        ++p;
        continue;
      }
      // With gapdist 4 and a single gap column at 10, columns 9, 8 and 7 get -1, -2 and -3, and
      // columns 11 to 14 get -1 to -4.
      for (int k = 1; k < distance && p - k >= 0 && !has_gap(p - k); ++k) marks[static_cast<std::size_t>(p - k)] = -k;
      while (p < length && has_gap(p)) ++p;
      for (int k = 1; k <= distance && p < length && !has_gap(p); ++k, ++p) marks[static_cast<std::size_t>(p)] = -k;
    }
  }

  for (int p = 0; p < length; ++p) {
    ProfileRow& row = profile[static_cast<std::size_t>(p) + 1];
    const int mark = marks[static_cast<std::size_t>(p)];
    std::int64_t open = 0, extend = 0;
    if (mark <= 0) {
      open = is_dna ? gap : local_gap_penalty(gap, p, residue_weights, hydrophilic);
      extend = extension;
      // With gapdist 4 the factor is 2 + 2 x 3 / 4 = 3.5 at mark -1 and 2 at mark -4, which makes
      // a new gap close to an existing one dear. A gapdist of 0 sets no marks, so it is never a
      // divisor.
      if (mark < 0) open = Scaled(open, 2.0 + 2.0 * (distance + mark) / distance);
    } else {
      open = Scaled(gap, Share(n, gaps[static_cast<std::size_t>(p)]));
      extend = Scaled(extension, 0.5);
    }
    // The floor of 1 keeps 0 for the free ends, the value that Align tests for. A column where
    // every sequence has an inner gap needs it, since its share is 0.
    row[gap_open_column] = open <= 0 ? 1 : open;
    row[gap_extend_column] = extend <= 0 ? 1 : extend;
  }
  // Gaps before the first column and after the last cost nothing.
  for (const int r : {0, length}) {
    profile[static_cast<std::size_t>(r)][gap_open_column] = 0;
    profile[static_cast<std::size_t>(r)][gap_extend_column] = 0;
  }
}

namespace {

// The codes that a profile scores, in the order the sums take them.
constexpr std::array<int, 26> kScoredCodes = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 30, 31};

// The weight of each code in column p, and the group's whole weight.
long long ColumnWeights(const ProfileGroup& group, int p, std::array<long long, 32>& weight) {
  weight.fill(0);
  long long total = 0;
  for (int r = group.first; r < group.last; ++r) {
    const int code = group.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(p)];
    const int w = group.weights[static_cast<std::size_t>(r)];
    if (code < 32) weight[static_cast<std::size_t>(code)] += w;
    total += w;
  }
  return total;
}

}  // namespace

void build_matrix_profile(const ProfileGroup& group, const std::vector<int>& gaps, const ScoreMatrix& matrix,
                          ProfileTable& profile) {
  const int n = group.count();
  std::array<long long, 32> weight{};
  for (int p = 0; p < group.length; ++p) {
    ProfileRow& row = profile[static_cast<std::size_t>(p) + 1];
    const int count = gaps[static_cast<std::size_t>(p)];
    // Share would be 0 here and wipe out the whole row, so the column takes the matrix's scores
    // against a gap instead.
    if (count == n) {
      for (const int r : kScoredCodes) row[static_cast<std::size_t>(r)] = matrix[static_cast<std::size_t>(r)][inserted_gap_code];
      continue;
    }
    const long long total = ColumnWeights(group, p, weight);
    const float scale = Share(n, count);
    for (const int r : kScoredCodes) {
      long long sum = 0;
      for (const int c : kScoredCodes) sum += weight[static_cast<std::size_t>(c)] * matrix[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      // Weights 3 and 1 with scores 100 and 20 average 320 / 4 = 80, and a share of 0.75 lowers
      // that to 60. Weights that sum to 0 give scores of 0 instead of a division by zero.
      row[static_cast<std::size_t>(r)] =
          total == 0 ? 0 : TruncateTowardZero64(static_cast<double>(sum) / static_cast<double>(total) * scale);
    }
  }
}

void build_frequency_profile(const ProfileGroup& group, ProfileTable& profile) {
  std::array<long long, 32> weight{};
  for (int p = 0; p < group.length; ++p) {
    ProfileRow& row = profile[static_cast<std::size_t>(p) + 1];
    const long long total = ColumnWeights(group, p, weight);
    // The division is in integers: weights 2 and 1 give 6 and 3, and a code with less than a tenth
    // of the weight gives 0. ColumnScore divides by the same 10.
    for (const int c : kScoredCodes)
      row[static_cast<std::size_t>(c)] =
          total == 0 ? 0 : 10 * weight[static_cast<std::size_t>(c)] / total;
  }
}

}  // namespace kauri::alignment
