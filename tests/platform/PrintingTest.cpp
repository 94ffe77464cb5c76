// The print loop: the pages of a job's range painted in order on a printer, the page being printed
// shown in a progress window whose Cancel stops the print before the next page, and a printer that
// takes no more pages ending it; a print into a file, which goes through a temporary beside it and
// refuses a target that no regular file can replace; what the user is told of a print that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Printing.h"
#include "platform/RecordingSurface.h"
#include "platform/RecordingUi.h"
#include "tests/ScratchTargets.h"
#include "tests/platform/ScratchFolder.h"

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

// A printer that takes `sheets` pages (every page when negative) and keeps what each showed. It
// refuses the next page when it begins, or, `atEnd`, once it was drawn.
class Sheets : public PrintDevice {
 public:
  explicit Sheets(int sheets, bool atEnd = false) : m_sheets(sheets), m_atEnd(atEnd) {}
  [[nodiscard]] const Surface& Measure() override { return m_measure; }
  Surface* BeginPage() override {
    if (!m_atEnd && Full()) return nullptr;
    m_page.emplace(Size{100, 100}, true);
    return &*m_page;
  }
  bool EndPage() override {
    const bool taken = !(m_atEnd && Full());
    if (taken) texts.push_back(m_page->Primitives().empty() ? "" : m_page->Primitives().front().text);
    m_page.reset();
    return taken;
  }
  std::vector<std::string> texts;

 private:
  [[nodiscard]] bool Full() const { return m_sheets >= 0 && static_cast<int>(texts.size()) >= m_sheets; }
  int m_sheets;
  bool m_atEnd;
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
    bool refusedAtEnd;  // the printer refuses a page once it was drawn
    PrintOutcome outcome;
    std::vector<int> printed;  // the pages drawn
    std::vector<std::string> labels;
    std::vector<int> positions;
  } cases[] = {
      {"every page", {}, "", -1, false, PrintOutcome::Printed, {1, 2, 3, 4},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4", "Page 4 of 4"},
       {0, 0, 250, 500, 750, 1000}},
      {"a range", {2, 3}, "", -1, false, PrintOutcome::Printed, {2, 3},
       {"Counting the pages", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 500, 1000}},
      {"a range past the last page", {3, 9}, "", -1, false, PrintOutcome::Printed, {3, 4},
       {"Counting the pages", "Page 3 of 4", "Page 4 of 4"}, {0, 0, 500, 1000}},
      {"a range that begins past the last page", {7, 0}, "", -1, false, PrintOutcome::Printed, {4},
       {"Counting the pages", "Page 4 of 4"}, {0, 0, 1000}},
      {"cancelled at the third page", {}, "Page 3 of 4", -1, false, PrintOutcome::Cancelled, {1, 2},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 250, 500}},
      {"cancelled at the last page of a range", {2, 3}, "Page 3 of 4", -1, false, PrintOutcome::Cancelled, {2},
       {"Counting the pages", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 500}},
      {"a printer that takes two pages", {}, "", 2, false, PrintOutcome::Failed, {1, 2},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 250, 500}},
      {"a printer that does not take the third page drawn", {}, "", 2, true, PrintOutcome::Failed, {1, 2, 3},
       {"Counting the pages", "Page 1 of 4", "Page 2 of 4", "Page 3 of 4"}, {0, 0, 250, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    if (!c.cancelAt.empty()) ui.CancelProgressAtLabel(c.cancelAt);
    FourPages job;
    Sheets printer(c.sheets, c.refusedAtEnd);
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
    if (c.refusedAtEnd) sheets.pop_back();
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

namespace fs = std::filesystem;
using testing::Entries;
using testing::Slurp;

class PrintToFileTest : public testing::ScratchFolderTest {
 protected:
  PrintToFileTest() : ScratchFolderTest("kauri-print") {}
  // A print of one page into the temporary it is given, with what it was given kept.
  std::function<PrintResult(const std::string&)> Printer(PrintOutcome outcome, std::string reason = {}) {
    return [this, outcome, reason](const std::string& temporary) {
      temporaries_.push_back(temporary);
      std::ofstream(temporary, std::ios::binary) << "%PDF page 1";
      return PrintResult{outcome, {}, reason};
    };
  }
  std::vector<std::string> temporaries_;
};

// A folder, a FIFO, a device, a socket (also behind a link), a loop of links or a missing folder:
// refused with the reason before anything is printed, and left as they were.
TEST_F(PrintToFileTest, TargetsThatNoRegularFileCanReplaceAreRefusedBeforeThePrint) {
  fs::create_directories(dir_ / "folder");
  ASSERT_TRUE(testing::MakeFifo((dir_ / "pipe").string()));
  const testing::BoundSocket socket((dir_ / "socket").string());
  ASSERT_TRUE(socket.Bound());
  const bool device = testing::MakeFullDevice((dir_ / "full").string());
  fs::create_symlink("pipe", dir_ / "to pipe");
  fs::create_symlink("loop b", dir_ / "loop a");
  fs::create_symlink("loop a", dir_ / "loop b");
  struct Case {
    const char* label;
    fs::path path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"folder", dir_ / "folder", "Is a directory."},
      {"FIFO", dir_ / "pipe", "Is a FIFO, not a regular file."},
      {"link to a FIFO", dir_ / "to pipe", "Is a FIFO, not a regular file."},
      {"socket", dir_ / "socket", "Is a socket, not a regular file."},
      {"loop of links", dir_ / "loop a", "Too many levels of symbolic links."},
      {"missing folder", dir_ / "missing" / "report.pdf", "No such file or directory."},
  };
  if (device) cases.push_back({"device", dir_ / "full", "Is a device, not a regular file."});
  const std::set<std::string> before = Entries(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PrintResult result = PrintToFile(c.path.string(), Printer(PrintOutcome::Printed));
    EXPECT_EQ(result.outcome, PrintOutcome::Failed);
    EXPECT_EQ(result.file, c.path.string());
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_TRUE(temporaries_.empty());
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
    EXPECT_TRUE(fs::is_socket(dir_ / "socket"));
    EXPECT_TRUE(!device || testing::IsFullDevice((dir_ / "full").string()));
  }
  if (!device) GTEST_SKIP() << "only root may make a device node: the device was not tried";
}

// A print that fails or is cancelled partway leaves no file and a file that was there as it was;
// a whole one takes the file's place, keeping its permissions, through any link, which stays.
TEST_F(PrintToFileTest, OnlyAWholePrintTakesTheFilesPlace) {
  const fs::path target = dir_ / "report.pdf";
  std::ofstream(target) << "the last report";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_directories(dir_ / "links");
  fs::create_symlink("../report.pdf", dir_ / "links" / "report");

  PrintResult result = PrintToFile(target.string(), Printer(PrintOutcome::Failed, kPrinterTookNoMorePages));
  EXPECT_EQ(result.outcome, PrintOutcome::Failed);
  EXPECT_EQ(result.file, target.string());
  EXPECT_EQ(result.reason, kPrinterTookNoMorePages);
  ASSERT_EQ(temporaries_.size(), 1u);
  EXPECT_EQ(fs::path(temporaries_[0]).parent_path(), dir_);
  EXPECT_EQ(Slurp(target), "the last report");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"links", "report.pdf"}));

  result = PrintToFile(target.string(), Printer(PrintOutcome::Cancelled));
  EXPECT_EQ(result.outcome, PrintOutcome::Cancelled);
  EXPECT_EQ(result.reason, "");
  EXPECT_EQ(Slurp(target), "the last report");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"links", "report.pdf"}));

  // Through the link: the temporary beside the file it leads to.
  const fs::path link = dir_ / "links" / "report";
  result = PrintToFile(link.string(), Printer(PrintOutcome::Printed));
  EXPECT_EQ(result.outcome, PrintOutcome::Printed);
  EXPECT_EQ(result.file, link.string());
  ASSERT_EQ(temporaries_.size(), 3u);
  EXPECT_TRUE(fs::equivalent(fs::path(temporaries_[2]).parent_path(), dir_)) << temporaries_[2];
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../report.pdf");
  EXPECT_EQ(Slurp(target), "%PDF page 1");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"links", "report.pdf"}));
  EXPECT_EQ(Entries(dir_ / "links"), std::set<std::string>{"report"});
}

// A folder the user may not write to, holding a file the user may write: nothing is printed,
// the reason is the system's, and the file is left as it was.
TEST_F(PrintToFileTest, AFolderWithoutWriteRightsIsRefusedBeforeThePrint) {
  const fs::path target = dir_ / "report.pdf";
  std::ofstream(target) << "the last report";
  fs::permissions(target, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  PrintResult result;
  {
    const testing::FilesAsNobody nobody;
    if (!nobody.Unprivileged()) GTEST_SKIP() << "a root run that may not take another user's file rights";
    result = PrintToFile(target.string(), Printer(PrintOutcome::Printed));
  }
  EXPECT_EQ(result.outcome, PrintOutcome::Failed);
  EXPECT_EQ(result.reason, "Permission denied.");
  EXPECT_TRUE(temporaries_.empty());
  EXPECT_EQ(Slurp(target), "the last report");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"report.pdf"});
}

TEST(Printing, AFailedPrintIsToldAsAFailedSaveOrWithTheDocumentsName) {
  EXPECT_EQ(PrintFailureMessage({PrintOutcome::Failed, "/tmp/r/report.pdf", "Permission denied."}, "Tree report 1"),
            "File /tmp/r/report.pdf cannot be created\nPermission denied.");
  EXPECT_EQ(PrintFailureMessage({PrintOutcome::Failed, {}, kPrinterTookNoMorePages}, "Tree report 1"),
            "Document Tree report 1 cannot be printed\nThe printer took no more pages.");
}

}  // namespace
}  // namespace kauri
