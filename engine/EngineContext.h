// The state that the engine's routines share during one run: the run status, the progress
// dialog being stepped and the run's stop. The caller owns it for the length of the run; the
// transfer methods use the same context.
#pragma once

#include "engine/ProgressDlg.h"
#include "platform/RunStop.h"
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
  // The run's stop. The context of a worker thread names the context of the run it serves as
  // its `owner` and goes by the owner's stop and dialog.
  RunStop stop;
  EngineContext* owner = nullptr;

  // Called in the long loops of a run, on any of its threads: on the thread of the progress
  // dialog it lets the windows repaint and takes the Cancel button; on every thread it throws
  // RunCancelled once the run is stopped.
  void Poll() {
    if (PollStopped()) throw RunCancelled{};
  }
  // The same without throwing, for a thread that waits for its workers: true once stopped.
  bool PollStopped() {
    EngineContext& run = owner != nullptr ? *owner : *this;
    if (run.progressDlg != nullptr && run.progressDlg->PollCancel()) run.stop.Stop();
    return run.stop.Stopped();
  }
  // Makes this context a worker's context of the run that `run` serves.
  void ServeRunOf(EngineContext& run) { owner = run.owner != nullptr ? run.owner : &run; }
  // Whether the run was stopped, without looking at the window.
  [[nodiscard]] bool Stopped() const { return (owner != nullptr ? owner->stop : stop).Stopped(); }
};

}  // namespace kauri
