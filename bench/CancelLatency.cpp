// bench_cancel [--cancel-after SECONDS] [--only RUN] [--list]: how soon the long runs of
// "Reconstruct a tree", "Reconstruct a reticulogram" and "Reconstruct a tree from partial data"
// hear the Cancel button of their progress window. Each run goes through the engine's entry as
// the command calls it, with a progress window that keeps the longest wall-clock gap between two
// looks (a step of the bar or a poll) and presses Cancel at the first look after SECONDS (3 by
// default; 0 never presses it and times the whole run). One line a run: the time before its first
// window; the longest gap (on the wall clock, and in the processor time of the thread that looks),
// with the title and the bar on either side of it; how long the run went on after its window
// closed; and the time from the press to the run's return.
// KAURI_THREADS sets the engine's worker threads (every processor by default).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/PollGaps.h"
#include "bench/ProgramMain.h"
#include "bench/RandomMatrix.h"
#include "engine/MyFunctions.h"
#include "engine/PartialMatrixTree.h"
#include "platform/RunStop.h"

namespace {

using kauri::bench::PollGaps;
using Clock = PollGaps::Clock;

// Where the bar stood: the window's title and the last position set.
struct Place {
  std::string title;
  int position = 0;
};

// The places on either side of the longest gap.
struct GapPlaces {
  Place now, before, after;
  // The longest gap in the processor time of the thread that looks (the machine's other work
  // left out), and where it was.
  double longestCpuGapMs = 0;
  Place cpuBefore, cpuAfter;
  // When the window was last hidden (the run's work after it goes on with no window up).
  bool hidden = false;
  PollGaps::Clock::time_point hiddenAt{};
};

// The processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

class PlacedGapWindow : public kauri::bench::PollGapWindow {
 public:
  PlacedGapWindow(PollGaps& gaps, GapPlaces& places) : PollGapWindow(gaps), gaps_(gaps), places_(places) {}
  void SetTitle(const std::string& title) override { places_.now.title = title; }
  void SetPosition(int position) override { places_.now.position = position; }
  void Hide() override {
    places_.hidden = true;
    places_.hiddenAt = Clock::now();
  }
  void Refresh() override {
    const double gap = std::chrono::duration<double, std::milli>(Clock::now() - gaps_.last).count();
    if (gap > gaps_.longestGapMs) {
      places_.before = lastLook_;
      places_.after = places_.now;
    }
    const double cpu = ThreadCpuMs();
    if (lastCpu_ >= 0 && cpu - lastCpu_ > places_.longestCpuGapMs) {
      places_.longestCpuGapMs = cpu - lastCpu_;
      places_.cpuBefore = lastLook_;
      places_.cpuAfter = places_.now;
    }
    lastCpu_ = cpu;
    PollGapWindow::Refresh();
    lastLook_ = places_.now;
  }

 private:
  PollGaps& gaps_;
  GapPlaces& places_;
  Place lastLook_;
  double lastCpu_ = -1;
};

class PlacedGapUi : public kauri::bench::PollGapUi {
 public:
  std::unique_ptr<kauri::ProgressWindow> CreateProgressWindow() override {
    // The gaps count from the first window on; what went before it is windowMs.
    if (windowMs < 0) {
      gaps.last = Clock::now();
      windowMs = std::chrono::duration<double, std::milli>(gaps.last - gaps.start).count();
    }
    return std::make_unique<PlacedGapWindow>(gaps, places);
  }
  GapPlaces places;
  double windowMs = -1;  // from the start of the run to its first window
};

int EngineThreads() {
  const char* value = std::getenv("KAURI_THREADS");
  return value != nullptr ? std::max(0, std::atoi(value)) : 0;
}

// A tree or reticulogram run of the runner, with progress, as the document starts it.
struct TreeRun {
  int method;
  int mwOption = 1;
  bool reticulogram = false;
  double p = 0.0;  // the dialog's exponent
};

// The result buffers of one run, made before it starts, as the document makes them.
struct Results {
  Results(int n, int K)
      : T(kauri::MakePacked(n)),
        edges(2 * n - 3 + K),
        sums(static_cast<std::size_t>(K) + 1),
        criteria(static_cast<std::size_t>(K) + 1) {}
  kauri::PackedDistances T;
  kauri::FitStatistics stats;
  kauri::EdgeList edges;
  std::vector<double> sums, criteria;
};

int ReticulationsAsked(int n, bool reticulogram) {
  return reticulogram ? (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3 : 0;
}

int RunTree(kauri::EngineContext& context, const kauri::PackedDistances& D, int n, const TreeRun& run, Results& r) {
  const int K = ReticulationsAsked(n, run.reticulogram);
  kauri::CMyFunctions engine(context);
  return engine.RunMethod(D, n, run.method, run.mwOption, 1, {}, run.p, r.T, r.stats, r.edges.vertices,
                          r.edges.lengths, r.edges.count, run.reticulogram ? kauri::kRunModeReticulogram : 0, 1, K,
                          r.sums, r.criteria, true);
}

int RunPartial(kauri::EngineContext& context, const kauri::PackedDistances& D, int n, int method, Results& r) {
  kauri::CPartialMatrixTree tree(context);
  return tree.ReconstructWithMissing(D, n, method, r.T, r.stats, r.edges.vertices, r.edges.lengths);
}

struct Kind {
  const char* name;
  int n;
  std::function<int(kauri::EngineContext&, const kauri::PackedDistances&, int, Results&)> run;
  bool partial = false;
  bool reticulogram = false;
};

std::vector<Kind> Kinds() {
  using namespace kauri;
  auto tree = [](TreeRun r) {
    return [r](EngineContext& c, const PackedDistances& D, int n, Results& out) { return RunTree(c, D, n, r, out); };
  };
  auto partial = [](int method) {
    return [method](EngineContext& c, const PackedDistances& D, int n, Results& out) {
      return RunPartial(c, D, n, method, out);
    };
  };
  return {
      {"mw-global", 400, tree({kMethodMw, 1})},
      {"mw-local", 400, tree({kMethodMw, 2})},
      {"circular-order", 400, tree({kMethodCircularOrder})},
      {"reticulogram-q1", 200, tree({kMethodNj, 1, true}), false, true},
      {"triangle", 300, partial(kPartialTriangle), true},
      {"ultrametric-nj", 300, partial(kPartialUltrametricNj), true},
      {"additive-nj", 300, partial(kPartialAdditiveNj), true},
      {"mw-star", 300, partial(kPartialMwStar), true},
      {"nj", 10000, tree({kMethodNj})},
      {"bionj", 10000, tree({kMethodBioNj})},
  };
}

std::string Describe(const Place& p) {
  std::string title = p.title;
  const std::string prefix = "Computation in progress. ";
  if (title.compare(0, prefix.size(), prefix) == 0) title = title.substr(prefix.size());
  return "[" + title + " " + std::to_string(p.position) + "]";
}

constexpr const char* kUsage = "usage: bench_cancel [--cancel-after SECONDS] [--only RUN] [--list]\n";

// 2 after "bench_cancel: what" and the usage on stderr.
int Refuse(const std::string& what) {
  std::fprintf(stderr, "bench_cancel: %s\n%s", what.c_str(), kUsage);
  return 2;
}

int Run(int argc, char** argv) {
  double cancelAfter = 3.0;
  std::string only;
  const std::vector<Kind> kinds = Kinds();
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--cancel-after") {
      long seconds = 0;
      if (a + 1 >= argc || !kauri::bench::WholeNumber(argv[a + 1], 0, 3600, seconds)) {
        return Refuse("--cancel-after wants a whole number of seconds from 0 to 3600");
      }
      cancelAfter = static_cast<double>(seconds);
      ++a;
    } else if (arg == "--only") {
      if (a + 1 >= argc) return Refuse("--only wants the name of a run (--list names them)");
      only = argv[++a];
      bool known = false;
      for (const Kind& k : kinds) known = known || only == k.name;
      if (!known) return Refuse("no run is called \"" + only + "\" (--list names them)");
    } else if (arg == "--list") {
      for (const Kind& k : kinds) kauri::bench::Printf("%s %d\n", k.name, k.n);
      return 0;  // RunGuarded checks the output
    } else {
      return Refuse("unexpected argument \"" + arg + "\"");
    }
  }
  const int threads = EngineThreads();
  kauri::bench::Printf("%-16s %6s %7s %7s %9s %8s %8s  %-60s %8s %8s %8s\n", "run", "n", "threads", "ran_s",
                       "window_ms", "gap_ms", "cpu_ms", "longest gap (from .. to)", "after_ms", "stop_ms", "looks");
  for (const Kind& kind : kinds) {
    if (!only.empty() && only != kind.name) continue;
    const kauri::PackedDistances D =
        kind.partial ? kauri::bench::RandomTreeWithMissing(kind.n) : kauri::bench::RandomMatrix(kind.n);
    Results results(kind.n, ReticulationsAsked(kind.n, kind.reticulogram));
    PlacedGapUi ui;
    ui.gaps.cancelAfter = std::chrono::milliseconds(static_cast<long long>(cancelAfter * 1000));
    kauri::EngineContext context(ui);
    context.threads = threads;
    ui.gaps.start = ui.gaps.last = Clock::now();
    bool cancelled = false;
    int status = 0;
    try {
      status = kind.run(context, D, kind.n, results);
    } catch (const kauri::RunCancelled&) {
      cancelled = true;
    }
    const Clock::time_point end = Clock::now();
    // A run that ends by itself: the stretch from its last look to the hiding of its window counts
    // too; what follows (with no window up) is after_ms.
    const Clock::time_point closed = ui.places.hidden ? ui.places.hiddenAt : end;
    const double lastStretch = std::chrono::duration<double, std::milli>(closed - ui.gaps.last).count();
    if (!cancelled && lastStretch > ui.gaps.longestGapMs) {
      ui.places.before = ui.places.now;
      ui.places.after = Place{"(closed)", ui.places.now.position};
      ui.gaps.longestGapMs = lastStretch;
    }
    char after[32] = "-";
    if (!cancelled) std::snprintf(after, sizeof after, "%.1f", std::chrono::duration<double, std::milli>(end - closed).count());
    const double ran = std::chrono::duration<double>(end - ui.gaps.start).count();
    const std::string gap = Describe(ui.places.before) + " .. " + Describe(ui.places.after);
    char stop[32] = "-";
    if (cancelled) std::snprintf(stop, sizeof stop, "%.1f", ui.gaps.StopMs(end));
    kauri::bench::Printf("%-16s %6d %7d %7.2f %9.1f %8.1f %8.1f  %-60s %8s %8s %8lld%s\n", kind.name, kind.n, threads,
                         ran, ui.windowMs, ui.gaps.longestGapMs, ui.places.longestCpuGapMs, gap.c_str(), after, stop,
                         ui.gaps.looks, cancelled ? "" : status == 1 ? "  (ended)" : "  (failed)");
    // Shown as each run ends; a line that cannot be written ends the timing.
    if (!kauri::bench::FlushOutput()) break;
  }
  return 0;  // RunGuarded checks the output
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("bench_cancel", Run, argc, argv); }
