// The run's stop: a Cancel that comes after a run's last look at its window still ends the run as
// cancelled, and the trial workers of the search methods go by the run's stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/PartialMatrixTree.h"
#include "engine/ProgressDlg.h"
#include "engine/SearchTrials.h"
#include "platform/RecordingUi.h"
#include "platform/RunStop.h"
#include "tests/engine/TreeTestUtil.h"
#include "tests/AwaitFor.h"

namespace kauri {
namespace {

using testing::AwaitFor;

// The looks of a run at its progress windows, counted over every window it opens: each poll, and
// each step (it repaints the window, then asks for the Cancel button). After the look `at` (never
// when 0) the user presses Cancel, or the run is stopped by another of its threads (as the thread
// that waits for the workers of the run's last parallel part stops it when its poll hears Cancel).
struct Looks {
  enum class Then { kPress, kStop };
  int count = 0;
  int at = 0;
  Then then = Then::kPress;
  EngineContext* run = nullptr;
  bool pressed = false;
  // Pressed once the step that made the look has asked for the button.
  bool pressAfterQuestion = false;
};

class LookWindow : public NullProgressWindow {
 public:
  explicit LookWindow(Looks& looks) : looks_(looks) {}
  void Refresh() override {
    if (Look()) Act(true);
  }
  [[nodiscard]] bool Poll() override {
    const bool pressed = looks_.pressed;
    if (Look()) Act(false);
    return pressed;
  }
  [[nodiscard]] bool CancelRequested() const override {
    if (looks_.pressAfterQuestion) {
      looks_.pressAfterQuestion = false;
      looks_.pressed = true;
      return false;
    }
    return looks_.pressed;
  }

 private:
  bool Look() { return ++looks_.count == looks_.at; }
  void Act(bool step) {
    if (looks_.then == Looks::Then::kStop) {
      looks_.run->StopRun();
    } else if (step) {
      looks_.pressAfterQuestion = true;
    } else {
      looks_.pressed = true;
    }
  }
  Looks& looks_;
};

class LookUi : public RecordingUi {
 public:
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override { return std::make_unique<LookWindow>(looks); }
  Looks looks;
};

struct RunKind {
  std::string name;
  // Runs on the context (one thread) and returns the run's status.
  std::function<int(EngineContext&)> run;
};

std::vector<RunKind> Kinds() {
  struct Method {
    const char* name;
    int method, n, mwOption = 1, runMode = 0, criterion = 1, K = 0;
  };
  const int kmax12 = (2 * 12 - 2) * (2 * 12 - 3) / 2 - 2 * 12 + 3;
  const Method methods[] = {
      {"ADDTREE", kMethodAddtree, 20},
      {"NJ", kMethodNj, 40},
      {"UNJ", kMethodUnj, 40},
      {"BioNJ", kMethodBioNj, 40},
      {"circular order", kMethodCircularOrder, 12},
      {"MW local", kMethodMw, 16, 2},
      {"MW global", kMethodMw, 12, 1},
      {"NJ rooted", kMethodNj, 20, 1, kRunModeRooted},
      {"reticulogram, 3 reticulations", kMethodNj, 12, 1, kRunModeReticulogram, 1, 3},
      {"reticulogram, Q2 minimised", kMethodNj, 12, 1, kRunModeReticulogram, 2, kmax12},
  };
  std::vector<RunKind> kinds;
  for (const Method& m : methods) {
    kinds.push_back({m.name, [m](EngineContext& context) {
                       const int n = m.n, unpackN = m.runMode == kRunModeRooted ? n - 1 : n;
                       const PackedDistances D = testing::Packed(testing::RandomMatrix(unpackN, 31));
                       CMyFunctions engine(context);
                       PackedDistances T = MakePacked(n);
                       FitStatistics stats;
                       const int room = 2 * n + m.K;
                       EdgeList edges(room);
                       std::vector<double> sums(static_cast<std::size_t>(m.K) + 8), criteria(sums.size());
                       return engine.RunMethod(D, n, m.method, m.mwOption, 1, {}, 0.0, T, stats, edges.vertices,
                                               edges.lengths, edges.count, m.runMode, m.criterion, m.K, sums, criteria,
                                               true);
                     }});
  }
  static const char* const partialNames[] = {"", "Triangle", "ultrametric estimation + NJ", "additive estimation + NJ",
                                             "MW*"};
  for (int method = kPartialTriangle; method <= kPartialMwStar; ++method) {
    kinds.push_back({partialNames[method], [method](EngineContext& context) {
                       const int n = 30;
                       const testing::RandomTree t = testing::MakeRandomTree(n, 32);
                       const SquareDistances M = testing::TreeMetricOf(t.vertices, t.lengths, 2 * n - 3, n);
                       const PackedDistances D = testing::Packed(testing::WithMissing(M, n, 33));
                       CPartialMatrixTree tree(context);
                       PackedDistances T = MakePacked(n);
                       FitStatistics stats;
                       std::vector<std::int32_t> vertices(2 * (2 * n - 3));
                       std::vector<double> lengths(2 * n - 3);
                       return tree.ReconstructWithMissing(D, n, method, T, stats, vertices, lengths);
                     }});
  }
  return kinds;
}

// The run looks at its window a last time before it hands out its results: a Cancel pressed after
// its last poll or step, or a stop that another of its threads sets then, ends it as cancelled
// rather than with results. On one thread the looks come in a fixed order.
TEST(RunStop, ACancelAfterTheLastLookOfARunEndsItCancelled) {
  for (const RunKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    int looks = 0;
    {
      LookUi ui;
      EngineContext context(ui);
      context.threads = 1;
      ASSERT_EQ(kind.run(context), 1);
      ASSERT_TRUE(ui.Messages().empty()) << ui.MessageTexts().front();
      looks = ui.looks.count;
    }
    ASSERT_GE(looks, 1);
    for (const Looks::Then then : {Looks::Then::kPress, Looks::Then::kStop}) {
      SCOPED_TRACE(then == Looks::Then::kPress ? "Cancel pressed after the last look" : "stopped at the last look");
      LookUi ui;
      EngineContext context(ui);
      context.threads = 1;
      ui.looks.at = looks;
      ui.looks.then = then;
      ui.looks.run = &context;
      EXPECT_THROW(kind.run(context), RunCancelled);
      EXPECT_EQ(ui.looks.count, looks);
      EXPECT_TRUE(ui.Messages().empty());
    }
  }
}

// The trial workers' contexts go by the run's stop: once it is set, a batch under way stops at its
// next look and no worker starts another, so at most one batch per worker starts around the stop,
// however many are left.
TEST(RunStop, TheTrialWorkersStopWithTheRun) {
  RecordingUi ui;
  EngineContext context(ui);
  context.threads = 4;
  CMyFunctions owner(context);
  owner.m_n = 20;
  TrialRunner runner(owner, true);
  ASSERT_EQ(runner.Workers(), 4);
  std::atomic<int> started{0}, lookedOn{0};
  std::atomic<bool> hung{false};
  const auto batch = [&](TrialWorker& w, int t0, int) {
    ++started;
    if (t0 == 0) {
      // The run stops, as a Cancel that one of its threads hears stops it.
      context.StopRun();
    } else if (!AwaitFor([&] { return context.Stopped(); })) {
      hung = true;
    }
    // A batch's long work looks at the run's stop as it goes.
    w.context.Poll();
    ++lookedOn;
    return -1;
  };
  EXPECT_THROW(runner.RunBatches(0, 1000, 1, batch), RunCancelled);
  EXPECT_FALSE(hung);
  EXPECT_LE(started.load(), runner.Workers());
  EXPECT_EQ(lookedOn.load(), 0) << "a batch went on after the stop";
}

}  // namespace
}  // namespace kauri
