// The progressive alignment along the guide tree: the tree's weights, group sets and identities,
// one profile alignment per inner node (children before parents) among the sequences that are
// not too divergent, then the held-back sequences one at a time, the most similar to the aligned
// set first, with weights recomputed for each. The order in which sequences join is the order of
// the output.
#pragma once

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

// Aligns the loaded sequences along the guide tree kept in the state. Returns seq_count on
// success; 0 when the guide tree cannot be read back or the run was cancelled; -1 when a profile
// alignment fails (the report says why, status 0). On success output_order holds every sequence
// once and the sequences have one common length. The steps of independent subtrees run on the
// context's threads at once; each writes only its own sequences, so the result never depends on
// their number.
int align_progressive(AlignmentState& state);

}  // namespace kauri::alignment
