// The state that the engine's routines share during one run: the run status, the progress
// dialog being stepped and the run's stop. The caller owns it for the length of the run; the
// transfer methods use the same context.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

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
    EngineContext& run = RunContext();
    if (run.progressDlg != nullptr && run.progressDlg->PollCancel()) run.stop.Stop();
    return run.stop.Stopped();
  }
  // At the end of a run, before its results are handed out: throws RunCancelled when the user
  // pressed Cancel after the run's last look at the window, without letting the windows repaint.
  void ThrowIfCancelled() {
    EngineContext& run = RunContext();
    if (run.progressDlg != nullptr && run.progressDlg->CancelPressed()) run.stop.Stop();
    run.stop.ThrowIfStopped();
  }
  // What a thread that waits for its workers (WorkerPool::Run) does meanwhile: polls without
  // throwing, so that the windows stay painted and Cancel is heard.
  [[nodiscard]] std::function<void()> WhileWaiting() {
    return [this] { (void)PollStopped(); };
  }
  // Makes this context a worker's context of the run that `run` serves.
  void ServeRunOf(EngineContext& run) { owner = run.owner != nullptr ? run.owner : &run; }
  // Stops the run, on any of its threads.
  void StopRun() { RunContext().stop.Stop(); }
  // Whether the run was stopped, without looking at the window.
  [[nodiscard]] bool Stopped() const { return (owner != nullptr ? owner->stop : stop).Stopped(); }

 private:
  // The context whose stop and dialog the run goes by.
  EngineContext& RunContext() { return owner != nullptr ? *owner : *this; }
};

// Polls a run once per `every` units of work that a loop reports, for loops whose turns are too
// short to poll each (a unit is about one turn of an inner loop, a few nanoseconds). One per
// thread: it keeps its own count. A default one never polls.
class WorkPoll {
 public:
  static constexpr std::int64_t kEvery = std::int64_t{1} << 16;

  WorkPoll() = default;
  explicit WorkPoll(EngineContext& context, std::int64_t every = kEvery)
      : context_(&context), every_(every), left_(every) {}

  // A poll of `context`, or one that never polls when it is null.
  [[nodiscard]] static WorkPoll Of(EngineContext* context) {
    return context != nullptr ? WorkPoll(*context) : WorkPoll();
  }

  // The units of work between two polls.
  [[nodiscard]] std::int64_t Every() const { return every_; }

  void Spend(std::int64_t work) {
    if ((left_ -= work) > 0) return;
    left_ = every_;
    if (context_ != nullptr) context_->Poll();
  }

  // Runs row(i) for i = 0..rows-1, each worth `perRow` units: reported row by row when the rows
  // together are worth a poll, at once otherwise (so short loops pay nothing per row).
  template <class Fn>
  void Rows(int rows, std::int64_t perRow, Fn&& row) {
    if (static_cast<std::int64_t>(rows) * perRow < every_) {
      Spend(static_cast<std::int64_t>(rows) * perRow);
      for (int i = 0; i < rows; ++i) row(i);
      return;
    }
    for (int i = 0; i < rows; ++i) {
      Spend(perRow);
      row(i);
    }
  }

 private:
  EngineContext* context_ = nullptr;
  std::int64_t every_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t left_ = std::numeric_limits<std::int64_t>::max();
};

// v.resize(size), a large growth made a piece of `piece` cells at a time with a poll after each,
// for a buffer so large that zeroing it would keep the window waiting. The new cells are zeroed as
// a whole resize zeroes them; a poll that throws leaves `v` usable, part grown.
template <class T>
void ResizePolling(std::vector<T>& v, std::size_t size, EngineContext& context,
                   std::size_t piece = std::size_t{1} << 18) {
  if (size <= v.size() + piece) {
    v.resize(size);
    return;
  }
  v.reserve(size);
  while (v.size() < size) {
    v.resize(std::min(size, v.size() + piece));
    context.Poll();
  }
}

// The same through a pointer that may be null (no polls).
inline void Spend(WorkPoll* poll, std::int64_t work) {
  if (poll != nullptr) poll->Spend(work);
}
template <class Fn>
void Rows(WorkPoll* poll, int rows, std::int64_t perRow, Fn&& row) {
  if (poll != nullptr) {
    poll->Rows(rows, perRow, row);
  } else {
    for (int i = 0; i < rows; ++i) row(i);
  }
}

}  // namespace kauri
