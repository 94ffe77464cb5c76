// Helpers of the offscreen tests: acting on a modal dialog once it shows, a close request from the
// window manager, and running a command-line tool on a file a test wrote.
#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>
#include <utility>

#include "platform/qt/QtDialogHost.h"

namespace kauri::qt {

// Runs `act` on the active modal window once it is a `Window` (looked for from the event loop a
// few hundred times).
template <class Window>
void WhenModalShown(std::function<void(Window&)> act, int tries = 200) {
  QTimer::singleShot(10, [=] {
    auto* window = dynamic_cast<Window*>(QApplication::activeModalWidget());
    if (window == nullptr) {
      if (tries > 0) WhenModalShown<Window>(act, tries - 1);
      return;
    }
    act(*window);
  });
}

// Runs `act` on the dialog host once it is the active modal window.
inline void WhenShown(std::function<void(QtDialogHost&)> act) { WhenModalShown<QtDialogHost>(std::move(act)); }

// A close request to the top-level `window` as the window manager sends it (its close box, Alt+F4):
// the platform's close event to the window, which Qt hands on to the widget as a spontaneous one.
// QWidget::close() and QWindow::close() are the program's own closes. Whether the window closed.
inline bool CloseAsTheWindowManager(QWidget& window) {
  QCloseEvent close;
  QApplication::sendEvent(window.windowHandle(), &close);
  return close.isAccepted();
}

// The standard output of the tool, or "(program failed)".
inline std::string RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return "(" + program.toStdString() + " failed)";
  return process.readAllStandardOutput().toStdString();
}

}  // namespace kauri::qt
