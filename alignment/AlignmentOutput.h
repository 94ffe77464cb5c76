// Writing an alignment: the PHYLIP form (a count line, then interleaved blocks of 50 columns,
// names cut to 20 characters in the first block only) that the application's PHYLIP sequence
// reader reads back, and the opening of a run's output files. A file is checked when it is
// opened and written whole, through a temporary beside it, when the run ends.
#pragma once

#include <optional>
#include <string>

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

inline constexpr int kPhylipNameWidth = 20;
inline constexpr int kPhylipBlockColumns = 50;

// Checks the output files of the selected formats (in this system PHYLIP only): the settings'
// outfile when set, else stem + "phy". False, with the reason in the report, when no format is
// selected or a file cannot be written.
bool open_output_files(AlignmentState& state, const std::string& stem);

// Checks that `name` can be written (its folder exists and takes a new file). None, with
// "Bad output file " or "Cannot open output file " and the name added to the message, otherwise.
std::optional<OutputFile> open_output_named(AlignmentState& state, const std::string& name);

// The same for stem + extension, which goes into `name`; a name equal to the settings' infile is
// warned about (status 2).
std::optional<OutputFile> open_output_prompted(AlignmentState& state, const std::string& stem, std::string& name,
                                               const std::string& extension);

// Writes sequences first..last into every opened output file and forgets the file. A file that
// cannot be written is reported ("Cannot write output file " and the name, then the system's
// reason on a line of its own, status 0; the reason also in state.output_fault) and left as it
// was.
void write_output_files(AlignmentState& state, int first, int last);

// Appends the PHYLIP form of sequences first..last (rows in output_order), columns
// first_column..first_column + columns - 1, to `out`. Names longer than 20 characters are warned
// about (status 2), with a second sentence when two cut names are equal.
void write_phylip_alignment(std::string& out, AlignmentState& state, int first_column, int columns, int first,
                            int last);

}  // namespace kauri::alignment
