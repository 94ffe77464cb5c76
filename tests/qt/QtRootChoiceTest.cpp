// A complete-transfer run with both roots through the real Qt layer, started from its menu item as
// a user starts it: the root-choice dialogs cancelled by Escape and by their Cancel button, then the
// program ends as main() ends it. The run's windows change the menu bar; the popup whose item
// started the run must not be deleted while its handler still runs, nor anything deleted twice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "QtTestUtil.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT_Complete.h"
#include "app/Kauri14.h"
#include "app/KauriCommands.h"
#include "app/MainFrm.h"
#include "platform/Settings.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtUi.h"

namespace kauri::qt {
namespace {

// Counts the warnings Qt gives when an object's shared bookkeeping was damaged, as writes into a
// deleted object or a second deletion leave it; the rest goes to the handler before.
class DeletedTwiceWatch {
 public:
  DeletedTwiceWatch() {
    count_ = 0;
    previous_ = qInstallMessageHandler(Handler);
  }
  ~DeletedTwiceWatch() { qInstallMessageHandler(previous_); }
  [[nodiscard]] int Count() const { return count_; }

 private:
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("deleted directly"))) ++count_;
    if (previous_ != nullptr) previous_(type, context, message);
  }
  static inline int count_ = 0;
  static inline QtMessageHandler previous_ = nullptr;
};

// The program as main() builds it, torn down in the same order.
struct RealProgram {
  explicit RealProgram(const std::vector<std::string>& arguments) {
    window = std::make_unique<QtMainWindow>(KauriCommandTable());
    frame = std::make_unique<CMainFrame>(app, *window);
    window->SetCommandTarget(frame.get());
    ui.SetParentWidget(window.get());
    started = app.InitInstance(*window, arguments);
  }
  // Exit: the frame goes before the window, the window before the application.
  void End() {
    window->SetCommandTarget(nullptr);
    frame.reset();
    window.reset();
  }

  QtUi ui;
  InMemorySettings settings;
  CKauri14App app{ui, &settings};
  std::unique_ptr<QtMainWindow> window;
  std::unique_ptr<CMainFrame> frame;
  bool started = false;
};

// Presses and releases `key` on the widget's focus (the widget itself when nothing in it has the
// focus); the release goes only to a widget that is still there.
void PressKey(QWidget& widget, Qt::Key key) {
  QPointer<QWidget> target = widget.focusWidget() != nullptr ? widget.focusWidget() : &widget;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  if (target.isNull()) return;
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The popup of the menu bar shown now that holds `action`, at any depth, or null.
QMenu* PopupHolding(QMenu* menu, QAction* action) {
  for (QAction* item : menu->actions()) {
    if (item == action) return menu;
    if (item->menu() != nullptr) {
      if (QMenu* found = PopupHolding(item->menu(), action)) return found;
    }
  }
  return nullptr;
}
QMenu* PopupHolding(QMenuBar* bar, QAction* action) {
  for (QAction* item : bar->actions()) {
    if (item->menu() == nullptr) continue;
    if (QMenu* found = PopupHolding(item->menu(), action)) return found;
  }
  return nullptr;
}

TEST(QtRootChoice, CancellingTheRootChoicesDeletesNothingTwice) {
  const std::string examples = std::string(KAURI_SOURCE_DIR) + "/examples/";
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    DeletedTwiceWatch watch;
    int rootDialogs = 0;
    {
      RealProgram p({examples + "sample.phy"});
      ASSERT_TRUE(p.started);
      ASSERT_TRUE(p.app.OpenDocumentFile(examples + "gene.phy"));
      const auto cancelRoot = [&](QtDialogHost& host) {
        ++rootDialogs;
        if (escape) {
          PressKey(host, Qt::Key_Escape);
        } else {
          qobject_cast<QPushButton*>(host.Widget(kIdCancel))->click();
        }
      };
      WhenShown([&](QtDialogHost& host) {
        // The species tree from the first matrix, the gene tree from the second; both roots asked.
        auto* species = qobject_cast<QComboBox*>(host.Widget(CDialog_HGT_Complete::kSpeciesFile));
        species->setCurrentIndex(0);
        Q_EMIT species->activated(0);
        auto* gene = qobject_cast<QComboBox*>(host.Widget(CDialog_HGT_Complete::kGeneFile));
        gene->setCurrentIndex(1);
        Q_EMIT gene->activated(1);
        WhenShown([&](QtDialogHost& first) {
          cancelRoot(first);
          WhenShown(cancelRoot);
        });
        qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
      });
      // Return on the item of the open popup: the popup's own handler runs the command, and goes on
      // once the command returns, so the popup must outlive the run (whose windows change the bar).
      QAction* command = p.window->Action(cmd::kHgtCompleteTransfer);
      QPointer<QMenu> popup = PopupHolding(p.window->menuBar(), command);
      ASSERT_FALSE(popup.isNull());
      popup->popup(QPoint(0, 0));
      popup->setActiveAction(command);
      PressKey(*popup, Qt::Key_Return);
      EXPECT_FALSE(popup.isNull()) << "the popup that started the run was deleted under it";
      EXPECT_EQ(rootDialogs, 2);
      QApplication::processEvents();
      EXPECT_GT(p.window->MdiArea()->subWindowList().size(), 4);
      p.End();
      QApplication::processEvents();
    }
    EXPECT_EQ(watch.Count(), 0);
  }
}

}  // namespace
}  // namespace kauri::qt
