// The alignment engine's state, in two objects passed to every routine instead of globals:
// AlignmentContext lives for the whole program (the settings, the user matrices, the residue
// tables, the type of the last file read and the worker threads), AlignmentState for one opening
// of the "Multiple Alignment" dialog (the loaded sequences, the report channel, the output files
// and the guide tree of a run). Later stages add their own members (profiles, masks) to it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "alignment/EngineReport.h"
#include "alignment/EngineSettings.h"
#include "alignment/GuideTree.h"
#include "alignment/ResidueCodes.h"
#include "alignment/ScoreMatrix.h"
#include "alignment/SequenceSet.h"

namespace kauri::alignment {

enum class SequenceFormat {
  Unknown = 0,
  Embl = 1,
  Pir = 2,
  Pearson = 3,
  Gde = 4,
  Aln = 5,
  Msf = 6,
  Rsf = 7,
  User = 8,
  Phylip = 9,
  Nexus = 10,
  Mega = 11,
};

struct AlignmentContext {
  // Builds the residue tables (build_residue_index, build_residue_lowercase_map).
  AlignmentContext();

  EngineSettings settings;
  ResidueTables residues;
  PackedTable user_protein_matrix;
  CodeXref user_protein_xref{};
  PackedTable user_dna_matrix;
  CodeXref user_dna_xref{};
  // The nucleotide decision of the last file read; it chooses the active settings.
  bool is_dna = false;
  // Worker threads of the pairwise stages: 0 uses every processor (or KAURI_THREADS when set).
  int threads = 0;
};

// A file that a run writes: checked when the run opens it, written whole when the run ends
// (through a temporary beside it, so a run that stops early leaves the target as it was).
struct OutputFile {
  std::string path;
};

// The stages of a run, in order.
enum class RunStage { Loading = 0, Pairwise = 1, GuideTree = 2, Progressive = 3, Output = 4 };

// How far a run has come, and whether the user wants it stopped: the run writes the stage and
// its work units done; the thread that shows the progress reads them and may set `cancel`, which
// the run looks at between units of work.
struct RunMonitor {
  std::atomic<bool> cancel{false};
  std::atomic<int> stage{0};
  std::atomic<long long> done{0};
  std::atomic<long long> total{0};
  // When set, called on the run's thread as each stage begins, however short the stage.
  std::function<void(RunStage)> stage_begun;

  // The run's progress from 0 to 1000, the pairwise stage taking most of it.
  [[nodiscard]] int Position() const;
};

struct AlignmentState {
  explicit AlignmentState(AlignmentContext& context) : context(context) {}

  AlignmentContext& context;
  EngineReport report;
  // The progress of the present run, or none.
  RunMonitor* monitor = nullptr;

  [[nodiscard]] bool Cancelled() const {
    return monitor != nullptr && monitor->cancel.load(std::memory_order_relaxed);
  }
  void BeginStage(RunStage stage, long long total) const {
    if (monitor == nullptr) return;
    monitor->done = 0;
    monitor->total = total;
    monitor->stage = static_cast<int>(stage);
    if (monitor->stage_begun) monitor->stage_begun(stage);
  }
  void Advance(long long units) const {
    if (monitor != nullptr) monitor->done.fetch_add(units, std::memory_order_relaxed);
  }

  SequenceSet sequences;
  int seq_count = 0;   // the loaded sequences
  bool loaded = false;
  SequenceFormat input_format = SequenceFormat::Unknown;
  // Twice the longest sequence read. The pairwise stages size their tables from the lengths
  // themselves, since the aligner rewrites both the sequences and this value.
  int max_alignment_length = 0;
  int longest_name = 0;

  // The PHYLIP output of a run, once open_output_files has checked it.
  std::optional<OutputFile> phylip_output;
  // Why the last run could not write its output file (the system's reason, as a sentence);
  // empty when it wrote the file or stopped before.
  std::string output_fault;

  // The guide tree of a run: written after the pairwise stage, read back by the progressive
  // stage. It is kept here, in memory, and never written beside the input.
  GuideTreeText guide_tree;
};

// Marks that no sequences are loaded.
void init_engine_io(AlignmentState& state);

}  // namespace kauri::alignment
