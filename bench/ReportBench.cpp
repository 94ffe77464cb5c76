// Timings of one paint of a tree report whose fitted distances are shown (n = 1000: about
// 500 000 values): the whole report, as the bitmap copy draws it, against one screen of 800 x 600
// at the middle of the report and at the middle of its matrix, as a window scrolled there paints
// it. And its printing at n = 400 and 3000: the count of the pages as a print begins, and one
// printed page, the pages taken in turn from all over the report. Recording surfaces, fixed text
// metrics. Run: build/bench/bench_report
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "app/ResultReport.h"
#include "platform/RecordingSurface.h"
#include "platform/RecordingUi.h"

namespace {

using namespace kauri;

const Font kScreenFont{"Times New Roman", 16};

// A tree report of n objects with every output: random fitted distances (fixed seed) and a
// caterpillar's 2n - 3 edges.
void FillReport(CKauri14Doc& doc, int n) {
  doc.m_nKind = kKindTreeReport;
  doc.m_strOutputChoice = "SD+T";
  doc.m_strInputFile = "bench.txt";
  doc.m_nMethod = 2;
  doc.m_nObjects = n;
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> value(0.1, 10.0);
  doc.m_pTreeDistances = MakePacked(n);
  for (std::size_t k = 1; k < doc.m_pTreeDistances->size(); ++k) (*doc.m_pTreeDistances)[k] = value(rng);
  auto vertices = std::make_shared<std::vector<std::int32_t>>();
  auto lengths = std::make_shared<std::vector<double>>();
  for (int k = 1; k <= n; ++k) {
    const int inner = n + std::clamp(k - 1, 1, n - 2);
    vertices->insert(vertices->end(), {inner, k});
    lengths->push_back(value(rng));
  }
  for (int v = n + 1; v < 2 * n - 2; ++v) {
    vertices->insert(vertices->end(), {v, v + 1});
    lengths->push_back(value(rng));
  }
  doc.m_pEdgeVertices = vertices;
  doc.m_pEdgeLengths = lengths;
  doc.m_nEdges = 2 * n - 3;
  doc.m_stats = {1.5, 0.25, 2.0, 100.0};
}

struct Report {
  explicit Report(int n) : app(ui), doc(app) { FillReport(doc, n); }
  RecordingUi ui;
  CKauri14App app;
  CKauri14Doc doc;
};

enum class Shown { Whole, MiddleScreen, MatrixScreen };

// The y the screen is centred on: the middle of the report, or of its matrix (the row of
// object n / 2, whose label is drawn at x = 4 with the fixed metrics).
int ScreenCentre(const CKauri14Doc& doc, Shown shown) {
  RecordingSurface probe;
  probe.SelectFont(kScreenFont);
  DrawReport(probe, doc, 0);
  if (probe.Primitives().empty()) return 0;
  if (shown == Shown::MatrixScreen) {
    const std::string row = std::to_string(doc.m_nObjects / 2) + " ";
    for (const DrawnPrimitive& p : probe.Primitives()) {
      if (p.points.front().x == 4 && p.text.starts_with(row)) return p.points.front().y;
    }
  }
  return probe.Primitives().back().points.front().y / 2;
}

void PaintReport(benchmark::State& state, Shown shown) {
  const Report report(static_cast<int>(state.range(0)));
  RecordingSurface surface({800, 600});
  surface.SelectFont(kScreenFont);
  if (shown != Shown::Whole) {
    const int centre = ScreenCentre(report.doc, shown);
    surface.SetVisibleBox(Rect{0, centre - 300, 800, centre + 300});
  }
  std::size_t pieces = 0;
  for (auto _ : state) {
    surface.Clear();
    DrawReport(surface, report.doc, 0);
    pieces = surface.Primitives().size();
    benchmark::DoNotOptimize(pieces);
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

void Args(benchmark::internal::Benchmark* b) { b->Arg(1000)->Unit(benchmark::kMillisecond); }

// A page of 8 x 11 inches at 600 dots per inch, text of a printer font of about 10 points there.
const PageSetup kPage{{0, 0, 4800, 6600}, {600, 600}, 6600, 1.0};
const FixedTextMeasurer kPrinterFont(40, 80);

RecordingSurface PrinterPage() {
  RecordingSurface surface({kPage.printable.right, kPage.printable.bottom}, true, kPrinterFont);
  surface.SetDotsPerInch(kPage.dotsPerInch);
  surface.SetVisibleBox(kPage.printable);
  return surface;
}

// The count of the pages as a print begins.
void CountPages(benchmark::State& state) {
  Report report(static_cast<int>(state.range(0)));
  CKauri14View view(report.doc);
  int pages = 0;
  for (auto _ : state) {
    pages = view.BeginPrinting(kPage, PrinterPage());
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = pages;
}

// One printed page, the pages taken in turn from all over the report.
void PrintPage(benchmark::State& state) {
  Report report(static_cast<int>(state.range(0)));
  CKauri14View view(report.doc);
  const int pages = view.BeginPrinting(kPage, PrinterPage());
  RecordingSurface surface = PrinterPage();
  // A step through the pages that visits them all, far apart, before it comes back.
  int step = pages / 7 + 1;
  while (std::gcd(step, pages) != 1) ++step;
  int page = 0;
  std::size_t pieces = 0;
  for (auto _ : state) {
    surface.Clear();
    view.PrintPage(surface, kPage, page + 1);
    pieces += surface.Primitives().size();
    page = (page + step) % pages;
  }
  state.counters["pages"] = pages;
  state.counters["pieces"] = static_cast<double>(pieces) / static_cast<double>(state.iterations());
}

BENCHMARK(CountPages)->Arg(400)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintPage)->Arg(400)->Arg(3000)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(PaintReport, Whole, Shown::Whole)->Apply(Args);
BENCHMARK_CAPTURE(PaintReport, MiddleScreen, Shown::MiddleScreen)->Apply(Args);
BENCHMARK_CAPTURE(PaintReport, MatrixScreen, Shown::MatrixScreen)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
