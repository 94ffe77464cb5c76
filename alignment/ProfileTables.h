// The profiles of the profile alignment: one row per column of a group of aligned sequences, with
// a score for every residue code and gap-opening and gap-extension penalties of the column's own.
// The penalties start from the run's coefficients, fall in columns where the group already has
// gaps, rise within a few columns of such gaps and, for proteins, follow the residues of the
// column (hydrophilic stretches and each residue's own weight). The first group of a step becomes
// a matrix-weighted profile, the second a weighted frequency profile.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "alignment/EngineSettings.h"
#include "alignment/ScoreMatrix.h"

namespace kauri::alignment {

inline constexpr int kProfileWidth = 34;
inline constexpr int gap_open_column = 32;
inline constexpr int gap_extend_column = 33;

// Entries 0..23, 30 and 31 score the residue codes (24 to 29 unused); 32 opens a gap, 33 extends it.
// A user matrix of large values raises both past the range of 32 bits (a score of 6553400 per
// column adds up along the profile; an opening penalty near a gap is 3.5 times a coefficient of
// up to 10^9), so they are held, and the profile alignment sums them, in 64 bits.
using ProfileRow = std::array<std::int64_t, kProfileWidth>;
// Rows 0..L+1 for a profile of L columns: row p + 1 describes column p, row 0 the place before
// the first column.
using ProfileTable = std::vector<ProfileRow>;

// The sequences of one group: rows[first..last-1], each holding codes at columns 0..length-1
// (shorter sequences padded with inserted_gap_code), and the weight of each row.
struct ProfileGroup {
  const std::vector<std::vector<std::uint8_t>>& rows;
  const std::vector<int>& weights;
  int first = 0;
  int last = 0;
  int length = 0;

  [[nodiscard]] int count() const { return last - first; }
};

[[nodiscard]] inline bool IsResidueCode(int code) { return code >= 0 && code <= max_residue_code; }

// Fills `gaps` (per column, the sequences with a gap there, leading and trailing gaps of each
// sequence not counted) and the penalties (entries 32, 33) of rows 0..L of `profile`, which it
// sizes to L + 2 rows. `gap` and `extension` are the run's coefficients. The settings give the
// distance to a gap that raises a penalty and the hydrophilic residues.
void compute_gap_coefficients(const ProfileGroup& group, bool is_dna, const EngineSettings& settings,
                              std::int64_t gap, std::int64_t extension, std::vector<int>& gaps, ProfileTable& profile);

// Per column: the sum over the group of (180 - the residue's gap weight), divided by the group's
// size in integer division (gaps and residues without a weight add 0).
void residue_gap_weights(const ProfileGroup& group, std::vector<int>& weights);
// Per column: 100 for every sequence whose residue there lies in a run of at least 4 consecutive
// hydrophilic residues, divided by the group's size (truncated).
void hydrophilic_gap_weights(const ProfileGroup& group, std::string_view residues, std::vector<int>& weights);
// The opening penalty of a column without gaps: half the coefficient in a hydrophilic column,
// else the coefficient times the column's residue weight / 100.
[[nodiscard]] std::int64_t local_gap_penalty(std::int64_t coefficient, int column,
                                             const std::vector<int>& residue_weights,
                                             const std::vector<int>& hydrophilic_weights);

// Score entries of rows 1..L: each the weighted mean of `matrix` over the column's codes, scaled
// by the share of the group without a gap there; a column of gaps only takes the matrix's gap
// column.
void build_matrix_profile(const ProfileGroup& group, const std::vector<int>& gaps, const ScoreMatrix& matrix,
                          ProfileTable& profile);
// Score entries of rows 1..L: 10 x the weights of the sequences with each code / all the weights
// (all 0 when the weights add up to 0).
void build_frequency_profile(const ProfileGroup& group, ProfileTable& profile);

}  // namespace kauri::alignment
