/*
 * Sizes a sequence set's 1-based arrays; alloc_sequence_arrays must run first, since the
 * per-sequence calls index seq_codes unchecked.
 */
#include "alignment/SequenceSet.h"

namespace kauri::alignment {

void alloc_sequence_arrays(SequenceSet& set, int n) {
  const auto size = static_cast<std::size_t>(n) + 1;
  set.seq_names.assign(size, std::string());
  set.seq_titles.assign(size, std::string());
  set.seq_lengths.assign(size, 0);
  set.seq_codes.assign(size, std::vector<std::uint8_t>());
  set.output_order.assign(size, 0);
  set.seq_weights.assign(size, 100);
  set.tmat.Reset(n);
  set.allocated = n;
}

void free_sequence_arrays(SequenceSet& set, int n) {
  // Any other n releases the whole set, whatever its size.
  if (n == 0) return;
  set = SequenceSet();
}

void alloc_sequence(SequenceSet& set, int i, int length) {
  set.seq_codes[i].assign(static_cast<std::size_t>(length) + 2, 0);
}

void realloc_sequence(SequenceSet& set, int i, int length) {
  // Growing from 5 to 8 leaves the old end code at byte 6; seq_lengths is not updated.
  set.seq_codes[i].resize(static_cast<std::size_t>(length) + 2, 0);
}

}  // namespace kauri::alignment
