// A result window as a user meets it on the real Qt layer: a Newick tree opens as a map that
// paints its branches, prints to one PDF page holding the labels, and a report window's copies
// leave SVG, a bitmap and the report's text on the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "app/KauriCommands.h"
#include "app/MainFrm.h"
#include "app/ResultReport.h"
#include "app/WeightedMethodDialog.h"
#include "map/Element.h"
#include "map/Numero.h"
#include "platform/Settings.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtGrid.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtSurface.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/QtViewWidget.h"

#include "QtTestUtil.h"
#include "tests/MatrixText.h"

namespace kauri::qt {
namespace {

// The Qt user interface with the file dialogs answered from a queue.
class AnsweringUi : public QtUi {
 public:
  std::optional<std::string> GetOpenFileName(const FileDialogRequest& /*request*/) override { return Next(); }
  std::optional<std::string> GetSaveFileName(const FileDialogRequest& /*request*/) override { return Next(); }
  // The save question as the windows close at the end of a test: not saved.
  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    if (buttons == MessageButtons::YesNoCancel) return MessageResult::No;
    return QtUi::ShowMessage(text, icon, buttons);
  }
  std::deque<std::optional<std::string>> answers;

 private:
  std::optional<std::string> Next() {
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct Program {
  Program() {
    window.SetCommandTarget(&frame);
    ui.SetParentWidget(&window);
    started = app.InitInstance(window, {});
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents();
  }
  ~Program() {
    window.MdiArea()->closeAllSubWindows();
    window.SetCommandTarget(nullptr);
  }
  // Opens `matrix` and runs "Reconstruct a tree" with the dialog as it opens (Neighbor Joining,
  // every output); the report, made the active window, or null when none came.
  CKauri14Doc* NjReport(const std::string& matrix) {
    ui.answers.push_back(matrix);
    frame.RunCommand(cmd::kFileOpen);
    if (app.MatrixNameList.empty()) return nullptr;
    WhenShown([](QtDialogHost& host) { qobject_cast<QPushButton*>(host.Widget(kIdOk))->click(); });
    frame.RunCommand(cmd::kReconstructTree);
    CKauri14Doc* doc = app.m_pResultDoc;
    if (doc == nullptr) return nullptr;
    window.MdiArea()->setActiveSubWindow(window.SubWindow(doc->Window()));
    QApplication::processEvents();
    return doc;
  }
  QtViewWidget* ActiveViewWidget() const {
    ChildFrame* frame = window.Frame(window.ActiveChildWindow());
    return frame == nullptr ? nullptr : dynamic_cast<QtViewWidget*>(frame->Panes().front());
  }

  AnsweringUi ui;
  InMemorySettings settings;
  CKauri14App app{ui, &settings};
  QtMainWindow window{KauriCommandTable()};
  CMainFrame frame{app, window};
  bool started = false;
};

bool IsWhite(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

// The first page of a PDF file rendered at 36 dots per inch.
QImage RenderPage(const QString& pdf, const QString& stem) {
  RunTool("pdftoppm", {"-r", "36", "-png", "-singlefile", pdf, stem});
  return QImage(stem + ".png");
}

// The box of the pixels that are not white.
QRect InkBounds(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!IsWhite(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// The word boxes that "pdftotext -bbox" lists, in points.
std::vector<QRectF> WordBoxes(const std::string& html) {
  std::vector<QRectF> boxes;
  static const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">");
  auto it = word.globalMatch(QString::fromStdString(html));
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    boxes.push_back(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
  }
  return boxes;
}

TEST(QtMapWindow, ATreeMapPaintsItsBranchesAndPrintsOnePageWithItsLabels) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string tree = folder.filePath("conifers.new").toStdString();
  std::ofstream(tree) << "((Agathis:0.05,Wollemia:0.06):0.03,Araucaria:0.09,(Pinus:0.12,Taxus:0.11):0.04);";
  Program p;
  ASSERT_TRUE(p.started);
  p.ui.answers.push_back(tree);
  p.frame.RunCommand(cmd::kOpenNewickFile);
  CKauri14Doc* doc = p.app.m_pMapDoc;
  ASSERT_NE(doc, nullptr);
  p.window.MdiArea()->currentSubWindow()->showMaximized();
  QApplication::processEvents();
  QtViewWidget* widget = p.ActiveViewWidget();
  ASSERT_NE(widget, nullptr);
  const QImage image = widget->viewport()->grab().toImage();
  QApplication::processEvents();
  ASSERT_FALSE(doc->Elements().EdgeElements().empty());
  EXPECT_EQ(doc->m_bNewLayout, 0);

  // Every branch's end has ink within a pixel or two; the corners of the window stay blank.
  const double s = doc->m_dFitScale + doc->m_dZoom;
  int inked = 0;
  for (const CElement* e : doc->Elements().EdgeElements()) {
    const Point end = ScalePoint(e->GetEndPoint(), s);
    bool found = false;
    for (int dx = -2; dx <= 2 && !found; ++dx)
      for (int dy = -2; dy <= 2 && !found; ++dy) {
        const QPoint at(end.x + dx, end.y + dy);
        if (image.rect().contains(at) && !IsWhite(image.pixel(at))) found = true;
      }
    inked += found ? 1 : 0;
  }
  EXPECT_EQ(inked, static_cast<int>(doc->Elements().EdgeElements().size()));
  EXPECT_TRUE(IsWhite(image.pixel(1, 1)));

  // Printed at two resolutions, the map fills most of the page's width or height, its labels
  // readable and apart.
  for (const int dpi : {300, 1200}) {
    SCOPED_TRACE(dpi);
    const QString pdf = folder.filePath(QStringLiteral("map%1.pdf").arg(dpi));
    p.ui.PrintToPdf(pdf.toStdString(), dpi);
    p.frame.RunCommand(cmd::kFilePrint);
    const QString info = QString::fromStdString(RunTool("pdfinfo", {pdf}));
    EXPECT_EQ(QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1), "1") << info.toStdString();
    const std::string text = RunTool("pdftotext", {pdf, "-"});
    for (const char* name : {"Agathis", "Wollemia", "Araucaria", "Pinus", "Taxus"}) {
      EXPECT_NE(text.find(name), std::string::npos) << name << " in " << text;
    }
    const QImage rendered = RenderPage(pdf, folder.filePath(QStringLiteral("page%1").arg(dpi)));
    const QSize page = rendered.size();
    ASSERT_FALSE(page.isEmpty());
    const QRect ink = InkBounds(rendered);
    EXPECT_TRUE(ink.width() > page.width() * 6 / 10 || ink.height() > page.height() * 6 / 10)
        << ink.width() << " x " << ink.height() << " on " << page.width() << " x " << page.height();
    const std::vector<QRectF> words = WordBoxes(RunTool("pdftotext", {"-bbox", pdf, "-"}));
    ASSERT_GE(words.size(), 5u);
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_GE(words[i].height(), 7.0) << "a label of " << words[i].height() << " points";
      for (std::size_t j = i + 1; j < words.size(); ++j) EXPECT_FALSE(words[i].intersects(words[j])) << i << ", " << j;
    }
  }
  p.ui.PrintToPdf("");

  // The vector copy names the screen's font and size for its labels.
  p.frame.RunCommand(cmd::kCopyAsMetafile);
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  const std::string svg = copied->data("image/svg+xml").toStdString();
  EXPECT_NE(svg.find("Agathis"), std::string::npos);
  EXPECT_NE(svg.find("font-family=\"Times New Roman\""), std::string::npos) << svg.substr(0, 2000);
  EXPECT_NE(svg.find("font-size=\"16\""), std::string::npos);

  // Saved in Newick form through the command.
  const std::string newick = folder.filePath("again.new").toStdString();
  p.ui.answers.push_back(newick);
  p.frame.RunCommand(cmd::kSaveNewick);
  std::ifstream written(newick);
  std::string line;
  std::getline(written, line);
  EXPECT_NE(line.find("Agathis:0.05"), std::string::npos) << line;
}

TEST(QtMapWindow, AReportsCopiesLeaveSvgABitmapAndItsText) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string matrix = folder.filePath("m.txt").toStdString();
  std::ofstream(matrix) << "4\nA 0 3 5 6\nB 3 0 4 5\nC 5 4 0 3\nD 6 5 3 0\n";
  Program p;
  ASSERT_TRUE(p.started);
  CKauri14Doc* doc = p.NjReport(matrix);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(p.ActiveViewWidget(), nullptr);

  QClipboard* clipboard = QGuiApplication::clipboard();
  p.frame.RunCommand(cmd::kCopyAsText);
  EXPECT_EQ(clipboard->text().toStdString(), ReportText(*doc));
  p.frame.RunCommand(cmd::kCopyAsBitmap);
  EXPECT_FALSE(clipboard->image().isNull());
  EXPECT_EQ(clipboard->image().size(), QSize(doc->ActiveView()->m_sizeReport.cx, doc->ActiveView()->m_sizeReport.cy));
  p.frame.RunCommand(cmd::kCopyAsMetafile);
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasFormat("image/svg+xml"));
  const std::string svg = data->data("image/svg+xml").toStdString();
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Number of objects n = 4"), std::string::npos);
  EXPECT_NE(svg.find("font-family=\"Times New Roman\""), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"16\""), std::string::npos);
  EXPECT_TRUE(data->hasImage());
  EXPECT_EQ(data->text().toStdString(), ReportText(*doc));
}


// A long report printed to PDF: as many pages as its lines take, none blank, the first holding
// its first lines and the last its last ones, each line once; a bitmap copy after the print is the
// copy before it.
TEST(QtMapWindow, ALongReportPrintsOnItsOwnPagesAndCopiesWholeAfterwards) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const int n = 60;
  const std::string matrix = folder.filePath("long.phy").toStdString();
  std::ofstream(matrix) << kauri::testing::ManyObjects(n);
  Program p;
  ASSERT_TRUE(p.started);
  CKauri14Doc* doc = p.NjReport(matrix);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindTreeReport);
  ASSERT_NE(p.ActiveViewWidget(), nullptr);

  QClipboard* clipboard = QGuiApplication::clipboard();
  p.frame.RunCommand(cmd::kCopyAsBitmap);
  const QImage before = clipboard->image();
  ASSERT_FALSE(before.isNull());

  const QString pdf = folder.filePath("report.pdf");
  p.ui.PrintToPdf(pdf.toStdString(), 300);
  p.frame.RunCommand(cmd::kFilePrint);
  p.ui.PrintToPdf("");
  const QString info = QString::fromStdString(RunTool("pdfinfo", {pdf}));
  const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
  EXPECT_GE(pages, 3) << info.toStdString();
  const QStringList texts = QString::fromStdString(RunTool("pdftotext", {"-layout", pdf, "-"})).split('\f');
  // pdftotext ends every page with a form feed.
  ASSERT_EQ(texts.size(), pages + 1);
  for (int k = 0; k < pages; ++k) EXPECT_FALSE(texts[k].trimmed().isEmpty()) << "page " << k + 1 << " is blank";
  EXPECT_TRUE(texts.front().contains("Number of objects n = 60")) << texts.front().toStdString();
  const QString& last = texts[pages - 1];
  // (pdftotext writes "ff" as one ligature.)
  EXPECT_TRUE(last.contains("Maximum absolute")) << last.toStdString();
  EXPECT_TRUE(last.contains("Total length")) << last.toStdString();
  const QString all = texts.join(QString());
  EXPECT_EQ(all.count("Total length"), 1);
  EXPECT_EQ(all.count("Number of objects"), 1);
  // Every edge of the tree is listed once, as "vertex--vertex" or "vertex--name".
  int edges = 0;
  for (auto it = QRegularExpression("\\d+--T?\\d+").globalMatch(all); it.hasNext(); it.next()) ++edges;
  EXPECT_EQ(edges, 2 * n - 3);

  p.frame.RunCommand(cmd::kCopyAsBitmap);
  const QImage after = clipboard->image();
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before);
}


// A report scrolls to its last line and its widest one, maximised and in a small window: the
// scroll range covers all the ink of the report drawn whole as the window draws it.
TEST(QtMapWindow, AReportScrollsToItsVeryEndMaximisedAndSmall) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string matrix = folder.filePath("conifers.phy").toStdString();
  std::ofstream(matrix) << "8\n"
                           "Agathis    0 .116 .172 .301 .310 .358 .342 .402\n"
                           "Wollemia   .116 0 .185 .302 .323 .365 .352 .411\n"
                           "Araucaria  .172 .185 0 .298 .317 .362 .348 .405\n"
                           "Podocarpus .301 .302 .298 0 .254 .330 .321 .389\n"
                           "Pinus      .310 .323 .317 .254 0 .243 .232 .366\n"
                           "Picea      .358 .365 .362 .330 .243 0 .156 .372\n"
                           "Abies      .342 .352 .348 .321 .232 .156 0 .361\n"
                           "Taxus      .402 .411 .405 .389 .366 .372 .361 0\n";
  Program p;
  ASSERT_TRUE(p.started);
  CKauri14Doc* doc = p.NjReport(matrix);
  ASSERT_NE(doc, nullptr);
  QMdiSubWindow* window = p.window.SubWindow(doc->Window());
  ASSERT_NE(window, nullptr);

  QImage whole(3000, 4000, QImage::Format_RGB32);
  whole.fill(Qt::white);
  {
    QPainter painter(&whole);
    QtSurface surface(painter);
    surface.SelectFont(Font{"Times New Roman", 16});
    DrawReport(surface, *doc, 0);
  }
  const QRect ink = InkBounds(whole);
  ASSERT_FALSE(ink.isEmpty());
  ASSERT_LT(ink.bottom(), whole.height() - 10);

  for (const bool maximised : {true, false}) {
    SCOPED_TRACE(maximised ? "maximised" : "small");
    if (maximised) {
      window->showMaximized();
    } else {
      window->showNormal();
      window->resize(420, 300);
    }
    QApplication::processEvents();
    QtViewWidget* widget = p.ActiveViewWidget();
    ASSERT_NE(widget, nullptr);
    QScrollBar* v = widget->verticalScrollBar();
    QScrollBar* h = widget->horizontalScrollBar();
    const QSize page = widget->viewport()->size();
    EXPECT_GE(v->maximum() + page.height(), ink.bottom() + 1);
    EXPECT_GE(h->maximum() + page.width(), ink.right() + 1);
    // Scrolled to the end, the last line of ink is on the screen where the whole report has it.
    v->setValue(v->maximum());
    QApplication::processEvents();
    const QRect shown = InkBounds(widget->viewport()->grab().toImage());
    EXPECT_NEAR(shown.bottom(), ink.bottom() - v->value(), 1);
    EXPECT_LT(shown.bottom(), page.height());
  }
}

// The main road as a user takes it: a matrix, "Reconstruct a tree" with Neighbor Joining through the
// real dialog, the report and the map, the map saved and opened again.
TEST(QtMapWindow, ATreeFromTheDialogIsSavedAndReopened) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string matrix = folder.filePath("m.txt").toStdString();
  std::ofstream(matrix) << "5\nA 0 3 5 6 7\nB 3 0 4 5 6\nC 5 4 0 3 4\nD 6 5 3 0 3\nE 7 6 4 3 0\n";
  Program p;
  ASSERT_TRUE(p.started);
  p.ui.answers.push_back(matrix);
  p.frame.RunCommand(cmd::kFileOpen);
  ASSERT_TRUE(p.window.Action(cmd::kReconstructTree)->isEnabled());

  QString caption;
  WhenShown([&](QtDialogHost& host) {
    caption = host.windowTitle();
    qobject_cast<QRadioButton*>(host.Widget(CWeightedMethodDialog::kMethodNj))->click();
    qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
  });
  p.frame.RunCommand(cmd::kReconstructTree);
  QApplication::processEvents();
  EXPECT_FALSE(caption.isEmpty());
  QStringList titles;
  for (QMdiSubWindow* w : p.window.MdiArea()->subWindowList()) titles << w->windowTitle();
  EXPECT_TRUE(titles.contains("Fitting_Statistics_T1")) << titles.join(", ").toStdString();
  EXPECT_TRUE(titles.contains("Tree1")) << titles.join(", ").toStdString();

  CKauri14Doc* map = p.app.m_pMapDoc;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->m_nMethod, 2);
  p.window.MdiArea()->setActiveSubWindow(p.window.SubWindow(map->Window()));
  p.window.SubWindow(map->Window())->showMaximized();
  QApplication::processEvents();
  ASSERT_FALSE(map->Elements().EdgeElements().empty());
  const std::size_t edges = map->Elements().EdgeElements().size();

  // The user drags the label of leaf 3 aside.
  const auto leafLabel = [](const CKauri14Doc& d) -> const CNumero* {
    for (const CElement* e : d.Elements().LabelElements()) {
      const auto* label = dynamic_cast<const CNumero*>(e);
      if (label != nullptr && label->GetVertex() == 3 && label->GetSupportFlag() == 0) return label;
    }
    return nullptr;
  };
  ASSERT_NE(leafLabel(*map), nullptr);
  {
    CKauri14View* view = map->ActiveView();
    const Point at = ScalePoint(leafLabel(*map)->GetShownStartPoint(), map->m_dFitScale + map->m_dZoom) + Size{1, 1};
    ASSERT_EQ(view->HitTest(at), leafLabel(*map));
    view->OnMouse({MouseAction::LeftDown, at, true});
    view->OnMouse({MouseAction::Move, at + Size{60, 35}, true});
    view->OnMouse({MouseAction::LeftUp, at + Size{60, 35}, false});
  }
  const Size dragged = leafLabel(*map)->GetShownStartPoint() - leafLabel(*map)->GetStartPoint();
  ASSERT_NE(dragged, (Size{0, 0}));
  // Resized, the edited map keeps the edit.
  p.window.SubWindow(map->Window())->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(leafLabel(*map)->GetShownStartPoint() - leafLabel(*map)->GetStartPoint(), dragged);

  const std::string saved = folder.filePath("tree1.kri").toStdString();
  p.ui.answers.push_back(saved);
  p.frame.RunCommand(cmd::kFileSaveAs);
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(map->IsModified());

  const int before = static_cast<int>(p.window.MdiArea()->subWindowList().size());
  p.ui.answers.push_back(saved);
  p.frame.RunCommand(cmd::kFileOpen);
  QApplication::processEvents();
  ASSERT_EQ(p.window.MdiArea()->subWindowList().size(), before + 1);
  EXPECT_EQ(p.window.MdiArea()->currentSubWindow()->windowTitle(), "tree1.kri");
  auto* reopened = dynamic_cast<CKauri14Doc*>(p.app.ActiveDocument());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->m_nKind, kKindTreeMap);
  EXPECT_EQ(reopened->Elements().EdgeElements().size(), edges);
  const std::size_t stored = 2 * static_cast<std::size_t>(reopened->m_nEdges);
  ASSERT_GE(map->m_pEdgeVertices->size(), stored);
  EXPECT_EQ(*reopened->m_pEdgeVertices, std::vector<std::int32_t>(map->m_pEdgeVertices->begin(),
                                                                   map->m_pEdgeVertices->begin() + stored));
  QtViewWidget* widget = p.ActiveViewWidget();
  ASSERT_NE(widget, nullptr);
  const QImage image = widget->viewport()->grab().toImage();
  int ink = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) ink += IsWhite(image.pixel(x, y)) ? 0 : 1;
  EXPECT_GT(ink, 20);

  // The reopened map keeps the user's edit through its first sizing, maximising, tiling and a
  // resize, fitted to the window each time.
  QMdiSubWindow* window = p.window.MdiArea()->currentSubWindow();
  ASSERT_NE(leafLabel(*reopened), nullptr);
  EXPECT_EQ(leafLabel(*reopened)->GetShownStartPoint() - leafLabel(*reopened)->GetStartPoint(), dragged);
  const std::function<void()> resizes[] = {
      [&] { window->showMaximized(); },
      [&] { p.frame.RunCommand(cmd::kWindowTile); },
      [&] {
        window->showNormal();
        window->resize(520, 380);
      },
  };
  for (const auto& resize : resizes) {
    resize();
    QApplication::processEvents();
    const QtViewWidget* shown = p.ActiveViewWidget();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(reopened->m_bNewLayout, 0);
    EXPECT_EQ(leafLabel(*reopened)->GetShownStartPoint() - leafLabel(*reopened)->GetStartPoint(), dragged);
    const double scale = reopened->m_dFitScale + reopened->m_dZoom;
    const QSize area = shown->viewport()->size();
    EXPECT_GE(reopened->GetMinX() * scale, 0);
    EXPECT_LE(reopened->GetMaxX() * scale, area.width());
    EXPECT_LE(reopened->GetMaxY() * scale, area.height());
  }
}

// The sample matrix's NJ tree zoomed out three times with two labels dragged down, saved, its
// window closed and the file opened again, twice: each reopened window of the size of the saved
// one shows the saved window's very pixels.
TEST(QtMapWindow, AZoomedEditedMapReopensPixelForPixel) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Program p;
  ASSERT_TRUE(p.started);
  ASSERT_NE(p.NjReport(std::string(KAURI_SOURCE_DIR) + "/examples/sample.phy"), nullptr);
  CKauri14Doc* map = p.app.m_pMapDoc;
  ASSERT_NE(map, nullptr);
  QMdiSubWindow* window = p.window.SubWindow(map->Window());
  ASSERT_NE(window, nullptr);
  p.window.MdiArea()->setActiveSubWindow(window);
  window->resize(760, 520);
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) {
    p.frame.RunCommand(cmd::kZoomOut);
    QApplication::processEvents();
  }
  for (const int vertex : {1, 2}) {
    const CNumero* label = nullptr;
    for (const CElement* e : map->Elements().LabelElements()) {
      const auto* candidate = dynamic_cast<const CNumero*>(e);
      if (candidate != nullptr && candidate->GetVertex() == vertex && candidate->GetSupportFlag() == 0) {
        label = candidate;
      }
    }
    ASSERT_NE(label, nullptr);
    CKauri14View* view = map->ActiveView();
    const Point at = ScalePoint(label->GetShownStartPoint(), map->m_dFitScale + map->m_dZoom) + Size{2, 2};
    ASSERT_EQ(view->HitTest(at), label);
    view->OnMouse({MouseAction::LeftDown, at, true});
    view->OnMouse({MouseAction::Move, at + Size{0, 60}, true});
    view->OnMouse({MouseAction::LeftUp, at + Size{0, 60}, false});
    QApplication::processEvents();
  }
  const QSize size = window->size();
  const QImage saved = p.ActiveViewWidget()->viewport()->grab().toImage();

  CKauri14Doc* doc = map;
  for (const char* name : {"once.kri", "twice.kri"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.filePath(name).toStdString();
    p.ui.answers.push_back(path);
    p.frame.RunCommand(cmd::kFileSaveAs);
    ASSERT_FALSE(doc->IsModified());
    p.window.SubWindow(doc->Window())->close();
    QApplication::processEvents();
    p.ui.answers.push_back(path);
    p.frame.RunCommand(cmd::kFileOpen);
    // Given the saved window's size before it first shows.
    p.window.MdiArea()->currentSubWindow()->resize(size);
    QApplication::processEvents();
    ASSERT_EQ(p.window.MdiArea()->currentSubWindow()->windowTitle().toStdString(), name);
    doc = dynamic_cast<CKauri14Doc*>(p.app.ActiveDocument());
    ASSERT_NE(doc, nullptr);
    const QImage reopened = p.ActiveViewWidget()->viewport()->grab().toImage();
    ASSERT_EQ(reopened.size(), saved.size());
    EXPECT_TRUE(reopened == saved);
  }
}

}  // namespace
}  // namespace kauri::qt
