// The rows of a transfer search (one regraft or transfer edge each) run on a worker pool while the
// progress bar moves on the calling thread, one step per row in row order, as far as the rows
// finished allow. Every row starts with a look at the run's stop, and the calling thread keeps the
// windows painted and the bar moving while it waits for the others.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/ProgressDlg.h"
#include "engine/WorkerPool.h"
#include "platform/RunStop.h"

namespace kauri {

// Runs row(1) .. row(rows) on `pool` (on the calling thread when null); calls shown(k) on the
// calling thread for k = 1 .. rows in order, each once rows 1 to k are done. `run` is polled before
// each row, on whichever thread takes it: once the run is stopped no further row starts and
// RunCancelled reaches the caller when the rows under way have ended.
inline void RunRowsInOrder(WorkerPool* pool, EngineContext& run, int rows, const std::function<void(int)>& row,
                           const std::function<void(int)>& shown) {
  std::vector<std::atomic<bool>> done(static_cast<std::size_t>(rows) + 1);
  int next = 0;
  auto advance = [&] {
    while (next < rows && done[static_cast<std::size_t>(next) + 1].load()) shown(++next);
  };
  const std::thread::id caller = std::this_thread::get_id();
  auto task = [&](int t) {
    run.Poll();
    row(t + 1);
    done[static_cast<std::size_t>(t) + 1] = true;
    if (std::this_thread::get_id() == caller) advance();
  };
  if (pool != nullptr) {
    // While the caller waits for the other threads the bar follows the rows they finish; a Cancel
    // that a step hears stops the run, which the workers see before their next rows.
    bool cancelled = false;
    pool->Run(rows, task, [&] {
      if (run.PollStopped() || cancelled) return;
      try {
        advance();
      } catch (const RunCancelled&) {
        cancelled = true;
        run.StopRun();
      }
    });
    if (cancelled) throw RunCancelled{};
  } else {
    for (int t = 0; t < rows; ++t) task(t);
  }
  advance();
}

// The progress dialog of one search or validation, the context's for the length of its scope: once
// opened it is the one the routines step; however the scope is left, it is hidden and the dialog
// before it is the context's again.
class ScopedProgress {
 public:
  explicit ScopedProgress(EngineContext& engine) : engine_(engine), previous_(engine.progressDlg) {}
  ~ScopedProgress() {
    if (dialog_) dialog_->ShowWindow(false);
    engine_.progressDlg = previous_;
  }
  ScopedProgress(const ScopedProgress&) = delete;
  ScopedProgress& operator=(const ScopedProgress&) = delete;

  void Open(const std::string& title) {
    dialog_ = CProgressDlg::Open(engine_.ui, title);
    engine_.progressDlg = dialog_.get();
  }
  [[nodiscard]] explicit operator bool() const { return dialog_ != nullptr; }
  CProgressDlg* operator->() const { return dialog_.get(); }

 private:
  EngineContext& engine_;
  CProgressDlg* previous_;
  std::unique_ptr<CProgressDlg> dialog_;
};

}  // namespace kauri
