/*
 * Runs the transfer-type and root-choice dialogs without a screen: a callback queued in
 * RecordingUi plays the user, reading controls, selecting and clicking OK. It must be queued
 * before the dialog runs; with none queued the dialog ends in Cancel. The choice is then read from
 * the dialog's members or from the edge that ChooseRootEdge returns, while the recorder keeps each
 * dialog's caption and result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hgt/RootChoice.h"
#include "hgt/TransferDialogs.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

TEST(TransferTypeDialog, CompleteIsPreselectedAndPartialOnlyWithAMatrix) {
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    RecordingUi ui;
    // The start value -1 of preselected cannot meet the expected 1, so a callback that never ran
    // would fail the test.
    bool partialEnabled = true;
    int preselected = -1;
    ui.QueueDialog([&](Dialog& d) {
      partialEnabled = d.Find(CFormTypeHGTTransfert::kPartial)->enabled;
      preselected = d.GetCheck(CFormTypeHGTTransfert::kComplete);
      if (allow) d.UserClicked(CFormTypeHGTTransfert::kPartial);
      d.UserClicked(kIdOk);
    });
    CFormTypeHGTTransfert dialog;
    dialog.m_allowPartial = allow;
    // -1 means no choice yet; OK turns it into 0 for complete or 1 for partial.
    EXPECT_EQ(dialog.m_transferType, -1);
    EXPECT_EQ(ui.RunDialog(dialog), DialogResult::Ok);
    EXPECT_EQ(partialEnabled, allow);
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(dialog.m_transferType, allow ? 1 : 0);
    EXPECT_EQ(ui.Dialogs().back().caption, "Type of HGT transfer");
  }
}

TEST(RootChoiceDialog, ListsTheBranchesAndReturnsThePosition) {
  // Vertices up to the leaf count 5 are written by name, higher ones by number: the pair 9, 3
  // becomes "9 - C". The order within a pair is kept.
  EXPECT_EQ(BranchLabels({1, 6, 7, 9, 9, 3}, 3, 5, {"A", "B", "C", "D", "E"}),
            (std::vector<std::string>{"A - 6", "7 - 9", "9 - C"}));
  for (const bool species : {true, false}) {
    RecordingUi ui;
    std::vector<std::string> items;
    int selected = -2;
    ui.QueueDialog([&](Dialog& d) {
      items = d.Find(CChoixRacine::kBranch)->items;
      selected = d.GetSelection(CChoixRacine::kBranch);
      d.UserClicked(kIdOk);
    });
    CChoixRacine dialog(species);
    dialog.m_branchLabels = {"A - 6", "B - 6", "7 - 9", "spare"};
    // The count, not the size of the label vector, limits the list: "spare" is left out.
    dialog.m_branchCount = 3;
    EXPECT_EQ(ui.RunDialog(dialog), DialogResult::Ok);
    EXPECT_EQ(ui.Dialogs().back().caption,
              species ? "Select the root of the species tree" : "Select the root of the gene tree");
    EXPECT_EQ(items, (std::vector<std::string>{"A - 6", "B - 6", "7 - 9"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(dialog.m_chosenBranch, 0);
    // It opens beside the window that shows the tree, not over it.
    EXPECT_EQ(dialog.Placement(), DialogPlacement::BesideActiveWindow);
  }
}

// The list position counts from 0 and the edge from 1, so pick 3 gives edge 4. Cancel gives edge
// 1, the same as picking the first branch.
TEST(RootChoiceDialog, OkGivesTheChosenEdgeAndCancelEdgeOne) {
  RootChoiceTree tree;
  tree.speciesTree = false;
  tree.title = "Gene_Tree_Without_Root";
  tree.n = 4;
  tree.branchLabels = {"a - 5", "b - 5", "5 - 6", "c - 6", "d - 6"};
  struct Case {
    int pick;  // -1: Cancel
    int edge;
  };
  for (const Case& c : {Case{-1, 1}, Case{0, 1}, Case{3, 4}, Case{4, 5}}) {
    RecordingUi ui;
    std::vector<std::string> shown;
    // Without a queued callback the run ends in Cancel, which is how pick -1 is played.
    if (c.pick >= 0) {
      ui.QueueDialog([&](Dialog& d) {
        d.UserSelected(CChoixRacine::kBranch, c.pick);
        d.UserClicked(kIdOk);
      });
    }
    CRootChoiceDialogs choice(ui, [&](const RootChoiceTree& t) { shown.push_back(t.title); });
    EXPECT_EQ(choice.ChooseRootEdge(tree), c.edge) << c.pick;
    // The tree is shown exactly once, on Cancel too.
    EXPECT_EQ(shown, std::vector<std::string>{"Gene_Tree_Without_Root"});
    ASSERT_EQ(ui.Dialogs().size(), 1u);
    EXPECT_EQ(ui.Dialogs()[0].result, c.pick >= 0 ? DialogResult::Ok : DialogResult::Cancel);
  }
}

}  // namespace
}  // namespace kauri
