#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include "platform/qt/QtHelpWindow.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtUi.h"

namespace kauri::qt {
namespace {

// Presses `button` of the message box that opens next, once it is up.
void PressWhenShown(QMessageBox::StandardButton button, QString* caption, QString* text, int tries = 200) {
  QTimer::singleShot(10, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (tries > 0) PressWhenShown(button, caption, text, tries - 1);
      return;
    }
    *caption = box->windowTitle();
    *text = box->text();
    if (QAbstractButton* b = box->button(button)) b->click();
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
