// The rows of a transfer search on a worker pool: each starts with a look at the run's stop, and the
// caller that waits for the workers moves the bar and hears Cancel there, which stops the run at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

#include "engine/ProgressDlg.h"
#include "engine/WorkerPool.h"
#include "hgt/RowProgress.h"
#include "platform/RecordingUi.h"
#include "platform/RunStop.h"
#include "tests/AwaitFor.h"

namespace kauri {
namespace {

using testing::AwaitFor;

// Once the run is stopped no row starts: here the first row stops it and the rows under way wait
// for the stop, so that each thread has started at most one row when it comes, of a thousand.
TEST(RowProgress, NoRowStartsOnceTheRunIsStopped) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RecordingUi ui;
    EngineContext run(ui);
    std::unique_ptr<WorkerPool> pool = threads > 1 ? std::make_unique<WorkerPool>(threads) : nullptr;
    std::atomic<int> started{0}, shown{0};
    std::atomic<bool> hung{false};
    const auto row = [&](int r) {
      ++started;
      if (r == 1) {
        // The run stops, as a Cancel that one of its threads hears stops it.
        run.StopRun();
      } else if (!AwaitFor([&] { return run.Stopped(); })) {
        hung = true;
      }
    };
    EXPECT_THROW(RunRowsInOrder(pool.get(), run, 1000, row, [&](int) { ++shown; }), RunCancelled);
    EXPECT_FALSE(hung);
    EXPECT_LE(started.load(), threads);
    EXPECT_LE(shown.load(), started.load());
  }
}

// What the rows and the caller's window share: the rows started (the caller's and the workers'), the
// lowest row that a worker took, whether the caller now waits for the workers.
struct Rows {
  static constexpr int kRows = 4;
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> started{0}, onWorkers{0}, lowestOnWorker{INT_MAX};
  std::atomic<bool> waiting{false};
  EngineContext* run = nullptr;
  // The user presses Cancel as the bar moves while the caller waits.
  bool pressed = false;
  // A look at the window after the press found the run still going.
  bool lookedBeforeTheStop = false;
};

// The window of the caller: a poll made once every row has started can only come from the wait (a
// row's own look precedes its start); there the first position set presses Cancel.
class CallersWindow : public NullProgressWindow {
 public:
  explicit CallersWindow(Rows& rows) : rows_(rows) {}
  void SetPosition(int) override {
    if (rows_.waiting) rows_.pressed = true;
  }
  [[nodiscard]] bool CancelRequested() const override { return rows_.pressed; }
  [[nodiscard]] bool Poll() override {
    if (rows_.started == Rows::kRows) rows_.waiting = true;
    if (rows_.pressed && !rows_.run->Stopped()) rows_.lookedBeforeTheStop = true;
    return rows_.pressed;
  }

 private:
  Rows& rows_;
};

class CallersUi : public RecordingUi {
 public:
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override { return std::make_unique<CallersWindow>(rows); }
  Rows rows;
};

// While the caller waits for its workers it moves the bar over the rows they finish; a step there
// that hears Cancel stops the run at once, so that the rows under way stop at their next look
// rather than at the caller's next look at the window. Here the caller's own rows end once two
// workers have rows; the lowest of those ends once the caller waits, and the others go on looking
// at the run's stop.
TEST(RowProgress, AStepInTheWaitThatHearsCancelStopsTheRunAtOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CallersUi ui;
    Rows& rows = ui.rows;
    EngineContext run(ui);
    rows.run = &run;
    const std::unique_ptr<CProgressDlg> dlg = CProgressDlg::Open(ui, "Computation in progress");
    run.progressDlg = dlg.get();
    WorkerPool pool(Rows::kRows);
    ASSERT_EQ(pool.Size(), Rows::kRows);
    std::atomic<bool> hung{false};
    const auto row = [&](int r) {
      const bool onWorker = std::this_thread::get_id() != rows.caller;
      if (onWorker) {
        int lowest = rows.lowestOnWorker;
        while (r < lowest && !rows.lowestOnWorker.compare_exchange_weak(lowest, r)) {
        }
        ++rows.onWorkers;
      }
      ++rows.started;
      if (!onWorker) {
        if (!AwaitFor([&] { return rows.onWorkers >= 2; })) hung = true;
        return;
      }
      if (!AwaitFor([&] { return rows.waiting.load(); })) {
        hung = true;
        return;
      }
      if (r == rows.lowestOnWorker) return;
      // Ends by RunCancelled once the run is stopped.
      if (!AwaitFor([&] {
            run.Poll();
            return false;
          }))
        hung = true;
    };
    EXPECT_THROW(RunRowsInOrder(&pool, run, Rows::kRows, row, [&](int shown) { dlg->Step(shown); }), RunCancelled);
    ASSERT_FALSE(hung);
    EXPECT_TRUE(rows.pressed);
    EXPECT_FALSE(rows.lookedBeforeTheStop) << "the stop waited for the next look at the window";
    run.progressDlg = nullptr;
  }
}

}  // namespace
}  // namespace kauri
