// A real engine run with progress on, through the Qt user interface: the dialog is on the screen
// while the method steps it and gone when the run returns.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <random>

#include "engine/MyFunctions.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtUi.h"

namespace kauri::qt {
namespace {

struct Seen {
  int refreshes = 0;
  int refreshesWhileVisible = 0;
  QString title;
  int lastValue = -1;
  QPointer<QDialog> dialog;
};

// Forwards to the Qt window and notes what the screen shows at each refresh.
class WatchedWindow : public ProgressWindow {
 public:
  WatchedWindow(std::unique_ptr<ProgressWindow> inner, Seen& seen) : inner_(std::move(inner)), seen_(seen) {
    seen_.dialog = dynamic_cast<QtProgressWindow&>(*inner_).Dialog();
  }
  void SetTitle(const std::string& t) override { inner_->SetTitle(t); }
  void Show() override { inner_->Show(); }
  void Hide() override { inner_->Hide(); }
  void SetRange(int a, int b) override { inner_->SetRange(a, b); }
  void SetPosition(int p) override { inner_->SetPosition(p); }
  void SetBarVisible(bool v) override { inner_->SetBarVisible(v); }
  void SetLabel(const std::string& t) override { inner_->SetLabel(t); }
  void SetLabelGeometry(int x, int y, int w, int h) override { inner_->SetLabelGeometry(x, y, w, h); }
  void Refresh() override {
    inner_->Refresh();
    ++seen_.refreshes;
    if (seen_.dialog && seen_.dialog->isVisible()) ++seen_.refreshesWhileVisible;
    if (seen_.dialog) {
      seen_.title = seen_.dialog->windowTitle();
      seen_.lastValue = seen_.dialog->findChild<QProgressBar*>()->value();
    }
  }

 private:
  std::unique_ptr<ProgressWindow> inner_;
  Seen& seen_;
};

class WatchingUi : public QtUi {
 public:
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override {
    return std::make_unique<WatchedWindow>(QtUi::CreateProgressWindow(), seen);
  }
  Seen seen;
};

TEST(QtEngineProgress, DialogShowsDuringTheRunAndIsGoneAfter) {
  const int n = 40;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  PackedDistances D = MakePacked(n);
  for (std::size_t k = 1; k < D.size(); ++k) D[k] = u(rng);
  WatchingUi ui;
  EngineContext context(ui);
  CMyFunctions engine(context);
  PackedDistances T = MakePacked(n);
  FitStatistics stats;
  EdgeList edges(2 * n - 3);
  ASSERT_EQ(engine.RunMethod(D, n, kMethodNj, 1, 1, {}, 0.0, T, stats, edges.vertices, edges.lengths, edges.count, 0,
                             1, 0, {}, {}, true),
            1);
  // Each join, the end of the method, each of the refit's 3n sweeps, the end of the refit.
  EXPECT_EQ(ui.seen.refreshes, n - 3 + 1 + 3 * n + 1);
  EXPECT_EQ(ui.seen.refreshesWhileVisible, ui.seen.refreshes);
  EXPECT_EQ(ui.seen.title, "Computation in progress. NJ method running...");
  EXPECT_EQ(ui.seen.lastValue, 1000);
  EXPECT_TRUE(ui.seen.dialog.isNull());
}

}  // namespace
}  // namespace kauri::qt
