// A large matrix in the application, as a user meets it: n = 3000 objects, the distances of
// random points in six dimensions with 5 decimals (72 MB, PHYLIP layout; KAURI_BENCH_MATRIX names
// another file). Timed on the recording windows with fixed text metrics, every window painting a
// screen of 1400 x 900 as the window shows it:
//   Open             File Open: the file read, checked and registered, its listing window opened
//   Listing/...      the listing's first paint (the file read for the window), then one screen of
//                    it at the top, the middle and the end
//   Command          "Reconstruct a tree" with the dialog's defaults (NJ, statistics, the fitted
//                    distances, the map) from OK to the first paints of its two windows and the
//                    listing's repaint
//   Stage/...        the command's stages one by one: the method, the refit, the statistics, the
//                    report's extent with its matrix, the report's first screen, the map's layout and
//                    its first paint
//   Driver/...       kauri_tree's computation for the same file: the file read and the tree built
//                    with the refit (nj) and without it (nj --norefit)
// A matrix that cannot be read or does not open as a listing is each benchmark's error, with the
// application's message or the reader's; the others run on. A standard output or a --benchmark_out
// file that is the matrix (by another path or a link too) is refused before anything runs, exit 2.
// Run: build/bench/bench_command
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "app/MainFrm.h"
#include "app/ResultReport.h"
#include "bench/DistanceFile.h"
#include "bench/ProgramMain.h"
#include "bench/SilentUi.h"
#include "bench/TreeRun.h"
#include "engine/MyFunctions.h"
#include "platform/FileWrite.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingSurface.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"

namespace {

using namespace kauri;

constexpr int kObjects = 3000;
constexpr Size kScreen{1400, 900};

constexpr const char* kProgram = "bench_command";

// The matrix file the benchmarks read: the one KAURI_BENCH_MATRIX names, or the one in the
// temporary folder (which MatrixPath writes when it is not there).
bool MatrixGiven() {
  const char* given = std::getenv("KAURI_BENCH_MATRIX");
  return given != nullptr && *given != '\0';
}
std::string MatrixFileName() {
  if (MatrixGiven()) return std::getenv("KAURI_BENCH_MATRIX");
  return (std::filesystem::temp_directory_path() / "kauri_bench_points_3000.phy").string();
}

// The matrix in the temporary folder written whole, through a temporary beside it, so that runs
// at once each write their own and none is ever left cut short; false after "bench_command: cannot
// write PATH: reason".
bool WriteMatrixFile(const std::string& file) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> points(static_cast<std::size_t>(kObjects) * 6);
  for (double& x : points) x = unit(rng);
  const auto write = [&](std::FILE* out) {
    const std::string count = std::to_string(kObjects) + "\n";
    if (std::fwrite(count.data(), 1, count.size(), out) != count.size()) return false;
    char value[32];
    std::string row;
    for (int i = 0; i < kObjects; ++i) {
      row.assign(1, 'T');
      row += std::to_string(i + 1);
      for (int j = 0; j < kObjects; ++j) {
        double sum = 0.0;
        for (int d = 0; d < 6; ++d) {
          const double e = points[static_cast<std::size_t>(i) * 6 + d] - points[static_cast<std::size_t>(j) * 6 + d];
          sum += e * e;
        }
        std::snprintf(value, sizeof value, " %.5f", std::sqrt(sum));
        row += value;
      }
      row += "\n";
      if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return false;
    }
    return true;
  };
  std::string error;
  if (WriteFileReplacing(file, write, error)) return true;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, file.c_str(), error.c_str());
  return false;
}

// The matrix file, written once into the temporary folder when KAURI_BENCH_MATRIX names none and
// it is not there (tried once: when it cannot be written, the benchmarks say the file is missing).
const std::string& MatrixPath() {
  static const std::string path = [] {
    const std::string file = MatrixFileName();
    if (!MatrixGiven() && !std::filesystem::exists(file)) (void)WriteMatrixFile(file);
    return file;
  }();
  return path;
}

// The application on recording windows of a screen's size, with the matrix open.
struct Session {
  Session() {
    window.SetClientSize(kScreen);
    app.InitInstance(window, {});
  }
  void Open() {
    ui.QueueFileName(MatrixPath());
    frame.RunCommand(cmd::kFileOpen);
    listing = app.m_pResultDoc;
  }
  // The tree command with the dialog as it opens.
  void ReconstructTree() {
    ui.QueueDialog(RecordingUi::PressOk());
    frame.RunCommand(cmd::kReconstructTree);
    report = app.m_pResultDoc;
    map = app.m_pMapDoc;
  }
  // One paint of a document's window, showing the screen whose top is `top`.
  static std::size_t Paint(CKauri14Doc* doc, int top = 0) {
    if (doc == nullptr || doc->Views().empty()) return 0;
    RecordingSurface surface(kScreen);
    surface.SetVisibleBox(Rect{0, top, kScreen.cx, top + kScreen.cy});
    doc->Views().front()->OnPaint(surface);
    return surface.Primitives().size();
  }

  RecordingUi ui;
  InMemorySettings settings;
  RecordingMainWindow window;
  CKauri14App app{ui, &settings};
  CMainFrame frame{app, window};
  CKauri14Doc* listing = nullptr;
  CKauri14Doc* report = nullptr;
  CKauri14Doc* map = nullptr;
};

// The error of a benchmark whose session has no `doc`: what the application said last.
void SkipWithout(benchmark::State& state, const Session& session, const char* what) {
  const std::vector<std::string> messages = session.ui.MessageTexts();
  std::string error = std::string(what) + " (" + MatrixPath() + ")";
  if (!messages.empty()) error += ": " + messages.back();
  std::replace(error.begin(), error.end(), '\n', ' ');
  state.SkipWithError(error.c_str());
}

// Whether the session's matrix opened as a listing; when not, the benchmark's error says why.
bool OpenedAsListing(benchmark::State& state, const Session& session) {
  if (session.listing != nullptr) return true;
  SkipWithout(state, session, "the matrix did not open as a listing");
  return false;
}

void Open(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Session>();
    state.ResumeTiming();
    session->Open();
    state.PauseTiming();
    if (!OpenedAsListing(state, *session)) break;
    session.reset();
    state.ResumeTiming();
  }
}

void ListingFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Session>();
    session->Open();
    if (!OpenedAsListing(state, *session)) break;
    state.ResumeTiming();
    benchmark::DoNotOptimize(Session::Paint(session->listing));
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
}

enum class Where { Top, Middle, End };

void ListingScreen(benchmark::State& state, Where where) {
  Session session;
  session.Open();
  if (!OpenedAsListing(state, session)) return;
  Session::Paint(session.listing);
  const int height = session.listing->Views().front()->m_sizeReport.cy;
  const int top = where == Where::Top ? 0 : where == Where::Middle ? height / 2 : height - kScreen.cy;
  std::size_t lines = 0;
  for (auto _ : state) lines = Session::Paint(session.listing, top);
  state.counters["lines"] = static_cast<double>(lines);
}

// From OK in the dialog to the first paints of the report and the map and the listing's repaint.
void Command(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Session>();
    session->Open();
    if (!OpenedAsListing(state, *session)) break;
    Session::Paint(session->listing);
    state.ResumeTiming();
    session->ReconstructTree();
    Session::Paint(session->report);
    Session::Paint(session->map);
    Session::Paint(session->listing);
    state.PauseTiming();
    if (session->map == nullptr) {
      SkipWithout(state, *session, "the command opened no map");
      break;
    }
    session.reset();
    state.ResumeTiming();
  }
}

// The matrix read into `file` for a tree; empty, or the benchmark's error.
std::string ReadMatrix(bench::DistanceFile& file) {
  std::string fault = bench::ReadDistanceFile(MatrixPath(), file);
  if (fault.empty() && file.n < 2) fault = "a tree needs at least two objects";
  return fault.empty() ? fault : "the matrix cannot be read (" + MatrixPath() + "): " + fault;
}

// The engine's stages as the runner takes them for a plain NJ tree, on the matrix when it could
// be read.
struct EngineStages {
  EngineStages() : context(ui), engine(context), file(), D(), T() {
    fault = ReadMatrix(file);
    if (!fault.empty()) return;
    n = file.n;
    engine.m_n = n;
    engine.m_nMethod = kMethodNj;
    dCells.resize(PackedSize(n));
    tCells.resize(PackedSize(n));
    vertices.resize(2 * (2 * n - 3));
    lengths.resize(2 * n - 3);
    D = TriangleView(dCells.data(), n);
    T = TriangleView(tCells.data(), n);
  }
  // Whether the matrix was read; the benchmark's error otherwise.
  bool Loaded(benchmark::State& state) const {
    if (!fault.empty()) state.SkipWithError(fault.c_str());
    return fault.empty();
  }
  void Unpack() {
    std::copy(file.packed.data(), file.packed.data() + PackedSize(n), dCells.begin());
    for (double& v : dCells) v = v < 0 ? 0.0 : v;
    s = engine.ScaleMatrix(D);
  }

  bench::SilentUi ui;
  EngineContext context;
  CMyFunctions engine;
  bench::DistanceFile file;
  std::string fault;
  int n = 0;
  double s = 0;
  std::vector<double> dCells, tCells, lengths;
  std::vector<std::int32_t> vertices;
  TriangleView D, T;
};

void StageMethod(benchmark::State& state) {
  EngineStages e;
  if (!e.Loaded(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    e.Unpack();
    state.ResumeTiming();
    e.engine.RunAgglomerativeOnTriangle(kMethodNj, e.D, e.T);
  }
}

void StageRefit(benchmark::State& state) {
  EngineStages e;
  if (!e.Loaded(state)) return;
  e.Unpack();
  e.engine.RunAgglomerativeOnTriangle(kMethodNj, e.D, e.T);
  const std::vector<double> method = e.tCells;
  for (auto _ : state) {
    state.PauseTiming();
    e.Unpack();
    e.tCells = method;
    state.ResumeTiming();
    e.engine.RefitEdgeLengthsUnitWeights(e.D, e.T, e.T, 3 * e.n, e.vertices, e.lengths);
  }
}

void StageStatistics(benchmark::State& state) {
  EngineStages e;
  if (!e.Loaded(state)) return;
  e.Unpack();
  e.engine.RunAgglomerativeOnTriangle(kMethodNj, e.D, e.T);
  e.Unpack();
  e.engine.RefitEdgeLengthsUnitWeights(e.D, e.T, e.T, 3 * e.n, e.vertices, e.lengths);
  FitStatistics stats;
  for (auto _ : state) {
    e.engine.ComputeFitStatistics(e.D, e.T, stats, e.lengths, 2 * e.n - 3);
    benchmark::DoNotOptimize(stats);
  }
}

// One session with the command run, shared by the stages of the windows; none, after the
// benchmark's error, when the command opened no report and map.
Session* Ran(benchmark::State& state) {
  static Session* session = [] {
    auto* s = new Session;
    s->Open();
    if (s->listing != nullptr) s->ReconstructTree();
    return s;
  }();
  if (session->report != nullptr && session->map != nullptr) return session;
  SkipWithout(state, *session, session->listing == nullptr ? "the matrix did not open as a listing"
                                                           : "the command opened no report and map");
  return nullptr;
}

void StageReportExtent(benchmark::State& state) {
  Session* s = Ran(state);
  if (s == nullptr) return;
  const FixedTextMeasurer measurer;
  for (auto _ : state) benchmark::DoNotOptimize(ReportExtent(*s->report, measurer, Font{"Times New Roman", 16}));
}

void StageReportScreen(benchmark::State& state) {
  Session* s = Ran(state);
  if (s == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(Session::Paint(s->report));
}

void StageMapLayout(benchmark::State& state) {
  Session* s = Ran(state);
  if (s == nullptr) return;
  const FixedTextMeasurer measurer;
  for (auto _ : state) {
    s->map->m_bNewLayout = 1;
    benchmark::DoNotOptimize(s->map->LayOutMap(measurer, Rect{0, 0, kScreen.cx, kScreen.cy}));
  }
}

void StageMapPaint(benchmark::State& state) {
  Session* s = Ran(state);
  if (s == nullptr) return;
  for (auto _ : state) {
    s->map->m_bNewLayout = 1;
    benchmark::DoNotOptimize(Session::Paint(s->map));
  }
}

void Driver(benchmark::State& state, bool refit) {
  for (auto _ : state) {
    bench::DistanceFile file;
    if (const std::string fault = ReadMatrix(file); !fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
    bench::SilentUi ui;
    EngineContext context(ui);
    CMyFunctions engine(context);
    bench::TreeBuffers buffers(file.n, refit);
    const std::span<double> matrix(file.packed.data(), file.packed.size());
    const int status = refit ? bench::RunWholeMethod(engine, matrix, file.n, kMethodNj, buffers)
                             : bench::RunMethodWithoutRefit(engine, matrix, file.n, kMethodNj, buffers);
    if (status != 1) {
      state.SkipWithError("the engine failed");
      break;
    }
  }
}

void Once(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
}
void Often(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime(); }

BENCHMARK(Open)->Apply(Once);
BENCHMARK(ListingFirstPaint)->Name("Listing/FirstPaint")->Apply(Once);
BENCHMARK_CAPTURE(ListingScreen, Top, Where::Top)->Name("Listing/Screen/Top")->Apply(Often);
BENCHMARK_CAPTURE(ListingScreen, Middle, Where::Middle)->Name("Listing/Screen/Middle")->Apply(Often);
BENCHMARK_CAPTURE(ListingScreen, End, Where::End)->Name("Listing/Screen/End")->Apply(Often);
BENCHMARK(Command)->Apply(Once);
BENCHMARK(StageMethod)->Name("Stage/Method")->Apply(Once);
BENCHMARK(StageRefit)->Name("Stage/Refit")->Apply(Once);
BENCHMARK(StageStatistics)->Name("Stage/Statistics")->Apply(Once);
BENCHMARK(StageReportExtent)->Name("Stage/ReportExtent")->Apply(Once);
BENCHMARK(StageReportScreen)->Name("Stage/ReportScreen")->Apply(Once);
BENCHMARK(StageMapLayout)->Name("Stage/MapLayout")->Apply(Once);
BENCHMARK(StageMapPaint)->Name("Stage/MapPaint")->Apply(Once);
BENCHMARK_CAPTURE(Driver, NJ, true)->Name("Driver/NJ")->Apply(Once);
BENCHMARK_CAPTURE(Driver, NJNoRefit, false)->Name("Driver/NJNoRefit")->Apply(Once);

// Whether the results go neither over the matrix, which is read as the benchmarks run: the
// standard output, and the file of --benchmark_out (or BENCHMARK_OUT, which it stands for).
bool OutputsAreNoInput(int argc, char** argv) {
  const std::vector<std::string> inputs = {MatrixFileName()};
  if (!bench::CheckStandardOutput(kProgram, inputs)) return false;
  std::vector<std::string> outputs;
  if (const char* out = std::getenv("BENCHMARK_OUT"); out != nullptr && *out != '\0') outputs.emplace_back(out);
  constexpr std::string_view kOut = "--benchmark_out=";
  for (int a = 1; a < argc; ++a)
    if (std::string_view(argv[a]).substr(0, kOut.size()) == kOut) outputs.emplace_back(argv[a] + kOut.size());
  for (const std::string& out : outputs)
    if (!bench::OutputIsNoInput(kProgram, out, inputs)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OutputsAreNoInput(argc, argv)) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
