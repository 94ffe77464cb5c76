/*
 * Drives the progress dialog against a recording UI and compares the logged window events,
 * including their order, with what one run is expected to leave.
 */
#include <gtest/gtest.h>

#include "engine/ProgressDlg.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

TEST(ProgressDlg, ConstructedOnlyMakesNoWindowAndTwoRunsMakeTwo) {
  RecordingUi ui;
  { CProgressDlg idle(ui); }
  EXPECT_EQ(ui.ProgressWindowsCreated(), 0);
  for (int run = 1; run <= 2; ++run) {
    // The handle lasts for one pass of the loop, so the first window is gone before the second
    // opens.
    auto dlg = CProgressDlg::Open(ui, "Computation in progress. NJ method running...");
    dlg->Step(500);
    dlg->ShowWindow(false);
  }
  EXPECT_EQ(ui.ProgressWindowsCreated(), 2);
  EXPECT_EQ(ui.ProgressWindowsAlive(), 0);
  std::vector<std::string> first;
  for (const ProgressEvent& e : ui.ProgressEvents())
    if (e.window == 1) first.push_back(e.what + (e.text.empty() ? "" : ":" + e.text));
  // The two pos entries are the initial 0 and the 500 from Step.
  EXPECT_EQ(first, (std::vector<std::string>{"create", "title:Computation in progress", "label", "title:Computation in "
                                             "progress. NJ method running...", "cancelable", "show", "range", "pos", "pos", "refresh",
                                             "hide", "destroy"}));
  EXPECT_EQ(ui.ProgressPositions(2), (std::vector<int>{0, 500}));
}

}  // namespace
}  // namespace kauri
