// The report of a result document (kinds 1, 3, 5, 7 and 9): the run's files and options, the
// method, and on request the fitted tree distances, the edges, the reticulations, the fit
// statistics and the transfers. One walk over the sections feeds both forms: the drawn report
// on a surface and its plain-text copy. Also the scroll extent and the printed pages, each drawn
// from its own first line.
#pragma once

#include <string>
#include <vector>

#include "app/Kauri14Doc.h"
#include "platform/Surface.h"
#include "platform/SurfaceTypes.h"
#include "platform/TextMeasurer.h"

namespace kauri {

// Draws the report from y = 0 in the surface's current font, only the lines that meet the
// surface's visible box (the line steps are the same whatever it is), and no further than the
// first line below it. `copyMode` 0 when painting or printing (metrics from the surface; on a
// printer the matrix columns wrap before the right edge), 1 for the vector copy (line height 25,
// unit 3, fixed matrix positions).
void DrawReport(Surface& surface, const CKauri14Doc& doc, int copyMode);

// The text form of the same report, as "Copy as Text File" places it (no terminating NUL).
[[nodiscard]] std::string ReportText(const CKauri14Doc& doc);

// The scroll extent of a report: the box of the text that DrawReport draws in `font` (copy mode 0),
// measured as the window measures it, with a margin; 20 x 20 for a document that is no report.
[[nodiscard]] Size ReportExtent(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font);
// The size of the vector copy of a report (copy mode 1) in `font`.
[[nodiscard]] Size ReportPictureSize(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font);

// The tables of a report whose rows a walk can resume at, in the report's order.
enum ReportLoop : int {
  kTopOfReport = 0,
  kMatrixHeader,
  kMatrixRows,
  kEdgeRows,
  kGeneSupportRows,
  kGeneRootRows,
  kReticulationRows,
  kCriterionRows,
  kTransferRows,
};

// Where the drawing of a printed page starts: a row of one of the report's tables, or an entry of
// a matrix row or of the matrix's header, as the walk over the report stands there, and the height
// of its line. The default is the top of the report.
struct ReportMark {
  ReportLoop loop = kTopOfReport;  // the table
  int row = 0;                     // its row
  int column = 0;                  // the entry of that row to go on from; 0 for the row whole
  int x = 0;                       // where that entry would go before it wraps
  int y = 0;                       // the top of the line the walk is on there
  friend bool operator==(const ReportMark&, const ReportMark&) = default;
};

// How a printed report is cut into pages: page k (from 0) shows the report from tops[k] down to
// tops[k + 1] (the last one `pageHeight` down), moved to the top of the page; its drawing starts
// at starts[k], so that a page is drawn without the pages before it.
struct ReportPages {
  std::vector<int> tops{0};  // at least one page
  std::vector<ReportMark> starts{ReportMark{}};
};
// The pages of the report that DrawReport draws on `printer` (copy mode 0, in the printer's
// current font, wrapped to its width), each `pageHeight` high: every page begins with a line of
// text and shows the next whole lines that fit on it (a line taller than the page alone, cut), so
// that none is blank and the last holds the last line. A document that is no report takes one
// page.
[[nodiscard]] ReportPages PrintedReportPages(const CKauri14Doc& doc, const Surface& printer, int pageHeight);

// Draws what DrawReport draws with copy mode 0 from `from` on, a start that PrintedReportPages
// gave for the same document on a printer of the same font and width: the pieces before it are
// left out, as they lie above the page. Like every drawing of the report, it ends where the rest
// could only lie below the surface's visible box.
void DrawReportFrom(Surface& surface, const CKauri14Doc& doc, const ReportMark& from);

}  // namespace kauri
