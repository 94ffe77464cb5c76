// The helpers of the offscreen tests: the waits give up as hang guards (the test fails at once,
// saying what it waited for, and goes on to its end instead of hanging); the window manager's close
// goes where a modal window lets it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "tests/TimeLimits.h"

#include "QtTestUtil.h"

namespace kauri::qt {
namespace {

using namespace std::chrono_literals;
using ::testing::ScopedFakeTestPartResultReporter;
using ::testing::TestPartResultArray;

// What a modal window's exec() returns when the test's own backstop ended it, not the wait.
constexpr int kBackstop = 7;

// Runs `window` modal; should nothing end it, the backstop does after the hang guard.
int ExecWithBackstop(QDialog& window) {
  QTimer::singleShot(kauri::testing::HangGuard(30s), &window, [&window] { window.done(kBackstop); });
  return window.exec();
}

// A wait for a message box that another modal window stands in for, or that shows only once the
// wait has given up: the test fails at once, naming the window waited for, the act is not run, and
// the modal window is ended.
TEST(QtTestWaits, AWaitForAModalWindowThatDoesNotShowFailsTheTestAndEndsTheModalWindow) {
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "the box shows after the wait gave up" : "another modal window shows");
    TestPartResultArray failures;
    bool acted = false;
    int result = -1;
    {
      const ScopedFakeTestPartResultReporter reporter(ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                      &failures);
      WhenModalShown<QMessageBox>([&](QMessageBox&) { acted = true; }, 50ms);
      if (late) {
        const QDeadlineTimer guard(kauri::testing::HangGuard(30s));
        while (failures.size() == 0 && !guard.hasExpired()) {
          QApplication::processEvents();
          QThread::msleep(5);
        }
        QMessageBox box;
        box.setText(QStringLiteral("Late"));
        result = ExecWithBackstop(box);
      } else {
        QDialog other;
        other.setWindowTitle(QStringLiteral("Multiple Alignment"));
        result = ExecWithBackstop(other);
      }
    }
    EXPECT_FALSE(acted);
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("for a modal QMessageBox to show"), std::string::npos) << message;
    if (!late) {
      EXPECT_NE(message.find("QDialog \"Multiple Alignment\""), std::string::npos) << message;
    }
  }
}

// A tool that does not finish: the test fails at once, naming the tool, and the tool is stopped.
TEST(QtTestWaits, AToolThatDoesNotFinishFailsTheTest) {
  TestPartResultArray failures;
  std::string output;
  {
    const ScopedFakeTestPartResultReporter reporter(ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                    &failures);
    output = RunTool("sleep", {"600"}, 50ms);
  }
  EXPECT_EQ(output, "(sleep failed)");
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("for sleep 600 to finish"), std::string::npos) << message;
}

// A window that records the closes it hears.
class CloseRecorder : public QWidget {
 public:
  int heard = 0;
  bool spontaneous = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++heard;
    spontaneous = event->spontaneous();
    QWidget::closeEvent(event);
  }
};

// The window manager's close reaches a window as its close box does, as a spontaneous close, unless
// a modal window blocks it: then the window never hears it and stays.
TEST(QtTestWindowManager, TheWindowManagersCloseReachesAWindowThatNoModalWindowBlocks) {
  struct Case {
    const char* blocker;
    Qt::WindowModality modality;  // of a dialog over the window; NonModal for none
    bool heard;
  };
  const Case cases[] = {{"none", Qt::NonModal, true},
                        {"a modal dialog", Qt::ApplicationModal, false},
                        {"a dialog modal to the window", Qt::WindowModal, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocker);
    CloseRecorder window;
    window.show();
    std::unique_ptr<QDialog> over;
    if (c.modality != Qt::NonModal) {
      over = std::make_unique<QDialog>(&window);
      over->setWindowModality(c.modality);
      over->show();
    }
    EXPECT_EQ(CloseAsTheWindowManager(window), c.heard);
    EXPECT_EQ(window.heard, c.heard ? 1 : 0);
    EXPECT_EQ(window.spontaneous, c.heard);
    EXPECT_EQ(window.isVisible(), !c.heard);
  }
}

}  // namespace
}  // namespace kauri::qt
