// Printing as the views see it: a job tells how many pages it has for a page setup and paints
// each page on a printer surface. Ui::Print runs the print dialog, the preview or a direct
// print and calls the job.
#pragma once

#include <functional>
#include <string>

#include "platform/ProgressWindow.h"
#include "platform/Surface.h"

namespace kauri {

struct PageSetup {
  Rect printable;            // the printable rectangle of the page, device units
  Size dotsPerInch{600, 600};  // device units per inch, horizontally and vertically
  int pageHeight = 0;        // height of the printable area in device units
  double aspect = 1.0;       // width over height of one device unit
};

class Printable {
 public:
  virtual ~Printable() = default;
  // The number of pages (at least 1). `printer` measures text as the pages will draw it (the
  // printer's font, resolution and page size); nothing is drawn on it.
  virtual int BeginPrinting(const PageSetup& page, const Surface& printer) = 0;
  // Paints page `pageNumber` (from 1) on a surface whose IsPrinting() is true.
  virtual void PrintPage(Surface& surface, const PageSetup& page, int pageNumber) = 0;
  virtual void EndPrinting() {}
};

// The printer of one print run, page after page.
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // Measures text as the pages will draw it; what is drawn on it does not show.
  [[nodiscard]] virtual const Surface& Measure() = 0;
  // The surface of the next page, on a sheet of its own for every page but the first; null when
  // the printer takes no more pages. It serves until EndPage, which is false when the printer did
  // not take the page.
  virtual Surface* BeginPage() = 0;
  [[nodiscard]] virtual bool EndPage() = 0;
};

// The pages that a print dialog chose, from 1; 0 for the first or the last page of the job.
struct PageRange {
  int from = 0;
  int to = 0;
};

enum class PrintOutcome {
  Printed,    // every page of the range
  Cancelled,  // the user pressed Cancel: no page was begun after it
  Failed,     // the printer, or the file printed into, took no more pages
};

// How a print ended, with where it went and why it failed.
struct PrintResult {
  PrintOutcome outcome = PrintOutcome::Cancelled;
  std::string file;    // the file printed to; empty for a printer
  std::string reason;  // why it failed, as a sentence
};

// The reason of a print that ended because the printer took no more pages.
inline constexpr const char* kPrinterTookNoMorePages = "The printer took no more pages.";

// What the user is told of a print that failed: for a file, as a save that failed is told
// ("File ... cannot be created" and the reason on its own line); for a printer, the document's
// name and the reason.
[[nodiscard]] std::string PrintFailureMessage(const PrintResult& result, const std::string& documentName);

// Prints into the file `path` as a file the user asked for is written (WriteFileReplacingByName):
// a target that is a folder, a FIFO, a device or a socket is refused before anything is printed,
// a link is followed and stays a link, and `print` prints into the temporary file whose path it
// is given, which takes the place of the target only once the print is whole. A cancelled or
// failed print leaves no file, and a file that was there as it was. The result names `path`.
[[nodiscard]] PrintResult PrintToFile(const std::string& path,
                                      const std::function<PrintResult(const std::string& temporary)>& print);

// Prints `job` on `device`: counts its pages, then paints those of `range` (within the job's) in
// order. Meanwhile `progress` shows "Printing" and the document's name with the page being printed
// ("Page 3 of 144") and a Cancel button; between pages it is refreshed, so that the windows keep
// painted and the button takes the user's click, after which no page is begun. BeginPrinting and
// EndPrinting go together, once each, unless the user cancelled before the count. The window is
// hidden at the end.
PrintOutcome RunPrintJob(Printable& job, const PageSetup& page, PrintDevice& device, ProgressWindow& progress,
                         const std::string& documentName, PageRange range = {});

enum class PrintMode {
  WithDialog,  // the print dialog first
  Direct,      // the default printer, no dialog
  Preview,     // the print preview window
};

}  // namespace kauri
