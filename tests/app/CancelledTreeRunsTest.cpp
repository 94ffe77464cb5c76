// A tree run that the user cancels in its progress window ends as a failed run ends: no window and
// no document of it, the counters and the registry as they were, and the next run is a first run.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "AppTestUtil.h"
#include "CancelTestUtil.h"
#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"

namespace kauri {
namespace {

using testing::Snapshot;
using testing::StartedApp;
using testing::TempFolder;

// A random matrix of n objects named o1..on, every value in [0.1, 1).
std::string RandomMatrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) d[i][j] = d[j][i] = u(rng);
  std::ostringstream text;
  text.precision(17);
  text << n << "\n";
  for (int i = 0; i < n; ++i) {
    text << "o" << i + 1;
    for (int j = 0; j < n; ++j) text << ' ' << d[i][j];
    text << "\n";
  }
  return text.str();
}

DialogScript TreeWith(int radio) {
  return [radio](Dialog& d) {
    d.UserClicked(radio);
    d.UserClicked(kIdOk);
  };
}

// What a finished run shows: the report's statistics and the tree.
struct TreeResult {
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  double leastSquares = 0, total = 0;
  std::vector<std::string> titles;
  bool operator==(const TreeResult&) const = default;
};

TreeResult LastResult(const StartedApp& s, std::size_t windowsBefore) {
  TreeResult r;
  const CKauri14Doc* report = s.app.m_pResultDoc;
  if (report == nullptr || !report->m_pEdgeVertices) return r;
  r.vertices = *report->m_pEdgeVertices;
  r.lengths = *report->m_pEdgeLengths;
  r.leastSquares = report->m_stats.leastSquares;
  r.total = report->m_stats.totalLength;
  for (std::size_t k = windowsBefore; k < s.window.Children().size(); ++k) r.titles.push_back(s.window.Children()[k].title);
  return r;
}

TEST(CancelledTreeRun, MwCancelledAtTheFirstAMiddleAndTheLastStepLeavesEverythingAsItWas) {
  TempFolder folder;
  const std::string matrix = folder.Write("m14.phy", RandomMatrix(14, 3));
  TreeResult first;
  int steps = 0;
  {
    StartedApp s;
    s.FileOpen(matrix);
    const std::size_t windows = s.window.Children().size();
    s.ui.CancelProgressAtStep(0);
    s.ui.QueueDialog(TreeWith(CBoxKauriDlg::kMethodMw));
    s.frame.RunCommand(cmd::kReconstructTree);
    steps = s.ui.CancelableSteps();
    first = LastResult(s, windows);
    ASSERT_EQ(first.titles.size(), 2u);
  }
  ASSERT_GT(steps, 2);
  for (const int at : {1, steps / 2, steps}) {
    SCOPED_TRACE("cancelled at step " + std::to_string(at) + " of " + std::to_string(steps));
    StartedApp s;
    s.FileOpen(matrix);
    const testing::AppSnapshot before = Snapshot(s, {folder.Path("")});
    s.ui.CancelProgressAtStep(at);
    s.ui.QueueDialog(TreeWith(CBoxKauriDlg::kMethodMw));
    s.frame.RunCommand(cmd::kReconstructTree);
    EXPECT_EQ(Snapshot(s, {folder.Path("")}), before);
    EXPECT_TRUE(s.ui.Messages().empty());
    EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);
    // The next run is a first run.
    const std::size_t windows = s.window.Children().size();
    s.ui.CancelProgressAtStep(0);
    s.ui.QueueDialog(TreeWith(CBoxKauriDlg::kMethodMw));
    s.frame.RunCommand(cmd::kReconstructTree);
    EXPECT_EQ(LastResult(s, windows), first);
  }
}

}  // namespace
}  // namespace kauri
