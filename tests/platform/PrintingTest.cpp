// The print loop: the pages of a job's range painted in order on a printer, the page being printed
// shown in a progress window whose Cancel stops the print before the next page, and a printer that
// takes no more pages ending it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Printing.h"
#include "platform/RecordingSurface.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

// A job of four pages that keeps what it was asked.
class FourPages : public Printable {
 public:
  int BeginPrinting(const PageSetup& /*page*/, const Surface& printer) override {
    ++begun;
    measuredOnPrinter = printer.IsPrinting();
    return 4;
  }
  void PrintPage(Surface& surface, const PageSetup& /*page*/, int pageNumber) override {
    surface.DrawText({10, 10}, "page " + std::to_string(pageNumber));
    printed.push_back(pageNumber);
  }
  void EndPrinting() override { ++ended; }

  int begun = 0;
  int ended = 0;
  bool measuredOnPrinter = false;
  std::vector<int> printed;
};

// A printer that takes `sheets` pages (every page when negative) and keeps what each showed.
class Sheets : public PrintDevice {
 public:
  explicit Sheets(int sheets) : m_sheets(sheets) {}
  [[nodiscard]] const Surface& Measure() override { return m_measure; }
  Surface* BeginPage() override {
    if (m_sheets >= 0 && static_cast<int>(texts.size()) >= m_sheets) return nullptr;
    m_page.emplace(Size{100, 100}, true);
    return &*m_page;
  }
  void EndPage() override {
    texts.push_back(m_page->Primitives().empty() ? "" : m_page->Primitives().front().text);
    m_page.reset();
  }
  std::vector<std::string> texts;

 private:
  int m_sheets;
  RecordingSurface m_measure{{100, 100}, true};
  std::optional<RecordingSurface> m_page;
};

std::vector<std::string> Labels(const RecordingUi& ui) {
  std::vector<std::string> labels;
  for (const ProgressEvent& e : ui.ProgressEvents()) {
    if (e.what == "label") labels.push_back(e.text);
  }
  return labels;
}

TEST(Printing, PagesOfTheRangeInAProgressWindowWhoseCancelStopsThePrint) {
  const struct {
    const char* name;
    PageRange range;
    std::string cancelAt;  // the label at which the user presses Cancel
    int sheets;
    PrintOutcome outcome;
    std::vector<int> printed;
    std::vector<std::string> labels;
    std::vector<int> positions;
  } cases[] = {
      {"every page", {}, "", -1, PrintOutcome::Printed, {1, 2, 3, 4},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4", "Page 4 of 4"},
       {0, 0, 250, 500, 750, 1000}},
      {"a range", {2, 3}, "", -1, PrintOutcome::Printed, {2, 3},
       {"Counting the pages", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 500, 1000}},
      {"a range past the last page", {3, 9}, "", -1, PrintOutcome::Printed, {3, 4},
       {"Counting the pages", "Page 3 of 4", "Page 4 of 4"}, {0, 0, 500, 1000}},
      {"a range that begins past the last page", {7, 0}, "", -1, PrintOutcome::Printed, {4},
       {"Counting the pages", "Page 4 of 4"}, {0, 0, 1000}},
      {"cancelled at the third page", {}, "Page 3 of 4", -1, PrintOutcome::Cancelled, {1, 2},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 250, 500}},
      {"cancelled at the last page of a range", {2, 3}, "Page 3 of 4", -1, PrintOutcome::Cancelled, {2},
       {"Counting the pages", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 500}},
      {"a printer that takes two pages", {}, "", 2, PrintOutcome::Failed, {1, 2},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 250, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    if (!c.cancelAt.empty()) ui.CancelProgressAtLabel(c.cancelAt);
    FourPages job;
    Sheets printer(c.sheets);
    const PageSetup page{{0, 0, 100, 100}, {100, 100}, 100, 1.0};
    {
      const std::unique_ptr<ProgressWindow> progress = ui.CreateProgressWindow();
      EXPECT_EQ(RunPrintJob(job, page, printer, *progress, "Tree report 1", c.range), c.outcome);
    }
    EXPECT_EQ(job.begun, 1);
    EXPECT_EQ(job.ended, 1);
    EXPECT_TRUE(job.measuredOnPrinter);
    EXPECT_EQ(job.printed, c.printed);
    std::vector<std::string> sheets;
    for (const int k : c.printed) sheets.push_back("page " + std::to_string(k));
    EXPECT_EQ(printer.texts, sheets);
    EXPECT_EQ(Labels(ui), c.labels);
    EXPECT_EQ(ui.ProgressPositions(), c.positions);
    const std::vector<ProgressEvent>& events = ui.ProgressEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1].what, "title");
    EXPECT_EQ(events[1].text, "Printing Tree report 1");
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const ProgressEvent& e) { return e.what == "cancelable" && e.a == 1; }));
    // Hidden at the end, then gone with its owner.
    EXPECT_EQ(events[events.size() - 2].what, "hide");
    EXPECT_EQ(events.back().what, "destroy");
  }

  // Cancelled before the pages are counted: the job is not begun.
  RecordingUi ui;
  ui.CancelProgress();
  FourPages job;
  Sheets printer(-1);
  const std::unique_ptr<ProgressWindow> progress = ui.CreateProgressWindow();
  EXPECT_EQ(RunPrintJob(job, PageSetup{}, printer, *progress, ""), PrintOutcome::Cancelled);
  EXPECT_EQ(job.begun, 0);
  EXPECT_EQ(job.ended, 0);
  EXPECT_TRUE(printer.texts.empty());
  EXPECT_EQ(ui.ProgressEvents()[1].text, "Printing");
}

}  // namespace
}  // namespace kauri
