/*
 * Asks the user for the kind of transfer and for the branch that carries a tree's root.
 * ChooseRootEdge drives the second question: it shows the tree, fills the dialog with labels such
 * as BranchLabels builds, and turns the chosen list position into an edge number counted from 1.
 */
#include "hgt/TransferDialogs.h"

#include <algorithm>

#include "hgt/RootChoice.h"

namespace kauri {

CFormTypeHGTTransfert::CFormTypeHGTTransfert() : Dialog("Type of HGT transfer", 186, 70) {
  // Both buttons carry the same group id, which makes them one radio group; their order in it
  // gives m_transferType its 0 and 1.
  Add(kComplete, ControlKind::Radio, "Complete transfer").Place(14, 12, 100, 10).group = kComplete;
  Add(kPartial, ControlKind::Radio, "Partial transfer").Place(14, 28, 100, 10).group = kComplete;
  Add(kIdOk, ControlKind::Button, "OK").Place(129, 7, 50, 14).isDefault = true;
  Add(kIdCancel, ControlKind::Button, "Cancel").Place(129, 26, 50, 14);
  SetPrompts({
      {kComplete, "Transfers that move a whole subtree of the species tree to another edge"},
      {kPartial, "Transfers that add an edge between two edges of the species tree"},
  });
}

void CFormTypeHGTTransfert::OnInitDialog() {
  Enable(kPartial, m_allowPartial);
  // Must come before UpdateData(false), which carries the member's value to the buttons; a value
  // set earlier by the caller is overwritten.
  m_transferType = 0;
  UpdateData(false);
}

void CFormTypeHGTTransfert::DoDataExchange(DataExchange& dx) { dx.Radio(kComplete, m_transferType); }

CChoixRacine::CChoixRacine(bool speciesTree)
    : Dialog(speciesTree ? "Select the root of the species tree" : "Select the root of the gene tree", 186, 62),
      m_speciesTree(speciesTree) {
  Add(kBranchLabel, ControlKind::Label, "Branch :").Place(10, 14, 30, 8);
  Add(kBranch, ControlKind::ComboList).Place(44, 12, 132, 120);
  Add(kIdOk, ControlKind::Button, "OK").Place(36, 38, 50, 14).isDefault = true;
  Add(kIdCancel, ControlKind::Button, "Cancel").Place(100, 38, 50, 14);
  SetPrompts({{kBranch, "The branch of the tree on which its root lies"}});
  // The tree it asks about is shown in the window opened just before.
  SetPlacement(DialogPlacement::BesideActiveWindow);
}

void CChoixRacine::OnInitDialog() {
  // The clamp keeps the iterator range below valid: a count of 7 with 5 labels lists 5, and a
  // negative count lists none.
  const std::size_t count = static_cast<std::size_t>(std::clamp<int>(m_branchCount, 0, static_cast<int>(m_branchLabels.size())));
  SetItems(kBranch, std::vector<std::string>(m_branchLabels.begin(), m_branchLabels.begin() + count));
  SetSelection(kBranch, count > 0 ? 0 : -1);
}

bool CChoixRacine::OnOK() {
  // With nothing selected the position is -1, which is raised to 0 and so stands for the first
  // branch.
  m_chosenBranch = std::max(GetSelection(kBranch), 0);
  return true;
}

std::vector<std::string> BranchLabels(const std::vector<std::int32_t>& vertices, int edges, int n,
                                      const std::vector<std::string>& names) {
  auto shown = [&](int v) {
    if (v >= 1 && v <= n) return static_cast<std::size_t>(v) <= names.size() ? names[v - 1] : std::string();
    return std::to_string(v);
  };
  std::vector<std::string> labels;
  labels.reserve(static_cast<std::size_t>(std::max(edges, 0)));
  // Edge k has its ends at 2k-2 and 2k-1, so edge 3 reads entries 4 and 5; vertices needs at least
  // 2 * edges entries.
  for (int k = 1; k <= edges; ++k) labels.push_back(shown(vertices[2 * k - 2]) + " - " + shown(vertices[2 * k - 1]));
  return labels;
}

int CRootChoiceDialogs::ChooseRootEdge(const RootChoiceTree& tree) {
  // The tree window has to open first, since the dialog places itself beside the active window.
  if (m_showTree) m_showTree(tree);
  CChoixRacine dialog(tree.speciesTree);
  dialog.m_branchLabels = tree.branchLabels;
  dialog.m_branchCount = 2 * tree.n - 3;
  // Position 0 is edge 1; leaving the dialog without OK also gives edge 1.
  return m_ui.RunDialog(dialog) == DialogResult::Ok ? dialog.m_chosenBranch + 1 : 1;
}

}  // namespace kauri
