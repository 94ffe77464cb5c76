// How the complete-transfer search asks for the root edge of the species tree or of the gene tree.
// The search sees only the RootChoice interface, so it runs headless and tests choose the edge;
// CRootChoiceDialogs shows the unrooted tree in a map window that the application opens, then asks
// with the root-choice dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Ui.h"

namespace kauri {

// A tree whose root is asked for: copies of its edge list (2n-3 edges, leaves 1..n), the object
// names of its window and one label per branch.
struct RootChoiceTree {
  bool speciesTree = true;
  std::string title;  // "Species_Tree_Without_Root" or "Gene_Tree_Without_Root"
  int n = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<std::string> names;         // object k at k - 1
  std::vector<std::string> branchLabels;  // "A - 6": a leaf by its name, an inner vertex by its number
};

class RootChoice {
 public:
  virtual ~RootChoice() = default;
  // The chosen root edge, 1..2n-3.
  virtual int ChooseRootEdge(const RootChoiceTree& tree) = 0;
};

// The labels of the branches of an edge list in edge order, "%s - %s" of the edge's first and second
// vertex, a vertex of number at most n shown by names[vertex - 1] and any other by its number.
[[nodiscard]] std::vector<std::string> BranchLabels(const std::vector<std::int32_t>& vertices, int edges, int n,
                                                    const std::vector<std::string>& names);

// The window and the dialog: `showTree` opens the map window of the unrooted tree (it stays open),
// then CChoixRacine asks; OK gives the chosen branch + 1, Cancel edge 1.
class CRootChoiceDialogs : public RootChoice {
 public:
  CRootChoiceDialogs(Ui& ui, std::function<void(const RootChoiceTree&)> showTree)
      : m_ui(ui), m_showTree(std::move(showTree)) {}
  int ChooseRootEdge(const RootChoiceTree& tree) override;

 private:
  Ui& m_ui;
  std::function<void(const RootChoiceTree&)> m_showTree;
};

}  // namespace kauri
