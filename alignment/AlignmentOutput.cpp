/*
 * Handles a run's output in two steps. The opening functions test that the target can be written
 * and store its path in the state's phylip_output, so a bad target is found before the long stages
 * begin. The writing function takes that path back, builds the whole text in memory and hands it
 * over in one call. Success of the first step is carried only by phylip_output, and problems
 * travel through the state's report.
 */
#include "alignment/AlignmentOutput.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "alignment/EngineUtilities.h"
#include "platform/FileWrite.h"

namespace kauri::alignment {

namespace {

// Nothing stays open after the check: the result holds just the path, so the later write can still
// fail and reports for itself. The message gets the file name, while the system's reason goes to
// the diagnostics alone.
std::optional<OutputFile> Checked(AlignmentState& state, const std::string& name) {
  std::string why;
  if (!CanWriteFileReplacing(name, why)) {
    AppendError(state.report, "Cannot open output file " + name);
    report_error(state.report, why);
    return std::nullopt;
  }
  return OutputFile{name};
}

}  // namespace

std::optional<OutputFile> open_output_named(AlignmentState& state, const std::string& name) {
  if (name.empty()) {
    AppendError(state.report, "Bad output file " + name);
    return std::nullopt;
  }
  return Checked(state, name);
}

std::optional<OutputFile> open_output_prompted(AlignmentState& state, const std::string& stem, std::string& name,
                                               const std::string& extension) {
  name = stem + extension;
  if (name == state.context.settings.infile) {
    state.report.Set(kStatusWarning, "Output file name is the same as input file.");
    report_warning(state.report, state.report.engine_message);
  }
  return Checked(state, name);
}

bool open_output_files(AlignmentState& state, const std::string& stem) {
  const EngineSettings& s = state.context.settings;
  // Dropping an earlier target first means that a failed opening leaves nothing for
  // write_output_files to write to.
  state.phylip_output.reset();
  if (!s.output_phylip) {
    ReplaceWithError(state.report, "You must select an alignment output format.");
    return false;
  }
  if (!s.outfile.empty()) {
    state.phylip_output = open_output_named(state, s.outfile);
  } else {
    std::string name;
    // Stem and extension are joined with nothing between them, so a dot has to come with the stem.
    state.phylip_output = open_output_prompted(state, stem, name, "phy");
  }
  return state.phylip_output.has_value();
}

void write_phylip_alignment(std::string& out, AlignmentState& state, int first_column, int columns, int first,
                            int last) {
  const SequenceSet& set = state.sequences;
  std::size_t longest = 0;
  // The views point into the set's own names, which must stay unchanged until the last row is
  // written.
  std::vector<std::string_view> cut;
  for (int r = first; r <= last; ++r) {
    const std::string& name = set.seq_names[set.output_order[r]];
    longest = std::max(longest, name.size());
    cut.push_back(std::string_view(name).substr(0, kPhylipNameWidth));
  }
  if (longest > static_cast<std::size_t>(kPhylipNameWidth)) {
    const std::unordered_set<std::string_view> distinct(cut.begin(), cut.end());
    std::string text = "Truncating sequence names to 20 characters for PHYLIP output.";
    // Set counts fewer entries than the list as soon as two cut names coincide: three names cut to
    // two different texts give 2 < 3.
    if (distinct.size() < cut.size()) text += "\nNames in the PHYLIP format file are NOT unambiguous.";
    state.report.Set(kStatusWarning, text);
    report_warning(state.report, text);
  }

  char header[32];
  std::snprintf(header, sizeof header, "%6d %6d", last - first + 1, columns);
  out += header;
  const int end_column = first_column + columns - 1;
  // With 120 columns from 1 the blocks are 1-50, 51-100 and 101-120. Each row starts with its own
  // line feed, which also ends the header line, and the one after the block leaves an empty line
  // before the next.
  for (int from = first_column; from <= end_column; from += kPhylipBlockColumns) {
    const int to = std::min(from + kPhylipBlockColumns - 1, end_column);
    for (int r = first; r <= last; ++r) {
      const int i = set.output_order[r];
      out += '\n';
      if (from == first_column) {
        const std::string_view name = cut[static_cast<std::size_t>(r - first)];
        out += name;
        // Residues begin at the same place in every row: a name of 7 characters gets 14 spaces,
        // and rows of later blocks get 21 spaces in place of the name.
        out.append(static_cast<std::size_t>(kPhylipNameWidth) - name.size() + 1, ' ');
      } else {
        out.append(static_cast<std::size_t>(kPhylipNameWidth) + 1, ' ');
      }
      const std::vector<std::uint8_t>& codes = set.seq_codes[i];
      const int length = set.seq_lengths[i];
      for (int j = from; j <= to; ++j) {
        // Positions count from 1, so j equal to length is still a residue. A row shorter than the
        // block just ends here and is not padded with gaps.
        if (j > length || codes[j] == sequence_end_code) break;
        const int code = codes[j];
        out += code > max_residue_code ? '-' : residue_alphabet[static_cast<std::size_t>(code)];
        if (j % 10 == 0) out += ' ';
      }
    }
    out += '\n';
  }
}

void write_output_files(AlignmentState& state, int first, int last) {
  if (!state.phylip_output) return;
  // The path is copied and the state cleared before any work, so the target is forgotten even when
  // building the text throws.
  const OutputFile file = *state.phylip_output;
  state.phylip_output.reset();
  try {
    int columns = 0;
    for (int r = first; r <= last; ++r) columns = std::max(columns, state.sequences.seq_lengths[r]);
    std::string text;
    write_phylip_alignment(text, state, 1, columns, first, last);
    std::string why;
    if (!WriteFileReplacing(file.path, text, why)) {
      state.output_fault = why;
      AppendError(state.report, "Cannot write output file " + file.path + "\n" + why);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while the text is built happens before the target is touched. The
    // error replaces a name warning set just before, so the caller sees the failure.
    ReplaceWithError(state.report, kOutOfMemory);
  } catch (const std::length_error&) {
    ReplaceWithError(state.report, kOutOfMemory);
  }
}

}  // namespace kauri::alignment
