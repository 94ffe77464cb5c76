/*
 * Runs a print job page by page, wraps a print in the replacement of a file, and words the message
 * for a failure. RunPrintJob reports a bare outcome; PrintToFile works with any function that
 * returns a PrintResult, and its own result carries the path, which makes PrintFailureMessage
 * choose the wording for a file.
 */
#include "platform/Printing.h"

#include <algorithm>
#include <cstdint>

#include "platform/FileWrite.h"

namespace kauri {

std::string PrintFailureMessage(const PrintResult& result, const std::string& documentName) {
  const std::string reason = result.reason.empty() ? std::string(kPrinterTookNoMorePages) : result.reason;
  if (!result.file.empty()) return "File " + result.file + " cannot be created\n" + reason;
  return "Document " + documentName + " cannot be printed\n" + reason;
}

PrintResult PrintToFile(const std::string& path,
                        const std::function<PrintResult(const std::string& temporary)>& print) {
  // Starts as Failed because a default PrintResult is Cancelled: a target refused before the
  // callback runs would otherwise pass for a cancel.
  PrintResult printed{PrintOutcome::Failed, {}, {}};
  std::string error;
  const bool written = WriteFileReplacingByName(
      path,
      [&](const std::string& temporary, std::string& why) {
        printed = print(temporary);
        why = printed.reason;
        return printed.outcome == PrintOutcome::Printed;
      },
      error);
  if (written) return {PrintOutcome::Printed, path, {}};
  // A cancel also makes the write fail, so it is told apart here. A print that succeeded but could
  // not replace the target ends as Failed with the writer's error.
  if (printed.outcome == PrintOutcome::Cancelled) return {PrintOutcome::Cancelled, path, {}};
  return {PrintOutcome::Failed, path, error};
}

PrintOutcome RunPrintJob(Printable& job, const PageSetup& page, PrintDevice& device, ProgressWindow& progress,
                         const std::string& documentName, PageRange range) {
  progress.SetTitle(documentName.empty() ? "Printing" : "Printing " + documentName);
  progress.SetCancelable(true);
  progress.SetRange(0, 1000);
  progress.SetPosition(0);
  progress.SetLabel("Counting the pages");
  progress.Show();
  progress.Refresh();
  if (progress.CancelRequested()) {
    progress.Hide();
    return PrintOutcome::Cancelled;
  }
  const int count = std::max(1, job.BeginPrinting(page, device.Measure()));
  // The first page is capped at the count, so the clamp below has valid bounds: of 10 pages, a
  // range from 8 to 3 prints page 8 alone.
  const int first = range.from > 0 ? std::min(range.from, count) : 1;
  const int last = range.to > 0 ? std::clamp(range.to, first, count) : count;
  PrintOutcome outcome = PrintOutcome::Printed;
  for (int number = first; number <= last; ++number) {
    progress.SetLabel("Page " + std::to_string(number) + " of " + std::to_string(count));
    // Counts pages already finished: in a range from 3 to 6, page 4 shows 250.
    progress.SetPosition(static_cast<int>(std::int64_t{number - first} * 1000 / (last - first + 1)));
    progress.Refresh();
    if (progress.CancelRequested()) {
      outcome = PrintOutcome::Cancelled;
      break;
    }
    Surface* surface = device.BeginPage();
    if (surface == nullptr) {
      outcome = PrintOutcome::Failed;
      break;
    }
    job.PrintPage(*surface, page, number);
    if (!device.EndPage()) {
      outcome = PrintOutcome::Failed;
      break;
    }
  }
  if (outcome == PrintOutcome::Printed) {
    progress.SetPosition(1000);
    progress.Refresh();
  }
  // Every break above lands here too, so a begun job is ended after a cancel or failure.
  job.EndPrinting();
  progress.Hide();
  return outcome;
}

}  // namespace kauri
