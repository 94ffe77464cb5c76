// The root choice of a complete-transfer run in the application: the unrooted species or gene tree
// in a map window of its own ("Species_Tree_Without_Root", "Gene_Tree_Without_Root"), drawn with
// the run's display settings and left open, then the root-choice dialog.
#pragma once

#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "hgt/RootChoice.h"

namespace kauri {

class CRootChoiceWindows : public CRootChoiceDialogs {
 public:
  // `species` and `gene` are the run's matrices, `speciesTree` the species tree metric with the
  // auxiliary root object; the windows keep them as their documents' matrices.
  CRootChoiceWindows(CKauri14App& app, DisplaySettings settings, SharedMatrix species, SharedMatrix gene,
                     SharedMatrix speciesTree);

  // What a window's document is given: a tree map (kind 2) of the tree with the run's settings.
  [[nodiscard]] static ComputeRequest WindowRequest(const RootChoiceTree& tree, const DisplaySettings& settings,
                                                    SharedMatrix species, SharedMatrix gene, SharedMatrix speciesTree);
};

}  // namespace kauri
