/*
 * Sets up the partial transfer dialog, which takes a species matrix and a gene matrix in place of
 * one input. Unlike a dialog with a choice of stop rules, it stops at K transfers, so K stays
 * enabled and is exchanged without a condition. OnOK gathers the list texts, then lets UpdateData
 * decide whether the dialog may close.
 */
#include "app/Dialog_HGT.h"

namespace kauri {

CDialog_HGT::CDialog_HGT()
    : CWeightedMethodDialog("Horizontal Gene Tranfers in the species tree - Partial Transfer", 430, 282,
                            Texts{"", "", "Save reticulogram statistics", "Draw reticulogram map",
                                  "Proportional edge lengths (in basic tree)"},
                            {InputRow{kSpeciesFile, "Input file for the species tree"},
                             InputRow{kGeneFile, "Input file for the gene tree"}}) {
  // The base constructor has already made these boxes, so they are found and relabeled rather than
  // added. The test skips a box that is not there.
  if (DialogControl* box = Find(kMwOptions)) box->label = " MW options ";
  if (DialogControl* box = Find(kMapOptions)) box->label = " Map options";
  Add(-9, ControlKind::Label, "Basic tree reconstruction methods:").Place(7, 35, 150, 8);
  Add(kStopBox, ControlKind::GroupBox, " Stop adding reticulations when ...").Place(7, 206, 205, 42);
  Add(kStopText, ControlKind::Label, "K reticulations have been added").Place(14, 220, 120, 8).box = kStopBox;
  AddKEdit(kStopBox, kKLabel, kK, 140, 219);
  Add(kLevelLabel, ControlKind::Label, "Optimization level").Place(222, 220, 70, 8);
  DialogControl& level = Add(kOptimizationLevel, ControlKind::ComboList).Place(296, 218, 80, 60);
  level.sameLine = true;
  level.items = {"NONE", "LOW", "MEDIUM", "HIGH"};
  SetPrompts({
      {kSpeciesFile, "The open matrix of the species, from which the species tree is built"},
      {kGeneFile, "The open matrix of the gene on the same species, from which the gene tree is built"},
      {kK, "How many transfers to add to the species tree"},
      {kOptimizationLevel, "How many local refitting passes follow each transfer: none, 1, 3 or 5"},
  });
  AddButtons(260);
}

void CDialog_HGT::OnInitDialog() {
  Dialog::OnInitDialog();
  FillMatrixCombo(kSpeciesFile);
  FillMatrixCombo(kGeneFile);
  FillMatrixCombo(kWeightFile);
  // Entry 1 is LOW, which the prompt describes as one refitting pass after each transfer.
  SetSelection(kOptimizationLevel, 1);
  Enable(kP, false);
  Enable(kWeightFile, false);
  m_bPEditEnabled = 1;
  Enable(kK, true);
  Enable(kKLabel, true);
  SetMwGroup(false);
}

void CDialog_HGT::DoDataExchange(DataExchange& dx) {
  ExchangeChoices(dx);
  ExchangeWeightChoices(dx);
  ExchangeP(dx);
  dx.Int(kK, m_nK);
}

void CDialog_HGT::OnControl(int id, ControlEvent event) {
  // Typing in K is handled here and goes no further, while other events fall through to the base
  // class.
  if (event == ControlEvent::Changed && id == kK) {
    OnUpdateEditK();
    return;
  }
  CWeightedMethodDialog::OnControl(id, event);
}

bool CDialog_HGT::OnOK() {
  // The names are copied from the lists directly because DoDataExchange has no lines of its own
  // for them. They are already stored when UpdateData fails, so a false return does not mean the
  // members are unchanged.
  m_strSpeciesFile = Text(kSpeciesFile);
  m_strGeneFile = Text(kGeneFile);
  m_strWeightName = Text(kWeightFile);
  m_strOptimizationLevel = Text(kOptimizationLevel);
  return UpdateData(true);
}

}  // namespace kauri
