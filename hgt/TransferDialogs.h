// The two small dialogs of the transfer methods: the choice between complete and partial transfers
// (CFormTypeHGTTransfert), and the choice of a tree's root edge from the list of its branches
// (CChoixRacine), which the complete-transfer search asks for after showing the unrooted tree.
#pragma once

#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace kauri {

class CFormTypeHGTTransfert : public Dialog {
 public:
  static constexpr int kComplete = 1167, kPartial = 1168;

  CFormTypeHGTTransfert();

  // Greys "Partial transfer" unless it is allowed; "Complete transfer" is always preselected.
  void OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;

  bool m_allowPartial = false;  // set by the caller: at least one matrix is open
  int m_transferType = -1;      // after OK: 0 complete, 1 partial
};

class CChoixRacine : public Dialog {
 public:
  static constexpr int kBranchLabel = -2, kBranch = 1171;

  // Titled for the species tree or for the gene tree.
  explicit CChoixRacine(bool speciesTree);

  // Lists the first m_branchCount labels and selects the first.
  void OnInitDialog() override;
  // Takes the selected position.
  bool OnOK() override;

  std::vector<std::string> m_branchLabels;  // one per branch, in edge order
  int m_branchCount = 0;
  int m_chosenBranch = 0;  // the chosen label's position, from 0
  bool m_speciesTree = true;
};

}  // namespace kauri
