// The entry points of the "Multiple Alignment" dialog: loading the sequences of the input file,
// loading a user substitution matrix, and the complete run (pairwise stage, guide tree,
// progressive alignment, the PHYLIP output). They work on the context's settings and report
// through the state's status and message.
#pragma once

#include <string>

#include "alignment/AlignmentEngine.h"
#include "platform/InputBytes.h"

namespace kauri::alignment {

// Reads the settings' infile as the new set of sequences. Returns the number read (above 0), 0
// when nothing usable was read ("No sequences in file!  Bad format." when the reader said
// nothing), or -1 when the file cannot be opened. A failed read leaves no set loaded.
int load_sequences(AlignmentState& state);

// The same for the bytes of a file that the caller read (from a pipe, say), which the settings'
// infile names; they are read where they lie.
int load_sequence_text(AlignmentState& state, InputBytes content);

// Reads one user substitution matrix into `matrix` and `xref`. False, with no message, for an
// empty path; false with "Cannot find matrix file " and the path when no regular file that can be
// read is there (a folder, a FIFO or a device is none, and nothing waits on them); otherwise what
// the matrix reader says (a warning about an unknown letter keeps the matrix).
bool open_user_matrix(AlignmentState& state, const std::string& path, PackedTable& matrix, CodeXref& xref);

// Aligns the loaded sequences and writes the alignment to the settings' outfile (through a
// temporary file beside it, so a run that fails or is cancelled leaves the target as it was).
// True when the alignment was written. False when the run failed (status 0 and the reason in the
// report) or was cancelled through the state's monitor (nothing reported).
bool run_multiple_alignment(AlignmentState& state);

}  // namespace kauri::alignment
