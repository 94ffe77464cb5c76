// The state that the transfer routines share during one run: the engine's context (messages, run
// status, the progress dialog being stepped, worker threads), the number of objects the
// complete-transfer code currently works on, whether a replicate gene tree is being scored, the
// root edge of the species tree and, for the replicate runs of a complete-transfer validation, the
// gene tree's root edge and root split. The caller owns it for the length of the run.
#pragma once

#include <vector>

#include "engine/EngineContext.h"

namespace kauri {

struct HgtContext {
  explicit HgtContext(EngineContext& engine) : engine(engine) {}

  EngineContext& engine;
  // The leaf count that the routines without an explicit count read; the complete-transfer run
  // changes it as it adds or removes the auxiliary root object and the root leaf.
  int leafCount = 0;
  // A bootstrap replicate gene tree is being scored (complete transfers).
  bool replicateMode = false;
  // The two end vertices of the species tree's root edge.
  int rootEdgeA = 0;
  int rootEdgeB = 0;
  // The gene tree's root edge as the user chose it in a complete-transfer run: its number and ends.
  int geneRootEdge = 0;
  int geneRootEndA = 0;
  int geneRootEndB = 0;
  // The leaves on one side of the gene tree's root, saved by a main run that validates its
  // transfers; its replicate runs root their gene trees on the edge with this split.
  std::vector<int> geneRootSplit;
};

}  // namespace kauri
