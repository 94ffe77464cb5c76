// The sequence road of the commands as a user runs it, on progress windows that keep the longest
// wall-clock gap between two looks at them (bench/PollGaps.h):
//   bench_sequence_runs [--n N] [--sites L] [--replicates R] [--repeat K] [--cancel-after MS]
//       [--threads T] [--only full|cancel]
// "full": "Reconstruct a tree" from N related DNA sequences of L sites (200 x 2000) with R
// bootstrap replicates (100), Neighbor Joining, under each model (Kimura protein on as many
// proteins), and BioNJ under Kimura 2-parameters: the run's time (the least of K runs, 3) and the
// longest gap. "cancel": runs cancelled MS milliseconds (1000) after they began: the bootstrap tree
// with NJ, BioNJ and MW replicates, the replicate gene trees of a complete transfer, the Sequence
// Model distances of 2000 x 10000 sites under F84: the longest gap before the Cancel, the time
// from the Cancel to the command's return, and what the run left (windows, documents, messages,
// replicate folders). One line per run. The data and the runs' files go to a folder of the run's own
// in the temporary folder (TMPDIR), removed at its end.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT_Complete.h"
#include "app/Kauri14.h"
#include "app/MainFrm.h"
#include "bench/PollGaps.h"
#include "bench/ProgramMain.h"
#include "bench/WorkFolder.h"
#include "platform/Dialog.h"
#include "platform/RecordingMainWindow.h"
#include "platform/Settings.h"
#include "sequences/AlignedSequences.h"
#include "tests/sequences/RelatedSequences.h"

namespace {

using namespace kauri;
namespace fs = std::filesystem;
using Tree = CBoxKauriDlg;
using Transfer = CDialog_HGT_Complete;
using Clock = std::chrono::steady_clock;

// PollGapUi with scripted dialogs and a save name.
class ScriptedUi : public bench::PollGapUi {
 public:
  DialogResult RunDialog(Dialog& dialog) override {
    dialog.BeginRun(*this);
    if (script) script(dialog);
    if (!dialog.Ended()) dialog.UserCancel();
    if (!dialog.Ended()) dialog.EndDialog(DialogResult::Cancel);
    return dialog.Result();
  }
  std::optional<std::string> GetSaveFileName(const FileDialogRequest&) override { return saveAs; }
  std::optional<std::string> GetOpenFileName(const FileDialogRequest&) override { return openAs; }
  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    lastMessage = text;
    return PollGapUi::ShowMessage(text, icon, buttons);
  }

  std::function<void(Dialog&)> script;
  std::string lastMessage;
  std::optional<std::string> saveAs, openAs;
};

struct Session {
  Session() {
    app.InitInstance(window, {});
    app.m_resampleClock = [] { return 20240601; };
  }
  ScriptedUi ui;
  InMemorySettings settings;
  RecordingMainWindow window;
  CKauri14App app{ui, &settings};
  CMainFrame frame{app, window};
};

// N sequences related along a balanced tree, each branch changing 5% of the sites, written to
// `path`; false after "bench_sequence_runs: cannot write PATH: reason".
bool WriteFamily(const std::string& path, int n, int sites, bool protein, unsigned seed) {
  return bench::WriteOutputFile(
      "bench_sequence_runs", path,
      test::PhylipText(test::RelatedSequences(n, sites, protein ? "ARNDCQEGHILKMFPSTWYV" : "ACGT", 5, seed), 11));
}

int ReplicateFolders(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("kauri-replicates-", 0) == 0) ++count;
  return count;
}

struct Figures {
  double seconds = 0;
  double longestGapMs = 0;
  long long looks = 0;
  double stopMs = -1;  // from the Cancel to the return, when one was pressed
  int windowsLeft = 0, documentsLeft = 0, messages = 0, foldersLeft = 0;
  std::string lastMessage;
};

// One command in a new session with `files` open; cancelled `cancelAfter` after it began (never
// when 0).
Figures RunCommand(const std::vector<std::string>& files, CommandId command, std::function<void(Dialog&)> script,
                   std::chrono::milliseconds cancelAfter, const fs::path& temp,
                   std::optional<std::string> saveAs = std::nullopt) {
  Session s;
  for (const std::string& f : files) {
    s.ui.openAs = f;
    s.frame.RunCommand(cmd::kFileOpen);
  }
  const std::size_t windows = s.window.Children().size();
  const std::size_t documents = s.app.Documents().size();
  s.ui.script = std::move(script);
  s.ui.saveAs = std::move(saveAs);
  s.ui.gaps = bench::PollGaps{};
  s.ui.gaps.cancelAfter = cancelAfter;
  const Clock::time_point start = Clock::now();
  // Gaps are counted from the first look at a window on.
  s.ui.gaps.start = start;
  s.ui.gaps.last = Clock::time_point::max();
  s.frame.RunCommand(command);
  const Clock::time_point end = Clock::now();
  Figures f;
  f.seconds = std::chrono::duration<double>(end - start).count();
  f.longestGapMs = s.ui.gaps.longestGapMs;
  f.looks = s.ui.gaps.looks;
  if (s.ui.gaps.cancelPressed) f.stopMs = s.ui.gaps.StopMs(end);
  f.windowsLeft = static_cast<int>(s.window.Children().size()) - static_cast<int>(windows);
  f.documentsLeft = static_cast<int>(s.app.Documents().size()) - static_cast<int>(documents);
  f.messages = s.ui.messages;
  f.lastMessage = s.ui.lastMessage;
  f.foldersLeft = ReplicateFolders(temp);
  return f;
}

std::function<void(Dialog&)> TreeScript(int method, int modelIndex, int replicates) {
  return [=](Dialog& d) {
    d.UserClicked(Tree::kBootstrap);
    d.UserEdited(Tree::kReplicates, std::to_string(replicates));
    d.UserClicked(method);
    d.UserSelected(Tree::kSeqModel, modelIndex);
    d.UserClicked(kIdOk);
  };
}

std::function<void(Dialog&)> GeneTreesScript(int replicates) {
  return [=](Dialog& d) {
    d.UserSelected(Transfer::kSpeciesFile, 0);
    d.UserSelected(Transfer::kGeneFile, 1);
    d.UserClicked(Transfer::kBootstrap);
    d.UserEdited(Transfer::kReplicates, std::to_string(replicates));
    d.UserClicked(kIdOk);
  };
}

struct Model {
  const char* name;
  int command;
  bool protein;
};

const std::vector<Model> kModels = {{"uncorrected", kModelUncorrected, false}, {"JC69", kModelJukesCantor, false},
                                    {"tajima_nei", kModelTajimaNei, false},     {"K80", kModelKimura2p, false},
                                    {"tamura", kModelTamura, false},           {"jin_nei", kModelJinNeiGamma, false},
                                    {"kimura_protein", kModelKimuraProtein, true}, {"logdet", kModelLogDet, false},
                                    {"F84", kModelF84, false}};

// Prints and shows one result line; false when it, or an earlier line, could not be written.
bool Line(const std::string& what, const Figures& f) {
  bench::Printf("%s seconds=%.3f longest_gap_ms=%.1f looks=%lld", what.c_str(), f.seconds, f.longestGapMs, f.looks);
  if (f.stopMs >= 0)
    bench::Printf(" stop_ms=%.1f left_windows=%d left_documents=%d messages=%d left_folders=%d", f.stopMs,
                  f.windowsLeft, f.documentsLeft, f.messages, f.foldersLeft);
  bench::Printf("\n");
  return bench::FlushOutput();
}

constexpr const char* kUsage =
    "usage: bench_sequence_runs [--n N] [--sites L] [--replicates R] [--repeat K] [--cancel-after MS]\n"
    "                           [--threads T] [--only full|cancel]\n"
    "  --n, --sites    the sequences of the tree runs, 4 to 2000 and 10 to 100000 (200, 2000)\n"
    "  --replicates    bootstrap replicates, 1 to 10000 (100)\n"
    "  --repeat        runs of each whole run, the least time kept, 1 to 100 (3)\n"
    "  --cancel-after  milliseconds from the start of a run to its Cancel, 1 to 600000 (1000)\n"
    "  --threads       worker threads (KAURI_THREADS), 0 for every processor, 0 to 4096 (0)\n"
    "  --only          the whole runs or the cancelled ones only\n";

int Refuse(const std::string& what) {
  std::cerr << "bench_sequence_runs: " << what << "\n" << kUsage;
  return 2;
}

int Main(int argc, char** argv) {
  long n = 200, sites = 2000, replicates = 100, repeat = 3, cancelAfter = 1000, threads = 0;
  std::string only;
  for (int k = 1; k < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "-h" || option == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (k + 1 >= argc) return Refuse(option + " wants a value");
    if (option == "--only") {
      only = argv[k + 1];
      if (only != "full" && only != "cancel") return Refuse("--only takes full or cancel");
      continue;
    }
    struct Bound {
      const char* name;
      long* value;
      long low, high;
    };
    const Bound bounds[] = {{"--n", &n, 4, 2000},           {"--sites", &sites, 10, 100000},
                            {"--replicates", &replicates, 1, 10000}, {"--repeat", &repeat, 1, 100},
                            {"--cancel-after", &cancelAfter, 1, 600000}, {"--threads", &threads, 0, 4096}};
    const Bound* bound = nullptr;
    for (const Bound& b : bounds)
      if (option == b.name) bound = &b;
    if (bound == nullptr) return Refuse("unexpected argument \"" + option + "\"");
    if (!bench::WholeNumber(argv[k + 1], bound->low, bound->high, *bound->value))
      return Refuse(option + " wants a whole number from " + std::to_string(bound->low) + " to " +
                    std::to_string(bound->high));
  }
  if (threads > 0) setenv("KAURI_THREADS", std::to_string(threads).c_str(), 1);

  std::string error;
  const std::optional<bench::WorkFolder> made = bench::WorkFolder::Make("kauri-bench-sequence-runs", error);
  if (!made) {
    std::cerr << "bench_sequence_runs: " << error << "\n";
    return 2;
  }
  const fs::path& dir = made->Path();
  const fs::path temp = dir / "tmp";
  fs::create_directory(temp);
  setenv("TMPDIR", temp.c_str(), 1);
  const std::string dna = (dir / "dna.phy").string(), gene = (dir / "gene.phy").string(),
                    protein = (dir / "protein.phy").string(), large = (dir / "large.phy").string();
  // A disk that is full: no run could read its data.
  if (!WriteFamily(dna, static_cast<int>(n), static_cast<int>(sites), false, 1) ||
      !WriteFamily(gene, static_cast<int>(n), static_cast<int>(sites), false, 2) ||
      !WriteFamily(protein, static_cast<int>(n), static_cast<int>(sites), true, 3))
    return 2;
  const std::string size = " n=" + std::to_string(n) + " sites=" + std::to_string(sites) +
                           " replicates=" + std::to_string(replicates);
  const int R = static_cast<int>(replicates);

  if (only != "cancel") {
    struct Run {
      const char* method;
      int radio;
      Model model;
    };
    std::vector<Run> runs;
    for (const Model& m : kModels) runs.push_back({"NJ", Tree::kMethodNj, m});
    runs.push_back({"BioNJ", Tree::kMethodBionj, kModels[3]});
    for (const Run& run : runs) {
      Figures best;
      best.seconds = 1e300;
      for (long r = 0; r < repeat; ++r) {
        const Figures f = RunCommand({run.model.protein ? protein : dna}, cmd::kReconstructTree,
                                     TreeScript(run.radio, run.model.command - kModelUncorrected, R),
                                     std::chrono::milliseconds(0), temp);
        if (f.messages != 0 || f.windowsLeft != 2) {
          std::cerr << "bench_sequence_runs: the run " << run.method << " " << run.model.name << " failed: " << f.lastMessage << "\n";
          return 1;
        }
        if (f.seconds < best.seconds) best = f;
      }
      if (!Line(std::string("run=tree_bootstrap method=") + run.method + " model=" + run.model.name + size, best))
        return 0;  // RunGuarded tells why
    }
  }
  if (only != "full") {
    const std::chrono::milliseconds after(cancelAfter);
    const std::string at = " cancel_after_ms=" + std::to_string(cancelAfter);
    for (const auto& [name, radio] : {std::pair{"NJ", Tree::kMethodNj}, std::pair{"BioNJ", Tree::kMethodBionj},
                                      std::pair{"MW", Tree::kMethodMw}})
      if (!Line(std::string("run=tree_bootstrap_cancelled method=") + name + " model=K80" + size + at,
                RunCommand({dna}, cmd::kReconstructTree, TreeScript(radio, kModelKimura2p - kModelUncorrected, R),
                           after, temp)))
        return 0;
    if (!Line("run=gene_trees_cancelled model=K80" + size + at,
              RunCommand({dna, gene}, cmd::kHgtCompleteTransfer, GeneTreesScript(R), after, temp)))
      return 0;
    if (!WriteFamily(large, 2000, 10000, false, 4)) return 2;
    Line("run=sequence_model_cancelled model=F84 n=2000 sites=10000" + at,
         RunCommand({large}, kModelF84, [](Dialog& d) { d.UserClicked(kIdOk); }, after, temp,
                    (dir / "distances.txt").string()));
  }
  return 0;  // RunGuarded checks the output
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("bench_sequence_runs", Main, argc, argv); }
