// The tree, reticulogram and partial-data commands run as a user runs them: the real dialogs
// driven by scripts, then the documents, windows, titles, run counters, progress and files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "app/BoxKauriDialogRet.h"
#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"
#include "app/PartialDlg.h"
#include "app/ResultReport.h"
#include "engine/MyFunctions.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;
using Tree = CBoxKauriDlg;
using Ret = CBoxKauriDialogRet;

const char* const kMatrix5 =
    "5\n"
    "a 0 3 7 8 9\n"
    "b 3 0 6 7 8\n"
    "c 7 6 0 5 6\n"
    "d 8 7 5 0 3\n"
    "e 9 8 6 3 0\n";

const char* const kMatrix4 =
    "4\n"
    "w 0 1 1 1\n"
    "x 1 0 1 1\n"
    "y 1 1 0 1\n"
    "z 1 1 1 0\n";

const char* const kZeroWeights5 =
    "5\n"
    "a 0 0 0 0 0\n"
    "b 0 0 0 0 0\n"
    "c 0 0 0 0 0\n"
    "d 0 0 0 0 0\n"
    "e 0 0 0 0 0\n";

// One pair unknown (c, e).
const char* const kPartial5 =
    "5\n"
    "a 0 3 7 8 9\n"
    "b 3 0 6 7 8\n"
    "c 7 6 0 5 -99\n"
    "d 8 7 5 0 3\n"
    "e 9 8 -99 3 0\n";

// One pair unknown (a, b), written as another program may write -99.
const char* const kPartialSpelled5 =
    "5\n"
    "a 0 3 7 8 9\n"
    "b -99.000 0 6 7 8\n"
    "c 7 6 0 5 6\n"
    "d 8 7 5 0 3\n"
    "e 9 8 6 3 0\n";

// Six aligned sequences with names padded to ten characters, as PHYLIP writes them.
const char* const kSequences6 =
    "6 40\n"
    "Agathis    ACGTTGCAAT GCCTAGGCTA ACGGTTACGA TTGCAGCTAA\n"
    "Wollemia   ACGTTGCAAT GCCTAGGCTG ACGGTTACGA TTGCAGCTGA\n"
    "Araucaria  ACGTTGCGAT GCCTAGGCTA ACGATTACGA TTGCAGCTAA\n"
    "Podocarpu  ACGATGCGAT GCTTAGGCTA ACGATTACTA TTGAAGCTAA\n"
    "Pinus      ACGATGCGTT GCTTAGCCTA ACGATTCCTA TTGAAGCTTA\n"
    "Taxus      ACCATGCGTT GCTTAGCCTA TCGATTCCTA TAGAAGCTTA\n";

// A script: the user's actions on the dialog, then OK.
DialogScript Ok(std::function<void(Dialog&)> actions = {}) {
  return [actions](Dialog& d) {
    if (actions) actions(d);
    d.UserClicked(kIdOk);
  };
}

std::vector<std::string> Titles(const StartedApp& s) {
  std::vector<std::string> titles;
  for (const auto& child : s.window.Children()) titles.push_back(child.title);
  return titles;
}

// The result documents of the app, in the order they were made.
std::vector<CKauri14Doc*> Results(const StartedApp& s) {
  std::vector<CKauri14Doc*> docs;
  for (const auto& doc : s.app.Documents()) {
    if (auto* d = dynamic_cast<CKauri14Doc*>(doc.get()); d != nullptr && d->HoldsResult()) docs.push_back(d);
  }
  return docs;
}

// The first `edges` edges form a binary tree on leaves 1..n and inner vertices n+1..2n-2.
::testing::AssertionResult IsBinaryTree(const std::vector<std::int32_t>& v, int edges, int n) {
  if (edges != 2 * n - 3 || static_cast<int>(v.size()) < 2 * edges)
    return ::testing::AssertionFailure() << edges << " edges for " << n << " leaves";
  std::vector<int> degree(2 * n - 1, 0), parent(2 * n - 1);
  std::iota(parent.begin(), parent.end(), 0);
  std::function<int(int)> root = [&](int x) { return parent[x] == x ? x : parent[x] = root(parent[x]); };
  for (int e = 0; e < edges; ++e) {
    const int a = v[2 * e], b = v[2 * e + 1];
    if (a < 1 || b < 1 || a > 2 * n - 2 || b > 2 * n - 2 || a == b)
      return ::testing::AssertionFailure() << "edge " << e + 1 << " joins " << a << " and " << b;
    ++degree[a];
    ++degree[b];
    parent[root(a)] = root(b);
  }
  for (int x = 1; x <= 2 * n - 2; ++x) {
    if (degree[x] != (x <= n ? 1 : 3))
      return ::testing::AssertionFailure() << "vertex " << x << " degree " << degree[x];
    if (root(x) != root(1)) return ::testing::AssertionFailure() << "vertex " << x << " not connected";
  }
  return ::testing::AssertionSuccess();
}

// What the replicate folders of the resampling leave in `dir`.
int ReplicateFolders(const std::filesystem::path& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("kauri-replicates-", 0) == 0) ++count;
  return count;
}

// Points the temporary folder of the run at a folder of the test while it lives.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& dir) : dir_(dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTempDir() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  [[nodiscard]] const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::optional<std::string> old_;
};

TEST(ReconstructTree, EachMethodOnAMatrixOpensItsReportAndMapNumberedByTheRun) {
  TempFolder folder;
  StartedApp s;
  s.FileOpen(folder.Write("m5.phy", kMatrix5));
  struct Case {
    int radio;
    int method;
  };
  const Case cases[] = {{Tree::kMethodAddtree, 1},  {Tree::kMethodNj, 2}, {Tree::kMethodUnj, 5},
                        {Tree::kMethodCircular, 3}, {Tree::kMethodMw, 4}, {Tree::kMethodBionj, 6}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ++run;
    const std::size_t windows = s.window.Children().size();
    s.ui.QueueDialog(Ok([&](Dialog& d) { d.UserClicked(c.radio); }));
    s.frame.RunCommand(cmd::kReconstructTree);
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    const std::vector<std::string> titles = Titles(s);
    ASSERT_EQ(titles.size(), windows + 2);
    EXPECT_EQ(titles[windows], "Fitting_Statistics_T" + std::to_string(run));
    EXPECT_EQ(titles[windows + 1], "Tree" + std::to_string(run));
    CKauri14Doc* report = s.app.m_pResultDoc;
    CKauri14Doc* map = s.app.m_pMapDoc;
    ASSERT_TRUE(report != nullptr && map != nullptr);
    EXPECT_EQ(report->m_nKind, kKindTreeReport);
    EXPECT_EQ(map->m_nKind, kKindTreeMap);
    EXPECT_EQ(report->m_nMethod, c.method);
    EXPECT_EQ(report->m_nStatus, 1);
    EXPECT_EQ(report->m_strOutputChoice, "SD+T");
    EXPECT_EQ(map->m_pEdgeVertices, report->m_pEdgeVertices);  // one tree for both windows
    EXPECT_TRUE(IsBinaryTree(*report->m_pEdgeVertices, report->m_nEdges, 5));
    EXPECT_EQ((*report->m_pNames)[4], "e");
  }
  // With no output asked for, nothing opens and the run is not counted.
  const std::size_t windows = s.window.Children().size();
  s.ui.QueueDialog(Ok([](Dialog& d) {
    d.UserClicked(Tree::kSaveStatistics);
    d.UserClicked(Tree::kSaveDa);
    d.UserClicked(Tree::kDrawMap);
  }));
  s.frame.RunCommand(cmd::kReconstructTree);
  EXPECT_EQ(s.window.Children().size(), windows);
  EXPECT_EQ(s.app.m_nTreeRuns, run);
}

TEST(ReconstructTree, OutputChecksDecideTheWindowsAndDisplayValuesReachTheDocuments) {
  struct Case {
    std::vector<int> unchecked;  // of S, DA, T, all on at first
    std::string choice;
    std::vector<std::string> windows;
  };
  const Case cases[] = {
      {{Tree::kSaveDa}, "S+T", {"Fitting_Statistics_T1", "Tree1"}},
      {{Tree::kSaveDa, Tree::kDrawMap}, "S", {"Fitting_Statistics_T1"}},
      {{Tree::kSaveStatistics, Tree::kDrawMap}, "DA", {"Fitting_Statistics_T1"}},
      {{Tree::kDrawMap}, "S+DA", {"Fitting_Statistics_T1"}},
      {{Tree::kSaveStatistics}, "DA+T", {"Fitting_Statistics_T1", "Tree1"}},
      // The report computes without a window of its own.
      {{Tree::kSaveStatistics, Tree::kSaveDa}, "Tree", {"Tree1"}},
  };
  TempFolder folder;
  const std::string path = folder.Write("m5.phy", kMatrix5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    StartedApp s;
    s.FileOpen(path);
    s.ui.QueueDialog(Ok([&](Dialog& d) {
      for (int id : c.unchecked) d.UserClicked(id);
    }));
    s.frame.RunCommand(cmd::kReconstructTree);
    std::vector<std::string> titles = Titles(s);
    titles.erase(titles.begin());  // the matrix grid
    EXPECT_EQ(titles, c.windows);
    ASSERT_NE(s.app.m_pResultDoc, nullptr);
    EXPECT_EQ(s.app.m_pResultDoc->m_strOutputChoice, c.choice);
    EXPECT_EQ(s.app.m_pResultDoc->m_nStatus, 1);
  }

  // Map kind, letters and the root: a root beyond the 2n-2 = 8 vertices becomes 0; 8 stays.
  struct Display {
    int map;
    std::string root;
    char kind;
    int expectedRoot;
  };
  const Display displays[] = {
      {Tree::kMapRadial, "8", 'R', 8}, {Tree::kMapAxial, "9", 'A', 0}, {Tree::kMapHorizontal, "3", 'V', 3}};
  StartedApp s;
  s.FileOpen(path);
  for (const Display& d : displays) {
    SCOPED_TRACE(d.kind);
    s.ui.QueueDialog(Ok([&](Dialog& dialog) {
      dialog.UserClicked(d.map);
      dialog.UserClicked(Tree::kProportional);
      dialog.UserClicked(Tree::kLabelInternal);
      dialog.UserClicked(Tree::kLeafNames);
      dialog.UserEdited(Tree::kRootVertex, d.root);
    }));
    s.frame.RunCommand(cmd::kReconstructTree);
    for (CKauri14Doc* doc : {s.app.m_pResultDoc, s.app.m_pMapDoc}) {
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->m_cMapKind, d.kind);
      EXPECT_EQ(doc->m_cProportional, 'O');
      EXPECT_EQ(doc->m_cInternalLabels, 'N');
      EXPECT_EQ(doc->m_bLeafNames, 0);
      EXPECT_EQ(doc->m_nRoot, d.expectedRoot);
    }
  }
}

struct ValidationRun {
  std::vector<int> supports;
  std::vector<int> positions;
};

// One tree run on the sequence file with validation `radio` and `replicates`, seeded by `seconds`.
ValidationRun RunValidation(StartedApp& s, int radio, const std::string& replicates, std::int64_t seconds) {
  s.app.m_resampleClock = [seconds] { return seconds; };
  s.ui.Clear();
  s.ui.QueueDialog(Ok([&](Dialog& d) {
    d.UserClicked(radio);
    d.UserEdited(Tree::kReplicates, replicates);
  }));
  s.frame.RunCommand(cmd::kReconstructTree);
  ValidationRun run;
  if (s.app.m_pResultDoc != nullptr && s.app.m_pResultDoc->m_pSupports) run.supports = *s.app.m_pResultDoc->m_pSupports;
  run.positions = s.ui.ProgressPositions(1);
  return run;
}

TEST(ReconstructTree, ASequenceFileIsValidatedByReplicatesFromTheSeed) {
  struct Case {
    int radio;
    std::string replicates;
    int validation;
    std::string caption;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {Tree::kBootstrap,
       "10",
       1,
       "Computation in progress. Bootstrap method running...",
       {0, 83, 166, 250, 333, 416, 500, 583, 666, 750, 833, 916, 1000}},
      {Tree::kJackknife, "1", 2, "Computation in progress. Jackknife method running...", {0, 333, 666, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TempFolder folder;
    const std::string path = folder.Write("seq.phy", kSequences6);
    const ScopedTempDir temp(folder.Path("tmp"));
    StartedApp s;
    s.FileOpen(path);
    s.app.m_nDataFormat = kLowerTriangle;  // a matrix layout without names

    const ValidationRun first = RunValidation(s, c.radio, c.replicates, 4242);
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    EXPECT_EQ(first.positions, c.positions);
    std::vector<std::string> titles;
    for (const ProgressEvent& e : s.ui.ProgressEvents())
      if (e.window == 1 && e.what == "title") titles.push_back(e.text);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), c.caption);
    EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);
    EXPECT_EQ(ReplicateFolders(temp.dir()), 0);
    EXPECT_EQ(Titles(s), (std::vector<std::string>{path, "Fitting_Statistics_T1", "Tree1"}));

    CKauri14Doc* report = s.app.m_pResultDoc;
    CKauri14Doc* map = s.app.m_pMapDoc;
    ASSERT_TRUE(report != nullptr && map != nullptr);
    EXPECT_EQ(report->m_nValidation, c.validation);
    EXPECT_EQ(report->m_nReplicates, std::stoi(c.replicates));
    EXPECT_EQ(map->m_nValidation, c.validation);
    EXPECT_EQ(map->m_pSupports, report->m_pSupports);
    EXPECT_TRUE(IsBinaryTree(*report->m_pEdgeVertices, report->m_nEdges, 6));
    // The sequences' names, trimmed, recorded as named data whatever the Data Format menu says.
    EXPECT_EQ(*report->m_pNames, (ObjectNames{"Agathis", "Wollemia", "Araucaria", "Podocarpu", "Pinus", "Taxus"}));
    EXPECT_GE(report->m_nDataFormat, kNamesLowerTriangle);
    EXPECT_EQ(report->m_strInputFile, CKauri14App::DisplayName(path));

    // Supports are percentages; a pendant edge is in every replicate tree.
    ASSERT_EQ(first.supports.size(), 10u);
    for (int e = 1; e <= 9; ++e) {
      SCOPED_TRACE(e);
      const int support = first.supports[static_cast<std::size_t>(e)];
      EXPECT_GE(support, 0);
      EXPECT_LE(support, 100);
      const int a = (*report->m_pEdgeVertices)[2 * e - 2], b = (*report->m_pEdgeVertices)[2 * e - 1];
      if (a <= 6 || b <= 6) {
        EXPECT_EQ(support, 100);
      }
    }

    // The same seed draws the same replicates; the run counter numbers the new windows.
    const ValidationRun again = RunValidation(s, c.radio, c.replicates, 4242);
    EXPECT_EQ(again.supports, first.supports);
    EXPECT_EQ(Titles(s).back(), "Tree2");
    EXPECT_EQ(ReplicateFolders(temp.dir()), 0);
  }
}

// DNA whose second half is all N: half the letters are bases, so the file is DNA, and N a missing
// base. Replicates that draw more N than bases are still DNA: Kimura 2-Parameters (the dialog's
// model) takes every one of them.
TEST(ReconstructTree, ReplicatesOfDnaWithAmbiguityCodesStayDna) {
  const std::string ns(20, 'N');
  const std::string text = std::string("6 40\n") + "Agathis    ACGTTGCAATGCCTAGGCTA" + ns + "\n" +
                           "Wollemia   ACGTTGCAATGCCTAGGCTG" + ns + "\n" + "Araucaria  ACGTTGCGATGCCTAGGCTA" + ns +
                           "\n" + "Podocarpu  ACGATGCGATGCTTAGGCTA" + ns + "\n" + "Pinus      ACGATGCGTTGCTTAGCCTA" + ns +
                           "\n" + "Taxus      ACCATGCGTTGCTTAGCCTA" + ns + "\n";
  for (const int radio : {Tree::kBootstrap, Tree::kJackknife}) {
    SCOPED_TRACE(radio);
    TempFolder folder;
    const std::string path = folder.Write("withN.phy", text);
    const ScopedTempDir temp(folder.Path("tmp"));
    StartedApp s;
    s.FileOpen(path);
    const ValidationRun run = RunValidation(s, radio, "20", 4242);
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    EXPECT_EQ(ReplicateFolders(temp.dir()), 0);
    CKauri14Doc* report = s.app.m_pResultDoc;
    if (report == nullptr) {
      ADD_FAILURE() << "no result";
      continue;
    }
    EXPECT_TRUE(IsBinaryTree(*report->m_pEdgeVertices, report->m_nEdges, 6));
    EXPECT_EQ(run.supports.size(), 10u);
  }
}

// With two or three sequences every edge of the tree is pendant, so every replicate tree holds
// its split.
TEST(ReconstructTree, TreesOfOnlyPendantEdgesAreFullySupported) {
  struct Case {
    const char* text;
    int radio;
    int edges;
  };
  const Case cases[] = {
      {"2 20\nalpha ACGTACGTAC GTACGTACGT\nbeta  ACGTACGTTT GTACCTACGA\n", Tree::kBootstrap, 1},
      {"2 20\nalpha ACGTACGTAC GTACGTACGT\nbeta  ACGTACGTTT GTACCTACGA\n", Tree::kJackknife, 1},
      {"3 20\nalpha ACGTACGTAC GTACGTACGT\nbeta  ACGTACGTTT GTACCTACGA\ngamma ACCTACGGTT GAACCTACGA\n",
       Tree::kBootstrap, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.edges << " edges, radio " << c.radio);
    TempFolder folder;
    const std::string path = folder.Write("few.phy", c.text);
    const ScopedTempDir temp(folder.Path("tmp"));
    StartedApp s;
    s.FileOpen(path);
    const ValidationRun run = RunValidation(s, c.radio, "10", 99);
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    ASSERT_NE(s.app.m_pMapDoc, nullptr);
    EXPECT_EQ(s.app.m_pResultDoc->m_nEdges, c.edges);
    ASSERT_GE(run.supports.size(), static_cast<std::size_t>(c.edges) + 1);
    for (int e = 1; e <= c.edges; ++e) EXPECT_EQ(run.supports[static_cast<std::size_t>(e)], 100) << "edge " << e;
    EXPECT_EQ(ReplicateFolders(temp.dir()), 0);
  }
}

// A sequence file read without validation, or refused by the model or the file system: the run
// is counted whatever happens after the dialog.
TEST(ReconstructTree, ASequenceRunWithoutValidationOrRefusedStillCountsTheRun) {
  TempFolder folder;
  const std::string nucleotides = folder.Write("seq.phy", kSequences6);
  const std::string proteins = folder.Write("prot.phy",
                                            "4 12\n"
                                            "alpha MKLVEFRQWH IL\n"
                                            "beta  MKLVEFRQWY IL\n"
                                            "gamma MKIVEFRNWY IV\n"
                                            "delta MRIVDFRNWY LV\n");
  const std::string vanished = folder.Write("gone.phy", kSequences6);
  struct Case {
    const char* what;
    std::string file;
    bool removeFile;
    std::string message;  // empty: the run succeeds
  };
  const Case cases[] = {
      {"no validation", nucleotides, false, ""},
      // Kimura 2-Parameters, the dialog's first model, is for nucleotides only.
      {"a nucleotide model on proteins", proteins, false,
       "This method is not applicable with proteins\nThe letter 'M' of object alpha is not a base."},
      {"a file removed after it was opened", vanished, true, "Error input file.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartedApp s;
    s.FileOpen(c.file);
    if (c.removeFile) std::filesystem::remove(c.file);
    s.ui.Clear();
    s.ui.QueueDialog(Ok([](Dialog& d) { d.UserClicked(Tree::kNoValidation); }));
    s.frame.RunCommand(cmd::kReconstructTree);
    EXPECT_EQ(s.app.m_nTreeRuns, 1);
    // Only the documents' own progress windows: the branch validation opened none.
    for (const ProgressEvent& e : s.ui.ProgressEvents()) {
      if (e.what == "title") {
        EXPECT_EQ(e.text.find("Bootstrap"), std::string::npos) << e.text;
      }
    }
    if (!c.message.empty()) {
      ASSERT_FALSE(s.ui.Messages().empty());
      EXPECT_EQ(s.ui.MessageTexts().back(), c.message);
      EXPECT_TRUE(Results(s).empty());
      continue;
    }
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    CKauri14Doc* report = s.app.m_pResultDoc;
    ASSERT_TRUE(report != nullptr && s.app.m_pMapDoc != nullptr);
    EXPECT_EQ(report->m_nValidation, 0);
    EXPECT_EQ(report->m_nReplicates, 0);
    EXPECT_FALSE(report->m_pSupports);
    EXPECT_TRUE(IsBinaryTree(*report->m_pEdgeVertices, report->m_nEdges, 6));
    EXPECT_EQ((*report->m_pNames)[3], "Podocarpu");
  }
}

// A method that fails on the document's run still opens its report, unless only the map was
// asked for, and never a map.
TEST(MethodCommands, AFailedRunOpensTheReportWindowAndNoMap) {
  TempFolder folder;
  const std::string m5 = folder.Write("m5.phy", kMatrix5);
  const std::string zeros = folder.Write("zeros.phy", kZeroWeights5);
  // Zero weights leave MW no pair to start from.
  auto mwOnZeroWeights = [](bool mapOnly) {
    return [mapOnly](Dialog& d) {
      d.UserClicked(Tree::kMethodMw);
      d.UserClicked(Tree::kWeightInFile);
      d.UserSelected(Tree::kWeightFile, 1);
      if (mapOnly) {
        d.UserClicked(Tree::kSaveStatistics);
        d.UserClicked(Tree::kSaveDa);
      }
    };
  };
  struct Case {
    CommandId command;
    bool mapOnly;
    std::vector<std::string> windows;
  };
  const Case cases[] = {
      {cmd::kReconstructTree, false, {"Fitting_Statistics_T1"}},
      {cmd::kReconstructTree, true, {}},
      {cmd::kReconstructReticulogram, false, {"Fitting_Statistics_R1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "command " << c.command << (c.mapOnly ? ", map only" : ""));
    StartedApp s;
    s.FileOpen(m5);
    s.FileOpen(zeros);
    s.ui.Clear();
    s.ui.QueueDialog(Ok(mwOnZeroWeights(c.mapOnly)));
    s.frame.RunCommand(c.command);
    EXPECT_FALSE(s.ui.Messages().empty());
    std::vector<std::string> titles = Titles(s);
    titles.erase(titles.begin(), titles.begin() + 2);  // the two matrix grids
    EXPECT_EQ(titles, c.windows);
    ASSERT_NE(s.app.m_pResultDoc, nullptr);
    EXPECT_EQ(s.app.m_pResultDoc->m_nStatus, -1);
    EXPECT_EQ(Results(s).size(), 1u);
  }
}

// MW with weights beyond the double range, run as a user runs it: (1/D)^p of values far apart,
// a weight matrix of 1e300. The report shows finite lengths, or the run ends with the message that
// says why; never lengths that are no numbers.
TEST(MethodCommands, MwWeightsBeyondTheDoubleRangeShowNumbersOrTheReason) {
  TempFolder folder;
  const std::string three = folder.Write("three.phy",
                                         "3\n"
                                         "A 0 1e-15 10000\n"
                                         "B 1e-15 0 10000\n"
                                         "C 10000 10000 0\n");
  const std::string m5 = folder.Write("m5.phy", kMatrix5);
  // Every weight (1/D)^100 below 1e-324; and weights from 1e-300 down, one pair at 60000.
  const std::string thousands = folder.Write("thousands.phy",
                                             "6\n"
                                             "a 0 4552 18230 30117 52044 85016\n"
                                             "b 4552 0 16871 28757 50685 83657\n"
                                             "c 18230 16871 0 15012 36939 69912\n"
                                             "d 30117 28757 15012 0 25650 58623\n"
                                             "e 52044 50685 36939 25650 0 44191\n"
                                             "f 85016 83657 69912 58623 44191 0\n");
  const std::string far = folder.Write("far.phy",
                                       "6\n"
                                       "a 0 1000 2500 4000 5500 7000\n"
                                       "b 1000 0 8500 1500 60000 4500\n"
                                       "c 2500 8500 0 6000 7500 9000\n"
                                       "d 4000 1500 6000 0 3000 4500\n"
                                       "e 5500 60000 7500 3000 0 6000\n"
                                       "f 7000 4500 9000 4500 6000 0\n");
  const std::string huge = folder.Write("huge.phy",
                                        "5\n"
                                        "a 0 1e300 1e300 1e300 1e300\n"
                                        "b 1e300 0 1e300 1e300 1e300\n"
                                        "c 1e300 1e300 0 1e300 1e300\n"
                                        "d 1e300 1e300 1e300 0 1e300\n"
                                        "e 1e300 1e300 1e300 1e300 0\n");
  const struct {
    const char* name;
    CommandId command;
    std::string matrix;
    const char* p;  // null: the weight matrix
    std::string refusal;  // empty: a tree of finite lengths
  } cases[] = {
      {"three objects, p = 100", cmd::kReconstructTree, three, "100", MwWeightsTooFarApart(100.0)},
      {"three objects, p = 50", cmd::kReconstructTree, three, "50", MwWeightsTooFarApart(50.0)},
      {"three objects, p = 100, reticulogram", cmd::kReconstructReticulogram, three, "100",
       MwWeightsTooFarApart(100.0)},
      {"three objects, p = -100", cmd::kReconstructTree, three, "-100", MwWeightsTooFarApart(-100.0)},
      {"six objects 4552 ... 85016, p = 100", cmd::kReconstructTree, thousands, "100", ""},
      {"six objects 4552 ... 85016, p = 100, reticulogram", cmd::kReconstructReticulogram, thousands, "100", ""},
      {"values 1000 ... 9000 and 60000, p = 100", cmd::kReconstructTree, far, "100", ""},
      {"weights 1e300", cmd::kReconstructTree, m5, nullptr, ""},
      {"weights 1e300, reticulogram", cmd::kReconstructReticulogram, m5, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartedApp s;
    s.FileOpen(c.matrix);
    if (c.p == nullptr) s.FileOpen(huge);
    ASSERT_EQ(Titles(s).size(), c.p == nullptr ? 2u : 1u);
    s.ui.Clear();
    const char* p = c.p;
    s.ui.QueueDialog(Ok([p](Dialog& d) {
      d.UserClicked(Tree::kMethodMw);
      d.UserClicked(Tree::kMwGlobal);
      if (p == nullptr) {
        d.UserClicked(Tree::kWeightInFile);
        d.UserSelected(Tree::kWeightFile, 1);
      } else {
        d.UserEdited(Tree::kP, p);
      }
    }));
    s.frame.RunCommand(c.command);
    ASSERT_NE(s.app.m_pResultDoc, nullptr);
    const CKauri14Doc& doc = *s.app.m_pResultDoc;
    const std::string report = ReportText(doc);
    EXPECT_EQ(report.find("nan"), std::string::npos) << report;
    const std::string shown = s.ui.Messages().empty() ? "" : s.ui.Messages().back().text;
    if (!c.refusal.empty()) {
      EXPECT_EQ(doc.m_nStatus, -1);
      EXPECT_EQ(shown, c.refusal);
      continue;
    }
    EXPECT_EQ(doc.m_nStatus, 1) << shown;
    EXPECT_TRUE(s.ui.Messages().empty()) << shown;
    if (doc.m_nStatus != 1 || !doc.m_pEdgeLengths) continue;
    EXPECT_GE(doc.m_nEdges, 2 * doc.m_nObjects - 3);
    for (int k = 0; k < doc.m_nEdges; ++k) EXPECT_TRUE(std::isfinite((*doc.m_pEdgeLengths)[k])) << "edge " << k + 1;
  }
}

TEST(ReticulogramAndPartialData, RunOnAMatrixWithTheirOwnKindsTitlesAndCounters) {
  TempFolder folder;
  StartedApp s;
  s.FileOpen(folder.Write("m5.phy", kMatrix5));
  // A tree run first: the other commands count their own runs.
  s.ui.QueueDialog(Ok());
  s.frame.RunCommand(cmd::kReconstructTree);

  // Kmax for n = 5 is 28 - 7 = 21.
  struct RetCase {
    std::function<void(Dialog&)> actions;
    int criterion, K;
  };
  const RetCase retCases[] = {
      {[](Dialog& d) {
         d.UserClicked(Ret::kStopK);
         d.UserEdited(Ret::kMaxReticulations, "2");
       },
       1, 2},
      {[](Dialog& d) {
         d.UserClicked(Ret::kStopK);
         d.UserEdited(Ret::kMaxReticulations, "10000");
       },
       1, 21},
      {[](Dialog& d) { d.UserClicked(Ret::kStopQ2); }, 2, 21},
      {[](Dialog& d) { d.UserClicked(Ret::kStopQ1); }, 1, 21},
  };
  int run = 0;
  for (const RetCase& c : retCases) {
    SCOPED_TRACE(c.K);
    ++run;
    s.ui.QueueDialog(Ok(c.actions));
    s.frame.RunCommand(cmd::kReconstructReticulogram);
    EXPECT_TRUE(s.ui.Messages().empty());
    const std::vector<std::string> titles = Titles(s);
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Fitting_Statistics_R" + std::to_string(run));
    EXPECT_EQ(titles.back(), "Reticulogram" + std::to_string(run));
    CKauri14Doc* report = s.app.m_pResultDoc;
    CKauri14Doc* map = s.app.m_pMapDoc;
    EXPECT_EQ(report->m_nKind, kKindReticulogramReport);
    EXPECT_EQ(map->m_nKind, kKindReticulogramMap);
    EXPECT_EQ(report->m_nRunMode, 1);
    EXPECT_EQ(report->m_nCriterion, c.criterion);
    EXPECT_EQ(report->m_nK, c.K);
    EXPECT_EQ(report->m_nStatus, 1);
    // The map draws the reticulations too.
    EXPECT_GE(report->m_nEdges, 7);
    EXPECT_EQ(map->m_nEdges, report->m_nEdges);
  }

  s.FileOpen(folder.Write("p5.phy", kPartial5));
  const int methods[] = {CPartialDlg::kTriangle, CPartialDlg::kUltrametricNj, CPartialDlg::kAdditiveNj,
                         CPartialDlg::kMethodMw};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    s.ui.QueueDialog(Ok([&](Dialog& d) { d.UserClicked(methods[i]); }));
    s.frame.RunCommand(cmd::kReconstructTreeFromPartialData);
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    const std::vector<std::string> titles = Titles(s);
    EXPECT_EQ(titles[titles.size() - 2], "Fitting_Statistics_T_Miss" + std::to_string(i + 1));
    EXPECT_EQ(titles.back(), "Tree_Miss" + std::to_string(i + 1));
    CKauri14Doc* report = s.app.m_pResultDoc;
    EXPECT_EQ(report->m_nKind, kKindPartialReport);
    EXPECT_EQ(s.app.m_pMapDoc->m_nKind, kKindPartialMap);
    EXPECT_EQ(report->m_nMethod, i + 1);
    EXPECT_EQ(report->m_strWeightFile, report->m_strInputFile);
    EXPECT_EQ(report->m_nStatus, 1);
    EXPECT_TRUE(IsBinaryTree(*report->m_pEdgeVertices, report->m_nEdges, 5));
  }
  EXPECT_EQ(s.app.m_nTreeRuns, 1);
  EXPECT_EQ(s.app.m_nReticulogramRuns, 4);
  EXPECT_EQ(s.app.m_nPartialRuns, 4);
}

// Negative values other than -99 are distances of 0 to the methods, and a distance that a model
// cannot compute is held as 45: neither is a missing value, and both give a tree without a word.
TEST(ReconstructTree, NegativeValuesAndUndefinedSequenceDistancesAreNoMissingValues) {
  TempFolder folder;
  // Kimura 2-parameter has no distance for a and c: every site a transversion.
  const std::string saturated = folder.Write("saturated.phy", "4 10\n"
                                                              "a AAAAAAAAAA\n"
                                                              "b AAAAAAAAAC\n"
                                                              "c CCCCCCCCCC\n"
                                                              "d CCCCCCCCCA\n");
  const std::string negative = folder.Write("negative.phy", "4\n"
                                                            "w 0 1 2 3\n"
                                                            "x -1 0 2 3\n"
                                                            "y 2 -99.5 0 1\n"
                                                            "z 3 3 -0.5 0\n");
  for (const std::string& path : {negative, saturated}) {
    SCOPED_TRACE(path);
    StartedApp s;
    s.FileOpen(path);
    s.ui.Clear();
    s.ui.QueueDialog(Ok([](Dialog& d) { d.UserClicked(Tree::kNoValidation); }));
    s.frame.RunCommand(cmd::kReconstructTree);
    EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
    ASSERT_NE(s.app.m_pResultDoc, nullptr);
    EXPECT_EQ(s.app.m_pResultDoc->m_nStatus, 1);
    ASSERT_NE(s.app.m_pMapDoc, nullptr);
    EXPECT_TRUE(IsBinaryTree(*s.app.m_pResultDoc->m_pEdgeVertices, s.app.m_pResultDoc->m_nEdges, 4));
  }
}

TEST(MethodCommands, BadInputStopsWithAMessageAndLeavesNothingBehind) {
  TempFolder folder;
  const std::string m5 = folder.Write("m5.phy", kMatrix5);
  const std::string m4 = folder.Write("m4.phy", kMatrix4);
  const std::string zeros = folder.Write("zeros.phy", kZeroWeights5);
  const std::string seq = folder.Write("seq.phy", kSequences6);
  const std::string seq5 = folder.Write("seq5.phy", std::string("5 40\n") +
                                                        "a ACGTTGCAAT GCCTAGGCTA ACGGTTACGA TTGCAGCTAA\n"
                                                        "b ACGTTGCAAT GCCTAGGCTG ACGGTTACGA TTGCAGCTGA\n"
                                                        "c ACGTTGCGAT GCCTAGGCTA ACGATTACGA TTGCAGCTAA\n"
                                                        "d ACGATGCGAT GCTTAGGCTA ACGATTACTA TTGAAGCTAA\n"
                                                        "e ACGATGCGTT GCTTAGCCTA ACGATTCCTA TTGAAGCTTA\n");
  const std::string partial = folder.Write("p5.phy", kPartial5);
  const std::string spelled = folder.Write("s5.phy", kPartialSpelled5);
  // The only missing value in the last pair of the matrix, (d, e).
  const std::string last =
      folder.Write("l5.phy", "5\na 0 3 7 8 9\nb 3 0 6 7 8\nc 7 6 0 5 4\nd 8 7 5 0 -99\ne 9 8 4 -99 0\n");
  const std::string sizeMessage = "The weight matrix m4.phy does not have the size of the data (";
  const std::string partialData = ". A matrix with missing values is read by \"Reconstruct a tree from partial data\".";
  // MW with weights from the second matrix of the lists.
  auto mwWithWeights = [](int input) {
    return [input](Dialog& d) {
      if (input >= 0) d.UserSelected(Tree::kInputFile, input);
      d.UserClicked(Tree::kMethodMw);
      d.UserClicked(Tree::kWeightInFile);
      d.UserSelected(Tree::kWeightFile, 1);
    };
  };
  struct Case {
    const char* what;
    std::vector<std::string> files;  // opened in order
    CommandId command;
    std::function<void(Dialog&)> actions;
    std::string message;  // the last message, or its beginning
  };
  const Case cases[] = {
      {"weights of 4 objects for a matrix of 5",
       {m5, m4},
       cmd::kReconstructTree,
       mwWithWeights(0),
       sizeMessage + "5 objects)."},
      {"weights of 4 objects for 6 sequences",
       {m5, m4, seq},
       cmd::kReconstructTree,
       mwWithWeights(2),
       sizeMessage + "6 objects)."},
      {"reticulogram weights of 4 objects",
       {m5, m4},
       cmd::kReconstructReticulogram,
       mwWithWeights(0),
       sizeMessage + "5 objects)."},
      // Zero weights leave MW no pair to start from: the reference tree of the validation fails.
      {"a failed run inside validation",
       {m4, zeros, seq5},
       cmd::kReconstructTree,
       mwWithWeights(-1),
       "The branch validation was stopped: a tree could not be built from the data."},
      // A missing value would be taken as a distance of 0.
      {"a missing value for a tree",
       {m5, partial},
       cmd::kReconstructTree,
       [](Dialog& d) { d.UserSelected(Tree::kInputFile, 1); },
       "\"Reconstruct a tree\" cannot use the matrix p5.phy: it holds missing values (-99), such as the distance "
       "between c and e" + partialData},
      {"a missing value for a tree by MW",
       {spelled},
       cmd::kReconstructTree,
       [](Dialog& d) { d.UserClicked(Tree::kMethodMw); },
       "\"Reconstruct a tree\" cannot use the matrix s5.phy: it holds missing values (-99), such as the distance "
       "between a and b" + partialData},
      {"a missing value for a reticulogram",
       {spelled},
       cmd::kReconstructReticulogram,
       {},
       "\"Reconstruct a reticulogram\" cannot use the matrix s5.phy: it holds missing values (-99), such as the "
       "distance between a and b" + partialData},
      {"a missing value in the last pair for a tree",
       {last},
       cmd::kReconstructTree,
       {},
       "\"Reconstruct a tree\" cannot use the matrix l5.phy: it holds missing values (-99), such as the distance "
       "between d and e" + partialData},
      {"a missing value in the last pair for a reticulogram",
       {last},
       cmd::kReconstructReticulogram,
       {},
       "\"Reconstruct a reticulogram\" cannot use the matrix l5.phy: it holds missing values (-99), such as the "
       "distance between d and e" + partialData},
      {"a protein model on nucleotides",
       {seq},
       cmd::kReconstructTree,
       [](Dialog& d) { d.UserSelected(Tree::kSeqModel, 6); },
       "This method is not applicable with nucleotides"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempDir temp(folder.Path(std::string("tmp-") + std::to_string(&c - cases)));
    StartedApp s;
    for (const std::string& file : c.files) s.FileOpen(file);
    s.ui.Clear();
    const std::size_t documents = s.app.Documents().size();
    s.ui.QueueDialog(Ok(c.actions));
    s.frame.RunCommand(c.command);
    ASSERT_FALSE(s.ui.Messages().empty());
    EXPECT_EQ(s.ui.MessageTexts().back().substr(0, c.message.size()), c.message);
    EXPECT_EQ(s.app.Documents().size(), documents);
    EXPECT_TRUE(Results(s).empty());
    EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);
    EXPECT_EQ(ReplicateFolders(temp.dir()), 0);
  }

  // Without an input of their kind the commands say so and open nothing.
  StartedApp s;
  s.app.OnReconstructReticulogram();
  s.app.OnReconstructTreeFromPartialData();
  s.app.OnReconstructTree();
  EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{
                                     "You have to open at least one distance file before this operation",
                                     "You have to open at least one distance file before this operation",
                                     "You have to open at least one distance or sequence file before this operation"}));
  EXPECT_TRUE(s.ui.Dialogs().empty());
  EXPECT_TRUE(s.app.Documents().empty());
}

}  // namespace
}  // namespace kauri
