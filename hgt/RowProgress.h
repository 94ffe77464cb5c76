// The rows of a transfer search (one regraft or transfer edge each) run on a worker pool while the
// progress bar moves on the calling thread, one step per row in row order, as far as the rows
// finished allow.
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

namespace kauri {

// Runs row(1) .. row(rows) on `pool` (on the calling thread when null); calls shown(k) on the
// calling thread for k = 1 .. rows in order, each once rows 1 to k are done.
inline void RunRowsInOrder(WorkerPool* pool, int rows, const std::function<void(int)>& row,
                           const std::function<void(int)>& shown) {
  std::vector<std::atomic<bool>> done(static_cast<std::size_t>(rows) + 1);
  int next = 0;
  auto advance = [&] {
    while (next < rows && done[static_cast<std::size_t>(next) + 1].load()) shown(++next);
  };
  const std::thread::id caller = std::this_thread::get_id();
  auto task = [&](int t) {
    row(t + 1);
    done[static_cast<std::size_t>(t) + 1] = true;
    if (std::this_thread::get_id() == caller) advance();
  };
  if (pool != nullptr) {
    pool->Run(rows, task);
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
