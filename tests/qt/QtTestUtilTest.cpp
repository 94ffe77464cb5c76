// The waits of the offscreen tests give up as hang guards: the test fails at once, saying what it
// waited for, and goes on to its end instead of hanging.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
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

}  // namespace
}  // namespace kauri::qt
