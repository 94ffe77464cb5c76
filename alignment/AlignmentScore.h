// The score of a finished alignment: the sum over all pairs of rows of the BLOSUM 45 scores of
// the columns where both rows hold residues, less the gap-opening penalty for every gap run
// between the two rows. It is written to the diagnostics as "Alignment Score %d"; nothing else
// depends on it.
#pragma once

#include <cstdint>

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

// The number of gap runs between two rows over positions 1..length-1: a run opens where one row
// starts a gap that the other row does not cover with a run of its own at least as long.
// Positions beyond a row's `length2` codes count as gaps.
[[nodiscard]] int count_gap_runs(const std::uint8_t* s1, const std::uint8_t* s2, int length, int length2);

// Scores the loaded sequences, writes the diagnostic line and returns the value reported (the
// score / 100). The pairs are spread over the context's threads and combined in their order.
long long score_final_alignment(AlignmentState& state);

}  // namespace kauri::alignment
