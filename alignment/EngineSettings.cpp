/*
 * Each wider function calls the narrower one, so a value added to a narrow group is refreshed at
 * every later point too. Activation overwrites the active fields: a lasting change must go into
 * the DNA or protein field.
 */
#include "alignment/EngineSettings.h"

namespace kauri::alignment {

void activate_gap_values(EngineSettings& s, bool is_dna) {
  s.gapopen = is_dna ? s.gapopen_dna : s.gapopen_protein;
  s.gapext = is_dna ? s.gapext_dna : s.gapext_protein;
}

void activate_dialog_values(EngineSettings& s, bool is_dna) {
  activate_gap_values(s, is_dna);
  s.ktuple = is_dna ? s.ktuple_dna : s.ktuple_protein;
  s.window = is_dna ? s.window_dna : s.window_protein;
  s.topdiags = is_dna ? s.topdiags_dna : s.topdiags_protein;
  s.pairgap = is_dna ? s.pairgap_dna : s.pairgap_protein;
}

void activate_all_values(EngineSettings& s, bool is_dna) {
  activate_dialog_values(s, is_dna);
  s.pwgapopen = is_dna ? s.pwgapopen_dna : s.pwgapopen_protein;
  s.pwgapext = is_dna ? s.pwgapext_dna : s.pwgapext_protein;
}

}  // namespace kauri::alignment
