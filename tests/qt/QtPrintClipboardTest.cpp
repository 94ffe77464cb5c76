// Printing and the clipboard over Qt: a job's pages end up in a PDF file page by page, a
// printer that cannot start fails the print, a PDF that cannot take a target's place or cannot be
// written whole fails with the reason, and the copies hold SVG, a bitmap and text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/qt/QtUi.h"
#include "tests/ScratchTargets.h"
#include "tests/TimeLimits.h"

#include "QtTestUtil.h"

namespace kauri::qt {
namespace {

// Two pages, each saying its name in a 12-point font, with what the printer told it kept.
class TwoPages : public Printable {
 public:
  int BeginPrinting(const PageSetup& setup, const Surface& printer) override {
    ++begun;
    page = setup;
    measuredPrinting = printer.IsPrinting();
    measuredDots = printer.DotsPerInch();
    return 2;
  }
  void PrintPage(Surface& surface, const PageSetup& /*setup*/, int pageNumber) override {
    numbers.push_back(pageNumber);
    printing = printing && surface.IsPrinting();
    dotsPerInch = surface.DotsPerInch();
    surface.SelectFont(Font{"Arial", surface.DotsPerInch().cy / 6});
    surface.DrawText({page.printable.Width() / 10, page.printable.Height() / 10},
                     pageNumber == 1 ? "Neighbor joining" : "Weighted least squares");
  }
  void EndPrinting() override { ++ended; }

  PageSetup page;
  Size dotsPerInch;
  bool measuredPrinting = false;
  Size measuredDots;
  std::vector<int> numbers;
  bool printing = true;
  int begun = 0;
  int ended = 0;
};

TEST(QtPrint, APrintToPdfHasOnePageForEachPageOfTheJob) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString pdf = folder.filePath("report.pdf");
  QtUi ui;
  ui.PrintToPdf(pdf.toStdString());
  TwoPages job;
  ASSERT_EQ(ui.Print(job, PrintMode::WithDialog, "Kauri report").outcome, PrintOutcome::Printed);

  EXPECT_EQ(job.begun, 1);
  EXPECT_EQ(job.ended, 1);
  EXPECT_EQ(job.numbers, (std::vector<int>{1, 2}));
  EXPECT_TRUE(job.printing);
  // The pages are counted on the printer they are drawn on.
  EXPECT_TRUE(job.measuredPrinting);
  EXPECT_EQ(job.measuredDots, job.page.dotsPerInch);
  // A high-resolution page: the job and its surface agree on the resolution.
  EXPECT_GE(job.page.dotsPerInch.cx, 300);
  EXPECT_EQ(job.dotsPerInch, job.page.dotsPerInch);
  EXPECT_EQ(job.page.printable.left, 0);
  EXPECT_EQ(job.page.printable.top, 0);
  EXPECT_GT(job.page.printable.Width(), 5 * job.page.dotsPerInch.cx);
  EXPECT_EQ(job.page.pageHeight, job.page.printable.Height());
  EXPECT_EQ(job.page.aspect, 1.0);

  const QString info = QString::fromStdString(RunTool("pdfinfo", {pdf}));
  EXPECT_EQ(QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1), "2") << info.toStdString();
  const std::string text = RunTool("pdftotext", {pdf, "-"});
  const std::size_t feed = text.find('\f');
  ASSERT_NE(feed, std::string::npos) << text;
  EXPECT_NE(text.substr(0, feed).find("Neighbor joining"), std::string::npos) << text;
  EXPECT_NE(text.substr(feed).find("Weighted least squares"), std::string::npos) << text;
  EXPECT_EQ(text.substr(feed).find("Neighbor joining"), std::string::npos) << text;
}

TEST(QtPrint, APrinterThatCannotStartFailsThePrint) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QtUi ui;
  const std::string pdf = folder.filePath("missing/folder/report.pdf").toStdString();
  ui.PrintToPdf(pdf);
  TwoPages job;
  const PrintResult result = ui.Print(job, PrintMode::Direct, "Kauri report");
  EXPECT_EQ(result.outcome, PrintOutcome::Failed);
  EXPECT_EQ(result.file, pdf);
  EXPECT_EQ(result.reason, "No such file or directory.");
  EXPECT_TRUE(job.numbers.empty());
}

// Five pages; while the second prints, the user presses Cancel in the progress window, whose
// title and labels are kept.
class CancelledOnPageTwo : public Printable {
 public:
  int BeginPrinting(const PageSetup& /*setup*/, const Surface& /*printer*/) override { return 5; }
  void PrintPage(Surface& surface, const PageSetup& /*setup*/, int pageNumber) override {
    numbers.push_back(pageNumber);
    surface.DrawText({100, 100}, "Page of the job");
    if (pageNumber != 2) return;
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->windowTitle().startsWith(QLatin1String("Printing"))) window = top;
    }
    if (window == nullptr) return;
    title = window->windowTitle();
    for (const QLabel* label : window->findChildren<QLabel*>()) labels.append(label->text());
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (button->text() == QLatin1String("Cancel")) button->click();
    }
  }
  void EndPrinting() override { ++ended; }

  std::vector<int> numbers;
  QString title;
  QStringList labels;
  int ended = 0;
};

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// A PDF print goes to a temporary file that takes the file's name once every page is in: a print
// cancelled in its progress window stops before the next page and leaves no file, or the file
// that was there as it was; a whole print replaces that file, keeping its permissions.
TEST(QtPrint, ACancelledPrintLeavesNoHalfFileAndAWholeOneReplacesTheFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString pdf = folder.filePath("report.pdf");
  QtUi ui;
  ui.PrintToPdf(pdf.toStdString());
  {
    CancelledOnPageTwo job;
    EXPECT_EQ(ui.Print(job, PrintMode::WithDialog, "Kauri report").outcome, PrintOutcome::Cancelled);
    EXPECT_EQ(job.numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(job.ended, 1);
    EXPECT_EQ(job.title, "Printing Kauri report");
    EXPECT_TRUE(job.labels.contains("Page 2 of 5")) << job.labels.join(", ").toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }

  {
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last report");
  }
  const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(pdf, permissions));
  {
    CancelledOnPageTwo job;
    EXPECT_EQ(ui.Print(job, PrintMode::Direct, "Kauri report").outcome, PrintOutcome::Cancelled);
    EXPECT_EQ(FileBytes(pdf), "the last report");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
  }

  TwoPages job;
  ASSERT_EQ(ui.Print(job, PrintMode::WithDialog, "Kauri report").outcome, PrintOutcome::Printed);
  EXPECT_TRUE(FileBytes(pdf).startsWith("%PDF"));
  EXPECT_EQ(QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromStdString(RunTool("pdfinfo", {pdf}))).captured(1),
            "2");
  // The owner, group and others bits (those of the user follow the owner's).
  EXPECT_EQ(QFile::permissions(pdf) & QFileDevice::Permissions(0x7077), permissions);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
}

// A PDF into a folder, a FIFO, a device, a socket or a folder without write rights fails with the
// reason before a page is counted, and leaves the target as it was; through a link the file it
// leads to is the PDF, and the link stays.
TEST(QtPrint, APdfOverATargetThatNoFileCanReplaceFailsBeforeThePrint) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QDir dir(folder.path());
  const std::string base = folder.path().toStdString();
  // Open to everyone, so that only the folder without write rights refuses another user.
  ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
  ASSERT_TRUE(dir.mkdir("folder"));
  ASSERT_TRUE(kauri::testing::MakeFifo(base + "/pipe"));
  const kauri::testing::BoundSocket socket(base + "/socket");
  ASSERT_TRUE(socket.Bound());
  const bool device = kauri::testing::MakeFullDevice(base + "/full");
  ASSERT_TRUE(dir.mkdir("kept"));
  const std::string kept = base + "/kept/report.pdf";
  {
    QFile old(QString::fromStdString(kept));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last report");
  }
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("kept"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                               QFileDevice::ReadOther | QFileDevice::ExeOther));
  const QStringList before = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  const struct {
    const char* label;
    std::string path;
    std::string reason;
  } cases[] = {
      {"folder", base + "/folder", "Is a directory."},
      {"FIFO", base + "/pipe", "Is a FIFO, not a regular file."},
      {"device", base + "/full", "Is a device, not a regular file."},
      {"socket", base + "/socket", "Is a socket, not a regular file."},
      {"folder without write rights", kept, "Permission denied."},
  };
  std::vector<std::string> skipped;
  QtUi ui;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.path == base + "/full" && !device) {
      skipped.emplace_back("only root may make a device node");
      continue;
    }
    ui.PrintToPdf(c.path);
    TwoPages job;
    PrintResult result;
    {
      std::optional<kauri::testing::FilesAsNobody> nobody;
      if (c.path == kept) nobody.emplace();
      if (nobody && !nobody->Unprivileged()) {
        skipped.emplace_back("a root run may not take another user's file rights");
        continue;
      }
      result = ui.Print(job, PrintMode::WithDialog, "Kauri report");
    }
    EXPECT_EQ(result.outcome, PrintOutcome::Failed);
    EXPECT_EQ(result.file, c.path);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(job.begun, 0);
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir(dir.filePath("folder")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(!device || kauri::testing::IsFullDevice(base + "/full"));
    EXPECT_EQ(FileBytes(QString::fromStdString(kept)), "the last report");
  }
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("kept"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner));

  ASSERT_TRUE(QFile::link("kept/report.pdf", dir.filePath("link.pdf")));
  ui.PrintToPdf(base + "/link.pdf");
  TwoPages job;
  EXPECT_EQ(ui.Print(job, PrintMode::WithDialog, "Kauri report").outcome, PrintOutcome::Printed);
  EXPECT_EQ(QFileInfo(dir.filePath("link.pdf")).symLinkTarget(),
            QFileInfo(QString::fromStdString(kept)).absoluteFilePath());
  EXPECT_TRUE(FileBytes(QString::fromStdString(kept)).startsWith("%PDF"));
  EXPECT_EQ(QDir(dir.filePath("kept")).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
  for (const std::string& why : skipped) GTEST_SKIP() << why << ": that case was not run";
}

// In the print dialog the user names a FIFO as the PDF file and presses Print: the dialog does not
// wait for a reader of the FIFO, and the print fails with the reason before anything is printed.
// Should the dialog wait, a reader lets it go on after a few seconds; a question it then asks is
// answered No and the dialog cancelled, so that the test fails instead of hanging.
TEST(QtPrint, APdfNamedInThePrintDialogOverAFifoFailsWithoutWaiting) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string fifo = folder.filePath("pipe.pdf").toStdString();
  ASSERT_TRUE(kauri::testing::MakeFifo(fifo));

  std::atomic<bool> done{false};
  std::atomic<bool> waited{false};
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + kauri::testing::HangGuard(std::chrono::seconds(3));
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done) return;
    waited = true;
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd >= 0) close(fd);
  });

  bool named = false;
  QStringList questions;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
      questions.append(box->text());
      box->reject();
      return;
    }
    auto* dialog = qobject_cast<QPrintDialog*>(window);
    if (dialog == nullptr) return;
    if (named) {
      dialog->reject();
      return;
    }
    if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"))) {
      printers->setCurrentIndex(printers->count() - 1);
    }
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (file == nullptr || !file->isEnabled() || buttons == nullptr) {
      questions.append("no file name in the print dialog");
      dialog->reject();
      return;
    }
    file->setText(QString::fromStdString(fifo));
    named = true;
    // Pressed once this tick is over, so that the ticks go on should the press not return.
    QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), &QPushButton::click, Qt::QueuedConnection);
  });
  user.start(50);
  QtUi ui;
  TwoPages job;
  const PrintResult result = ui.Print(job, PrintMode::WithDialog, "Kauri report");
  user.stop();
  done = true;
  reader.join();

  EXPECT_FALSE(waited) << "the dialog waited for a reader of the FIFO";
  EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
  EXPECT_EQ(result.outcome, PrintOutcome::Failed);
  EXPECT_EQ(result.file, fifo);
  EXPECT_EQ(result.reason, "Is a FIFO, not a regular file.");
  EXPECT_EQ(job.begun, 0);
  struct stat info {};
  EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"pipe.pdf"});
}

// `pages` pages of `lines` lines each.
class Lines : public Printable {
 public:
  Lines(int pages, int lines) : pages_(pages), lines_(lines) {}
  int BeginPrinting(const PageSetup& /*setup*/, const Surface& /*printer*/) override { return pages_; }
  void PrintPage(Surface& surface, const PageSetup& setup, int pageNumber) override {
    surface.SelectFont(Font{"Arial", surface.DotsPerInch().cy / 12});
    for (int k = 0; k < lines_; ++k) {
      surface.DrawText({100, 100 + k * setup.printable.Height() / (lines_ + 1)},
                       "Line " + std::to_string(k) + " of page " + std::to_string(pageNumber) + ": Agathis Wollemia");
    }
  }
  void EndPrinting() override { ++ended; }
  int ended = 0;

 private:
  int pages_;
  int lines_;
};

// The files of this process may not grow past `bytes` while it lives (as on a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  [[nodiscard]] bool Set() const { return set_; }

 private:
  void (*signal_)(int);
  rlimit saved_{};
  bool set_ = false;
};

// A PDF whose file cannot grow any more fails with the system's reason, whether it is cut short
// on an early page, which the printer notices at the next one, or on its last page, which it
// does not; the file that was there stays and nothing is left beside it.
TEST(QtPrint, APdfThatCannotBeWrittenWholeFailsWithTheSystemsReason) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString pdf = folder.filePath("report.pdf");
  {
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last report");
  }
  QtUi ui;
  ui.PrintToPdf(pdf.toStdString());
  const struct {
    const char* label;
    int pages;
    int lines;
  } cases[] = {{"cut on its last page", 1, 2}, {"cut on an early page of twenty", 20, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Lines job(c.pages, c.lines);
    PrintResult result;
    {
      const FileSizeLimit limit(1024);
      ASSERT_TRUE(limit.Set());
      result = ui.Print(job, PrintMode::WithDialog, "Kauri report");
    }
    EXPECT_EQ(result.outcome, PrintOutcome::Failed);
    EXPECT_EQ(result.file, pdf.toStdString());
    EXPECT_EQ(result.reason, "File too large.");
    EXPECT_EQ(job.ended, 1);
    EXPECT_EQ(FileBytes(pdf), "the last report");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
  }
  // Without the limit, both print whole.
  for (const auto& c : cases) {
    Lines job(c.pages, c.lines);
    EXPECT_EQ(ui.Print(job, PrintMode::WithDialog, "Kauri report").outcome, PrintOutcome::Printed) << c.label;
    EXPECT_TRUE(FileBytes(pdf).startsWith("%PDF"));
  }
}

// A 2-wide black line across the middle and a label at the top left.
void PaintLeaf(Surface& surface) {
  surface.SelectPen(Pen{PenStyle::Solid, 2, kBlack});
  surface.MoveTo({10, 40});
  surface.LineTo({110, 40});
  surface.SelectFont(Font{"Arial", 14});
  surface.DrawText({4, 2}, "Leaf A");
}

TEST(QtClipboard, APictureHoldsSvgABitmapAndTheText) {
  QtUi ui;
  ASSERT_TRUE(ui.GetClipboard().PutPicture({120, 80}, PaintLeaf, "Kauri tree", "(A:1,B:2);"));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);

  ASSERT_TRUE(data->hasFormat("image/svg+xml"));
  const QByteArray svg = data->data("image/svg+xml");
  QXmlStreamReader reader(svg);
  QString root;
  QString description;
  QString texts;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    if (root.isEmpty()) root = reader.name().toString();
    if (reader.name() == QLatin1String("desc")) description = reader.readElementText();
    if (reader.name() == QLatin1String("text")) texts += reader.readElementText(QXmlStreamReader::IncludeChildElements);
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(root, "svg");
  EXPECT_EQ(description, "Kauri tree");
  EXPECT_TRUE(texts.contains("Leaf A")) << texts.toStdString();
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 120 80\"")) << svg.left(600).toStdString();

  ASSERT_TRUE(data->hasImage());
  const QImage image = qvariant_cast<QImage>(data->imageData());
  EXPECT_EQ(image.size(), QSize(120, 80));
  EXPECT_LT(qGray(image.pixel(60, 40)), 128);
  EXPECT_EQ(image.pixel(60, 70), qRgb(255, 255, 255));
  EXPECT_EQ(data->text(), "(A:1,B:2);");
}

// A picture too large for a bitmap (a report of 400 objects is 42000 x 23000) is placed as SVG
// with its text and no bitmap; as a bitmap it is refused and leaves the clipboard as it was.
TEST(QtClipboard, APictureTooLargeForABitmapIsPlacedAsSvgAndText) {
  QtUi ui;
  Clipboard& clipboard = ui.GetClipboard();
  for (const Size size : {Size{42000, 230}, Size{230, 42000}, Size{12000, 12000}}) {
    SCOPED_TRACE(::testing::Message() << size.cx << " x " << size.cy);
    ASSERT_FALSE(BitmapFits(size));
    ASSERT_TRUE(clipboard.PutPicture(size, PaintLeaf, "Kauri", "Total length   L  = 7.000000"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/svg+xml"));
    const QByteArray svg = data->data("image/svg+xml");
    EXPECT_TRUE(svg.contains(QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(size.cx).arg(size.cy).toUtf8()));
    EXPECT_TRUE(svg.contains("Leaf A"));
    EXPECT_FALSE(data->hasImage());
    EXPECT_EQ(data->text(), "Total length   L  = 7.000000");

    EXPECT_FALSE(clipboard.PutBitmap(size, PaintLeaf));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Total length   L  = 7.000000");
  }
}

TEST(QtClipboard, ABitmapIsPaintedOnWhiteAndReplacesTheText) {
  QtUi ui;
  Clipboard& clipboard = ui.GetClipboard();
  ASSERT_TRUE(clipboard.PutText("(A,B);"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "(A,B);");
  ASSERT_TRUE(clipboard.PutBitmap({64, 48}, [](Surface& surface) {
    surface.SelectPen(Pen{PenStyle::Solid, 1, Color{255, 0, 0}});
    surface.MoveTo({0, 0});
    surface.LineTo({63, 0});
  }));
  const QImage image = QGuiApplication::clipboard()->image();
  EXPECT_EQ(image.size(), QSize(64, 48));
  EXPECT_EQ(image.pixel(30, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(30, 30), qRgb(255, 255, 255));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  // An empty picture is refused, not put.
  EXPECT_FALSE(clipboard.PutBitmap({0, 10}, PaintLeaf));
  EXPECT_FALSE(clipboard.PutPicture({10, -1}, PaintLeaf, "", ""));
}

}  // namespace
}  // namespace kauri::qt
