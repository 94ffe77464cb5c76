// Printing as the views see it: a job tells how many pages it has for a page setup and paints
// each page on a printer surface. Ui::Print runs the print dialog, the preview or a direct
// print and calls the job.
#pragma once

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

enum class PrintMode {
  WithDialog,  // the print dialog first
  Direct,      // the default printer, no dialog
  Preview,     // the print preview window
};

}  // namespace kauri
