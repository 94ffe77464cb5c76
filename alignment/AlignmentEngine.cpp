#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

AlignmentContext::AlignmentContext() {
  EngineReport unused;
  build_residue_index(residues, unused);
  build_residue_lowercase_map(residues);
  user_protein_xref.fill(-1);
  user_dna_xref.fill(-1);
}

void init_engine_io(AlignmentState& state) {
  state.loaded = false;
  state.seq_count = 0;
}

}  // namespace kauri::alignment
