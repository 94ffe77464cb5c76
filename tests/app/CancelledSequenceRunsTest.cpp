// Sequence runs that the user cancels in their progress windows end as failed runs end: no window
// and no document of the run, no replicate file or folder left, the counters, the registry and the
// sequence files as they were, and the next run is a first run. The replicate loops, the
// resampling, the distances and the replicates' trees look at the window as they go, so that a
// cancel pressed in the middle of a replicate stops the run there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "CancelTestUtil.h"
#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT_Complete.h"
#include "app/Kauri14Doc.h"
#include "app/ResultReport.h"
#include "sequences/CalcDistDlg.h"
#include "sequences/CalculDistances.h"
#include "tests/sequences/RelatedSequences.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;
using testing::AppSnapshot;
using testing::Snapshot;
using testing::StartedApp;
using testing::TempFolder;
using Tree = CBoxKauriDlg;
using Transfer = CDialog_HGT_Complete;

// An environment variable set for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The current folder moved for the life of the object.
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& path) : previous_(fs::current_path()) { fs::current_path(path); }
  ~CurrentFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// n DNA sequences of `sites` sites named s1..sn, related along a balanced tree: each branch
// changes a few sites of its own. `swap` exchanges the sequences of s2 and of the last one.
std::string Family(int n, int sites, unsigned seed, bool swap = false) {
  std::vector<std::string> seqs = test::RelatedSequences(n, sites, "ACGT", 6, seed);
  if (swap) std::swap(seqs[1], seqs.back());
  return test::PhylipText(seqs, 10);
}

// What a finished run shows: the titles of the windows it opened, its report and its trees.
struct Outcome {
  std::vector<std::string> titles;
  std::string report;
  std::vector<std::string> geneTrees;
  std::string written;  // the distance file of a Sequence Model run
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  for (const auto& t : o.titles) out << "[" << t << "] ";
  return out << o.report.size() << " characters of report, " << o.geneTrees.size() << " gene trees";
}

// One way of running a sequence command, from a new application to the end of the command.
struct Road {
  std::string name;
  // Opens the road's files of `data`.
  std::function<void(StartedApp&, const TempFolder& data)> open;
  // Queues the command's dialog and answers; `work` is the run's own folder.
  std::function<void(StartedApp&, const fs::path& work)> queue;
  CommandId command = cmd::kReconstructTree;
  // The title of the window whose steps are the road's, window 1 of the run.
  std::string window;
  int replicates = 0;
  // Whether the road's last step is the last of the whole run (else the last of its window).
  bool lastOfRun = true;
};

// A run of `road` in a new application: the work folder (current folder and TMPDIR) fresh.
class RoadRun {
 public:
  RoadRun(const Road& road, const TempFolder& data)
      : work_(), current_(work_.Path("")), temp_("TMPDIR", work_.Path("tmp")), road_(road), data_(data) {
    fs::create_directories(work_.Path("tmp"));
    road.open(s, data);
    windows_ = s.window.Children().size();
    road.queue(s, work_.Path(""));
  }
  [[nodiscard]] AppSnapshot Snapshot() const { return testing::Snapshot(s, {data_.Path(""), work_.Path("")}); }
  void Run() { s.frame.RunCommand(road_.command); }
  // The same command again.
  void RunAgain() {
    s.ui.Clear();
    road_.queue(s, work_.Path(""));
    Run();
  }
  // The titles, report and trees of the run just made.
  [[nodiscard]] Outcome Result() const {
    Outcome o;
    // The run's own folder is another in each run.
    const std::string work = work_.Path("");
    for (std::size_t k = windows_; k < s.window.Children().size(); ++k) {
      std::string title = s.window.Children()[k].title;
      if (title.rfind(work, 0) == 0) title = "<work>" + title.substr(work.size());
      o.titles.push_back(title);
    }
    if (const CKauri14Doc* report = s.app.m_pResultDoc; report != nullptr && report->HoldsResult()) {
      o.report = ReportText(*report);
      if (report->m_pGeneTrees) o.geneTrees = *report->m_pGeneTrees;
    }
    std::ifstream in(work_.Path("distances.txt"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    o.written = text.str();
    return o;
  }
  [[nodiscard]] std::string WindowTitle(int window) const {
    std::string title;
    for (const ProgressEvent& e : s.ui.ProgressEvents())
      if (e.window == window && e.what == "title") title = e.text;
    return title;
  }
  [[nodiscard]] int Positions(int window) const { return static_cast<int>(s.ui.ProgressPositions(window).size()); }

  TempFolder work_;
  CurrentFolder current_;
  ScopedEnv temp_;
  StartedApp s;

 private:
  const Road& road_;
  const TempFolder& data_;
  std::size_t windows_ = 0;
};

// Where a run is cancelled: at the k-th position set on a bar, or at the k-th look at a window.
struct CancelAt {
  bool poll = false;
  int k = 0;
  std::string label;
  bool thenAgain = true;  // and then the same command again
  bool oldest = false;    // in the oldest window that shows Cancel, not in the one stepped or looked at
};

struct Measured {
  Outcome first;
  int steps = 0;        // positions set over the whole run
  int windowSteps = 0;  // positions of the road's window
  int polls = 0;
};

// A first run of the road, nothing cancelled.
Measured FirstRun(const Road& road, const TempFolder& data) {
  RoadRun run(road, data);
  run.s.ui.CancelProgressAtStep(0);
  run.s.ui.CancelProgressAtPoll(0);
  run.Run();
  Measured m;
  m.first = run.Result();
  m.steps = run.s.ui.CancelableSteps();
  m.polls = run.s.ui.CancelablePolls();
  m.windowSteps = run.Positions(1);
  EXPECT_EQ(run.WindowTitle(1), road.window);
  EXPECT_TRUE(run.s.ui.Messages().empty()) << run.s.ui.MessageTexts().front();
  return m;
}

// The looks at the windows made before the run's step `step`.
int PollsBeforeStep(const Road& road, const TempFolder& data, int step) {
  RoadRun run(road, data);
  run.s.ui.CancelProgressAtPoll(0);
  run.s.ui.CancelProgressAtStep(step);
  run.Run();
  return run.s.ui.CancelablePolls();
}

// A run cancelled at `at` leaves everything as it was, says nothing and leaves no progress window;
// the next run in the same application gives `first`. Returns the positions of the road's window.
int CancelledRun(const Road& road, const TempFolder& data, const CancelAt& at, const Outcome& first) {
  SCOPED_TRACE(at.label);
  RoadRun run(road, data);
  const AppSnapshot before = run.Snapshot();
  run.s.ui.CancelOldestProgress(at.oldest);
  if (at.poll) run.s.ui.CancelProgressAtPoll(at.k);
  else run.s.ui.CancelProgressAtStep(at.k);
  run.Run();
  EXPECT_EQ(run.Snapshot(), before);
  EXPECT_TRUE(run.s.ui.Messages().empty()) << run.s.ui.MessageTexts().front();
  EXPECT_EQ(run.s.ui.ProgressWindowsAlive(), 0);
  const int positions = run.Positions(1);
  if (!at.thenAgain) return positions;
  run.s.ui.CancelOldestProgress(false);
  run.s.ui.CancelProgressAtStep(0);
  run.s.ui.CancelProgressAtPoll(0);
  run.RunAgain();
  EXPECT_EQ(run.Result(), first);
  return positions;
}

constexpr int kReplicates = 6;

DialogScript TreeDialog(int validation, int method, int modelIndex = -1) {
  return [=](Dialog& d) {
    d.UserClicked(validation);
    if (validation != Tree::kNoValidation) d.UserEdited(Tree::kReplicates, std::to_string(kReplicates));
    d.UserClicked(method);
    if (modelIndex >= 0) d.UserSelected(Tree::kSeqModel, modelIndex);
    d.UserClicked(kIdOk);
  };
}

DialogScript TransferDialog(int validation) {
  return [=](Dialog& d) {
    d.UserSelected(Transfer::kSpeciesFile, 0);
    d.UserSelected(Transfer::kGeneFile, 1);
    d.UserEdited(Transfer::kK, "2");
    d.UserClicked(validation);
    d.UserEdited(Transfer::kReplicates, std::to_string(kReplicates));
    d.UserClicked(kIdOk);
  };
}

Road TreeRoad(const std::string& name, int validation, int method) {
  Road road;
  road.name = name;
  road.window = validation == Tree::kBootstrap ? "Computation in progress. Bootstrap method running..."
                                               : "Computation in progress. Jackknife method running...";
  road.replicates = kReplicates;
  road.open = [](StartedApp& s, const TempFolder& data) {
    s.app.m_resampleClock = [] { return 1234567; };
    s.FileOpen(data.Path("seq.phy"));
  };
  road.queue = [=](StartedApp& s, const fs::path&) { s.ui.QueueDialog(TreeDialog(validation, method)); };
  return road;
}

Road GeneRoad(const std::string& name, int validation) {
  Road road;
  road.name = name;
  road.command = cmd::kHgtCompleteTransfer;
  road.window = validation == Transfer::kBootstrap ? "Computation in progress. Generating bootstrap sequences ..."
                                                   : "Computation in progress. Generating jackknife sequences ...";
  road.replicates = kReplicates;
  road.lastOfRun = false;
  road.open = [](StartedApp& s, const TempFolder& data) {
    s.app.m_resampleClock = [] { return 7654321; };
    s.FileOpen(data.Path("seq.phy"));
    s.FileOpen(data.Path("gene.phy"));
  };
  road.queue = [=](StartedApp& s, const fs::path&) { s.ui.QueueDialog(TransferDialog(validation)); };
  return road;
}

// The data of the replicate roads: eight species, their gene sequences with two species exchanged.
struct ReplicateData {
  ReplicateData() {
    data.Write("seq.phy", Family(8, 120, 5));
    data.Write("gene.phy", Family(8, 120, 5, true));
  }
  TempFolder data;
  ScopedEnv threads{"KAURI_THREADS", "1"};
};

TEST(CancelledSequenceRun, ACancelAtAStepOrInsideAReplicateLeavesEverythingAsItWas) {
  const ReplicateData d;
  const Road roads[] = {
      TreeRoad("bootstrap tree, NJ", Tree::kBootstrap, Tree::kMethodNj),
      TreeRoad("jackknife tree, BioNJ", Tree::kJackknife, Tree::kMethodBionj),
      TreeRoad("bootstrap tree, MW", Tree::kBootstrap, Tree::kMethodMw),
      GeneRoad("bootstrap gene trees of a complete transfer", Transfer::kBootstrap),
      GeneRoad("jackknife gene trees of a complete transfer", Transfer::kJackknife),
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const Measured m = FirstRun(road, d.data);
    ASSERT_FALSE(m.first.titles.empty());
    // Opening, one position before the replicates, one per replicate, and the tree road's end.
    const int windowSteps = 2 + road.replicates + (road.lastOfRun ? 1 : 0);
    ASSERT_EQ(m.windowSteps, windowSteps);

    const int last = road.lastOfRun ? m.steps : windowSteps;
    for (const int step : {1, windowSteps / 2, last})
      (void)CancelledRun(road, d.data, CancelAt{false, step, "at step " + std::to_string(step)}, m.first);

    // Replicate r is computed after the window's position r + 2; a cancel at its first look stops it
    // there, before the next position.
    for (const int r : {1, road.replicates / 2, road.replicates}) {
      const int looksBefore = PollsBeforeStep(road, d.data, r + 2);
      const int looksAfter = PollsBeforeStep(road, d.data, r + 3);
      ASSERT_GT(looksAfter, looksBefore) << "replicate " << r << " never looks at the window";
      const CancelAt at{true, looksBefore + 1, "at the first look inside replicate " + std::to_string(r)};
      EXPECT_EQ(CancelledRun(road, d.data, at, m.first), r + 2) << at.label;
    }
  }
}

// Once the validation is done its window is gone: during the report's tree run the lowest window
// that shows Cancel is the report's own, and a click on it at the run's first, a middle or its
// last step, or at a middle look, ends the run as cancelled.
TEST(CancelledSequenceRun, ACancelInTheLowestWindowDuringTheReportsRunEndsTheRun) {
  const ReplicateData d;
  const Road roads[] = {
      TreeRoad("bootstrap tree, NJ", Tree::kBootstrap, Tree::kMethodNj),
      TreeRoad("jackknife tree, BioNJ", Tree::kJackknife, Tree::kMethodBionj),
      TreeRoad("bootstrap tree, MW", Tree::kBootstrap, Tree::kMethodMw),
  };
  bool looked = false;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const Measured m = FirstRun(road, d.data);
    ASSERT_FALSE(m.first.titles.empty());
    // The validation's positions come first; the report's run sets the others.
    const int first = m.windowSteps + 1;
    ASSERT_GT(m.steps, first);
    for (const int step : {first, (first + m.steps) / 2, m.steps}) {
      const CancelAt at{false, step, "at step " + std::to_string(step) + " of " + std::to_string(m.steps), true, true};
      (void)CancelledRun(road, d.data, at, m.first);
    }
    const int looksBefore = PollsBeforeStep(road, d.data, first);
    if (m.polls <= looksBefore) continue;
    looked = true;
    const int look = (looksBefore + 1 + m.polls) / 2;
    const CancelAt at{true, look, "at look " + std::to_string(look) + " of " + std::to_string(m.polls), true, true};
    (void)CancelledRun(road, d.data, at, m.first);
  }
  EXPECT_TRUE(looked) << "no report's run looked at its window";
}

// The looks at the window while replicate r is computed, with the tree method `method`.
int LooksInReplicate(int method, int r, const TempFolder& data) {
  const Road road = TreeRoad("bootstrap tree", Tree::kBootstrap, method);
  return PollsBeforeStep(road, data, r + 3) - PollsBeforeStep(road, data, r + 2);
}

TEST(CancelledSequenceRun, TheTreesOfTheReplicatesLookAtTheCommandsWindow) {
  // The same replicates with a tree method that looks at the window as it searches and with one
  // that the window does not see: the looks of the search come on top.
  const ReplicateData d;
  for (const int r : {1, kReplicates}) {
    SCOPED_TRACE(r);
    EXPECT_GT(LooksInReplicate(Tree::kMethodMw, r, d.data), LooksInReplicate(Tree::kMethodNj, r, d.data));
  }
}

// A file whose distances under F84 are long enough for a window of their own.
constexpr int kLargeN = 420, kLargeSites = 640;
constexpr int kF84Index = kModelF84 - kModelUncorrected;

TEST(CancelledSequenceRun, TheDistancesOfALargeFileStopAtTheCancelOfTheirWindow) {
  ASSERT_TRUE(DistancesTakeLong(kLargeN, kLargeSites, kModelF84));
  ASSERT_FALSE(DistancesTakeLong(8, 120, kModelF84));
  TempFolder data;
  data.Write("large.phy", Family(kLargeN, kLargeSites, 9));
  const ScopedEnv threads("KAURI_THREADS", "1");
  Road model;
  model.name = "Sequence Model, F84";
  model.command = kModelF84;
  model.window = kDistancesProgressTitle;
  model.lastOfRun = false;
  const auto openLarge = [](StartedApp& s, const TempFolder& data) { s.FileOpen(data.Path("large.phy")); };
  model.open = openLarge;
  model.queue = [](StartedApp& s, const fs::path& work) {
    s.ui.QueueFileName((work / "distances.txt").string());
    s.ui.QueueDialog(RecordingUi::PressOk());
  };
  Road tree;
  tree.name = "tree without validation, F84";
  tree.window = kDistancesProgressTitle;
  tree.open = openLarge;
  tree.queue = [](StartedApp& s, const fs::path&) {
    s.ui.QueueDialog(TreeDialog(Tree::kNoValidation, Tree::kMethodNj, kF84Index));
  };
  for (const Road& road : {model, tree}) {
    SCOPED_TRACE(road.name);
    const Measured m = FirstRun(road, data);
    ASSERT_EQ(m.windowSteps, 2);  // opened at 0, closed at 1000
    ASSERT_FALSE(m.first.titles.empty());
    // Every look of the distances comes before their window's last position.
    const int looks = PollsBeforeStep(road, data, 2);
    ASSERT_GT(looks, 2);
    // The distances are long: the command runs again once.
    for (const CancelAt& at : {CancelAt{false, 1, "at the window's opening", false},
                               CancelAt{true, 1, "at the first look", false},
                               CancelAt{true, looks / 2, "at a middle look", true},
                               CancelAt{false, 2, "at the window's last position", false}})
      (void)CancelledRun(road, data, at, m.first);
  }
}

TEST(CancelledSequenceRun, ASequenceModelDialogStaysOpenAfterACancelAndComputesAgain) {
  TempFolder data;
  const std::string path = data.Write("large.phy", Family(kLargeN, kLargeSites, 9));
  const ScopedEnv threads("KAURI_THREADS", "1");
  StartedApp s;
  s.FileOpen(path);
  const std::string out = data.Path("distances.txt");
  s.ui.QueueFileName(out);
  s.ui.CancelProgressAtPoll(3);
  const std::size_t fileDialogs = s.ui.FileDialogs().size();
  int presses = 0;
  s.ui.QueueDialog([&](Dialog& d) {
    d.UserClicked(kIdOk);
    presses += d.Ended() ? 0 : 1;
    EXPECT_EQ(s.ui.FileDialogs().size(), fileDialogs);  // no save asked after the cancel
    s.ui.CancelProgressAtPoll(0);
    d.UserClicked(kIdOk);
  });
  s.frame.RunCommand(kModelF84);
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(s.ui.Messages().empty());
  EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);
  ASSERT_EQ(s.ui.Dialogs().size(), 1u);
  EXPECT_EQ(s.ui.Dialogs()[0].result, DialogResult::Ok);
  EXPECT_EQ(s.ui.FileDialogs().size(), fileDialogs + 1);
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(s.app.MatrixNameList.size(), 1u);
}

}  // namespace
}  // namespace kauri
