/*
 * Builds the reticulogram dialog and keeps its stop rule, the K edit and the members in step.
 * Clicks on the three stop radios arrive in OnControl and go to OnStopK or ChooseQ, which open or
 * close K and then refresh the controls through UpdateData. Events not handled here pass on to the
 * base class.
 */
#include "app/BoxKauriDialogRet.h"

#include <tuple>

namespace kauri {

CBoxKauriDialogRet::CBoxKauriDialogRet()
    : CWeightedMethodDialog("Reticulogram reconstruction from a dissimilarity matrix D", 430, 262,
                            Texts{"Input file for dissimilarity D", "Save reticulogram distance matrix DA",
                                  "Save reticulogram statistics", "Draw reticulogram map",
                                  "Proportional edge lengths (in basic tree)"}) {
  Add(kStopBox, ControlKind::GroupBox, " Stop adding reticulations when ...").Place(7, 190, 416, 42);
  for (const auto& [id, label, left, top, width] :
       {std::tuple{kStopQ1, "Q1 is minimized", 14, 202, 100}, std::tuple{kStopQ2, "Q2 is minimized", 14, 214, 100},
        std::tuple{kStopK, "K reticulations have been added", 130, 202, 130}}) {
    DialogControl& radio = Add(id, ControlKind::Radio, label).Place(left, top, width, 10);
    // The three radios share kStopQ1 as their group, the same id under which DoDataExchange
    // transfers the single index m_nStopRule.
    radio.group = kStopQ1;
    radio.box = kStopBox;
  }
  AddKEdit(kStopBox, kKLabel, kMaxReticulations, 264, 202);
  SetPrompts({
      {kStopQ1, "Add reticulations while the criterion Q1 goes down"},
      {kStopQ2, "Add reticulations while the criterion Q2 goes down"},
      {kStopK, "Add exactly the number of reticulations given in K"},
      {kMaxReticulations, "The number of reticulations to add"},
  });
  AddButtons(240);
}

void CBoxKauriDialogRet::OnInitDialog() {
  Dialog::OnInitDialog();
  m_bRootEditEnabled = 1;
  FillMatrixCombo(kWeightFile);
  FillMatrixCombo(kInputFile);
  Enable(kP, true);
  Enable(kWeightFile, false);
  m_bPEditEnabled = 1;
  // K starts closed, and OnStopK opens it.
  Enable(kMaxReticulations, false);
  Enable(kKLabel, false);
  SetMwGroup(false);
}

void CBoxKauriDialogRet::DoDataExchange(DataExchange& dx) {
  ExchangeChoices(dx);
  ExchangeWeightChoices(dx);
  dx.Radio(kStopQ1, m_nStopRule);
  ExchangeRoot(dx);
  ExchangeP(dx);
  // When Exchanges declines the control, m_nMaxReticulations keeps its earlier value.
  if (Exchanges(dx, kMaxReticulations)) dx.Int(kMaxReticulations, m_nMaxReticulations);
}

void CBoxKauriDialogRet::OnStopK() {
  // The rule is set before UpdateData(false), so the refresh shows K's radio as chosen.
  m_nStopRule = kStopKIndex;
  Enable(kMaxReticulations, true);
  Enable(kKLabel, true);
  UpdateData(false);
}

void CBoxKauriDialogRet::ChooseQ(int rule) {
  // K is closed before the values are taken: under Q1 and Q2 its text no longer counts.
  m_nStopRule = rule;
  Enable(kMaxReticulations, false);
  Enable(kKLabel, false);
  UpdateData(true);
  // Set a second time because UpdateData(true) also exchanges m_nStopRule and may have put another
  // index in it.
  m_nStopRule = rule;
  UpdateData(false);
}

void CBoxKauriDialogRet::OnControl(int id, ControlEvent event) {
  if (event == ControlEvent::Changed && id == kMaxReticulations) {
    OnUpdateEditK();
    return;
  }
  if (event == ControlEvent::Clicked) {
    switch (id) {
      case kStopK: OnStopK(); return;
      case kStopQ1: OnStopQ1(); return;
      case kStopQ2: OnStopQ2(); return;
      default: break;
    }
  }
  CWeightedMethodDialog::OnControl(id, event);
}

}  // namespace kauri
