// Printing and the clipboard over Qt: a job's pages end up in a PDF file page by page, a
// printer that cannot start fails the print, and the copies hold SVG, a bitmap and text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include "platform/qt/QtUi.h"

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
  ASSERT_TRUE(ui.Print(job, PrintMode::WithDialog, "Kauri report"));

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
  ui.PrintToPdf(folder.filePath("missing/folder/report.pdf").toStdString());
  TwoPages job;
  EXPECT_FALSE(ui.Print(job, PrintMode::Direct, "Kauri report"));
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
    EXPECT_FALSE(ui.Print(job, PrintMode::WithDialog, "Kauri report"));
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
    EXPECT_FALSE(ui.Print(job, PrintMode::Direct, "Kauri report"));
    EXPECT_EQ(FileBytes(pdf), "the last report");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
  }

  TwoPages job;
  ASSERT_TRUE(ui.Print(job, PrintMode::WithDialog, "Kauri report"));
  EXPECT_TRUE(FileBytes(pdf).startsWith("%PDF"));
  EXPECT_EQ(QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromStdString(RunTool("pdfinfo", {pdf}))).captured(1),
            "2");
  // The owner, group and others bits (those of the user follow the owner's).
  EXPECT_EQ(QFile::permissions(pdf) & QFileDevice::Permissions(0x7077), permissions);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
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
