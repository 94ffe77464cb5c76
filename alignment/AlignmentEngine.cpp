#include "alignment/AlignmentEngine.h"

#include <algorithm>

namespace kauri::alignment {

AlignmentContext::AlignmentContext() {
  EngineReport unused;
  build_residue_index(residues, unused);
  build_residue_lowercase_map(residues);
  user_protein_xref.fill(-1);
  user_dna_xref.fill(-1);
}

int RunMonitor::Position() const {
  // Where each stage begins on the bar; the pairwise stage is nearly all of a run.
  static constexpr int kStart[] = {0, 10, 800, 810, 990, 1000};
  const int s = std::clamp(stage.load(), 0, 4);
  const long long t = total.load(), d = std::min(done.load(), t);
  const int span = kStart[s + 1] - kStart[s];
  return kStart[s] + (t > 0 ? static_cast<int>(d * span / t) : 0);
}

void init_engine_io(AlignmentState& state) {
  state.loaded = false;
  state.seq_count = 0;
}

}  // namespace kauri::alignment
