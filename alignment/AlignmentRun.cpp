/*
 * Loads sequences and takes them through a whole run. Both loading functions end in the same step,
 * which sets the count, the loaded flag and the active gap values together; the run refuses to
 * start without them. A run checks its output first, then scores the pairs, builds the guide tree,
 * aligns along it and writes, with each stage reading what the earlier one left in the state.
 * Failures are judged by the report's status, so it must be cleared before a call.
 */
#include "alignment/AlignmentRun.h"

#include <new>
#include <stdexcept>

#include "alignment/AlignmentOutput.h"
#include "alignment/EngineUtilities.h"
#include "alignment/GuideTree.h"
#include "alignment/KtupleScores.h"
#include "alignment/PairwiseAlignment.h"
#include "alignment/ProgressiveAlignment.h"
#include "alignment/SequenceReaders.h"
#include "platform/FileNames.h"
#include "platform/FileRead.h"

namespace kauri::alignment {

namespace {

// The set read, `count` sequences, made the loaded one; nothing loaded when none was read.
int Loaded(AlignmentState& state, int count) {
  if (count <= 0) {
    // The arrays may hold part of the file: nothing counts as loaded.
    state.loaded = false;
    state.seq_count = 0;
    // A negative count keeps the reader's message untouched, and so does a zero count when the
    // reader has already given a reason.
    if (count == 0 && state.report.engine_message.empty())
      ReplaceWithError(state.report, "No sequences in file!  Bad format.");
    return count;
  }
  state.seq_count = count;
  // Only the gap penalties follow the sequence type here; a run activates the remaining values
  // itself before its pairwise stage.
  activate_gap_values(state.context.settings, state.context.is_dna);
  state.loaded = true;
  return count;
}

}  // namespace

int load_sequences(AlignmentState& state) { return Loaded(state, read_sequence_file(state)); }

int load_sequence_text(AlignmentState& state, InputBytes content) {
  return Loaded(state, read_sequence_text(state, std::move(content)));
}

bool open_user_matrix(AlignmentState& state, const std::string& path, PackedTable& matrix, CodeXref& xref) {
  if (path.empty()) return false;
  // Asked without a stream, which would wait for a writer on a FIFO.
  if (!CanReadRegularFile(path)) {
    AppendError(state.report, "Cannot find matrix file " + path);
    return false;
  }
  return load_user_matrix_file(path, matrix, xref, state.report) > 0;
}

namespace {

// Returns early from many places without tidying up; run_multiple_alignment clears the tree and
// the opened output on each way out.
bool Run(AlignmentState& state) {
  EngineSettings& settings = state.context.settings;
  SequenceSet& set = state.sequences;
  const int n = state.seq_count;
  if (!state.loaded || n <= 0) {
    ReplaceWithError(state.report, "No sequences loaded");
    return false;
  }
  // Tested before anything is opened, because writing replaces the target and would destroy the
  // input.
  if (SameFile(settings.outfile, settings.infile)) {
    ReplaceWithError(state.report, "The output file cannot be the input file " + settings.infile);
    return false;
  }
  if (!open_output_files(state, file_name_stem(settings.infile))) return false;
  activate_all_values(settings, state.context.is_dna);

  // Each unordered pair is one unit: 4 sequences give 6. The product is widened first, since 70000
  // sequences would overflow an int.
  state.BeginStage(RunStage::Pairwise, static_cast<long long>(n) * (n - 1) / 2);
  if (settings.quicktree) {
    if (!score_all_pairs_ktuple(state, 0, n, 0, n)) return false;
  } else if (align_all_pairs_full(state, 0, n, 0, n) < 0) {
    // A reason already reported as an error is kept; this text only fills in when there is none.
    if (state.report.engine_status != kStatusError)
      ReplaceWithError(state.report, "Matrix " + settings.pwmatrix + " not found.");
    return false;
  }
  if (state.Cancelled()) return false;

  state.BeginStage(RunStage::GuideTree, 1);
  // A single sequence has no pair to join, so its tree text stays empty.
  state.guide_tree = n >= 2 ? write_guide_tree(set, 1, n) : GuideTreeText();
  const int aligned = align_progressive(state);
  state.guide_tree = GuideTreeText();
  // Cancelling is tested before the result is judged, so a stopped alignment is not reported as a
  // failed one.
  if (state.Cancelled()) return false;
  if (aligned <= 0) {
    if (state.report.engine_status != kStatusError)
      ReplaceWithError(state.report, "The sequences could not be aligned along the guide tree.");
    return false;
  }
  // Rows of unequal length are no alignment, so this check must come before the target is
  // replaced.
  for (int s = 2; s <= n; ++s)
    if (set.seq_lengths[static_cast<std::size_t>(s)] != set.seq_lengths[1]) {
      ReplaceWithError(state.report, "The aligned sequences do not have the same length: nothing was written.");
      return false;
    }

  state.BeginStage(RunStage::Output, 1);
  write_output_files(state, 1, n);
  // The writer returns nothing, so its failure shows only in the status. A warning about cut names
  // leaves the run successful.
  if (state.report.engine_status == kStatusError) return false;
  state.Advance(1);
  return true;
}

}  // namespace

// Turns exceptions into messages. The two memory errors are caught first because both derive from
// std::exception and would otherwise get the general text.
bool run_multiple_alignment(AlignmentState& state) {
  state.output_fault.clear();
  try {
    const bool written = Run(state);
    state.guide_tree = GuideTreeText();
    state.phylip_output.reset();
    return written;
  } catch (const std::bad_alloc&) {
    ReplaceWithError(state.report, kOutOfMemory);
  } catch (const std::length_error&) {
    ReplaceWithError(state.report, kOutOfMemory);
  } catch (const std::exception& e) {
    ReplaceWithError(state.report, std::string("The alignment stopped: ") + e.what());
  }
  state.guide_tree = GuideTreeText();
  state.phylip_output.reset();
  return false;
}

}  // namespace kauri::alignment
