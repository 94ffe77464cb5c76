// Helpers of the offscreen tests: acting on a modal dialog once it shows, a close request from the
// window manager, and running a command-line tool on a file a test wrote. A wait that gives up
// fails the test at once, saying what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <chrono>
#include <cxxabi.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/qt/QtDialogHost.h"
#include "tests/TimeLimits.h"

namespace kauri::qt {

// How long a test waits for a window to show or a tool to finish: a hang guard, never a verdict
// on the machine's speed.
inline std::chrono::milliseconds WaitLimit() { return kauri::testing::HangGuard(std::chrono::milliseconds(30000)); }

namespace test_detail {

template <class T>
std::string TypeName() {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name != nullptr ? name : typeid(T).name();
  std::free(name);
  return text;
}

inline std::string Describe(const QWidget* window) {
  if (window == nullptr) return "none";
  return std::string(window->metaObject()->className()) + " \"" + window->windowTitle().toStdString() + "\"";
}

// Ends every modal window that shows, the newest first: a dialog as rejected (whatever its own
// reject does), any other window hidden.
inline void EndModalWindows() {
  for (QWidget* last = nullptr; QWidget* modal = QApplication::activeModalWidget(); last = modal) {
    if (modal == last) return;  // it would not go
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->QDialog::done(QDialog::Rejected);
    else modal->hide();
  }
}

}  // namespace test_detail

// Runs `act` on the active modal window once it is a `Window`, looked for from the event loop
// every 10 ms while the test runs. Should none show within `limit`, the test fails at once, and
// every modal window that shows then or later in the same test is ended, so that the test goes on
// to its end instead of waiting for a user.
template <class Window>
void WhenModalShown(std::function<void(Window&)> act, std::chrono::milliseconds limit = WaitLimit()) {
  struct Wait {
    std::function<void(Window&)> act;
    QDeadlineTimer deadline;
    const ::testing::TestInfo* test;
    bool gaveUp = false;
  };
  auto wait = std::make_shared<Wait>(
      Wait{std::move(act), QDeadlineTimer(limit), ::testing::UnitTest::GetInstance()->current_test_info()});
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, wait, limit] {
    const auto done = [timer] {
      timer->stop();
      timer->deleteLater();
    };
    // A wait ends with its test: it never acts on the windows of another.
    if (::testing::UnitTest::GetInstance()->current_test_info() != wait->test) return done();
    if (wait->gaveUp) {
      test_detail::EndModalWindows();
      return;
    }
    if (auto* window = dynamic_cast<Window*>(QApplication::activeModalWidget())) {
      done();
      wait->act(*window);
      return;
    }
    if (!wait->deadline.hasExpired()) return;
    wait->gaveUp = true;
    ADD_FAILURE() << "waited " << limit.count() << " ms for a modal " << test_detail::TypeName<Window>()
                  << " to show; the modal window shown: " << test_detail::Describe(QApplication::activeModalWidget());
    test_detail::EndModalWindows();
  });
  timer->start();
}

// Runs `act` on the dialog host once it is the active modal window.
inline void WhenShown(std::function<void(QtDialogHost&)> act) { WhenModalShown<QtDialogHost>(std::move(act)); }

// A close request to the top-level `window` as the window manager sends it (its close box, Alt+F4):
// the platform's close event, delivered at once by the window system's path, so that a window that
// a modal window blocks never hears it, as on the screen, and any other gets it as a spontaneous
// close. QWidget::close() and QWindow::close() are the program's own closes. Whether the window
// closed (Qt may answer a blocked close as taken: the window must also have gone).
inline bool CloseAsTheWindowManager(QWidget& window) {
  const bool taken =
      QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
  return taken && !window.isVisible();
}

// The standard output of the tool, or "(program failed)". A tool still running after `limit` fails
// the test at once and is stopped.
inline std::string RunTool(const QString& program, const QStringList& arguments,
                           std::chrono::milliseconds limit = WaitLimit()) {
  std::string failed = "(";
  failed.append(program.toStdString()).append(" failed)");
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(static_cast<int>(limit.count()))) {
    if (process.state() != QProcess::NotRunning) {
      ADD_FAILURE() << "waited " << limit.count() << " ms for " << program.toStdString() << " "
                    << arguments.join(' ').toStdString() << " to finish";
      process.kill();
      process.waitForFinished(static_cast<int>(limit.count()));
    }
    return failed;
  }
  if (process.exitCode() != 0) return failed;
  return process.readAllStandardOutput().toStdString();
}

}  // namespace kauri::qt
