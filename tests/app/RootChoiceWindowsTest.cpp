/*
 * Checks that ChooseRootEdge opens the unrooted species tree in a tree map window, takes the root
 * edge from a dialog, and leaves that window open once the dialog is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Kauri14Doc.h"
#include "app/RootChoiceWindows.h"
#include "hgt/TransferDialogs.h"
#include "tests/app/AppTestUtil.h"

namespace kauri {
namespace {

RootChoiceTree SpeciesTree() {
  RootChoiceTree tree;
  tree.speciesTree = true;
  tree.title = "Species_Tree_Without_Root";
  tree.n = 4;
  // Edge k joins entries 2k - 2 and 2k - 1: 4 leaves give 2 * 4 - 3 = 5 edges in 10 entries, and
  // edge 5 is the inner one, 5--6.
  tree.vertices = {5, 1, 5, 2, 6, 3, 6, 4, 5, 6};
  tree.lengths = {0.1, 0.2, 0.3, 0.4, 0.5};
  tree.names = {"a", "b", "c", "d"};
  tree.branchLabels = BranchLabels(tree.vertices, 5, 4, tree.names);
  return tree;
}

TEST(RootChoiceWindows, TheTreeOpensInAMapWindowThatStaysAndTheDialogChoosesTheEdge) {
  testing::StartedApp s;
  ASSERT_TRUE(s.started);
  DisplaySettings settings;
  settings.outputChoice = "S+T";
  settings.mapKind = 'R';
  settings.edgeColor = 2;
  const SharedMatrix species = std::make_shared<const PackedDistances>(MakePacked(4));
  const SharedMatrix gene = std::make_shared<const PackedDistances>(MakePacked(4));
  CRootChoiceWindows choice(s.app, settings, species, gene, nullptr);
  std::string caption;
  // Queued for one dialog; the second call below finds no answer waiting.
  s.ui.QueueDialog([&](Dialog& d) {
    caption = d.Caption();
    // Rows count from 0 and edges from 1, so row 4 gives edge 5.
    d.UserSelected(CChoixRacine::kBranch, 4);
    d.UserClicked(kIdOk);
  });
  const RootChoiceTree tree = SpeciesTree();
  EXPECT_EQ(choice.ChooseRootEdge(tree), 5);
  EXPECT_EQ(caption, "Select the root of the species tree");
  // Closed with Cancel: edge 1, and a second window.
  EXPECT_EQ(choice.ChooseRootEdge(tree), 1);
  std::vector<const CKauri14Doc*> windows;
  for (const auto& doc : s.app.Documents())
    if (const auto* d = dynamic_cast<const CKauri14Doc*>(doc.get())) windows.push_back(d);
  ASSERT_EQ(windows.size(), 2u);
  for (const CKauri14Doc* d : windows) {
    EXPECT_EQ(d->GetTitle(), "Species_Tree_Without_Root");
    EXPECT_EQ(d->m_nKind, kKindTreeMap);
    EXPECT_EQ(d->m_cMapKind, 'R');
    EXPECT_EQ(d->m_strOutputChoice, "S+T");
    // Shared pointers compare by address, so these checks tell the two matrices apart even where
    // their values agree.
    EXPECT_EQ(d->m_pDistances, gene);
    EXPECT_EQ(d->m_pGeneDistances, species);
    ASSERT_TRUE(d->m_pEdgeVertices);
    EXPECT_EQ(std::vector<std::int32_t>(d->m_pEdgeVertices->begin(), d->m_pEdgeVertices->begin() + 10), tree.vertices);
  }
  EXPECT_EQ(s.window.Children().size(), 2u);
}

}  // namespace
}  // namespace kauri
