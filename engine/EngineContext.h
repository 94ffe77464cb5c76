// The state that the engine's routines share during one run: the run status and the progress
// dialog being stepped. The caller owns it for the length of the run; the transfer methods use
// the same context.
#pragma once

#include "engine/ProgressDlg.h"
#include "platform/Ui.h"

namespace kauri {

struct EngineContext {
  explicit EngineContext(Ui& ui) : ui(ui) {}

  Ui& ui;
  // 1 during a good run; -1 once a routine could not get its memory.
  int runStatus = 1;
  // The dialog that the current run steps, or null.
  CProgressDlg* progressDlg = nullptr;
  // Worker threads for the parallel parts of the methods; 0 picks the machine's count.
  // Results never depend on it.
  int threads = 0;
};

}  // namespace kauri
