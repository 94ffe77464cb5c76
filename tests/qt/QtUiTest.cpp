#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPointingDevice>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include "platform/qt/QtHelpWindow.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtUi.h"

#include "QtTestUtil.h"

namespace kauri::qt {
namespace {

// Presses `button` of the message box that opens next, once it is up.
void PressWhenShown(QMessageBox::StandardButton button, QString* caption, QString* text) {
  WhenModalShown<QMessageBox>([=](QMessageBox& box) {
    *caption = box.windowTitle();
    *text = box.text();
    if (QAbstractButton* b = box.button(button)) b->click();
  });
}

TEST(QtUi, MessageBoxesCarryTheCaptionAndReturnTheButtonPressed) {
  QtUi ui;
  struct Case {
    MessageButtons buttons;
    QMessageBox::StandardButton press;
    MessageResult result;
  };
  const Case cases[] = {
      {MessageButtons::Ok, QMessageBox::Ok, MessageResult::Ok},
      {MessageButtons::YesNo, QMessageBox::Yes, MessageResult::Yes},
      {MessageButtons::YesNo, QMessageBox::No, MessageResult::No},
      {MessageButtons::OkCancel, QMessageBox::Cancel, MessageResult::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.press));
    QString caption, text;
    PressWhenShown(c.press, &caption, &text);
    EXPECT_EQ(ui.ShowMessage("Data matrix is too large", MessageIcon::Stop, c.buttons), c.result);
    EXPECT_EQ(caption, "Kauri");
    EXPECT_EQ(text, "Data matrix is too large");
  }
}

TEST(QtUi, ProgressWindowShowsStepsAndClosesWhenDestroyed) {
  QtUi ui;
  std::unique_ptr<ProgressWindow> window = ui.CreateProgressWindow();
  auto* qtWindow = dynamic_cast<QtProgressWindow*>(window.get());
  ASSERT_NE(qtWindow, nullptr);
  QPointer<QDialog> dialog = qtWindow->Dialog();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_FALSE(dialog->isVisible());

  window->SetTitle("Computation in progress. NJ method running...");
  window->Show();
  window->SetRange(0, 1000);
  window->SetPosition(0);
  window->SetPosition(750);
  window->Refresh();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle(), "Computation in progress. NJ method running...");
  // No window-manager button, and room for the whole title.
  for (const Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint}) {
    EXPECT_FALSE(dialog->windowFlags() & hint) << hint;
  }
  // No frame of the window manager's at all: its own caption strip shows the whole title.
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
  QLabel* caption = nullptr;
  for (QLabel* l : dialog->findChildren<QLabel*>()) {
    if (l->text() == dialog->windowTitle()) caption = l;
  }
  ASSERT_NE(caption, nullptr);
  EXPECT_GE(caption->contentsRect().width(), QFontMetrics(caption->font()).horizontalAdvance(caption->text()));
  EXPECT_LE(caption->geometry().right(), dialog->width());
  // Busy while shown: the busy cursor, and the main window takes no command.
  EXPECT_TRUE(QtProgressWindow::Busy());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  auto* bar = dialog->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 750);
  QLabel* label = nullptr;
  for (QLabel* l : dialog->findChildren<QLabel*>()) {
    if (l != caption) label = l;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().isEmpty());
  // A longer text widens the label, within the window.
  window->SetLabel("Page 12345 of 12500");
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
  EXPECT_LE(label->mapTo(dialog.data(), QPoint(label->width(), 0)).x(), dialog->width());

  // The user cannot close it.
  EXPECT_FALSE(dialog->close());
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible());

  // The message form of the alignment: no bar, a label moved and filled.
  window->SetBarVisible(false);
  window->SetLabelGeometry(50, 30, 250, 20);
  window->SetLabel("This may take several minutes, please waite...");
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(label->geometry(), QRect(50, 30, 250, 20));
  EXPECT_EQ(label->text(), "This may take several minutes, please waite...");

  window.reset();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_FALSE(QtProgressWindow::Busy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A click of the left button at the middle of `widget`, through the application's event filters.
void Click(QWidget* widget) {
  const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(middle);
  QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void TypeKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// A progress window with a Cancel button, shown.
std::unique_ptr<ProgressWindow> ShowCancelable(QtUi& ui) {
  std::unique_ptr<ProgressWindow> window = ui.CreateProgressWindow();
  window->SetCancelable(true);
  window->Show();
  return window;
}

// While a window with a Cancel button shows, input reaches that window alone: a click on another
// window's button is lost, Escape typed anywhere presses Cancel, and the window's own button works.
TEST(QtUi, ACancellableProgressWindowTakesTheInputOfEveryWindow) {
  QWidget other;
  auto* button = new QPushButton(QStringLiteral("Other"), &other);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  other.show();
  QtUi ui;
  std::unique_ptr<ProgressWindow> window = ShowCancelable(ui);
  auto* qtWindow = dynamic_cast<QtProgressWindow*>(window.get());
  ASSERT_NE(qtWindow, nullptr);
  EXPECT_FALSE(qtWindow->Dialog()->isModal());
  Click(button);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(window->Poll());
  TypeKey(button, Qt::Key_Escape);
  EXPECT_TRUE(window->CancelRequested());
  window.reset();
  // Once it is gone the other window takes clicks again.
  Click(button);
  EXPECT_EQ(clicks, 1);

  window = ShowCancelable(ui);
  auto* cancel = dynamic_cast<QtProgressWindow*>(window.get())->Dialog()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  Click(cancel);
  EXPECT_TRUE(window->Poll());
}

// A window whose Cancel was withdrawn offers none: neither the window manager's close nor Escape
// presses it. Offered again, both do.
TEST(QtUi, AProgressWindowWhoseCancelWasWithdrawnIsNotCancelledByACloseOrEscape) {
  struct Case {
    const char* what;
    std::function<void(QDialog&)> send;
  };
  const Case cases[] = {
      {"the window manager's close", [](QDialog& d) { CloseAsTheWindowManager(d); }},
      {"Escape", [](QDialog& d) { TypeKey(&d, Qt::Key_Escape); }},
  };
  QtUi ui;
  for (const Case& c : cases) {
    for (const bool offeredAgain : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (offeredAgain ? ", Cancel offered again" : ""));
      std::unique_ptr<ProgressWindow> window = ui.CreateProgressWindow();
      window->SetCancelable(true);
      window->SetCancelable(false);
      if (offeredAgain) window->SetCancelable(true);
      window->Show();
      QDialog* dialog = dynamic_cast<QtProgressWindow&>(*window).Dialog();
      c.send(*dialog);
      EXPECT_EQ(window->CancelRequested(), offeredAgain);
      EXPECT_TRUE(dialog->isVisible());
    }
  }
}

// A computation started from a modal dialog (the Sequence Model's "Compute distances") shows its
// window over that dialog, whose buttons wait meanwhile: the window's Cancel takes the clicks,
// Escape typed in the dialog presses it, and the dialog hears its buttons again afterwards.
TEST(QtUi, AProgressWindowOpenedFromAModalDialogStandsOverItAndTakesItsInput) {
  QDialog dialog;
  dialog.setModal(true);
  auto* button = new QPushButton(QStringLiteral("Compute"), &dialog);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  QtUi ui;
  std::unique_ptr<ProgressWindow> window = ShowCancelable(ui);
  auto* qtWindow = dynamic_cast<QtProgressWindow*>(window.get());
  ASSERT_NE(qtWindow, nullptr);
  EXPECT_EQ(qtWindow->Dialog()->parentWidget(), &dialog);
  // Modal to the dialog, so that the window manager keeps it over the dialog and the main window
  // whatever the user clicks or switches to.
  EXPECT_EQ(qtWindow->Dialog()->windowModality(), Qt::WindowModal);
  ASSERT_NE(qtWindow->Dialog()->windowHandle(), nullptr);
  EXPECT_EQ(qtWindow->Dialog()->windowHandle()->transientParent(), dialog.windowHandle());
  EXPECT_EQ(QApplication::activeModalWidget(), qtWindow->Dialog());
  dialog.activateWindow();
  QApplication::processEvents();
  Click(button);
  EXPECT_EQ(clicks, 0);
  // The click brings the window with the Cancel button back to the front.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), qtWindow->Dialog());
  TypeKey(button, Qt::Key_Escape);
  EXPECT_TRUE(window->CancelRequested());
  EXPECT_TRUE(dialog.isVisible());
  window.reset();
  Click(button);
  EXPECT_EQ(clicks, 1);
}

// Records the types of the events that reach it; it takes the drags that enter it.
class EventRecorder : public QWidget {
 public:
  explicit EventRecorder(QWidget* parent = nullptr) : QWidget(parent) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TabletTracking);
  }
  std::vector<QEvent::Type> seen;

 protected:
  bool event(QEvent* event) override {
    seen.push_back(event->type());
    return QWidget::event(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
};

// The input events beyond keys and clicks: while a window with a Cancel button shows they are held
// back from the other windows (text from an input method does not reach another window's field),
// and still reach the progress window itself and a modal box raised during the run.
TEST(QtUi, ACancellableProgressWindowHoldsBackEveryKindOfInputFromTheOtherWindows) {
  const QPointF at(5, 5);
  QMimeData data;
  // A drag goes on to the widget that took its entry: a drag row enters its widget first (the
  // other window's before the run, as a drag already over it when the run starts); the entry
  // itself is a row of its own, sent during the run.
  const auto enter = [&](QWidget* w) {
    QDragEnterEvent e(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  struct Input {
    QEvent::Type type;
    bool drag;
    std::function<void(QWidget*)> send;
  };
  const Input inputs[] = {
      {QEvent::InputMethod, false,
       [](QWidget* w) {
         QInputMethodEvent e;
         e.setCommitString(QStringLiteral("ACGT"));
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::DragEnter, false, enter},
      {QEvent::DragMove, true,
       [&](QWidget* w) {
         QDragMoveEvent e(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::DragLeave, true,
       [](QWidget* w) {
         QDragLeaveEvent e;
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::Drop, true,
       [&](QWidget* w) {
         QDropEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::Shortcut, false,
       [](QWidget* w) {
         QShortcutEvent e(QKeySequence(Qt::CTRL | Qt::Key_O), 1);
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::HoverMove, false,
       [&](QWidget* w) {
         QHoverEvent e(QEvent::HoverMove, at, w->mapToGlobal(at), at);
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::Enter, false,
       [&](QWidget* w) {
         QEnterEvent e(at, at, w->mapToGlobal(at));
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::TabletMove, false,
       [&](QWidget* w) {
         QTabletEvent e(QEvent::TabletMove, QPointingDevice::primaryPointingDevice(), at, w->mapToGlobal(at), 0.5, 0,
                        0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
         QApplication::sendEvent(w, &e);
       }},
      {QEvent::NativeGesture, false,
       [&](QWidget* w) {
         QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                               w->mapToGlobal(at), 0.1, QPointF());
         QApplication::sendEvent(w, &e);
       }},
  };
  const auto reached = [](EventRecorder& recorder, const Input& input) {
    recorder.seen.clear();
    input.send(&recorder);
    return std::find(recorder.seen.begin(), recorder.seen.end(), input.type) != recorder.seen.end();
  };
  EventRecorder other;
  other.show();
  QtUi ui;
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.type);
    if (input.drag) enter(&other);
    std::unique_ptr<ProgressWindow> window = ShowCancelable(ui);
    EXPECT_FALSE(reached(other, input));
    auto* inside = new EventRecorder(dynamic_cast<QtProgressWindow*>(window.get())->Dialog());
    inside->show();
    if (input.drag) enter(inside);
    EXPECT_TRUE(reached(*inside, input));
    // A box raised during the run takes them.
    QDialog box;
    box.setModal(true);
    auto* boxRecorder = new EventRecorder(&box);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    if (input.drag) enter(boxRecorder);
    EXPECT_TRUE(reached(*boxRecorder, input));
    box.hide();
    // Once the run is over the other window takes them again.
    window.reset();
    if (input.drag) enter(&other);
    EXPECT_TRUE(reached(other, input));
  }

  QLineEdit field;
  field.show();
  QInputMethodEvent text;
  text.setCommitString(QStringLiteral("ACGT"));
  std::unique_ptr<ProgressWindow> window = ShowCancelable(ui);
  QApplication::sendEvent(&field, &text);
  EXPECT_EQ(field.text(), QString());
  window.reset();
  QApplication::sendEvent(&field, &text);
  EXPECT_EQ(field.text(), QStringLiteral("ACGT"));
}

// A dialog that starts a run (Multiple Alignment, Sequence Model): while its progress window shows, a
// close request from the window manager to the dialog is refused as the owner of a modal window
// refuses it (the dialog stays, it does not end, the run goes on), and one to the progress window
// presses Cancel. Once the run is over the dialog closes again, as its Cancel. The progress window
// is modal to the dialog host, which is its transient parent.
TEST(QtUi, TheDialogUnderARunRefusesTheWindowManagersCloseAndTheProgressWindowTakesItAsCancel) {
  struct Case {
    const char* target;
    bool toProgress;
    bool cancelled;
  };
  const Case cases[] = {{"the dialog", false, false}, {"the progress window", true, true}};
  struct Seen {
    bool closed, dialogShown, progressShown, ended, cancelled, modalOverHost;
  };
  QtUi ui;
  Dialog dialog("Multiple Alignment");
  dialog.Add(kIdOk, ControlKind::Button, "OK");
  dialog.Add(kIdCancel, ControlKind::Button, "Cancel").sameLine = true;
  std::vector<Seen> seen;
  bool closedAfter = false;
  WhenShown([&](QtDialogHost& host) {
    for (const Case& c : cases) {
      std::unique_ptr<ProgressWindow> progress = ShowCancelable(ui);
      QDialog* progressDialog = dynamic_cast<QtProgressWindow&>(*progress).Dialog();
      const bool modalOverHost = progressDialog->windowModality() == Qt::WindowModal &&
                                 progressDialog->windowHandle()->transientParent() == host.windowHandle();
      const bool closed = CloseAsTheWindowManager(c.toProgress ? *progressDialog : static_cast<QWidget&>(host));
      QApplication::processEvents();
      seen.push_back({closed, host.isVisible(), progressDialog->isVisible(), dialog.Ended(), progress->CancelRequested(),
                      modalOverHost});
    }
    closedAfter = CloseAsTheWindowManager(host);
    // Ends the dialog if it is still open.
    if (host.isVisible()) host.reject();
  });
  EXPECT_EQ(ui.RunDialog(dialog), DialogResult::Cancel);
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].target);
    EXPECT_FALSE(seen[i].closed);
    EXPECT_TRUE(seen[i].dialogShown);
    EXPECT_TRUE(seen[i].progressShown);
    EXPECT_FALSE(seen[i].ended);
    EXPECT_EQ(seen[i].cancelled, cases[i].cancelled);
    EXPECT_TRUE(seen[i].modalOverHost);
  }
  EXPECT_TRUE(closedAfter);
}

// Sends the window manager's close to the message box that shows next, once it is up, and presses
// its Yes when the box stayed; `refused` says whether it did.
void CloseBoxWhenShown(bool* refused) {
  WhenModalShown<QMessageBox>([=](QMessageBox& box) {
    CloseAsTheWindowManager(box);
    *refused = box.isVisible();
    if (*refused) box.button(QMessageBox::Yes)->click();
  });
}

// During a run started from the main window the other top-level windows (the help window, any
// window of the program) refuse the window manager's close too, with a Cancel button in the progress
// window or without; the program's own close still closes them, and a message box the run raises
// closes at the window manager's request, as its safe answer. After the run they close again.
TEST(QtUi, DuringARunTheOtherWindowsRefuseTheWindowManagersCloseButABoxRaisedInItCloses) {
  QtUi ui;
  for (const bool cancelable : {true, false}) {
    SCOPED_TRACE(cancelable);
    ui.ShowHelp("Kauri Help", "<p>Help</p>");
    QPointer<QWidget> help = ui.HelpWindow();
    ASSERT_FALSE(help.isNull());
    QWidget other, own;
    other.show();
    own.show();
    std::unique_ptr<ProgressWindow> progress = ui.CreateProgressWindow();
    progress->SetCancelable(cancelable);
    progress->Show();
    for (QWidget* window : {help.data(), &other}) {
      SCOPED_TRACE(window->metaObject()->className());
      EXPECT_FALSE(CloseAsTheWindowManager(*window));
      EXPECT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(own.close());
    EXPECT_FALSE(progress->CancelRequested());
    bool refused = true;
    CloseBoxWhenShown(&refused);
    EXPECT_EQ(ui.ShowMessage("Root the tree?", MessageIcon::Question, MessageButtons::YesNo), MessageResult::No);
    EXPECT_FALSE(refused);
    progress.reset();
    for (QWidget* window : {help.data(), &other}) {
      SCOPED_TRACE(window->metaObject()->className());
      EXPECT_TRUE(CloseAsTheWindowManager(*window));
    }
    // The help window goes once closed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(QtUi, ProgressWindowOutlivedByItsParentDoesNotCrash) {
  QtUi ui;
  auto parent = std::make_unique<QWidget>();
  ui.SetParentWidget(parent.get());
  std::unique_ptr<ProgressWindow> window = ui.CreateProgressWindow();
  window->Show();
  parent.reset();  // takes the dialog with it
  window->SetPosition(10);
  window->Refresh();
  window.reset();
}

// The help window shows the page it is given, follows its links within the page, and is one
// window however often it is asked for.
TEST(QtUi, HelpShowsOneWindowWithThePage) {
  QtUi ui;
  const std::string page =
      "<html><body><a name=\"top\"></a><h1>Guide</h1><a href=\"#end\">to the end</a>"
      "<p style=\"margin-top:2000px\"><a name=\"end\"></a>The end</p></body></html>";
  ui.ShowHelp("Kauri Help", page);
  QtHelpWindow* help = ui.HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "Kauri Help");
  EXPECT_TRUE(help->Browser()->toPlainText().contains("The end"));
  help->Browser()->resize(400, 300);
  QApplication::processEvents();
  help->Browser()->scrollToAnchor("end");
  EXPECT_GT(help->Browser()->verticalScrollBar()->value(), 0);
  ui.ShowHelp("Kauri Help", page);
  EXPECT_EQ(ui.HelpWindow(), help);
  EXPECT_EQ(help->Browser()->verticalScrollBar()->value(), 0);  // from its top again
  help->close();
}

}  // namespace
}  // namespace kauri::qt
