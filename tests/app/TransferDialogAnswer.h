// The answers to a transfer command's dialog for one kind of run, as the tests and the benchmarks
// of cancelled runs give them.
#pragma once

#include <string>

#include "app/Dialog_HGT.h"
#include "app/Dialog_HGT_Complete.h"
#include "platform/RecordingUi.h"

namespace kauri::testing {

// `Kind` names the run: partial (then level, the list position of NONE .. HIGH) or complete
// (criterion 0 RF / 1 LS, scenario 0 unique / 1 multiple, roots, constraint, validation 0
// bootstrap / 1 jackknife / 2 none). The species data are the first file, the gene data the second.
template <class Kind>
DialogScript AnswerTransferDialog(const Kind& k, std::string transfers, std::string replicates) {
  if (k.partial) {
    return [k, transfers](Dialog& d) {
      d.UserSelected(CDialog_HGT::kSpeciesFile, 0);
      d.UserSelected(CDialog_HGT::kGeneFile, 1);
      d.UserSelected(CDialog_HGT::kOptimizationLevel, k.level);
      d.UserEdited(CDialog_HGT::kK, transfers);
      d.UserClicked(kIdOk);
    };
  }
  return [k, transfers, replicates](Dialog& d) {
    using Dlg = CDialog_HGT_Complete;
    d.UserSelected(Dlg::kSpeciesFile, 0);
    d.UserSelected(Dlg::kGeneFile, 1);
    d.UserEdited(Dlg::kK, transfers);
    d.UserClicked(k.criterion == 0 ? Dlg::kRobinsonFoulds : Dlg::kLeastSquares);
    d.UserClicked(k.scenario == 0 ? Dlg::kUnique : Dlg::kMultiple);
    if (d.GetCheck(Dlg::kSpeciesRoot) != (k.roots ? 1 : 0)) d.UserClicked(Dlg::kSpeciesRoot);
    if (d.GetCheck(Dlg::kGeneRoot) != (k.roots ? 1 : 0)) d.UserClicked(Dlg::kGeneRoot);
    if (d.GetCheck(Dlg::kSubtreeConstraint) != (k.constraint ? 1 : 0)) d.UserClicked(Dlg::kSubtreeConstraint);
    if (k.validation != 2) {
      d.UserClicked(k.validation == 0 ? Dlg::kBootstrap : Dlg::kJackknife);
      d.UserEdited(Dlg::kReplicates, replicates);
    }
    d.UserClicked(kIdOk);
  };
}

}  // namespace kauri::testing
