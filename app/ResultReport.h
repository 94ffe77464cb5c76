// The report of a result document (kinds 1, 3, 5, 7 and 9): the run's files and options, the
// method, and on request the fitted tree distances, the edges, the reticulations, the fit
// statistics and the transfers. One walk over the sections feeds both forms: the drawn report
// on a surface and its plain-text copy. Also the scroll extent and the printed page count.
#pragma once

#include <string>

#include "app/Kauri14Doc.h"
#include "platform/Surface.h"
#include "platform/SurfaceTypes.h"
#include "platform/TextMeasurer.h"

namespace kauri {

// Draws the report from y = 0 in the surface's current font, only the lines that meet the
// surface's visible box (the line steps are the same whatever it is). `copyMode` 0 when painting or
// printing (metrics from the surface; on a printer the matrix columns wrap before the right
// edge), 1 for the vector copy (line height 25, unit 3, fixed matrix positions).
void DrawReport(Surface& surface, const CKauri14Doc& doc, int copyMode);

// The text form of the same report, as "Copy as Text File" places it (no terminating NUL).
[[nodiscard]] std::string ReportText(const CKauri14Doc& doc);

// The scroll extent of a report: the box of the text that DrawReport draws in `font` (copy mode 0),
// measured as the window measures it, with a margin; 20 x 20 for a document that is no report.
[[nodiscard]] Size ReportExtent(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font);
// The size of the vector copy of a report (copy mode 1) in `font`.
[[nodiscard]] Size ReportPictureSize(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font);

// The number of pages a printed report takes: estimated for kinds 1 and 3, which also write
// the estimated height into `height`; 1 for every other kind, `height` unchanged.
[[nodiscard]] int ReportPageCount(const CKauri14Doc& doc, const FontMetrics& metrics, int logPixelsY,
                                  int verticalResolution, int& height);

}  // namespace kauri
