// The Qt wiring the alignment dialog relies on: read-only edits, edits that tell their dialog
// when the focus leaves them, and a progress window whose Cancel button reaches a run that goes
// on in the background while the window is refreshed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/BackgroundWork.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtUi.h"
#include "tests/TimeLimits.h"

#include "QtTestUtil.h"

namespace kauri::qt {
namespace {

class FieldsDialog : public Dialog {
 public:
  FieldsDialog() : Dialog("Fields") {
    Add(11, ControlKind::Edit);
    Add(12, ControlKind::Edit);
    Add(13, ControlKind::Edit).readOnly = true;
    Add(kIdOk, ControlKind::Button, "OK");
    Add(kIdCancel, ControlKind::Button, "Cancel").sameLine = true;
  }
  void OnControl(int id, ControlEvent event) override {
    if (event == ControlEvent::FocusLost) left.push_back(id);
  }
  std::vector<int> left;
};

TEST(QtAlignmentWiring, EditsTellWhenTheFocusLeavesThemAndReadOnlyOnesTakeNoTyping) {
  QtUi ui;
  FieldsDialog dialog;
  bool readOnly = false;
  WhenShown([&](QtDialogHost& host) {
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    readOnly = qobject_cast<QLineEdit*>(host.Widget(13))->isReadOnly();
    host.Widget(11)->setFocus(Qt::OtherFocusReason);
    host.Widget(12)->setFocus(Qt::TabFocusReason);  // leaves 11
    host.Widget(11)->setFocus(Qt::TabFocusReason);  // leaves 12
    host.Widget(kIdCancel)->setFocus(Qt::TabFocusReason);  // a button that ends the dialog judges for itself
    host.reject();
  });
  ui.RunDialog(dialog);
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(dialog.left, (std::vector<int>{11, 12}));
}

// A field refused when the focus leaves it: the dialog asks for the focus back.
class RefusingDialog : public FieldsDialog {
 public:
  void OnControl(int id, ControlEvent event) override {
    FieldsDialog::OnControl(id, event);
    if (event == ControlEvent::FocusLost && id == 11) RequestFocus(11);
  }
};

TEST(QtAlignmentWiring, ARefusedFieldGetsTheFocusBackWithItsTextSelected) {
  QtUi ui;
  RefusingDialog dialog;
  bool focused = false;
  QString selected;
  WhenShown([&](QtDialogHost& host) {
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    auto* edit = qobject_cast<QLineEdit*>(host.Widget(11));
    edit->setFocus(Qt::OtherFocusReason);
    edit->insert(QStringLiteral("200"));  // as typed
    host.Widget(12)->setFocus(Qt::TabFocusReason);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) QApplication::processEvents();
    focused = edit->hasFocus();
    selected = edit->selectedText();
    host.reject();
  });
  ui.RunDialog(dialog);
  EXPECT_TRUE(focused);
  EXPECT_EQ(selected, QStringLiteral("200"));
}

TEST(QtAlignmentWiring, CancelInTheProgressWindowReachesTheRun) {
  QtProgressWindow window(nullptr);
  window.SetTitle("Aligning in progress...");
  window.SetCancelable(true);
  window.Show();
  ASSERT_NE(window.Dialog(), nullptr);
  // Not modal, so that the main window still hears its close box; the other windows take no input.
  EXPECT_EQ(window.Dialog()->windowModality(), Qt::NonModal);
  // The user presses Cancel a little after the run began; the run waits for it, ten seconds at
  // most (times the build's factor) so that a Cancel that never comes fails the test.
  QTimer::singleShot(100, [&] {
    if (auto* button = window.Dialog()->findChild<QPushButton*>()) button->click();
  });
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0}, turns{0};
  const int most = kauri::testing::HangGuard(500);
  RunWithProgress(
      window,
      [&] {
        for (; turns < most && !stop; ++turns) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      },
      [] { return 500; }, [&] {
        ++calls;
        stop = true;
      });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(window.CancelRequested());
  // The run ended at the Cancel, not by running out of turns.
  EXPECT_LT(turns, most);
  window.Hide();
}

}  // namespace
}  // namespace kauri::qt
