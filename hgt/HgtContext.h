// The state that the transfer routines share during one run: the engine's context (messages, run
// status, the progress dialog being stepped, worker threads), the number of objects the
// complete-transfer code currently works on, whether a replicate gene tree is being scored, and
// the root edge of the species tree. The caller owns it for the length of the run.
#pragma once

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
};

}  // namespace kauri
