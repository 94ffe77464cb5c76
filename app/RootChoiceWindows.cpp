/*
 * Shows each tree of the root choice in a map window. The constructor hands the base class a
 * callback that holds its own settings and matrices, so these outlast the constructor's arguments,
 * while the application is held by reference and has to outlive the callback. For each tree it
 * gets, the callback has WindowRequest fill a request and passes that to the application under the
 * tree's title.
 */
#include "app/RootChoiceWindows.h"

#include <memory>
#include <utility>

namespace kauri {

ComputeRequest CRootChoiceWindows::WindowRequest(const RootChoiceTree& tree, const DisplaySettings& settings,
                                                 SharedMatrix species, SharedMatrix gene, SharedMatrix speciesTree) {
  ComputeRequest r;
  r.kind = kKindTreeMap;
  r.outputChoice = settings.outputChoice;
  r.mapKind = settings.mapKind;
  r.proportional = settings.proportional;
  r.internalLabels = settings.internalLabels;
  r.leafNames = settings.leafNames;
  r.root = settings.root;
  r.method = settings.method;
  r.mwOption = settings.mwOption;
  r.exponentP = 0.0;
  r.weightMode = 1;
  r.distances = std::move(gene);
  r.geneDistances = std::move(species);
  r.n = tree.n;
  r.weights = std::move(speciesTree);
  // The vertices and lengths here, and the names below, are copied out of the tree into new shared
  // objects, so the request does not depend on the tree afterwards.
  r.edgeVertices = std::make_shared<std::vector<std::int32_t>>(tree.vertices);
  r.edgeLengths = std::make_shared<std::vector<double>>(tree.lengths);
  r.edgeCount = tree.n;
  r.runMode = settings.runMode;
  r.criterion = settings.criterion;
  r.K = 100;
  r.reticulationColor = settings.reticulationColor;
  r.edgeColor = settings.edgeColor;
  r.objectColor = settings.objectColor;
  r.names = std::make_shared<const ObjectNames>(tree.names);
  r.dataFormat = settings.dataFormat;
  r.optimizationLevel = 1;
  r.validation = 0;
  r.replicates = 0;
  return r;
}

CRootChoiceWindows::CRootChoiceWindows(CKauri14App& app, DisplaySettings settings, SharedMatrix species,
                                       SharedMatrix gene, SharedMatrix speciesTree)
    : CRootChoiceDialogs(app.GetUi(), [&app, settings = std::move(settings), species = std::move(species),
                                       gene = std::move(gene), speciesTree = std::move(speciesTree)](
                                          const RootChoiceTree& tree) {
        // The matrices go in as copies, so the callback keeps its own and can serve a second tree.
        ComputeRequest r = WindowRequest(tree, settings, species, gene, speciesTree);
        app.OpenComputationWindow(r, tree.title);
      }) {}

}  // namespace kauri
