// How soon the transfer commands hear their Cancel button. Each kind of run goes through the
// application as a user starts it (File Open of the species and gene data, the command's dialog
// answered, the root-choice dialogs closed with their Cancel, which roots on edge 1), on recording
// windows whose progress windows note every look the run takes at them (a step or a poll,
// bench/PollGaps.h). For each kind:
//   whole      the run to its end: its time, and the longest gap between two looks, from the
//              command's start to its return (the windows are not painted in such a gap), with the
//              windows it lies between
//   cancel     the same run cancelled at 10%, 50% and 90% of the whole run's time (or after the
//              seconds given with --cancel-after): the time from the press of Cancel to the
//              command's return, and the window it was pressed in
// The partial transfers at m = 100 with refitting passes run for many minutes: they are only
// cancelled, after 3 and after 20 seconds, and their longest gap is that of the last of these runs.
// Data: a random species tree of n species (lengths 0.005 to 0.05) and a gene tree two subtree
// moves away; the species matrix is the species tree's path lengths with noise, the gene data the
// gene tree's with noise or, for a validation, 1000 sites of DNA evolved along it. K = 5.
// Run: build/bench/bench_cancel_transfers [--quick] [--only TEXT] [--cancel-after SECONDS]
//   --quick          the smaller sizes only (n = 40, m = 50)
//   --only TEXT      the kinds whose name holds TEXT
//   --cancel-after   cancel each run once after this many seconds instead of at three points;
//                    the whole runs are then not made (long runs need not run to their end), and
//                    the longest gap is that of the cancelled run
// KAURI_THREADS=1 runs everything on one thread. The data and the runs' files go to a folder of the
// run's own in the temporary folder (TMPDIR), removed at its end.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "tests/app/TransferDialogAnswer.h"
#include "app/Kauri14.h"
#include "app/MainFrm.h"
#include "bench/PollGaps.h"
#include "bench/ProgramMain.h"
#include "bench/WorkFolder.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"
#include "tests/hgt/CompleteTransferFixture.h"

namespace {

using namespace kauri;
using Clock = std::chrono::steady_clock;

// The looks of every progress window go to one PollGaps; the windows also keep where the longest
// gap lay and in which window Cancel was pressed.
struct Looks {
  bench::PollGaps gaps;
  std::string title;  // the window of the last look ("" before the first)
  std::string gapFrom, gapTo, cancelledIn;
  void Look(const std::string& window) {
    const double before = gaps.longestGapMs;
    const bool pressed = gaps.cancelPressed;
    gaps.Look();
    if (gaps.longestGapMs > before) {
      gapFrom = title;
      gapTo = window;
    }
    if (!pressed && gaps.cancelPressed) cancelledIn = window;
    title = window;
  }
};

class LookWindow : public bench::PollGapWindow {
 public:
  LookWindow(Looks& looks) : bench::PollGapWindow(looks.gaps), looks_(looks) {}
  void SetTitle(const std::string& title) override { title_ = title; }
  void Refresh() override { looks_.Look(title_); }

 private:
  Looks& looks_;
  std::string title_;
};

class LookUi : public RecordingUi {
 public:
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override { return std::make_unique<LookWindow>(looks); }
  Looks looks;
};

// One kind of run.
struct Kind {
  std::string name;
  int n = 40;
  bool partial = false;
  int level = 0;  // partial: 0 NONE .. 3 HIGH
  int criterion = 0, scenario = 0;
  bool roots = false, constraint = false;
  int validation = 2;  // 0 bootstrap, 1 jackknife, 2 none
  // Runs of many minutes are not made whole: they are cancelled after 3 and after 20 seconds.
  bool cancelOnly = false;
};

std::string Name(int k) { return "s" + std::to_string(k); }

// The species tree's and the gene tree's data in the folder: two matrices, and the gene sequences.
struct Data {
  std::string species, gene, geneSequences;
};

// The data of n species written into `folder`; none after "bench_cancel_transfers: cannot write
// PATH: reason" for the first file that could not be written (the others are not tried).
std::optional<Data> WriteData(const std::filesystem::path& folder, int n) {
  const unsigned seed = 7000 + static_cast<unsigned>(n);
  const testing::RandomTree species = testing::MakeRandomTree(n, seed, 0.005, 0.05);
  std::mt19937 rng(seed * 13 + 1);
  testing::RandomTree gene = species;
  for (int k = 0; k < 2; ++k) gene = testing::MoveSubtree(gene, rng);
  const int m = 2 * n - 3;
  std::uniform_real_distribution<double> noise(-0.002, 0.002);
  // Whether `text` was written whole to `path`.
  const auto write = [](const std::filesystem::path& path, const std::string& text) {
    return kauri::bench::WriteOutputFile("bench_cancel_transfers", path.string(), text);
  };
  auto matrix = [&](const testing::RandomTree& t, const std::filesystem::path& path) {
    const SquareDistances d = testing::TreeMetricOf(t.vertices, t.lengths, m, n);
    std::vector<std::vector<double>> v(static_cast<std::size_t>(n) + 1, std::vector<double>(static_cast<std::size_t>(n) + 1, 0.0));
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) v[i][j] = v[j][i] = std::max(0.0, d[i][j] + noise(rng));
    std::string out = std::to_string(n) + "\n";
    char value[32];
    for (int i = 1; i <= n; ++i) {
      std::string name = Name(i);
      name.resize(10, ' ');
      out += name;
      for (int j = 1; j <= n; ++j) {
        std::snprintf(value, sizeof value, " %.6f", v[i][j]);
        out += value;
      }
      out += "\n";
    }
    return write(path, out);
  };
  Data data;
  data.species = (folder / "species.phy").string();
  data.gene = (folder / "gene.phy").string();
  if (!matrix(species, data.species) || !matrix(gene, data.gene)) return std::nullopt;

  // 1000 sites evolved along the gene tree from vertex n + 1 under Jukes and Cantor.
  constexpr int kSites = 1000;
  const char bases[] = "ACGT";
  std::vector<std::string> sequence(static_cast<std::size_t>(2 * n));
  std::vector<std::vector<std::pair<int, double>>> links(static_cast<std::size_t>(2 * n));
  for (int e = 0; e < m; ++e) {
    const int a = gene.vertices[2 * static_cast<std::size_t>(e)], b = gene.vertices[2 * static_cast<std::size_t>(e) + 1];
    links[static_cast<std::size_t>(a)].push_back({b, gene.lengths[static_cast<std::size_t>(e)]});
    links[static_cast<std::size_t>(b)].push_back({a, gene.lengths[static_cast<std::size_t>(e)]});
  }
  std::string& root = sequence[static_cast<std::size_t>(n) + 1];
  root.resize(kSites);
  for (char& c : root) c = bases[rng() % 4];
  std::vector<std::pair<int, int>> stack{{n + 1, 0}};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  while (!stack.empty()) {
    const auto [v, from] = stack.back();
    stack.pop_back();
    for (const auto& [w, l] : links[static_cast<std::size_t>(v)]) {
      if (w == from) continue;
      const double change = 0.75 * (1.0 - std::exp(-4.0 * l / 3.0));
      std::string s = sequence[static_cast<std::size_t>(v)];
      for (char& c : s)
        if (u(rng) < change) c = bases[rng() % 4];
      sequence[static_cast<std::size_t>(w)] = std::move(s);
      stack.push_back({w, v});
    }
  }
  const std::filesystem::path path = folder / "gene-sequences.phy";
  std::string out = std::to_string(n) + " " + std::to_string(kSites) + "\n";
  for (int i = 1; i <= n; ++i) {
    std::string name = Name(i);
    name.resize(10, ' ');
    out += name + sequence[static_cast<std::size_t>(i)] + "\n";
  }
  data.geneSequences = path.string();
  if (!write(path, out)) return std::nullopt;
  return data;
}

struct Outcome {
  double seconds = 0, longestGapMs = 0, stopMs = -1;
  std::string gapFrom, gapTo, cancelledIn;
  int windows = 0;
  std::vector<std::string> messages;
};

// One run of the kind in a new application; Cancel pressed after `cancelAfter` when positive.
Outcome Run(const Kind& k, const Data& data, const std::filesystem::path& folder, double cancelAfter) {
  LookUi ui;
  InMemorySettings settings;
  RecordingMainWindow window;
  CKauri14App app{ui, &settings};
  CMainFrame frame{app, window};
  Outcome o;
  if (!app.InitInstance(window, {})) {
    o.messages.push_back("the application did not start");
    return o;
  }
  for (const std::string& path : {data.species, k.validation != 2 ? data.geneSequences : data.gene}) {
    ui.QueueFileName(path);
    frame.RunCommand(cmd::kFileOpen);
  }
  const std::size_t windowsBefore = window.Children().size();
  ui.Clear();
  std::filesystem::current_path(folder);
  Looks& looks = ui.looks;
  looks = Looks{};
  looks.gaps.cancelAfter = std::chrono::milliseconds(static_cast<long long>(cancelAfter * 1000));
  ui.QueueDialog(testing::AnswerTransferDialog(k, "5", "100"));
  const Clock::time_point start = Clock::now();
  looks.gaps.start = looks.gaps.last = start;
  frame.RunCommand(k.partial ? cmd::kHgtPartialTransfer : cmd::kHgtCompleteTransfer);
  // The time after the last look counts as a gap too: nothing was painted then either. (No Cancel
  // is pressed there: the run is over.)
  looks.gaps.cancelAfter = std::chrono::milliseconds(0);
  looks.Look("the command's return");
  const Clock::time_point end = looks.gaps.last;
  o.seconds = std::chrono::duration<double>(end - start).count();
  o.longestGapMs = looks.gaps.longestGapMs;
  o.gapFrom = looks.gapFrom.empty() ? "the command's start" : looks.gapFrom;
  o.gapTo = looks.gapTo;
  if (looks.gaps.cancelPressed) {
    o.stopMs = looks.gaps.StopMs(end);
    o.cancelledIn = looks.cancelledIn;
  }
  o.windows = static_cast<int>(window.Children().size() - windowsBefore);
  for (const std::string& m : ui.MessageTexts()) o.messages.push_back(m);
  return o;
}

std::string Short(const std::string& title) {
  const std::string prefix = "Computation in progress. ";
  return title.rfind(prefix, 0) == 0 ? title.substr(prefix.size()) : title;
}

int Main(int argc, char** argv) {
  bool quick = false;
  std::string only;
  double cancelAfter = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--only" && a + 1 < argc) {
      only = argv[++a];
    } else if (arg == "--cancel-after" && a + 1 < argc) {
      char* end = nullptr;
      cancelAfter = std::strtod(argv[++a], &end);
      if (end == argv[a] || *end != '\0' || !(cancelAfter > 0 && cancelAfter < 3600)) {
        std::fprintf(stderr, "bench_cancel_transfers: --cancel-after takes seconds above 0 and below 3600\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: bench_cancel_transfers [--quick] [--only TEXT] [--cancel-after SECONDS]\n");
      return 2;
    }
  }

  std::vector<Kind> kinds;
  const std::vector<int> sizes = quick ? std::vector<int>{40} : std::vector<int>{40, 100};
  for (int n : sizes) {
    const std::string at = " n=" + std::to_string(n);
    kinds.push_back({"complete LS unique" + at, n, false, 0, 1, 0, false, false, 2});
    kinds.push_back({"complete RF unique" + at, n, false, 0, 0, 0, false, false, 2});
    kinds.push_back({"complete LS multiple" + at, n, false, 0, 1, 1, false, false, 2});
    kinds.push_back({"complete RF multiple" + at, n, false, 0, 0, 1, false, false, 2});
    kinds.push_back({"complete RF roots" + at, n, false, 0, 0, 0, true, false, 2});
    kinds.push_back({"complete LS roots" + at, n, false, 0, 1, 0, true, false, 2});
    kinds.push_back({"complete RF constraint" + at, n, false, 0, 0, 0, false, true, 2});
    kinds.push_back({"complete LS bootstrap 100" + at, n, false, 0, 1, 0, false, false, 0});
    kinds.push_back({"complete RF bootstrap 100" + at, n, false, 0, 0, 0, false, false, 0});
    kinds.push_back({"complete RF roots jackknife 100" + at, n, false, 0, 0, 0, true, false, 1});
  }
  const char* const levels[] = {"NONE", "LOW", "MEDIUM", "HIGH"};
  for (int m : quick ? std::vector<int>{50} : std::vector<int>{50, 100})
    for (int level = 0; level < 4; ++level) {
      Kind k{std::string("partial ") + levels[level] + " m=" + std::to_string(m), m, true, level};
      k.cancelOnly = m == 100 && level > 0;
      kinds.push_back(k);
    }

  std::string error;
  const std::optional<kauri::bench::WorkFolder> made = kauri::bench::WorkFolder::Make("kauri-bench-cancel-transfers", error);
  if (!made) {
    std::fprintf(stderr, "bench_cancel_transfers: %s\n", error.c_str());
    return 2;
  }
  const std::filesystem::path& folder = made->Path();
  const std::filesystem::path work = folder / "work";
  std::filesystem::create_directories(work);
  const std::filesystem::path previous = std::filesystem::current_path();

  kauri::bench::Printf("%-36s %9s %12s  %-52s %s\n", "run", "seconds", "longest gap", "between", "Cancel -> return");
  int failures = 0;
  std::vector<std::pair<int, Data>> written;
  for (const Kind& k : kinds) {
    if (!only.empty() && k.name.find(only) == std::string::npos) continue;
    const Data* data = nullptr;
    for (const auto& [n, d] : written)
      if (n == k.n) data = &d;
    if (data == nullptr) {
      const std::filesystem::path sub = folder / std::to_string(k.n);
      std::filesystem::create_directories(sub);
      std::optional<Data> made = WriteData(sub, k.n);
      // A disk that is full: no run could read its data.
      if (!made) return 2;
      written.push_back({k.n, std::move(*made)});
      data = &written.back().second;
    }
    std::vector<double> cancels;
    std::string whole = "-", gap = "-", between = "-";
    if (cancelAfter > 0 || k.cancelOnly) {
      if (cancelAfter > 0) {
        cancels.push_back(cancelAfter);
      } else {
        cancels = {3.0, 20.0};
      }
    } else {
      const Outcome o = Run(k, *data, work, 0);
      if (!o.messages.empty() || o.windows == 0) {
        kauri::bench::Printf("%-36s failed: %s\n", k.name.c_str(), o.messages.empty() ? "no window" : o.messages.front().c_str());
        ++failures;
        std::filesystem::current_path(previous);
        continue;
      }
      char text[64];
      std::snprintf(text, sizeof text, "%.2f", o.seconds);
      whole = text;
      std::snprintf(text, sizeof text, "%.1f ms", o.longestGapMs);
      gap = text;
      between = Short(o.gapFrom) + " / " + Short(o.gapTo);
      for (double f : {0.1, 0.5, 0.9}) cancels.push_back(o.seconds * f);
    }
    // The whole run's files go; a cancelled run must leave the folder empty.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::string stops;
    for (double t : cancels) {
      const Outcome c = Run(k, *data, work, t);
      if (cancelAfter > 0 || k.cancelOnly) {
        // The longest gap up to the run's return after the Cancel.
        char text[64];
        std::snprintf(text, sizeof text, "%.1f ms", c.longestGapMs);
        gap = text;
        between = Short(c.gapFrom) + " / " + Short(c.gapTo);
      }
      char text[160];
      if (c.stopMs < 0) {
        std::snprintf(text, sizeof text, "%s%.2fs: ended first", stops.empty() ? "" : "; ", t);
      } else {
        std::snprintf(text, sizeof text, "%s%.2fs: %.1f ms (%s)", stops.empty() ? "" : "; ", t, c.stopMs,
                      Short(c.cancelledIn).c_str());
        std::filesystem::current_path(previous);
        const auto files = std::distance(std::filesystem::directory_iterator(work), std::filesystem::directory_iterator());
        if (c.windows != 0 || !c.messages.empty() || files != 0) {
          std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text),
                        " LEFT %d windows, %zu messages, %ld files", c.windows, c.messages.size(),
                        static_cast<long>(files));
          ++failures;
        }
      }
      stops += text;
    }
    kauri::bench::Printf("%-36s %9s %12s  %-52s %s\n", k.name.c_str(), whole.c_str(), gap.c_str(), between.c_str(),
                         stops.c_str());
    std::filesystem::current_path(previous);
    // Shown as each kind ends; a line that cannot be written ends the timing.
    if (!kauri::bench::FlushOutput()) break;
  }
  std::filesystem::current_path(previous);
  return failures == 0 ? 0 : 1;  // RunGuarded checks the output
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("bench_cancel_transfers", Main, argc, argv); }
