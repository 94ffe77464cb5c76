/*
 * Offers four methods for an incomplete matrix on top of the shared dialog. The constructor lays
 * out the controls, OnInitDialog fills the input list when the dialog opens, and clicks on the
 * method radios are handled here while other events go on to CMethodDialog, which needs them for
 * the map options and the root edit.
 */
#include "app/PartialDlg.h"

#include <tuple>

namespace kauri {

CPartialDlg::CPartialDlg()
    : CMethodDialog("Additive tree reconstruction from a dissimilarity matrix D with missing values", 430, 214,
                    Texts{"Input file for dissimilarity D", "Save tree (additive) distance matrix DA",
                          "Save tree statistics", "Draw tree map", "Proportional edge lengths"},
                    kTriangle, 3, 1) {
  AddInputRow();
  // The order of the rows gives each method its index, 0 to 3, and has to match the numbers the
  // click handlers pass to ChooseMethod. The starting index 3 handed to the base is therefore MW*.
  for (const auto& [id, label, top] : {std::tuple{kTriangle, "1. Triangle method", 28},
                                       std::tuple{kUltrametricNj, "2. Ultrametric estimation + NJ", 40},
                                       std::tuple{kAdditiveNj, "3. Additive estimation + NJ", 52},
                                       std::tuple{kMethodMw, "4. Weighted least-squares MW*", 64}}) {
    Add(id, ControlKind::Radio, label).Place(14, top, 180, 10).group = kTriangle;
  }
  SetPrompts({
      {kTriangle, "Triangle method: builds the tree on the incomplete matrix from triangles of known values"},
      {kUltrametricNj, "Estimates the missing distances by an ultrametric, then runs Neighbor Joining"},
      {kAdditiveNj, "Estimates the missing distances by an additive tree, then runs Neighbor Joining"},
      {kMethodMw, "MW*: weighted least squares on the known distances only"},
  });
  AddOutputColumn();
  AddButtons(192);
}

void CPartialDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  m_bRootEditEnabled = 1;
  // Done at opening because the command fills m_matrixNames only after construction.
  FillMatrixCombo(kInputFile);
}

void CPartialDlg::DoDataExchange(DataExchange& dx) {
  ExchangeChoices(dx);
  ExchangeRoot(dx);
}

void CPartialDlg::ChooseMethod(int index) {
  m_nMethodIndex = index;
  UpdateData(false);
}

void CPartialDlg::OnControl(int id, ControlEvent event) {
  if (event == ControlEvent::Clicked) {
    switch (id) {
      case kTriangle: OnTriangleMethod(); return;
      case kUltrametricNj: OnUltrametricNJ(); return;
      case kAdditiveNj: OnAdditiveNJ(); return;
      case kMethodMw: OnMethodMw(); return;
      default: break;
    }
  }
  CMethodDialog::OnControl(id, event);
}

}  // namespace kauri
