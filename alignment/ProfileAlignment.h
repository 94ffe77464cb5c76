// One step of the progressive alignment: two groups of already aligned sequences (the two
// subtrees of a node of the guide tree, or the aligned set and one held-back sequence) become
// profiles, a substitution matrix is chosen from the settings and from the mean identity between
// the groups, and the profiles are aligned in linear space with position-specific gap penalties;
// the gap columns of the result go into every sequence of both groups, which leave with one
// common length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "alignment/AlignmentEngine.h"
#include "alignment/ProfileTables.h"
#include "alignment/TreeWeights.h"

namespace kauri::alignment {

// The matrix of one step and the gap coefficients of both profiles.
struct ProfileScoring {
  ScoreMatrix matrix{};
  std::span<const std::int16_t> table;  // the table expanded (a built-in one, or a user matrix)
  float scale = 1.0f;
  int residues = 0;             // expand_score_matrix's count: 1 or less means the table held no residue
  std::int64_t gap = 0;         // G, the gap-opening coefficient
  std::int64_t extension = 0;   // E, the extension coefficient
};

// The scoring of a step whose groups are `pcid` percent identical on average and hold len1 and
// len2 residues per sequence on average. False when the matrix holds no residue; for proteins
// "Matrix <name> not found." is then added to the report with status 0.
bool choose_profile_scoring(const AlignmentContext& context, double pcid, int len1, int len2, ProfileScoring& out,
                            EngineReport& report);

// Aligns the sequences marked 1 with those marked 2 in `groups` (entries 1..n), among those
// flagged in `aligned`; every other entry of `groups` is cleared, and the labels are exchanged
// when group 2 is the larger. Reads tmat (identities), the weights and the settings, writes only
// the sequences of the two groups, so steps on disjoint groups may run at once. Returns the
// score / 100 (never negative: the ends of both profiles are free); 0 when a group is empty
// (nothing changes); -1 when the matrix holds no residue (the sequences are unchanged). The
// score is summed in 64 bits, which no matrix and no length can pass. `report` receives the
// step's messages. `work_length` (when given) receives L1 + L2 + 2, the longest alignment the
// step could have made.
long long align_profiles_dp(AlignmentState& state, GroupSet& groups, const std::vector<std::uint8_t>& aligned,
                            EngineReport& report, int* work_length = nullptr);

}  // namespace kauri::alignment
