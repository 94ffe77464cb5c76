// A transfer run that the user cancels in a progress window ends as a failed run ends: no window of
// it (the root-choice windows included), no document, the counters and the registry as they were,
// no file written in the current folder or the temporary one, no message; and the next run gives
// the result of a first run. Each kind of run is cancelled at its first step, at a middle one and
// at its last, and at a poll between two steps.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "CancelTestUtil.h"
#include "TransferDialogAnswer.h"
#include "TransferTestUtil.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"
#include "tests/hgt/CompleteTransferFixture.h"

namespace kauri {
namespace {

using testing::Results;
using testing::Snapshot;
using testing::StartedApp;
using testing::TempFolder;

// An environment variable set for the length of a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

std::string Name(int k) { return "t" + std::to_string(k); }

// The data of the runs, for n species: a random species tree and a gene tree two subtree moves
// away, as matrices of their path lengths and the gene data also as 300 sites of DNA evolved along
// the gene tree.
struct Data {
  std::string species, gene, geneSequences;
};

Data WriteData(const TempFolder& folder, int n) {
  const testing::RandomTree species = testing::MakeRandomTree(n, 91, 0.02, 0.1);
  std::mt19937 rng(5);
  testing::RandomTree gene = species;
  for (int k = 0; k < 2; ++k) gene = testing::MoveSubtree(gene, rng);
  const int m = 2 * n - 3;
  auto matrix = [&](const testing::RandomTree& t) {
    const SquareDistances d = testing::TreeMetricOf(t.vertices, t.lengths, m, n);
    std::ostringstream text;
    text.precision(10);
    text << n << "\n";
    for (int i = 1; i <= n; ++i) {
      text << Name(i);
      for (int j = 1; j <= n; ++j) text << ' ' << d[i][j];
      text << "\n";
    }
    return text.str();
  };
  std::vector<std::string> sequence(static_cast<std::size_t>(2 * n));
  std::vector<std::vector<std::pair<int, double>>> links(static_cast<std::size_t>(2 * n));
  for (int e = 0; e < m; ++e) {
    const std::size_t a = static_cast<std::size_t>(gene.vertices[2 * static_cast<std::size_t>(e)]);
    const std::size_t b = static_cast<std::size_t>(gene.vertices[2 * static_cast<std::size_t>(e) + 1]);
    links[a].push_back({static_cast<int>(b), gene.lengths[static_cast<std::size_t>(e)]});
    links[b].push_back({static_cast<int>(a), gene.lengths[static_cast<std::size_t>(e)]});
  }
  const char bases[] = "ACGT";
  std::uniform_real_distribution<double> u(0.0, 1.0);
  sequence[static_cast<std::size_t>(n) + 1].resize(300);
  for (char& c : sequence[static_cast<std::size_t>(n) + 1]) c = bases[rng() % 4];
  std::vector<std::pair<int, int>> stack{{n + 1, 0}};
  while (!stack.empty()) {
    const auto [v, from] = stack.back();
    stack.pop_back();
    for (const auto& [w, l] : links[static_cast<std::size_t>(v)]) {
      if (w == from) continue;
      std::string s = sequence[static_cast<std::size_t>(v)];
      for (char& c : s)
        if (u(rng) < 0.75 * (1.0 - std::exp(-4.0 * l / 3.0))) c = bases[rng() % 4];
      sequence[static_cast<std::size_t>(w)] = std::move(s);
      stack.push_back({w, v});
    }
  }
  std::string sequences = std::to_string(n) + " 300\n";
  for (int i = 1; i <= n; ++i) {
    std::string name = Name(i);
    name.resize(10, ' ');
    sequences += name + sequence[static_cast<std::size_t>(i)] + "\n";
  }
  Data data;
  data.species = folder.Write("data/species.phy", matrix(species));
  data.gene = folder.Write("data/gene.phy", matrix(gene));
  data.geneSequences = folder.Write("data/gene-seq.phy", sequences);
  return data;
}

// One kind of run and the dialog answers that start it.
struct Kind {
  const char* name;
  bool partial = false;
  int level = 0;  // partial: the list position of NONE, LOW, MEDIUM, HIGH
  int criterion = 0, scenario = 0;
  bool roots = false, constraint = false;
  int validation = 2;  // 0 bootstrap, 1 jackknife, 2 none (then both data are matrices)
};

const Kind kKinds[] = {
    {"complete RF unique", false, 0, 0, 0},
    {"complete LS multiple", false, 0, 1, 1},
    {"complete RF, sub-tree constraint", false, 0, 0, 0, false, true},
    {"complete LS with both roots", false, 0, 1, 0, true},
    {"complete RF bootstrap", false, 0, 0, 0, false, false, 0},
    {"complete LS with both roots, jackknife", false, 0, 1, 0, true, false, 1},
    {"partial NONE", true, 0},
    {"partial LOW", true, 1},
    {"partial MEDIUM", true, 2},
    {"partial HIGH", true, 3},
};

void PrintTo(const Kind& k, std::ostream* out) { *out << k.name; }

// What a finished run shows: the windows it opened, its transfers and the files it wrote.
struct TransferResult {
  std::vector<std::string> titles;
  int K = -1;
  std::vector<TransferRecord> records;
  std::vector<std::string> files;  // name and text of each file of the current folder
  bool operator==(const TransferResult& o) const {
    if (titles != o.titles || K != o.K || files != o.files || records.size() != o.records.size()) return false;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const TransferRecord &a = records[r], &b = o.records[r];
      if (a.edgeA1 != b.edgeA1 || a.edgeA2 != b.edgeA2 || a.edgeB1 != b.edgeB1 || a.edgeB2 != b.edgeB2 ||
          a.attachA != b.attachA || a.attachB != b.attachB || a.lengthA != b.lengthA || a.lengthB != b.lengthB ||
          a.relativeA != b.relativeA || a.relativeB != b.relativeB || a.leastSquares != b.leastSquares ||
          a.criterion != b.criterion || a.rfDistance != b.rfDistance || a.treeVertices != b.treeVertices ||
          a.treeLengths != b.treeLengths || a.rootEdgeA != b.rootEdgeA || a.rootEdgeB != b.rootEdgeB ||
          a.movedVertex != b.movedVertex || a.geneBootstrap != b.geneBootstrap || a.support != b.support)
        return false;
    }
    return true;
  }
};

std::ostream& operator<<(std::ostream& out, const TransferResult& r) {
  out << "K " << r.K << ", " << r.records.size() << " records; windows:";
  for (const auto& t : r.titles) out << " [" << t << "]";
  out << "; files:";
  for (const auto& f : r.files) out << " [" << f.substr(0, f.find('\n')) << "]";
  return out;
}

// A started application with the kind's data open, the current folder and the temporary folder
// of the runs pointed at folders of their own.
struct Session {
  Session(const TempFolder& folder, const Data& data, const Kind& kind)
      : work(folder.Path("work")), temporary(folder.Path("tmp")) {
    std::filesystem::remove_all(work);
    std::filesystem::remove_all(temporary);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(temporary);
    tmpdir.emplace("TMPDIR", temporary.string());
    here.emplace(work);
    // The replicates are drawn from a seed of the clock: the same one for every run.
    s.app.m_resampleClock = [] { return std::int64_t{1700000000}; };
    s.FileOpen(data.species);
    s.FileOpen(kind.validation != 2 ? data.geneSequences : data.gene);
  }
  [[nodiscard]] testing::AppSnapshot Taken() const { return Snapshot(s, {work, temporary}); }

  // Runs the kind's command; the result of the run, from the windows it opened on.
  TransferResult Run(const Kind& kind) {
    const std::size_t windows = s.window.Children().size();
    const std::size_t documents = s.app.Documents().size();
    s.ui.QueueDialog(testing::AnswerTransferDialog(kind, "4", "6"));
    s.frame.RunCommand(kind.partial ? cmd::kHgtPartialTransfer : cmd::kHgtCompleteTransfer);
    TransferResult r;
    for (std::size_t k = windows; k < s.window.Children().size(); ++k) r.titles.push_back(s.window.Children()[k].title);
    if (s.app.Documents().size() > documents) {
      for (CKauri14Doc* doc : Results(s)) {
        if (doc->m_nKind != kKindPartialTransferReport && doc->m_nKind != kKindCompleteTransferReport) continue;
        r.K = doc->m_nK;
        if (doc->m_pTransfers) r.records = *doc->m_pTransfers;
      }
    }
    for (const std::string& name : testing::FilesUnder(work)) {
      std::ifstream in(work / name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      r.files.push_back(name + "\n" + text.str());
    }
    return r;
  }

  std::filesystem::path work, temporary;
  std::optional<ScopedVariable> tmpdir;
  std::optional<CurrentFolder> here;
  StartedApp s;
};

// The titles of the windows whose bars the k-th cancelable positions were set on, k = 1, 2, ...
std::vector<std::string> StepWindows(const RecordingUi& ui) {
  std::vector<std::string> titles(1), steps;
  std::vector<bool> cancelable(1, false);
  for (const ProgressEvent& e : ui.ProgressEvents()) {
    const std::size_t w = static_cast<std::size_t>(e.window);
    if (w >= titles.size()) {
      titles.resize(w + 1);
      cancelable.resize(w + 1, false);
    }
    if (e.what == "title") titles[w] = e.text;
    if (e.what == "cancelable") cancelable[w] = e.a == 1;
    if (e.what == "pos" && cancelable[w]) steps.push_back(titles[w]);
  }
  return steps;
}

// The first step of the transfer document's computation, after the replicates of the gene
// sequences are drawn: 1 without them.
int FirstComputationStep(const std::vector<std::string>& stepWindows) {
  int k = 1;
  while (k < static_cast<int>(stepWindows.size()) &&
         stepWindows[static_cast<std::size_t>(k) - 1].find("Generating") != std::string::npos)
    ++k;
  return k;
}

class CancelledTransferRun : public ::testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    data_ = new Data(WriteData(*folder_, 12));
  }
  static void TearDownTestSuite() {
    delete data_;
    delete folder_;
  }
  static TempFolder* folder_;
  static Data* data_;
};

TempFolder* CancelledTransferRun::folder_ = nullptr;
Data* CancelledTransferRun::data_ = nullptr;

TEST_P(CancelledTransferRun, AtTheFirstAMiddleAndTheLastStepLeavesEverythingAsItWas) {
  const Kind& kind = GetParam();
  TransferResult first;
  std::vector<std::string> stepWindows;
  {
    Session first_(*folder_, *data_, kind);
    first_.s.ui.CancelProgressAtStep(0);
    first = first_.Run(kind);
    stepWindows = StepWindows(first_.s.ui);
    ASSERT_EQ(static_cast<int>(stepWindows.size()), first_.s.ui.CancelableSteps());
    ASSERT_TRUE(first_.s.ui.Messages().empty()) << first_.s.ui.MessageTexts().front();
  }
  ASSERT_GE(first.K, 1) << first;
  if (kind.roots) {
    ASSERT_GE(first.titles.size(), 2u);
    EXPECT_EQ(first.titles[0], "Species_Tree_Without_Root");
    EXPECT_EQ(first.titles[1], "Gene_Tree_Without_Root");
  }
  if (kind.validation != 2) {
    ASSERT_EQ(first.files.size(), 2u) << first;
  }
  const int steps = static_cast<int>(stepWindows.size());
  ASSERT_GT(steps, 3);
  const int computation = FirstComputationStep(stepWindows);
  std::vector<int> ats = {1, computation, (computation + steps) / 2, steps};
  for (const int at : ats) {
    SCOPED_TRACE("cancelled at step " + std::to_string(at) + " of " + std::to_string(steps) + ", in \"" +
                 stepWindows[static_cast<std::size_t>(at) - 1] + "\"");
    Session session(*folder_, *data_, kind);
    const testing::AppSnapshot before = session.Taken();
    session.s.ui.CancelProgressAtStep(at);
    (void)session.Run(kind);
    EXPECT_EQ(session.Taken(), before);
    EXPECT_TRUE(session.s.ui.Messages().empty()) << session.s.ui.MessageTexts().front();
    EXPECT_EQ(session.s.ui.ProgressWindowsAlive(), 0);
    // The next run is a first run.
    session.s.ui.CancelProgressAtStep(0);
    EXPECT_EQ(session.Run(kind), first);
    EXPECT_EQ(session.s.ui.ProgressWindowsAlive(), 0);
  }
}

// On one thread the polls come in a fixed order: a Cancel taken at a poll between two steps of the
// transfer document's computation (after the replicates of the gene sequences) ends the run there.
TEST_P(CancelledTransferRun, AtAPollWithinAStepStopsTheRun) {
  const Kind& kind = GetParam();
  ScopedVariable oneThread("KAURI_THREADS", "1");
  int polls = 0;
  TransferResult first;
  std::vector<std::string> stepWindows;
  {
    Session session(*folder_, *data_, kind);
    session.s.app.m_nValidationThreads = 1;
    session.s.ui.CancelProgressAtStep(0);
    session.s.ui.CancelProgressAtPoll(0);
    first = session.Run(kind);
    polls = session.s.ui.CancelablePolls();
    stepWindows = StepWindows(session.s.ui);
  }
  // The polls made before the computation's first step.
  const int computation = FirstComputationStep(stepWindows);
  int before = 0;
  {
    Session session(*folder_, *data_, kind);
    session.s.app.m_nValidationThreads = 1;
    session.s.ui.CancelProgressAtStep(computation);
    session.s.ui.CancelProgressAtPoll(0);
    (void)session.Run(kind);
    before = session.s.ui.CancelablePolls();
  }
  ASSERT_GT(polls - before, 4);
  for (const int at : {before + (polls - before) / 2, polls}) {
    SCOPED_TRACE("cancelled at poll " + std::to_string(at) + " of " + std::to_string(polls) + ", the computation's from " +
                 std::to_string(before + 1));
    Session session(*folder_, *data_, kind);
    session.s.app.m_nValidationThreads = 1;
    const testing::AppSnapshot snapshot = session.Taken();
    session.s.ui.CancelProgressAtStep(0);
    session.s.ui.CancelProgressAtPoll(at);
    (void)session.Run(kind);
    // The run stopped at that poll: it made no further one.
    EXPECT_EQ(session.s.ui.CancelablePolls(), at);
    EXPECT_EQ(session.Taken(), snapshot);
    EXPECT_TRUE(session.s.ui.Messages().empty()) << session.s.ui.MessageTexts().front();
    EXPECT_EQ(session.s.ui.ProgressWindowsAlive(), 0);
    session.s.ui.CancelProgressAtPoll(0);
    EXPECT_EQ(session.Run(kind), first);
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, CancelledTransferRun, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace kauri
