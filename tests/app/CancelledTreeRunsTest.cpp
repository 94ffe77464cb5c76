// A tree, reticulogram or partial-data run that the user cancels in its progress window ends as a
// failed run ends: no window and no document of it, the counters and the registry as they were,
// no message, and the next run is a first run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "CancelTestUtil.h"
#include "app/BoxKauriDialogRet.h"
#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"
#include "app/PartialDlg.h"
#include "app/ResultReport.h"

namespace kauri {
namespace {

using testing::Snapshot;
using testing::StartedApp;
using testing::TempFolder;
using Ret = CBoxKauriDialogRet;

std::string MatrixText(const std::vector<std::vector<double>>& d) {
  const int n = static_cast<int>(d.size());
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

// A random matrix of n objects named o1..on, every value in [0.1, 1).
std::string RandomMatrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) d[i][j] = d[j][i] = u(rng);
  return MatrixText(d);
}

// The tree metric of a random tree of n objects (random cherries joined, branches in [0.1, 1))
// with a tenth of its pairs missing (-99), every object keeping at least n/2 values.
std::string RandomPartialMatrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
  std::vector<std::vector<int>> clusters;
  std::vector<double> height(n, 0.0);
  for (int i = 0; i < n; ++i) clusters.push_back({i});
  while (clusters.size() > 1) {
    const std::size_t a = rng() % clusters.size();
    std::size_t b = rng() % (clusters.size() - 1);
    if (b >= a) ++b;
    const double la = u(rng), lb = u(rng);
    for (int x : clusters[a]) height[x] += la;
    for (int y : clusters[b]) height[y] += lb;
    for (int x : clusters[a])
      for (int y : clusters[b]) d[x][y] = d[y][x] = height[x] + height[y];
    clusters[a].insert(clusters[a].end(), clusters[b].begin(), clusters[b].end());
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(b));
  }
  std::vector<int> known(n, n - 1);
  for (int removed = 0; removed < n * (n - 1) / 20;) {
    const int i = static_cast<int>(rng() % n), j = static_cast<int>(rng() % n);
    if (i == j || d[i][j] == -99 || known[i] <= n / 2 || known[j] <= n / 2) continue;
    d[i][j] = d[j][i] = -99;
    --known[i];
    --known[j];
    ++removed;
  }
  return MatrixText(d);
}

// The runs of the three commands on a matrix: the dialog's choices and the matrix's size.
struct RunKind {
  const char* name;
  CommandId command;
  DialogScript choices;  // before OK
  int n;
  bool partial = false;  // a matrix with missing values
};

DialogScript Clicks(std::vector<int> ids) {
  return [ids](Dialog& d) {
    for (int id : ids) d.UserClicked(id);
  };
}

DialogScript KReticulations(int k) {
  return [k](Dialog& d) {
    d.UserClicked(Ret::kMethodNj);
    d.UserClicked(Ret::kStopK);
    d.UserEdited(Ret::kMaxReticulations, std::to_string(k));
  };
}

std::vector<RunKind> Kinds() {
  using Tree = CBoxKauriDlg;
  return {
      {"ADDTREE", cmd::kReconstructTree, Clicks({Tree::kMethodAddtree}), 40},
      {"NJ", cmd::kReconstructTree, Clicks({Tree::kMethodNj}), 300},
      {"UNJ", cmd::kReconstructTree, Clicks({Tree::kMethodUnj}), 300},
      {"BioNJ", cmd::kReconstructTree, Clicks({Tree::kMethodBionj}), 300},
      {"circular order", cmd::kReconstructTree, Clicks({Tree::kMethodCircular}), 14},
      {"MW local", cmd::kReconstructTree, Clicks({Tree::kMethodMw, Tree::kMwLocal}), 40},
      {"MW global", cmd::kReconstructTree, Clicks({Tree::kMethodMw, Tree::kMwGlobal}), 14},
      {"reticulogram, 3 reticulations", cmd::kReconstructReticulogram, KReticulations(3), 20},
      {"reticulogram, Q1 minimised", cmd::kReconstructReticulogram, Clicks({Ret::kMethodNj, Ret::kStopQ1}), 20},
      {"reticulogram, Q2 minimised", cmd::kReconstructReticulogram, Clicks({Ret::kMethodNj, Ret::kStopQ2}), 20},
      {"Triangle", cmd::kReconstructTreeFromPartialData, Clicks({CPartialDlg::kTriangle}), 40, true},
      {"ultrametric + NJ", cmd::kReconstructTreeFromPartialData, Clicks({CPartialDlg::kUltrametricNj}), 40, true},
      {"additive + NJ", cmd::kReconstructTreeFromPartialData, Clicks({CPartialDlg::kAdditiveNj}), 40, true},
      {"MW*", cmd::kReconstructTreeFromPartialData, Clicks({CPartialDlg::kMethodMw}), 40, true},
  };
}

// What a finished run shows: the report's results and the titles of the new windows.
struct RunResult {
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths, treeMetric, stepSums, stepCriteria;
  int edges = 0;
  double leastSquares = 0, mean = 0, max = 0, total = 0;
  std::vector<std::string> titles;
  bool operator==(const RunResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RunResult& r) {
  out << r.edges << " edges, least squares " << r.leastSquares << ", total " << r.total << "; windows:";
  for (const std::string& t : r.titles) out << " [" << t << "]";
  return out;
}

RunResult LastResult(const StartedApp& s, std::size_t windowsBefore) {
  RunResult r;
  const CKauri14Doc* report = s.app.m_pResultDoc;
  if (report == nullptr || !report->m_pEdgeVertices) return r;
  r.vertices = *report->m_pEdgeVertices;
  r.lengths = *report->m_pEdgeLengths;
  if (report->m_pTreeDistances) r.treeMetric = *report->m_pTreeDistances;
  if (report->m_pReticulationLS) r.stepSums = *report->m_pReticulationLS;
  if (report->m_pReticulationQ) r.stepCriteria = *report->m_pReticulationQ;
  r.edges = report->m_nEdges;
  r.leastSquares = report->m_stats.leastSquares;
  r.mean = report->m_stats.meanDeviation;
  r.max = report->m_stats.maxDeviation;
  r.total = report->m_stats.totalLength;
  for (std::size_t k = windowsBefore; k < s.window.Children().size(); ++k) r.titles.push_back(s.window.Children()[k].title);
  return r;
}

// One application with the kind's matrix open.
struct KindApp {
  KindApp(const RunKind& kind, const std::string& matrix) : kind(kind) { s.FileOpen(matrix); }

  // Runs the command once with the kind's choices.
  void Run() {
    s.ui.QueueDialog([choices = kind.choices](Dialog& d) {
      choices(d);
      d.UserClicked(kIdOk);
    });
    s.frame.RunCommand(kind.command);
  }
  // A run that nothing cancels: its result, and the positions and polls it made.
  RunResult FirstRun(int& steps, int& polls) {
    const std::size_t windows = s.window.Children().size();
    s.ui.CancelProgressAtStep(0);
    s.ui.CancelProgressAtPoll(0);
    Run();
    steps = s.ui.CancelableSteps();
    polls = s.ui.CancelablePolls();
    return LastResult(s, windows);
  }

  const RunKind& kind;
  StartedApp s;
};

// The engine's worker threads for the length of a test.
class ScopedThreads {
 public:
  explicit ScopedThreads(const char* count) {
    if (const char* old = std::getenv("KAURI_THREADS")) previous_ = old;
    setenv("KAURI_THREADS", count, 1);
  }
  ~ScopedThreads() {
    if (previous_) {
      setenv("KAURI_THREADS", previous_->c_str(), 1);
    } else {
      unsetenv("KAURI_THREADS");
    }
  }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  std::optional<std::string> previous_;
};

// After a cancel: everything as it was, no message, no progress window; then a first run.
void ExpectCancelledAndThenAFirstRun(KindApp& a, const testing::AppSnapshot& before, const std::string& folder,
                                     const RunResult& first) {
  EXPECT_EQ(Snapshot(a.s, {folder}), before);
  EXPECT_TRUE(a.s.ui.Messages().empty()) << a.s.ui.MessageTexts().front();
  EXPECT_EQ(a.s.ui.ProgressWindowsAlive(), 0);
  int steps = 0, polls = 0;
  EXPECT_EQ(a.FirstRun(steps, polls), first);
}

// Cancels a run of `kind` at its first, a middle and its last step.
void ExpectStepCancelsLeaveEverythingAsItWas(const RunKind& kind) {
  TempFolder folder;
  const std::string matrix =
      folder.Write("m.phy", kind.partial ? RandomPartialMatrix(kind.n, 7) : RandomMatrix(kind.n, 3));
  RunResult first;
  int steps = 0, polls = 0;
  {
    KindApp a(kind, matrix);
    first = a.FirstRun(steps, polls);
    ASSERT_TRUE(a.s.ui.Messages().empty()) << a.s.ui.MessageTexts().front();
    ASSERT_EQ(first.titles.size(), 2u);
  }
  ASSERT_GE(steps, 1);
  for (const int at : {1, (steps + 1) / 2, steps}) {
    SCOPED_TRACE("cancelled at step " + std::to_string(at) + " of " + std::to_string(steps));
    KindApp a(kind, matrix);
    const testing::AppSnapshot before = Snapshot(a.s, {folder.Path("")});
    a.s.ui.CancelProgressAtStep(at);
    a.Run();
    ExpectCancelledAndThenAFirstRun(a, before, folder.Path(""), first);
  }
}

// Each kind at its size and on a few objects, where the run may end without looking at the
// window after its first position: a Cancel pressed there still ends it as cancelled.
TEST(CancelledTreeRun, EachKindCancelledAtTheFirstAMiddleAndTheLastStepLeavesEverythingAsItWas) {
  for (RunKind kind : Kinds()) {
    for (const int n : {kind.n, 6}) {
      kind.n = n;
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(n) + " objects");
      ExpectStepCancelsLeaveEverythingAsItWas(kind);
    }
  }
}

// On one thread the polls come in a fixed order: a cancel at the middle one, inside the run's
// long work between two positions of the bar, stops the run there.
TEST(CancelledTreeRun, EachKindCancelledAtAPollInsideItsWorkLeavesEverythingAsItWas) {
  const ScopedThreads oneThread("1");
  for (const RunKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    TempFolder folder;
    const std::string matrix =
        folder.Write("m.phy", kind.partial ? RandomPartialMatrix(kind.n, 7) : RandomMatrix(kind.n, 3));
    RunResult first;
    int steps = 0, polls = 0;
    {
      KindApp a(kind, matrix);
      first = a.FirstRun(steps, polls);
      ASSERT_EQ(first.titles.size(), 2u);
    }
    ASSERT_GE(polls, 2);
    KindApp a(kind, matrix);
    const testing::AppSnapshot before = Snapshot(a.s, {folder.Path("")});
    a.s.ui.CancelProgressAtStep(0);
    a.s.ui.CancelProgressAtPoll(polls / 2);
    a.Run();
    // The run stopped at that poll.
    EXPECT_EQ(a.s.ui.CancelablePolls(), polls / 2);
    ExpectCancelledAndThenAFirstRun(a, before, folder.Path(""), first);
  }
}

const RunKind& KindNamed(const std::vector<RunKind>& kinds, const std::string& name) {
  for (const RunKind& kind : kinds)
    if (kind.name == name) return kind;
  throw std::invalid_argument("no run kind " + name);
}

// A run cancelled after a completed one, of the same command or another, leaves the completed
// run's report and map the documents made last, as they were, with their windows.
TEST(CancelledTreeRun, AfterACompletedRunTheCompletedRunsDocumentsAreTheLastOnesAgain) {
  const std::vector<RunKind> kinds = Kinds();
  struct Case {
    const char* completed;
    const char* cancelled;
  };
  const Case cases[] = {
      {"NJ", "NJ"},
      {"NJ", "reticulogram, 3 reticulations"},
      {"reticulogram, Q1 minimised", "MW local"},
      {"Triangle", "additive + NJ"},
  };
  for (const Case& c : cases) {
    RunKind completed = KindNamed(kinds, c.completed), cancelled = KindNamed(kinds, c.cancelled);
    ASSERT_EQ(completed.partial, cancelled.partial);
    completed.n = cancelled.n = 20;
    TempFolder folder;
    const std::string matrix = folder.Write(
        "m.phy", completed.partial ? RandomPartialMatrix(completed.n, 7) : RandomMatrix(completed.n, 3));
    int steps = 0, polls = 0;
    {
      KindApp a(cancelled, matrix);
      (void)a.FirstRun(steps, polls);
    }
    ASSERT_GE(steps, 1);
    for (const int at : std::set<int>{1, steps}) {
      SCOPED_TRACE(std::string(c.completed) + ", then " + c.cancelled + " cancelled at step " + std::to_string(at) +
                   " of " + std::to_string(steps));
      KindApp a(completed, matrix);
      int completedSteps = 0;
      (void)a.FirstRun(completedSteps, polls);
      CKauri14Doc* const report = a.s.app.m_pResultDoc;
      CKauri14Doc* const map = a.s.app.m_pMapDoc;
      ASSERT_NE(report, nullptr);
      ASSERT_NE(map, nullptr);
      const std::string text = ReportText(*report);
      const testing::AppSnapshot before = Snapshot(a.s, {folder.Path("")});

      a.s.ui.CancelProgressAtStep(at);
      a.s.ui.QueueDialog([choices = cancelled.choices](Dialog& d) {
        choices(d);
        d.UserClicked(kIdOk);
      });
      a.s.frame.RunCommand(cancelled.command);
      EXPECT_EQ(Snapshot(a.s, {folder.Path("")}), before);
      EXPECT_TRUE(a.s.ui.Messages().empty()) << a.s.ui.MessageTexts().front();
      EXPECT_EQ(a.s.app.m_pResultDoc, report);
      EXPECT_EQ(a.s.app.m_pMapDoc, map);
      // The completed run's documents and windows are as they were.
      EXPECT_EQ(ReportText(*report), text);
      EXPECT_NE(a.s.window.Paint(map->Window()), nullptr);
    }
  }
}

}  // namespace
}  // namespace kauri
