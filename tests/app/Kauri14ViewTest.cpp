// The result window's view on recording windows: a map laid out, fitted and refitted as the
// paints go, zoom and its limits, reset and resize, printing scales and pages, the copies, the
// Newick export command, the mouse edits and the redraw dialog, a map saved and reopened, and the
// listing of a large matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "AppTestUtil.h"
#include "TransferMatrices.h"
#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "app/ResultReport.h"
#include "map/DoubleBranche.h"
#include "map/Numero.h"
#include "tests/MatrixText.h"
#include "tests/MapSupportLabels.h"
#include "tests/NewickLengths.h"
#include "tests/ScratchTargets.h"
#include "platform/RecordingSurface.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;

// Leaves Agathis 1, Wollemia 2, Pinus 3, Taxus 4, Araucaria 5 as the reader numbers them.
const char* const kFive = "((Agathis:0.05,Wollemia:0.06):0.03,Araucaria:0.09,(Pinus:0.12,Taxus:0.11):0.04);";

struct MapWindow {
  explicit MapWindow(char mapKind = 'H') {
    s.ui.QueueFileName(folder.Write("tree.new", kFive));
    s.frame.RunCommand(cmd::kOpenNewickFile);
    doc = s.app.m_pMapDoc;
    if (doc != nullptr) {
      doc->m_cMapKind = mapKind;
      window = doc->Window();
      view = doc->ActiveView();
    }
  }
  std::unique_ptr<RecordingSurface> Paint() { return s.window.Paint(window); }
  [[nodiscard]] bool Enabled(CommandId id) { return s.frame.QueryCommand(id).enabled; }

  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = nullptr;
  CKauri14View* view = nullptr;
  int window = 0;
};

}  // namespace

// How a failed comparison shows a drawn primitive.
void PrintTo(const DrawnPrimitive& p, std::ostream* out) {
  *out << "{" << static_cast<int>(p.kind);
  for (const Point& q : p.points) *out << " (" << q.x << "," << q.y << ")";
  if (!p.text.empty()) *out << " \"" << p.text << "\"";
  *out << "}";
}

namespace {

double Scale(const CKauri14Doc& doc) { return doc.m_dFitScale + doc.m_dZoom; }

// The map's extents on the screen.
Rect ScreenExtent(const CKauri14Doc& doc) {
  const double s = Scale(doc);
  return {static_cast<int>(doc.GetMinX() * s), static_cast<int>(doc.GetMinY() * s),
          static_cast<int>(doc.GetMaxX() * s), static_cast<int>(doc.GetMaxY() * s)};
}

std::vector<Point> EdgeStarts(const CKauri14Doc& doc) {
  std::vector<Point> points;
  for (const CElement* e : doc.Elements().EdgeElements()) points.push_back(e->GetStartPoint());
  return points;
}

const CNumero* LeafLabel(const CKauri14Doc& doc, int vertex) {
  for (const CElement* e : doc.Elements().LabelElements()) {
    const auto* label = dynamic_cast<const CNumero*>(e);
    if (label != nullptr && label->GetVertex() == vertex && label->GetSupportFlag() == 0) return label;
  }
  return nullptr;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Texts(const std::vector<DrawnPrimitive>& primitives) {
  std::vector<std::string> texts;
  for (const DrawnPrimitive& p : primitives) {
    if (p.kind == PrimitiveKind::Text) texts.push_back(p.text);
  }
  return texts;
}

TEST(Kauri14View, NewWindowLaysOutOnceThenRefitsByMapKind) {
  for (const char kind : {'H', 'V', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    MapWindow w(kind);
    ASSERT_NE(w.view, nullptr);
    EXPECT_EQ(w.doc->m_bNewLayout, 1);
    auto first = w.Paint();
    EXPECT_EQ(w.doc->m_bNewLayout, 0);
    EXPECT_EQ(w.doc->m_bElementsStored, 1);
    EXPECT_FALSE(first->PrimitivesOf(PrimitiveKind::LineTo).empty());
    const Rect e = ScreenExtent(*w.doc);
    EXPECT_GE(e.left, 0);
    EXPECT_GE(e.top, 0);
    EXPECT_LE(e.right, 800);
    EXPECT_LE(e.bottom, 600);

    const std::vector<Point> afterLayout = EdgeStarts(*w.doc);
    w.Paint();
    const std::vector<Point> afterSecond = EdgeStarts(*w.doc);
    w.Paint();
    const std::vector<Point> afterThird = EdgeStarts(*w.doc);
    // Only a vertical map keeps its first fit; the others settle by the second paint.
    if (kind == 'V') {
      EXPECT_EQ(afterSecond, afterLayout);
    }
    EXPECT_EQ(afterThird, afterSecond);
    // Settled near the centre with a margin of about 15.
    const Rect settled = ScreenExtent(*w.doc);
    if (kind != 'V') {
      EXPECT_NEAR(settled.left + settled.right, 800, 4);
      EXPECT_NEAR(settled.top + settled.bottom, 600, 4);
      EXPECT_GE(std::min(settled.left, settled.top), 13);
    }
  }
}

// The NJ tree of the sample matrix in a hierarchical map, as a new user first draws it: each leaf's
// name stands at its own branch end (where the layout puts it, 11 units left of the end) and
// inside the window, at the default size of a new window and at a small one; at the default size
// no two labels overlap.
TEST(Kauri14View, TheSampleTreesLeafNamesStayAtTheirOwnLeaves) {
  const std::string sample = std::string(KAURI_SOURCE_DIR) + "/examples/sample.phy";
  for (const Size client : {Size{1040, 565}, Size{600, 400}}) {
    SCOPED_TRACE(client.cx);
    StartedApp s;
    s.window.SetClientSize(client);
    s.ui.QueueFileName(sample);
    s.frame.RunCommand(cmd::kFileOpen);
    s.ui.QueueDialog(RecordingUi::PressOk());
    s.frame.RunCommand(cmd::kReconstructTree);
    CKauri14Doc* doc = s.app.m_pMapDoc;
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_cMapKind, 'H');
    ASSERT_EQ(doc->m_nObjects, 8);
    auto surface = s.window.Paint(doc->Window());
    surface = s.window.Paint(doc->Window());
    const double scale = Scale(*doc);
    std::map<std::string, Rect> drawn;
    for (const DrawnPrimitive& p : surface->PrimitivesOf(PrimitiveKind::Text)) {
      const Size extent = surface->TextExtent(p.text);
      drawn[p.text] = {p.points[0].x, p.points[0].y, p.points[0].x + extent.cx, p.points[0].y + extent.cy};
    }
    for (const CElement* e : doc->Elements().EdgeElements()) {
      const auto* branch = dynamic_cast<const CDoubleBranche*>(e);
      if (branch == nullptr || branch->GetToVertex() < 1 || branch->GetToVertex() > 8) continue;
      const CNumero* label = LeafLabel(*doc, branch->GetToVertex());
      ASSERT_NE(label, nullptr);
      SCOPED_TRACE(label->GetText());
      ASSERT_EQ(drawn.count(label->GetText()), 1u);
      const Rect box = drawn[label->GetText()];
      const double end = branch->GetEndPoint().x * scale;
      EXPECT_NEAR(box.left, end - 11 * scale, 2.0);
      EXPECT_GE(box.left, 0);
      EXPECT_LE(box.right, client.cx);
    }
    if (client.cx != 1040) continue;
    for (auto a = drawn.begin(); a != drawn.end(); ++a) {
      for (auto b = std::next(a); b != drawn.end(); ++b) {
        const Rect& p = a->second;
        const Rect& q = b->second;
        const bool apart = p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top;
        EXPECT_TRUE(apart) << a->first << " and " << b->first;
      }
    }
  }
}

TEST(Kauri14View, ZoomStepsAndLimitsResetAndResize) {
  MapWindow w('V');
  w.Paint();
  EXPECT_FALSE(w.Enabled(cmd::kZoomIn));
  EXPECT_TRUE(w.Enabled(cmd::kZoomOut));
  EXPECT_TRUE(w.Enabled(cmd::kResetMap));
  const std::vector<Point> before = EdgeStarts(*w.doc);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(w.Enabled(cmd::kZoomOut)) << i;
    w.s.frame.RunCommand(cmd::kZoomOut);
  }
  EXPECT_FALSE(w.Enabled(cmd::kZoomOut));
  EXPECT_TRUE(w.Enabled(cmd::kZoomIn));
  EXPECT_TRUE(w.doc->IsModified());
  // A vertical map is drawn smaller but not refitted.
  w.Paint();
  EXPECT_EQ(EdgeStarts(*w.doc), before);
  for (int i = 0; i < 5; ++i) w.s.frame.RunCommand(cmd::kZoomIn);
  EXPECT_FALSE(w.Enabled(cmd::kZoomIn));
  EXPECT_NEAR(w.doc->m_dZoom, 0.0, 1e-9);

  // Reset and every resize lay the map out again, the zoom back at 0.
  w.s.frame.RunCommand(cmd::kZoomOut);
  w.s.frame.RunCommand(cmd::kResetMap);
  EXPECT_EQ(w.doc->m_bNewLayout, 1);
  w.Paint();
  EXPECT_EQ(w.doc->m_dZoom, 0.0);
  w.s.frame.RunCommand(cmd::kZoomOut);
  w.s.window.Resize(w.window, {500, 400});
  EXPECT_EQ(w.doc->m_bNewLayout, 1);
  w.Paint();
  EXPECT_EQ(w.doc->m_dZoom, 0.0);
  EXPECT_LE(ScreenExtent(*w.doc).right, 500);
}

// A printed map is the window's picture enlarged to the page: at any printer resolution it fills
// the printable width (the window's proportions cut the height), zoom included, and its labels
// are in the screen's font enlarged alike.
TEST(Kauri14View, PrintingFillsThePageWithTheWindowsPictureAtAnyResolution) {
  MapWindow w('A');
  w.Paint();
  w.s.frame.RunCommand(cmd::kZoomOut);
  w.Paint();
  const double s = Scale(*w.doc);
  std::vector<double> filled;
  for (const int dpi : {600, 300, 1200}) {
    SCOPED_TRACE(dpi);
    const int pw = 8 * dpi, ph = 11 * dpi;  // an 8 x 11 inch printable area
    w.s.ui.SetPageSetup(PageSetup{{0, 0, pw, ph}, {dpi, dpi}, ph, 1.0});
    w.s.ui.Clear();
    const std::size_t before = w.s.ui.Prints().size();
    w.s.frame.RunCommand(cmd::kFilePrint);
    ASSERT_EQ(w.s.ui.Prints().size(), before + 1);
    const RecordedPrint& print = w.s.ui.Prints().back();
    EXPECT_EQ(print.mode, PrintMode::WithDialog);
    ASSERT_EQ(print.pages.size(), 1u);
    // The window is 800 x 600: the page's width decides.
    const double ratio = pw / 800.0;
    std::vector<Point> moves;
    int left = pw, right = 0;
    for (const DrawnPrimitive& p : print.pages[0]) {
      if (p.kind == PrimitiveKind::MoveTo) moves.push_back(p.points[0]);
      if (p.kind == PrimitiveKind::LineTo) {
        EXPECT_EQ(p.pen.width, static_cast<int>(ratio + 0.5));
        for (const Point& q : p.points) {
          left = std::min(left, q.x);
          right = std::max(right, q.x);
        }
      }
      if (p.kind == PrimitiveKind::Text) {
        EXPECT_EQ(p.font.face, "Times New Roman");
        EXPECT_EQ(p.font.height, static_cast<int>(16 * ratio + 0.5));
      }
    }
    for (const CElement* e : w.doc->Elements().EdgeElements()) {
      EXPECT_NE(std::find(moves.begin(), moves.end(), ScalePoint(e->GetStartPoint(), s * ratio)), moves.end());
    }
    EXPECT_GT(right - left, pw / 2);
    filled.push_back(static_cast<double>(right - left) / pw);
  }
  EXPECT_NEAR(filled[1], filled[0], 0.01);
  EXPECT_NEAR(filled[2], filled[0], 0.01);
  // Cancelled: nothing printed.
  const std::size_t printed = w.s.ui.Prints().size();
  w.s.ui.CancelNextPrint();
  w.s.frame.RunCommand(cmd::kFilePrintPreview);
  EXPECT_EQ(w.s.ui.Prints().size(), printed);
}

TEST(Kauri14View, CopiesOfAMapAndOfAReport) {
  MapWindow w('A');
  w.Paint();
  w.s.frame.RunCommand(cmd::kZoomOut);
  w.Paint();
  RecordingClipboard& clip = w.s.ui.Clip();
  w.s.frame.RunCommand(cmd::kCopyAsBitmap);
  ASSERT_TRUE(clip.Bitmap().has_value());
  EXPECT_EQ(clip.Bitmap()->size, (Size{800, 600}));
  EXPECT_FALSE(Texts(clip.Bitmap()->primitives).empty());

  // The vector copy draws at the fit scale alone.
  w.s.frame.RunCommand(cmd::kCopyAsMetafile);
  ASSERT_TRUE(clip.VectorPicture().has_value());
  std::vector<Point> moves;
  for (const DrawnPrimitive& p : clip.VectorPicture()->primitives) {
    if (p.kind == PrimitiveKind::MoveTo) moves.push_back(p.points[0]);
  }
  for (const CElement* e : w.doc->Elements().EdgeElements()) {
    EXPECT_NE(std::find(moves.begin(), moves.end(), ScalePoint(e->GetStartPoint(), w.doc->m_dFitScale)), moves.end());
  }
  // Its labels in the window's font.
  for (const DrawnPrimitive& p : clip.VectorPicture()->primitives) {
    if (p.kind == PrimitiveKind::Text) {
      EXPECT_EQ(p.font, (Font{"Times New Roman", 16})) << p.text;
    }
  }
  // No text copy of a map; a refused clipboard says so.
  EXPECT_FALSE(w.Enabled(cmd::kCopyAsText));
  clip.Refuse(true);
  w.s.frame.RunCommand(cmd::kCopyAsBitmap);
  EXPECT_EQ(w.s.ui.MessageTexts().back(), "The picture could not be placed on the clipboard.");
}

// Opens the matrix at `path` and runs "Reconstruct a tree" with the dialog as it opens (Neighbor
// Joining, every output); the result document with its report's window made active, or null.
CKauri14Doc* NjReport(StartedApp& s, const std::string& path) {
  s.FileOpen(path);
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.frame.RunCommand(cmd::kReconstructTree);
  CKauri14Doc* doc = s.app.m_pResultDoc;
  if (doc != nullptr) s.window.Activate(doc->Window());
  return doc;
}

TEST(Kauri14View, ReportWindowPaintsScrollsAndCopiesItsText) {
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = NjReport(s, folder.Write("m.txt", "4\nA 0 3 5 6\nB 3 0 4 5\nC 5 4 0 3\nD 6 5 3 0\n"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindTreeReport);
  const int window = doc->Window();
  ASSERT_NE(doc->ActiveView(), nullptr);
  EXPECT_EQ(s.window.Host(window)->ScrollSizes(), ReportExtent(*doc, FixedTextMeasurer(), Font{"Times New Roman", 16}));

  auto surface = s.window.Paint(window);
  const std::vector<std::string> texts = Texts(surface->Primitives());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Input File for Dissimilarity matrix:  " + doc->m_strInputFile);

  EXPECT_TRUE(s.frame.QueryCommand(cmd::kCopyAsText).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kSaveNewick).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kZoomOut).enabled);
  s.frame.RunCommand(cmd::kCopyAsText);
  ASSERT_TRUE(s.ui.Clip().Text().has_value());
  EXPECT_EQ(*s.ui.Clip().Text(), ReportText(*doc));
  // The bitmap covers the whole report, not the window.
  s.frame.RunCommand(cmd::kCopyAsBitmap);
  ASSERT_TRUE(s.ui.Clip().Bitmap().has_value());
  EXPECT_EQ(s.ui.Clip().Bitmap()->size, doc->ActiveView()->m_sizeReport);
  // The vector copy carries the report's text beside the picture.
  s.frame.RunCommand(cmd::kCopyAsMetafile);
  ASSERT_TRUE(s.ui.Clip().VectorPicture().has_value());
  EXPECT_EQ(s.ui.Clip().Text().value_or(""), ReportText(*doc));
  s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(s.ui.Prints().size(), 1u);
  EXPECT_GE(s.ui.Prints()[0].pages.size(), 1u);
  EXPECT_EQ(Texts(s.ui.Prints()[0].pages[0]).front(), texts.front());
}

// A long report printed on pages of several heights: its pages hold its lines each once, in
// order and whole, and end with its last line, so that no page is blank and none is missing;
// printing leaves the window as it was, so that a copy and a paint after it equal those before.
TEST(Kauri14View, APrintedReportTakesItsOwnPagesAndLeavesTheWindowAsItWas) {
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = NjReport(s, folder.Write("forty.phy", testing::ManyObjects(40)));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindTreeReport);
  const int window = doc->Window();
  const std::vector<DrawnPrimitive> painted = s.window.Paint(window)->Primitives();
  s.frame.RunCommand(cmd::kCopyAsBitmap);
  ASSERT_TRUE(s.ui.Clip().Bitmap().has_value());
  const RecordingClipboard::Picture copied = *s.ui.Clip().Bitmap();
  const std::string last = "Total length";
  ASSERT_NE(ReportText(*doc).find(last), std::string::npos);

  const struct {
    const char* name;
    PageSetup page;
  } pages[] = {
      {"a page of whole lines", {{0, 0, 800, 1600}, {100, 100}, 1600, 1.0}},
      {"a page that cuts a line", {{0, 0, 800, 1010}, {100, 100}, 1010, 1.0}},
      {"a wide page", {{0, 0, 2400, 700}, {300, 300}, 700, 1.0}},
      {"a page that holds it all", {{0, 0, 4800, 6600}, {600, 600}, 6600, 1.0}},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.name);
    s.ui.SetPageSetup(c.page);
    s.frame.RunCommand(cmd::kFilePrint);
    ASSERT_FALSE(s.ui.Prints().empty());
    const RecordedPrint& print = s.ui.Prints().back();
    // The whole report as the printer draws it, on one page long enough for all of it.
    RecordingSurface whole({c.page.printable.Width(), 1 << 30}, true);
    DrawReport(whole, *doc, 0);
    const std::vector<std::string> lines = Texts(whole.Primitives());
    ASSERT_FALSE(lines.empty());

    std::vector<std::string> printed;
    for (std::size_t k = 0; k < print.pages.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "page " << k + 1 << " of " << print.pages.size());
      const std::vector<std::string> texts = Texts(print.pages[k]);
      EXPECT_FALSE(texts.empty());
      for (const DrawnPrimitive& p : print.pages[k]) {
        if (p.kind != PrimitiveKind::Text) continue;
        EXPECT_GE(p.points[0].y, 0) << p.text;
        EXPECT_LE(p.points[0].y + 16, c.page.pageHeight) << p.text;  // lines 16 high
      }
      printed.insert(printed.end(), texts.begin(), texts.end());
    }
    EXPECT_EQ(printed, lines);
    ASSERT_FALSE(print.pages.empty());
    const std::vector<std::string> lastPage = Texts(print.pages.back());
    EXPECT_EQ(lastPage.empty() ? "" : lastPage.back().substr(0, last.size()), last);
  }

  s.frame.RunCommand(cmd::kCopyAsBitmap);
  ASSERT_TRUE(s.ui.Clip().Bitmap().has_value());
  EXPECT_EQ(s.ui.Clip().Bitmap()->size, copied.size);
  EXPECT_EQ(s.ui.Clip().Bitmap()->primitives, copied.primitives);
  EXPECT_EQ(s.window.Paint(window)->Primitives(), painted);
}

// A print shows the page it prints in a progress window whose Cancel stops it before the next
// page, for a report of many pages and for a map of one; a print after a cancelled one prints the
// whole of it again.
TEST(Kauri14View, APrintShowsItsPageInAProgressWindowWhoseCancelStopsIt) {
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = NjReport(s, folder.Write("forty.phy", testing::ManyObjects(40)));
  ASSERT_NE(doc, nullptr);
  s.ui.SetPageSetup(PageSetup{{0, 0, 800, 1000}, {100, 100}, 1000, 1.0});
  s.ui.Clear();
  s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(s.ui.Prints().size(), 1u);
  const RecordedPrint whole = s.ui.Prints().back();
  EXPECT_FALSE(whole.cancelled);
  const int pages = static_cast<int>(whole.pages.size());
  ASSERT_GE(pages, 4);
  std::vector<std::string> labels;
  for (const ProgressEvent& e : s.ui.ProgressEvents()) {
    if (e.what == "title") {
      EXPECT_EQ(e.text, "Printing " + doc->GetTitle());
    }
    if (e.what == "label") labels.push_back(e.text);
  }
  ASSERT_EQ(labels.size(), static_cast<std::size_t>(pages) + 1);
  EXPECT_EQ(labels[1], "Page 1 of " + std::to_string(pages));
  EXPECT_EQ(labels.back(), "Page " + std::to_string(pages) + " of " + std::to_string(pages));
  EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);

  s.ui.CancelProgressAtLabel("Page 3 of " + std::to_string(pages));
  s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(s.ui.Prints().size(), 2u);
  EXPECT_TRUE(s.ui.Prints().back().cancelled);
  ASSERT_EQ(s.ui.Prints().back().pages.size(), 2u);
  EXPECT_EQ(s.ui.Prints().back().pages[1], whole.pages[1]);
  EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);

  s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(s.ui.Prints().size(), 3u);
  EXPECT_FALSE(s.ui.Prints().back().cancelled);
  EXPECT_EQ(s.ui.Prints().back().pages, whole.pages);

  MapWindow w('H');
  w.Paint();
  w.s.ui.CancelProgressAtLabel("Page 1 of 1");
  w.s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(w.s.ui.Prints().size(), 1u);
  EXPECT_TRUE(w.s.ui.Prints().back().cancelled);
  EXPECT_TRUE(w.s.ui.Prints().back().pages.empty());
  w.s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(w.s.ui.Prints().size(), 2u);
  EXPECT_EQ(w.s.ui.Prints().back().pages.size(), 1u);
}

// A print that fails says why, as a save that fails does: a printer that takes no more pages, and
// a file that cannot be created, where a folder, a FIFO, a device, a socket or a folder without
// write rights is refused before anything is printed. A link is followed and stays; a cancelled
// print says nothing and leaves no file.
TEST(Kauri14View, APrintThatFailsSaysWhyAndACancelledOneSaysNothing) {
  namespace fs = std::filesystem;
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = NjReport(s, folder.Write("forty.phy", testing::ManyObjects(40)));
  ASSERT_NE(doc, nullptr);
  s.ui.SetPageSetup(PageSetup{{0, 0, 800, 1000}, {100, 100}, 1000, 1.0});
  s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(s.ui.Prints().size(), 1u);
  const std::size_t pages = s.ui.Prints().back().pages.size();
  ASSERT_GE(pages, 4u);
  const std::string cancelAt = "Page 3 of " + std::to_string(pages);
  s.ui.Clear();

  s.ui.SetPrinterSheets(2);
  s.frame.RunCommand(cmd::kFilePrint);
  ASSERT_EQ(s.ui.Prints().size(), 2u);
  EXPECT_EQ(s.ui.Prints().back().pages.size(), 2u);
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{"Document " + doc->GetTitle() +
                                                          " cannot be printed\nThe printer took no more pages."});
  s.ui.SetPrinterSheets(-1);
  s.ui.Clear();
  s.ui.CancelProgressAtLabel(cancelAt);
  s.frame.RunCommand(cmd::kFilePrint);
  EXPECT_TRUE(s.ui.Prints().back().cancelled);
  EXPECT_TRUE(s.ui.MessageTexts().empty());

  const std::string out = folder.Path("out");
  fs::create_directories(out + "/folder");
  ASSERT_TRUE(testing::MakeFifo(out + "/pipe"));
  const testing::BoundSocket socket(out + "/socket");
  ASSERT_TRUE(socket.Bound());
  const bool device = testing::MakeFullDevice(out + "/full");
  const std::string kept = folder.Write("kept/report.txt", "the last report");
  fs::permissions(folder.Path("kept"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto entries = [](const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> before = entries(out);
  const struct {
    const char* label;
    std::string path;
    std::string reason;
    bool asNobody;
  } refused[] = {
      {"folder", out + "/folder", "Is a directory.", false},
      {"FIFO", out + "/pipe", "Is a FIFO, not a regular file.", false},
      {"device", out + "/full", "Is a device, not a regular file.", false},
      {"socket", out + "/socket", "Is a socket, not a regular file.", false},
      {"folder without write rights", kept, "Permission denied.", true},
  };
  std::vector<std::string> skipped;
  const std::size_t prints = s.ui.Prints().size();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    if (c.path == out + "/full" && !device) {
      skipped.emplace_back("only root may make a device node");
      continue;
    }
    s.ui.Clear();
    s.ui.SetPrintFile(c.path);
    {
      std::optional<testing::FilesAsNobody> nobody;
      if (c.asNobody) nobody.emplace();
      if (nobody && !nobody->Unprivileged()) {
        skipped.emplace_back("a root run may not take another user's file rights");
        continue;
      }
      s.frame.RunCommand(cmd::kFilePrint);
    }
    EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{"File " + c.path + " cannot be created\n" + c.reason});
    // Refused before anything was printed.
    EXPECT_EQ(s.ui.Prints().size(), prints);
    EXPECT_TRUE(s.ui.ProgressEvents().empty());
    EXPECT_EQ(entries(out), before);
    EXPECT_TRUE(fs::is_empty(out + "/folder"));
    EXPECT_TRUE(fs::is_fifo(out + "/pipe"));
    EXPECT_TRUE(fs::is_socket(out + "/socket"));
    EXPECT_TRUE(!device || testing::IsFullDevice(out + "/full"));
    EXPECT_EQ(ReadFile(kept), "the last report");
  }
  fs::permissions(folder.Path("kept"), fs::perms::owner_all, fs::perm_options::add);

  // A print that fails or is cancelled partway leaves the file as it was and nothing beside it.
  s.ui.Clear();
  s.ui.SetPrintFile(kept);
  s.ui.SetPrinterSheets(2);
  s.frame.RunCommand(cmd::kFilePrint);
  EXPECT_EQ(s.ui.MessageTexts(),
            std::vector<std::string>{"File " + kept + " cannot be created\nThe printer took no more pages."});
  s.ui.SetPrinterSheets(-1);
  s.ui.CancelProgressAtLabel(cancelAt);
  s.frame.RunCommand(cmd::kFilePrint);
  EXPECT_EQ(s.ui.MessageTexts().size(), 1u);
  EXPECT_TRUE(s.ui.Prints().back().cancelled);
  EXPECT_EQ(ReadFile(kept), "the last report");
  EXPECT_EQ(entries(folder.Path("kept")), std::set<std::string>{"report.txt"});

  // Through a link the file it leads to takes the whole print; the link stays.
  fs::create_symlink("kept/report.txt", folder.Path("link.txt"));
  s.ui.Clear();
  s.ui.SetPrintFile(folder.Path("link.txt"));
  s.frame.RunCommand(cmd::kFilePrint);
  EXPECT_TRUE(s.ui.MessageTexts().empty());
  const RecordedPrint& whole = s.ui.Prints().back();
  EXPECT_FALSE(whole.cancelled);
  EXPECT_EQ(whole.file, folder.Path("link.txt"));
  ASSERT_EQ(whole.pages.size(), pages);
  EXPECT_TRUE(fs::is_symlink(folder.Path("link.txt")));
  EXPECT_EQ(fs::read_symlink(folder.Path("link.txt")), "kept/report.txt");
  const std::string printed = ReadFile(kept);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), static_cast<std::ptrdiff_t>(pages));
  EXPECT_EQ(printed.substr(0, printed.find('\n')), Texts(whole.pages[0]).front());
  EXPECT_EQ(entries(folder.Path("kept")), std::set<std::string>{"report.txt"});
  s.ui.SetPrintFile("");
  for (const std::string& why : skipped) GTEST_SKIP() << why << ": that case was not run";
}

// A map printed before its window first painted lays itself out for the page; the window's first
// paint then still fits it to the window, as every first paint does.
TEST(Kauri14View, AMapPrintedBeforeItsFirstPaintIsFittedToItsWindowAtThatPaint) {
  for (const char kind : {'H', 'V', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    MapWindow w(kind);
    ASSERT_NE(w.view, nullptr);
    w.s.frame.RunCommand(cmd::kFilePrint);
    ASSERT_EQ(w.s.ui.Prints().size(), 1u);
    EXPECT_EQ(w.doc->m_bNewLayout, 0);
    w.Paint();
    const Rect e = ScreenExtent(*w.doc);
    EXPECT_GE(e.left, 0);
    EXPECT_GE(e.top, 0);
    EXPECT_LE(e.right, 800);
    EXPECT_LE(e.bottom, 600);
  }
}

// The report of 400 objects is too large for a bitmap: its vector copy goes with its text and no
// bitmap, and its bitmap copy says why there is none and which copies can take it.
TEST(Kauri14View, AReportTooLargeForABitmapIsCopiedAsAPictureAndAsText) {
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = NjReport(s, folder.Write("four-hundred.phy", testing::ManyObjects(400)));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindTreeReport);
  s.ui.Clear();
  s.frame.RunCommand(cmd::kCopyAsMetafile);
  EXPECT_TRUE(s.ui.Messages().empty());
  const RecordingClipboard& clip = s.ui.Clip();
  ASSERT_TRUE(clip.VectorPicture().has_value());
  const Size picture = clip.VectorPicture()->size;
  EXPECT_GT(picture.cx, 32767);
  EXPECT_EQ(clip.VectorPicture()->primitives.back().text.substr(0, 12), "Total length");
  EXPECT_FALSE(clip.Bitmap().has_value());
  EXPECT_EQ(clip.Text().value_or(""), ReportText(*doc));

  const Size extent = doc->ActiveView()->m_sizeReport;
  ASSERT_FALSE(BitmapFits(extent));
  s.frame.RunCommand(cmd::kCopyAsBitmap);
  EXPECT_EQ(s.ui.MessageTexts(),
            std::vector<std::string>{"The picture is too large for a bitmap: " + std::to_string(extent.cx) + " x " +
                                     std::to_string(extent.cy) +
                                     " pixels. Copy as Metafile and Copy as Text can take it."});
  // What the clipboard held stays.
  EXPECT_TRUE(clip.VectorPicture().has_value());
  EXPECT_EQ(clip.Text().value_or(""), ReportText(*doc));
}

TEST(Kauri14View, NewickExportCommand) {
  CKauri14View::ResetNewickNumber();
  MapWindow w('H');
  w.Paint();
  ASSERT_TRUE(w.Enabled(cmd::kSaveNewick));
  const std::string target = w.folder.Path("out.new");

  // Cancelled: the number stays.
  w.s.ui.QueueFileName(std::nullopt);
  w.s.frame.RunCommand(cmd::kSaveNewick);
  EXPECT_EQ(w.s.ui.FileDialogs().back().request.initialName, "Tree_Newick1");
  EXPECT_EQ(w.s.ui.FileDialogs().back().request.defaultExtension, ".new");

  w.s.ui.QueueFileName(target);
  w.s.frame.RunCommand(cmd::kSaveNewick);
  const std::string text = ReadFile(target);
  EXPECT_EQ(text.back(), '\n');
  for (const char* name : {"Agathis", "Wollemia", "Pinus", "Taxus", "Araucaria"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }

  // Mouse edits leave the exported tree as computed.
  const CNumero* label = LeafLabel(*w.doc, 1);
  ASSERT_NE(label, nullptr);
  const Point at = ScalePoint(label->GetShownStartPoint(), Scale(*w.doc)) + Size{1, 1};
  w.s.window.Mouse(w.window, {MouseAction::LeftDown, at, true});
  w.s.window.Mouse(w.window, {MouseAction::Move, at + Size{40, 30}, true});
  w.s.window.Mouse(w.window, {MouseAction::LeftUp, at + Size{40, 30}, false});
  const std::string again = w.folder.Path("again.new");
  w.s.ui.QueueFileName(again);
  w.s.frame.RunCommand(cmd::kSaveNewick);
  EXPECT_EQ(w.s.ui.FileDialogs().back().request.initialName, "Tree_Newick2");
  EXPECT_EQ(ReadFile(again), text);

  // A file that cannot be created: the message, the number advanced, an existing file untouched.
  std::ofstream(w.folder.Path("plain"), std::ios::binary) << "x";
  const std::string impossible = w.folder.Path("plain") + "/sub.new";
  w.s.ui.QueueFileName(impossible);
  w.s.frame.RunCommand(cmd::kSaveNewick);
  EXPECT_EQ(w.s.ui.MessageTexts().back(), "File " + impossible + " cannot be created\nNot a directory.");
  EXPECT_EQ(CKauri14View::NextNewickNumber(), 4);
  EXPECT_EQ(ReadFile(w.folder.Path("plain")), "x");
}

// A tree of short branches saved in Newick form and opened again has every length it had, to the
// bit: the NJ tree of a matrix of small distances, and a tree of 15 objects that another program
// wrote with eight decimals (total length 0.0679), opened and saved. Saving the reopened tree
// writes the same text again.
TEST(Kauri14View, ATreeSavedInNewickFormKeepsItsLengths) {
  std::string matrix = "15\n";
  for (int i = 1; i <= 15; ++i) {
    matrix.append("Mus").append(std::to_string(i));
    for (int j = 1; j <= 15; ++j) {
      const double d = i == j ? 0.0 : 0.002 + 0.0013 * std::abs(i - j) + 0.0001 * ((i * j) % 7);
      matrix.append(" ").append(std::to_string(d));
    }
    matrix += "\n";
  }
  const char* const written =
      "((((Mm01:0.00108525,(Mm02:0.00063408,(Mm03:0.00391060,Mm04:0.00274370):0.00371556):0.00176702):0.00419322,"
      "Mm05:0.00295619):0.00000047,(Mm06:0.00001182,Mm07:0.00085838):0.00055581):0.00122548,Mm08:0.00104408,"
      "(((Mm09:0.00314706,Mm10:0.00590558):0.00453830,(Mm11:0.00469944,Mm12:0.00004728):0.00673422):0.00612235,"
      "(Mm13:0.00049351,(Mm14:0.00245672,Mm15:0.00127069):0.00320964):0.00222208):0.00235147);\n";
  const auto lengths = [](const CKauri14Doc& doc) {
    const int n = doc.m_nObjects;
    const std::size_t edges = 2 * static_cast<std::size_t>(n) - 3;
    return testing::LengthsBySplit(n, std::span(*doc.m_pEdgeVertices).first(2 * edges),
                                   std::span(*doc.m_pEdgeLengths).first(edges), *doc.m_pNames);
  };
  for (const bool fromMatrix : {true, false}) {
    SCOPED_TRACE(fromMatrix ? "the NJ tree of a matrix" : "a Newick file");
    TempFolder folder;
    StartedApp s;
    if (fromMatrix) {
      s.FileOpen(folder.Write("mice.phy", matrix));
      s.ui.QueueDialog(RecordingUi::PressOk());
      s.frame.RunCommand(cmd::kReconstructTree);
    } else {
      s.ui.QueueFileName(folder.Write("mice.new", written));
      s.frame.RunCommand(cmd::kOpenNewickFile);
    }
    CKauri14Doc* doc = s.app.m_pMapDoc;
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_nObjects, 15);
    s.window.Activate(doc->Window());
    s.window.Paint(doc->Window());
    const std::string saved = folder.Path("saved.new");
    s.ui.QueueFileName(saved);
    s.frame.RunCommand(cmd::kSaveNewick);
    ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();

    s.ui.QueueFileName(saved);
    s.frame.RunCommand(cmd::kOpenNewickFile);
    CKauri14Doc* back = s.app.m_pMapDoc;
    ASSERT_NE(back, doc);
    ASSERT_EQ(back->m_nObjects, 15);
    EXPECT_EQ(lengths(*back), lengths(*doc)) << ReadFile(saved);
    s.window.Activate(back->Window());
    s.window.Paint(back->Window());
    const std::string again = folder.Path("again.new");
    s.ui.QueueFileName(again);
    s.frame.RunCommand(cmd::kSaveNewick);
    EXPECT_EQ(ReadFile(again), ReadFile(saved));
  }
}

TEST(Kauri14View, DraggingALabelMovesItAndMarksTheDocumentOnly) {
  MapWindow w('A');
  w.Paint();
  const std::vector<std::int32_t> edges = *w.doc->m_pEdgeVertices;
  const CNumero* label = LeafLabel(*w.doc, 3);
  ASSERT_NE(label, nullptr);
  const Point startBefore = label->GetShownStartPoint();
  const double s = Scale(*w.doc);
  const Point at = ScalePoint(startBefore, s) + Size{1, 1};
  ASSERT_EQ(w.view->HitTest(at), label);
  w.doc->SetModifiedFlag(false);

  w.s.window.Mouse(w.window, {MouseAction::LeftDown, at, true});
  EXPECT_EQ(w.view->m_pPicked, label);
  EXPECT_EQ(w.view->m_bDragging, 1);
  w.s.window.Mouse(w.window, {MouseAction::Move, at + Size{30, 20}, true});
  w.s.window.Mouse(w.window, {MouseAction::LeftUp, at + Size{30, 20}, false});
  EXPECT_EQ(w.view->m_pPicked, nullptr);
  EXPECT_EQ(w.view->m_bDragging, 0);
  const Point startAfter = label->GetShownStartPoint();
  EXPECT_NEAR(startAfter.x - startBefore.x, 30 / s, 1.0);
  EXPECT_NEAR(startAfter.y - startBefore.y, 20 / s, 1.0);
  EXPECT_TRUE(w.doc->IsModified());
  EXPECT_EQ(*w.doc->m_pEdgeVertices, edges);
}

TEST(Kauri14View, HierarchicalBranchSwapsWithItsSiblingOncePerDrag) {
  MapWindow w('H');
  w.Paint();
  w.Paint();
  // A branch whose edge link has another branch attached: the pair of siblings.
  CDoubleBranche* picked = nullptr;
  CDoubleBranche* sibling = nullptr;
  for (CElement* e : w.doc->Elements().EdgeElements()) {
    auto* branch = dynamic_cast<CDoubleBranche*>(e);
    if (branch == nullptr || branch->GetEdge() == nullptr) continue;
    auto* other = dynamic_cast<CDoubleBranche*>(branch->GetEdge()->GetOtherAttached(branch));
    if (other != nullptr) {
      picked = branch;
      sibling = other;
      break;
    }
  }
  ASSERT_NE(picked, nullptr);
  const int pickedEnd = picked->GetEndPoint().x, siblingEnd = sibling->GetEndPoint().x;
  const int pickedHeight = picked->GetEndPoint().y, siblingHeight = sibling->GetEndPoint().y;
  ASSERT_NE(pickedEnd, siblingEnd);
  const double s = Scale(*w.doc);
  const Point at = ScalePoint(picked->GetEndPoint(), s);
  ASSERT_EQ(w.view->HitTest(at), picked);

  w.s.window.Mouse(w.window, {MouseAction::LeftDown, at, true});
  w.s.window.Mouse(w.window, {MouseAction::Move, at + Size{5, 0}, true});
  EXPECT_EQ(w.view->m_bSwapDone, 1);
  // The two exchanged their horizontal places and kept their heights (up to the recentring).
  const int shift = picked->GetEndPoint().y - pickedHeight;
  EXPECT_EQ(sibling->GetEndPoint().y - siblingHeight, shift);
  EXPECT_EQ(picked->GetEndPoint().x - sibling->GetEndPoint().x, siblingEnd - pickedEnd);
  const int afterFirst = picked->GetEndPoint().x;
  w.s.window.Mouse(w.window, {MouseAction::Move, at + Size{15, 0}, true});
  EXPECT_EQ(picked->GetEndPoint().x, afterFirst);
  w.s.window.Mouse(w.window, {MouseAction::LeftUp, at + Size{15, 0}, false});
  EXPECT_EQ(w.view->m_bSwapDone, 0);
  EXPECT_TRUE(w.doc->IsModified());
  EXPECT_EQ(w.view->m_bRefitPending, 1);
}

// The zoom levels a map is dragged at: Zoom Out and Zoom In as the commands step them, and a zoom
// above 0 as a saved map may hold; and a map that keeps its edits through a resize, which is
// fitted in one step from then on.
struct ZoomLevel {
  const char* name;
  int outs;
  int ins;
  double saved;
  bool resized = false;
};
constexpr ZoomLevel kZoomLevels[] = {
    {"no zoom", 0, 0, 0.0},
    {"out once", 1, 0, 0.0},
    {"out twice", 2, 0, 0.0},
    {"out twice, in once", 2, 1, 0.0},
    {"in, from a saved map", 0, 0, 0.15},
    {"out twice, edited and resized", 2, 0, 0.0, true},
};

// A map window zoomed as `level` says and settled by its paints.
void Zoom(MapWindow& w, const ZoomLevel& level) {
  w.Paint();
  w.Paint();
  if (level.resized) {
    // Wollemia's text moved a little, then the window resized and back.
    const CNumero* label = LeafLabel(*w.doc, 2);
    ASSERT_NE(label, nullptr);
    const Point at = ScalePoint(label->GetShownStartPoint(), Scale(*w.doc)) + Size{1, 1};
    w.s.window.Mouse(w.window, {MouseAction::LeftDown, at, true});
    w.s.window.Mouse(w.window, {MouseAction::Move, at + Size{3, -4}, true});
    w.s.window.Mouse(w.window, {MouseAction::LeftUp, at + Size{3, -4}, false});
    w.Paint();
    w.s.window.Resize(w.window, {700, 500});
    w.Paint();
    w.s.window.Resize(w.window, {800, 600});
    w.Paint();
    ASSERT_EQ(w.view->m_bFitByExtent, 1);
  }
  for (int i = 0; i < level.outs; ++i) w.s.frame.RunCommand(cmd::kZoomOut);
  for (int i = 0; i < level.ins; ++i) w.s.frame.RunCommand(cmd::kZoomIn);
  if (level.saved != 0.0) {
    w.doc->m_dZoom = level.saved;
    w.view->m_bRefitRequested = 1;
  }
  w.Paint();
  w.Paint();
}

// What a paint drew, but the text `except` and the teal line of a label being dragged.
std::vector<DrawnPrimitive> DrawnBut(const RecordingSurface& surface, const std::string& except) {
  std::vector<DrawnPrimitive> kept;
  for (const DrawnPrimitive& p : surface.Primitives()) {
    if (p.kind == PrimitiveKind::Text ? p.text == except : p.pen.color == kTeal) continue;
    kept.push_back(p);
  }
  return kept;
}

std::optional<Point> DrawnAt(const RecordingSurface& surface, const std::string& text) {
  for (const DrawnPrimitive& p : surface.PrimitivesOf(PrimitiveKind::Text)) {
    if (p.text == text) return p.points[0];
  }
  return std::nullopt;
}

bool Inside(const Rect& r, const Rect& box) {
  return r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom;
}

// The extent of every element of the map but `except`, in map units, as the fit measures it.
Rect ExtentBut(const CKauri14Doc& doc, const CElement* except) {
  Rect box{1 << 30, 1 << 30, 0, 0};
  const MapElements& m = doc.Elements();
  for (const CElementList* list : {&m.EdgeElements(), &m.LabelElements(), &m.ReticulationElements()}) {
    for (const CElement* e : *list) {
      if (e == except) continue;
      const Rect r = e->GetInvalidRect();
      box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
             std::max(box.bottom, r.bottom)};
    }
  }
  return box;
}

// Drags the text `label` from `grip` (window units, on the text) to `drop` in steps, then releases
// it there and paints. With `paintEachStep` the window paints after each step, as when it keeps
// up with the mouse, and each paint but the label must equal `still` when it is given; without,
// the moves and the release all come before the window paints again.
std::unique_ptr<RecordingSurface> DragTextTo(MapWindow& w, const CNumero& label, Point grip, Point drop,
                                             bool paintEachStep, const std::vector<DrawnPrimitive>* still) {
  EXPECT_EQ(w.view->HitTest(grip), &label);
  w.s.window.Mouse(w.window, {MouseAction::LeftDown, grip, true});
  constexpr int kSteps = 7;
  for (int step = 1; step <= kSteps; ++step) {
    const Point at{grip.x + (drop.x - grip.x) * step / kSteps, grip.y + (drop.y - grip.y) * step / kSteps};
    w.s.window.Mouse(w.window, {MouseAction::Move, at, true});
    if (!paintEachStep) continue;
    auto shown = w.Paint();
    if (still != nullptr) {
      EXPECT_EQ(DrawnBut(*shown, label.GetText()), *still) << "step " << step;
    }
  }
  w.s.window.Mouse(w.window, {MouseAction::LeftUp, drop, false});
  return w.Paint();
}

// Runs `check` on a fresh map of each kind at each zoom level, the window painting after each step
// of a drag or only at the end.
void ForEachMapZoomAndPaint(const std::function<void(MapWindow&, const ZoomLevel&, bool)>& check) {
  for (const char kind : {'H', 'V', 'A', 'R'}) {
    for (const ZoomLevel& level : kZoomLevels) {
      for (const bool paintEachStep : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << kind << ", " << level.name << (paintEachStep ? "" : ", painted at the end"));
        MapWindow w(kind);
        Zoom(w, level);
        check(w, level, paintEachStep);
      }
    }
  }
}

// A label dragged at any zoom lands with its text where the pointer let it go, held where it was
// taken, and nothing else on the map moves, from the first step of the drag on.
TEST(Kauri14View, ADraggedLabelLandsUnderThePointerAtEveryZoom) {
  ForEachMapZoomAndPaint([](MapWindow& w, const ZoomLevel& /*level*/, bool paintEachStep) {
    const double s = Scale(*w.doc);
    // A label and a move that keep it inside the map's box, so that the map's extent stays, and
    // inside the window.
    const Rect window{0, 0, 800, 600};
    const auto onScreen = [s](const Rect& r) {
      const Point a = ScalePoint({r.left, r.top}, s), b = ScalePoint({r.right, r.bottom}, s);
      return Rect{a.x, a.y, b.x, b.y};
    };
    const CNumero* label = nullptr;
    Size move;
    for (const CElement* e : w.doc->Elements().LabelElements()) {
      const auto* candidate = dynamic_cast<const CNumero*>(e);
      if (label != nullptr || candidate == nullptr) continue;
      const Rect others = ExtentBut(*w.doc, candidate);
      const Rect r = candidate->GetInvalidRect();
      for (const Size m : {Size{36, -22}, Size{-36, -22}, Size{36, 22}, Size{-36, 22}}) {
        const Size stored{static_cast<int>(std::lround(m.cx / s)), static_cast<int>(std::lround(m.cy / s))};
        if (Inside(r, others) && Inside(r.Offset(stored), others) && Inside(onScreen(r), window) &&
            Inside(onScreen(r.Offset(stored)), window)) {
          label = candidate;
          move = m;
          break;
        }
      }
    }
    ASSERT_NE(label, nullptr);
    auto before = w.Paint();
    const std::optional<Point> corner = DrawnAt(*before, label->GetText());
    ASSERT_TRUE(corner.has_value());
    const std::vector<DrawnPrimitive> rest = DrawnBut(*before, label->GetText());
    const Point grip = *corner + Size{3, 5};

    auto after = DragTextTo(w, *label, grip, grip + move, paintEachStep, &rest);
    const std::optional<Point> landed = DrawnAt(*after, label->GetText());
    ASSERT_TRUE(landed.has_value());
    EXPECT_NEAR(landed->x, corner->x + move.cx, 1);
    EXPECT_NEAR(landed->y, corner->y + move.cy, 1);
    EXPECT_EQ(DrawnBut(*after, label->GetText()), rest);
    EXPECT_DOUBLE_EQ(Scale(*w.doc), s);
  });
}

// Labels dropped away from the map, in the room that zooming out leaves, land there, one after
// the other, and the map stays as it is, at the paints of each drag and after each drop. (A
// hierarchical vertical map refits at every step of a drag, and an axial or radial one at every
// paint: those fits see the texts moved since the last zoom where they were then, and a dragged
// label stays under the pointer on the refitted map.) The next zoom takes the texts in.
TEST(Kauri14View, LabelsDroppedAwayFromTheMapLandUnderThePointer) {
  ForEachMapZoomAndPaint([](MapWindow& w, const ZoomLevel& level, bool paintEachStep) {
    // Pinus (3) near the bottom-right corner of the 800 x 600 window, then Agathis (1) near
    // the top-right one.
    for (const auto& [vertex, target] : {std::pair{3, Point{700, 560}}, std::pair{1, Point{690, 20}}}) {
      SCOPED_TRACE(vertex);
      const CNumero* label = LeafLabel(*w.doc, vertex);
      ASSERT_NE(label, nullptr);
      auto before = w.Paint();
      const std::optional<Point> corner = DrawnAt(*before, label->GetText());
      ASSERT_TRUE(corner.has_value());
      const std::vector<DrawnPrimitive> rest = DrawnBut(*before, label->GetText());
      const Point grip = *corner + Size{4, 6};
      const Point drop = target + (grip - *corner);

      auto after = DragTextTo(w, *label, grip, drop, paintEachStep, &rest);
      const std::optional<Point> landed = DrawnAt(*after, label->GetText());
      ASSERT_TRUE(landed.has_value());
      EXPECT_NEAR(landed->x, target.x, 1);
      EXPECT_NEAR(landed->y, target.y, 1);
      EXPECT_EQ(DrawnBut(*after, label->GetText()), rest);
      auto again = w.Paint();
      EXPECT_EQ(again->Primitives(), after->Primitives());
    }
    // Zoomed out once more from a zoom of 0 or below, at which the whole map fits, the map is
    // fitted with the dropped texts, all in the window.
    if (level.saved > 0.0 || !w.Enabled(cmd::kZoomOut)) return;
    w.s.frame.RunCommand(cmd::kZoomOut);
    auto zoomed = w.Paint();
    for (const DrawnPrimitive& p : zoomed->PrimitivesOf(PrimitiveKind::Text)) {
      const Size extent = zoomed->TextExtent(p.text);
      EXPECT_TRUE(Inside(Rect{p.points[0].x, p.points[0].y, p.points[0].x + extent.cx, p.points[0].y + extent.cy},
                         Rect{0, 0, 800, 600}))
          << p.text << " at " << p.points[0].x << ", " << p.points[0].y;
    }
  });
}

// Branches at every zoom: a straight branch turned away and back by the mouse leaves the map where
// it was (within a pixel of rounding), and a hierarchical leaf branch swapped with its sibling
// leaves every other element in place; the map is not refitted in another way after the edit.
TEST(Kauri14View, DraggedBranchesMoveNothingElseAtEveryZoom) {
  for (const char kind : {'A', 'R', 'H'}) {
    for (const ZoomLevel& level : kZoomLevels) {
      SCOPED_TRACE(::testing::Message() << kind << ", " << level.name);
      MapWindow w(kind);
      Zoom(w, level);
      const double s = Scale(*w.doc);
      const CElementList& edges = w.doc->Elements().EdgeElements();
      CElement* picked = nullptr;
      CElement* sibling = nullptr;
      if (kind == 'H') {
        // The branch of Pinus (3), whose sibling Taxus (4) has a name as wide.
        for (CElement* e : edges) {
          if (e->GetToVertex() == 3) picked = e;
          if (e->GetToVertex() == 4) sibling = e;
        }
        ASSERT_NE(sibling, nullptr);
      } else {
        // A branch between two inner vertices, held at its end.
        for (CElement* e : edges) {
          if (e->GetFromVertex() > 5 && e->GetToVertex() > 5 && e->GetToVertex() < 9999 &&
              w.view->HitTest(ScalePoint(e->GetEndPoint(), s)) == e) {
            picked = e;
            break;
          }
        }
      }
      ASSERT_NE(picked, nullptr);
      // A hierarchical branch is held halfway down, clear of its leaf's name.
      const auto* branch = dynamic_cast<const CDoubleBranche*>(picked);
      const Point held =
          branch != nullptr
              ? Point{branch->GetEndPoint().x, (branch->GetCorner().y + branch->GetEndPoint().y) / 2}
              : picked->GetEndPoint();
      const Point at = ScalePoint(held, s);
      ASSERT_EQ(w.view->HitTest(at), picked);
      std::map<const CElement*, std::pair<Point, Point>> drawn;
      for (const CElement* e : edges) drawn[e] = {ScalePoint(e->GetStartPoint(), s), ScalePoint(e->GetEndPoint(), s)};
      const std::pair<Point, Point> pickedBefore = drawn[picked];
      const std::pair<Point, Point> siblingBefore = sibling != nullptr ? drawn[sibling] : pickedBefore;

      w.s.window.Mouse(w.window, {MouseAction::LeftDown, at, true});
      for (const Size by : {Size{6, -6}, Size{12, -12}, Size{18, -18}, Size{0, 0}}) {
        w.s.window.Mouse(w.window, {MouseAction::Move, at + by, true});
        w.Paint();
      }
      w.s.window.Mouse(w.window, {MouseAction::LeftUp, at, false});
      w.Paint();
      w.Paint();
      const double after = Scale(*w.doc);
      EXPECT_NEAR(after, s, 0.002);
      for (const CElement* e : edges) {
        const std::pair<Point, Point> now{ScalePoint(e->GetStartPoint(), after), ScalePoint(e->GetEndPoint(), after)};
        if (kind == 'H' && e == picked) {
          EXPECT_EQ(now.second.x, siblingBefore.second.x);
        } else if (kind == 'H' && e == sibling) {
          EXPECT_EQ(now.second.x, pickedBefore.second.x);
        } else {
          const std::pair<Point, Point>& then = drawn[e];
          EXPECT_LE(std::abs(now.first.x - then.first.x) + std::abs(now.first.y - then.first.y), 2);
          EXPECT_LE(std::abs(now.second.x - then.second.x) + std::abs(now.second.y - then.second.y), 2);
        }
      }
    }
  }
}

TEST(Kauri14View, VerticalMapsHitLabelsOnlyAndHoverHighlightsBranches) {
  MapWindow v('V');
  v.Paint();
  for (const CElement* e : v.doc->Elements().EdgeElements()) {
    const Point at = ScalePoint(e->GetEndPoint(), Scale(*v.doc));
    const CElement* hit = v.view->HitTest(at);
    EXPECT_TRUE(hit == nullptr || hit->GetKind() == kNumeroKind);
  }

  MapWindow a('A');
  a.Paint();
  const CElement* edge = a.doc->Elements().EdgeElements().front();
  const Point on = ScalePoint(edge->GetStartPoint(), Scale(*a.doc)) + Size{1, 1};
  const CElement* hit = a.view->HitTest(on);
  ASSERT_NE(hit, nullptr);
  const int before = a.s.window.Host(a.window)->Invalidations();
  a.s.window.Mouse(a.window, {MouseAction::Move, on, false});
  if (hit->GetKind() != kNumeroKind) {
    EXPECT_EQ(a.view->m_pPicked, hit);
    EXPECT_GT(a.s.window.Host(a.window)->Invalidations(), before);
  } else {
    EXPECT_EQ(a.view->m_pPicked, nullptr);
  }
  // Pressing on nothing picks nothing but holds the mouse until the release.
  a.s.window.Mouse(a.window, {MouseAction::LeftDown, {1, 1}, true});
  EXPECT_EQ(a.view->m_pPicked, nullptr);
  EXPECT_EQ(a.view->m_bDragging, 0);
  EXPECT_TRUE(a.s.window.Host(a.window)->HasMouseCapture());
  a.s.window.Mouse(a.window, {MouseAction::LeftUp, {1, 1}, false});
  EXPECT_FALSE(a.s.window.Host(a.window)->HasMouseCapture());
}

TEST(Kauri14View, RightClickRedrawsWithTheDialogsOptions) {
  MapWindow w('H');
  w.doc->m_bRedrawPending = 0;
  w.Paint();
  w.doc->SetModifiedFlag(false);
  // Cancel: nothing changes.
  w.s.window.Mouse(w.window, {MouseAction::RightUp, {10, 10}, false});
  ASSERT_EQ(w.s.ui.Dialogs().size(), 1u);
  EXPECT_EQ(w.s.ui.Dialogs()[0].caption, "Redraw the map");
  EXPECT_EQ(w.doc->m_bNewLayout, 0);
  EXPECT_EQ(w.doc->m_bRedrawPending, 0);

  // OK without a change: no new layout, but every paint from then on marks the document.
  w.s.ui.QueueDialog(RecordingUi::PressOk());
  w.s.frame.RunCommand(cmd::kRedrawMap);
  EXPECT_EQ(w.doc->m_bNewLayout, 0);
  EXPECT_EQ(w.doc->m_bRedrawPending, 1);
  EXPECT_FALSE(w.doc->IsModified());
  w.Paint();
  EXPECT_TRUE(w.doc->IsModified());

  // Radial: laid out again as straight branches.
  w.s.ui.QueueDialog([](Dialog& d) {
    d.UserClicked(1017);
    d.UserClicked(kIdOk);
  });
  w.s.window.Mouse(w.window, {MouseAction::RightUp, {10, 10}, false});
  EXPECT_EQ(w.doc->m_cMapKind, 'R');
  EXPECT_EQ(w.doc->m_bNewLayout, 1);
  w.Paint();
  for (const CElement* e : w.doc->Elements().EdgeElements()) EXPECT_EQ(e->GetKind(), kLigneKind);
}

// Drags the leaf label of `vertex` by `by` in window units; returns how far it then lies from its
// anchor, in map units.
Size DragLabel(MapWindow& w, int vertex, Size by) {
  const CNumero* label = LeafLabel(*w.doc, vertex);
  EXPECT_NE(label, nullptr);
  if (label == nullptr) return {};
  const Point at = ScalePoint(label->GetShownStartPoint(), Scale(*w.doc)) + Size{1, 1};
  EXPECT_EQ(w.view->HitTest(at), label);
  w.s.window.Mouse(w.window, {MouseAction::LeftDown, at, true});
  w.s.window.Mouse(w.window, {MouseAction::Move, at + by, true});
  w.s.window.Mouse(w.window, {MouseAction::LeftUp, at + by, false});
  return label->GetShownStartPoint() - label->GetStartPoint();
}

// An edited map keeps its edits through every change of its window's size (a resize, a new pane):
// it is fitted to the new size instead of laid out again. An unedited map is laid out again, and
// Reset lays out an edited one.
TEST(Kauri14View, ResizingKeepsTheEditsOfAnEditedMapAndLaysOutAnUneditedOne) {
  for (const char kind : {'H', 'V', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    MapWindow w(kind);
    w.Paint();
    w.Paint();
    // Unedited: every size change lays it out again.
    w.s.window.Resize(w.window, {700, 500});
    EXPECT_EQ(w.doc->m_bNewLayout, 1);
    w.Paint();
    EXPECT_EQ(w.doc->m_bMapEdited, 0);

    const Size moved = DragLabel(w, 2, {40, 25});
    ASSERT_NE(moved, (Size{0, 0}));
    EXPECT_EQ(w.doc->m_bMapEdited, 1);
    const std::size_t elements = w.doc->Elements().LabelElements().size();
    for (const Size size : {Size{500, 400}, Size{1200, 900}, Size{640, 300}}) {
      SCOPED_TRACE(::testing::Message() << size.cx << " x " << size.cy);
      w.s.window.Resize(w.window, size);
      EXPECT_EQ(w.doc->m_bNewLayout, 0);
      w.Paint();
      const CNumero* label = LeafLabel(*w.doc, 2);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->GetShownStartPoint() - label->GetStartPoint(), moved);
      EXPECT_EQ(w.doc->Elements().LabelElements().size(), elements);
      // Fitted to the new window.
      const Rect e = ScreenExtent(*w.doc);
      EXPECT_GE(std::min(e.left, e.top), 0);
      EXPECT_LE(e.right, size.cx);
      EXPECT_LE(e.bottom, size.cy);
    }

    // Another pane's first sizing keeps them too.
    PaintedView* pane = w.doc->CreateView();
    RecordingViewHost host({800, 600});
    pane->SetHost(&host);
    pane->OnInitialUpdate();
    pane->OnSize(800, 600);
    EXPECT_EQ(w.doc->m_bNewLayout, 0);
    RecordingSurface surface({800, 600});
    pane->OnPaint(surface);
    EXPECT_EQ(LeafLabel(*w.doc, 2)->GetShownStartPoint() - LeafLabel(*w.doc, 2)->GetStartPoint(), moved);
    pane->SetHost(nullptr);
    w.doc->ReleaseView(pane);

    // Reset the map lays it out again: the edits are gone, and a resize lays out once more.
    w.s.frame.RunCommand(cmd::kResetMap);
    w.Paint();
    EXPECT_EQ(w.doc->m_bMapEdited, 0);
    EXPECT_NE(LeafLabel(*w.doc, 2)->GetShownStartPoint() - LeafLabel(*w.doc, 2)->GetStartPoint(), moved);
    w.s.window.Resize(w.window, {600, 450});
    EXPECT_EQ(w.doc->m_bNewLayout, 1);
  }
}

// --- Saving and reopening a map ---

// The documents that keep a map, made as a user makes them: the NJ tree of the sample matrix, its
// reticulogram, a tree from a matrix with missing values, and a species tree with its transfers.
struct MapSource {
  const char* name;
  int kind;
  void (*run)(StartedApp& s, const TempFolder& folder);
};

std::string SampleMatrix() { return std::string(KAURI_SOURCE_DIR) + "/examples/sample.phy"; }

const MapSource kMapSources[] = {
    {"NJ tree of the sample", kKindTreeMap,
     [](StartedApp& s, const TempFolder&) {
       s.FileOpen(SampleMatrix());
       s.ui.QueueDialog(RecordingUi::PressOk());
       s.frame.RunCommand(cmd::kReconstructTree);
     }},
    {"reticulogram of the sample", kKindReticulogramMap,
     [](StartedApp& s, const TempFolder&) {
       s.FileOpen(SampleMatrix());
       s.ui.QueueDialog(RecordingUi::PressOk());
       s.frame.RunCommand(cmd::kReconstructReticulogram);
     }},
    {"tree from partial data", kKindPartialMap,
     [](StartedApp& s, const TempFolder& folder) {
       s.FileOpen(
           folder.Write("missing.phy", "5\na 0 3 7 8 9\nb 3 0 6 7 8\nc 7 6 0 5 -99\nd 8 7 5 0 3\ne 9 8 -99 3 0\n"));
       s.ui.QueueDialog(RecordingUi::PressOk());
       s.frame.RunCommand(cmd::kReconstructTreeFromPartialData);
     }},
    {"species tree with transfers", kKindTransferMap,
     [](StartedApp& s, const TempFolder& folder) {
       s.FileOpen(folder.Write("species.phy", testing::kSpecies));
       s.FileOpen(folder.Write("gene.phy", testing::kGene));
       s.ui.QueueDialog([](Dialog& d) {
         d.UserSelected(CDialog_HGT::kSpeciesFile, 0);
         d.UserSelected(CDialog_HGT::kGeneFile, 1);
         d.UserSelected(CDialog_HGT::kOptimizationLevel, 1);
         d.UserEdited(CDialog_HGT::kK, "2");
         d.UserClicked(kIdOk);
       });
       s.frame.RunCommand(cmd::kHgtPartialTransfer);
     }},
};

// The newest document of `kind`, shown as a map of `mapKind` that has not painted yet.
CKauri14Doc* NewestMap(StartedApp& s, int kind, char mapKind) {
  for (auto it = s.app.Documents().rbegin(); it != s.app.Documents().rend(); ++it) {
    auto* doc = dynamic_cast<CKauri14Doc*>(it->get());
    if (doc == nullptr || doc->m_nKind != kind) continue;
    doc->m_cMapKind = mapKind;
    return doc;
  }
  return nullptr;
}

std::unique_ptr<RecordingSurface> PaintMap(StartedApp& s, const CKauri14Doc* doc) {
  return s.window.Paint(doc->Window());
}

// What a user does to a map before saving it; the window paints after each step.
enum class MapStep { kZoomOut, kZoomIn, kDragLabels, kMoveBranch, kResize };
struct MapHistory {
  const char* name;
  std::vector<MapStep> steps;
  // The window painted after the last step too; without, the document is saved before it did.
  bool paintedLast = true;
};

// The first two leaf labels that the pointer can take at their text's corner dragged 40 units
// down.
void DragTwoLabels(StartedApp& s, CKauri14Doc* doc) {
  int dragged = 0;
  for (int vertex = 1; vertex <= doc->m_nObjects && dragged < 2; ++vertex) {
    const CNumero* label = LeafLabel(*doc, vertex);
    ASSERT_NE(label, nullptr);
    const Point at = ScalePoint(label->GetShownStartPoint(), Scale(*doc)) + Size{2, 2};
    if (doc->ActiveView()->HitTest(at) != label) continue;
    ++dragged;
    s.window.Mouse(doc->Window(), {MouseAction::LeftDown, at, true});
    s.window.Mouse(doc->Window(), {MouseAction::Move, at + Size{0, 20}, true});
    s.window.Mouse(doc->Window(), {MouseAction::Move, at + Size{0, 40}, true});
    s.window.Mouse(doc->Window(), {MouseAction::LeftUp, at + Size{0, 40}, false});
    PaintMap(s, doc);
  }
  ASSERT_EQ(dragged, 2);
}

// An axial or radial map's branch between two inner vertices turned by its end; a hierarchical
// leaf branch swapped with its sibling. A vertical map has no branch to take.
void MoveABranch(StartedApp& s, CKauri14Doc* doc) {
  const char kind = doc->m_cMapKind;
  if (kind == 'V') return;
  const double scale = Scale(*doc);
  const int n = doc->m_nObjects;
  const CKauri14View* view = doc->ActiveView();
  std::optional<Point> held;
  for (const CElement* e : doc->Elements().EdgeElements()) {
    if (kind == 'H') {
      const auto* branch = dynamic_cast<const CDoubleBranche*>(e);
      const CElement* above = e->GetEdge();
      if (branch == nullptr || e->GetToVertex() < 1 || e->GetToVertex() > n || above == nullptr ||
          dynamic_cast<const CDoubleBranche*>(above->GetOtherAttached(e)) == nullptr) {
        continue;
      }
      const Point at =
          ScalePoint({branch->GetEndPoint().x, (branch->GetCorner().y + branch->GetEndPoint().y) / 2}, scale);
      if (view->HitTest(at) == e) held = at;
    } else if (e->GetFromVertex() > n && e->GetToVertex() > n && e->GetToVertex() < 9999) {
      const Point at = ScalePoint(e->GetEndPoint(), scale);
      if (view->HitTest(at) == e) held = at;
    }
    if (held) break;
  }
  ASSERT_TRUE(held.has_value());
  s.window.Mouse(doc->Window(), {MouseAction::LeftDown, *held, true});
  for (const Size by : {Size{6, -6}, Size{12, -12}}) {
    s.window.Mouse(doc->Window(), {MouseAction::Move, *held + by, true});
    PaintMap(s, doc);
  }
  s.window.Mouse(doc->Window(), {MouseAction::LeftUp, *held + Size{12, -12}, false});
}

void Apply(StartedApp& s, CKauri14Doc* doc, const MapHistory& history) {
  for (std::size_t i = 0; i < history.steps.size(); ++i) {
    s.window.Activate(doc->Window());
    switch (history.steps[i]) {
      case MapStep::kZoomOut:
        s.frame.RunCommand(cmd::kZoomOut);
        break;
      case MapStep::kZoomIn:
        s.frame.RunCommand(cmd::kZoomIn);
        break;
      case MapStep::kDragLabels:
        DragTwoLabels(s, doc);
        break;
      case MapStep::kMoveBranch:
        MoveABranch(s, doc);
        break;
      case MapStep::kResize:
        s.window.Resize(doc->Window(), {700, 500});
        PaintMap(s, doc);
        s.window.Resize(doc->Window(), {800, 600});
        break;
    }
    if (history.paintedLast || i + 1 < history.steps.size()) PaintMap(s, doc);
  }
}

const MapHistory kMapHistories[] = {
    {"as laid out", {}},
    {"zoomed out once", {MapStep::kZoomOut}},
    {"zoomed out three times, two labels dragged down",
     {MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kDragLabels}},
    {"zoomed out five times",
     {MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kZoomOut}},
    {"two labels dragged down, then zoomed out twice", {MapStep::kDragLabels, MapStep::kZoomOut, MapStep::kZoomOut}},
    {"a branch moved, zoomed out three times and in once",
     {MapStep::kMoveBranch, MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kZoomOut, MapStep::kZoomIn}},
    {"a branch moved and two labels dragged, no zoom", {MapStep::kMoveBranch, MapStep::kDragLabels}},
    {"labels dragged, resized, zoomed out twice",
     {MapStep::kDragLabels, MapStep::kResize, MapStep::kZoomOut, MapStep::kZoomOut}},
    {"zoomed out twice, saved before the window painted", {MapStep::kZoomOut, MapStep::kZoomOut}, false},
};

// The picture `is` drawn as `was`; a difference shows the first primitive that differs.
void ExpectSamePicture(const RecordingSurface& is, const RecordingSurface& was) {
  const std::vector<DrawnPrimitive>& a = is.Primitives();
  const std::vector<DrawnPrimitive>& b = was.Primitives();
  EXPECT_EQ(a.size(), b.size());
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (x == a.end() && y == b.end()) return;
  ADD_FAILURE() << "primitive " << (x - a.begin()) << " is "
                << (x == a.end() ? std::string("missing") : ::testing::PrintToString(*x)) << ", was "
                << (y == b.end() ? std::string("missing") : ::testing::PrintToString(*y));
}

// Saves the document as `name` and opens the file again, in a new window; the new document.
CKauri14Doc* SaveAndReopen(StartedApp& s, const TempFolder& folder, CKauri14Doc* doc, const std::string& name) {
  s.window.Activate(doc->Window());
  const std::string path = folder.Path(name);
  s.ui.QueueFileName(path);
  s.frame.RunCommand(cmd::kFileSaveAs);
  EXPECT_FALSE(doc->IsModified());
  s.FileOpen(path);
  EXPECT_TRUE(s.ui.Messages().empty());
  auto* back = dynamic_cast<CKauri14Doc*>(s.app.Documents().back().get());
  return back != doc ? back : nullptr;
}

// A saved map of any kind, at any zoom and after any edit, opens in a window of the same size
// with the picture it had, and saving it again and reopening changes nothing. The reopened window
// goes on as the saved one would: the next zoom and resize draw the same pictures in both, and a
// window of another size shows what the saved one shows when resized to it.
TEST(Kauri14View, ASavedMapReopensAsItWasAndGoesOnAsTheSavedWindowWould) {
  for (const MapSource& source : kMapSources) {
    for (const char kind : {'H', 'V', 'A', 'R'}) {
      for (const MapHistory& history : kMapHistories) {
        SCOPED_TRACE(::testing::Message() << source.name << ", " << kind << ", " << history.name);
        TempFolder folder;
        StartedApp s;
        source.run(s, folder);
        CKauri14Doc* saved = NewestMap(s, source.kind, kind);
        ASSERT_NE(saved, nullptr);
        PaintMap(s, saved);
        PaintMap(s, saved);
        if (source.kind == kKindReticulogramMap) {
          ASSERT_FALSE(saved->Elements().ReticulationElements().empty());
        }
        if (source.kind == kKindTransferMap) {
          ASSERT_FALSE(saved->Elements().TransferElements().empty());
        }
        Apply(s, saved, history);
        if (::testing::Test::HasFatalFailure()) return;

        CKauri14Doc* once = SaveAndReopen(s, folder, saved, "once.kri");
        ASSERT_NE(once, nullptr);
        const auto picture = PaintMap(s, saved);
        ASSERT_FALSE(picture->PrimitivesOf(PrimitiveKind::LineTo).empty());
        ExpectSamePicture(*PaintMap(s, once), *picture);
        ExpectSamePicture(*PaintMap(s, once), *picture);
        CKauri14Doc* twice = SaveAndReopen(s, folder, once, "twice.kri");
        ASSERT_NE(twice, nullptr);
        ExpectSamePicture(*PaintMap(s, twice), *picture);

        // Opened in a larger window, the map is fitted to it as it stands, its zoom kept: as the
        // saved window fits an edited map to a new size.
        s.window.SetClientSize({1000, 700});
        s.FileOpen(folder.Path("once.kri"));
        s.window.SetClientSize({800, 600});
        auto* larger = dynamic_cast<CKauri14Doc*>(s.app.Documents().back().get());
        ASSERT_NE(larger, twice);
        const auto inLarger = PaintMap(s, larger);
        EXPECT_EQ(larger->m_dZoom, saved->m_dZoom);
        EXPECT_EQ(larger->m_bNewLayout, 0);
        const Rect e = ScreenExtent(*larger);
        EXPECT_TRUE(Inside(e, Rect{0, 0, 1000, 700})) << e.left << " " << e.top << " " << e.right << " " << e.bottom;
        if (twice->m_bMapEdited != 0) {
          s.window.Resize(twice->Window(), {1000, 700});
          ExpectSamePicture(*inLarger, *PaintMap(s, twice));
        }

        // The next zoom, then a resize, on the saved window and on the reopened one.
        s.window.Activate(saved->Window());
        const CommandId zoom = s.frame.QueryCommand(cmd::kZoomOut).enabled ? cmd::kZoomOut : cmd::kZoomIn;
        for (CKauri14Doc* doc : {saved, once}) {
          s.window.Activate(doc->Window());
          s.frame.RunCommand(zoom);
        }
        ExpectSamePicture(*PaintMap(s, once), *PaintMap(s, saved));
        for (CKauri14Doc* doc : {saved, once}) s.window.Resize(doc->Window(), {640, 480});
        ExpectSamePicture(*PaintMap(s, once), *PaintMap(s, saved));
      }
    }
  }
}

// The supports that the report lists for the inner edges: "6--7   0.059297   96 %".
std::vector<std::tuple<int, int, std::string>> ListedSupports(const CKauri14Doc& report) {
  std::vector<std::tuple<int, int, std::string>> listed;
  std::istringstream lines(ReportText(report));
  for (std::string line; std::getline(lines, line);) {
    int row = 0, a = 0, b = 0, percent = 0;
    double length = 0;
    if (std::sscanf(line.c_str(), "%d %d--%d %lf %d %%", &row, &a, &b, &length, &percent) == 5)
      listed.emplace_back(std::min(a, b), std::max(a, b), std::to_string(percent) + "%");
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

std::vector<std::tuple<int, int, std::string, Rect>> SupportsOnMap(const CKauri14Doc& map) {
  std::vector<std::tuple<int, int, std::string, Rect>> shown;
  for (const maptests::ShownSupport& s : maptests::ShownSupports(map.Elements()))
    shown.emplace_back(s.low, s.high, s.text, s.box);
  return shown;
}

// The map of examples/sequences.phy with 100 bootstrap replicates, in every map kind: every
// support that the report lists for an inner edge is on the map, beside its branch and over no
// other label, the branch straight below the hierarchical root (6--7) included. Edited, saved and
// reopened, the map keeps each of them where it was, on its branch.
TEST(Kauri14View, EverySupportTheReportListsIsOnTheMap) {
  const std::string sequences = std::string(KAURI_SOURCE_DIR) + "/examples/sequences.phy";
  for (const char kind : {'H', 'V', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    TempFolder folder;
    StartedApp s;
    s.window.SetClientSize({1040, 565});
    s.FileOpen(sequences);
    s.app.m_resampleClock = [] { return std::int64_t{4242}; };
    s.ui.QueueDialog([](Dialog& d) {
      d.UserClicked(CBoxKauriDlg::kBootstrap);
      d.UserEdited(CBoxKauriDlg::kReplicates, "100");
      d.UserClicked(kIdOk);
    });
    s.frame.RunCommand(cmd::kReconstructTree);
    ASSERT_NE(s.app.m_pResultDoc, nullptr);
    const auto listed = ListedSupports(*s.app.m_pResultDoc);
    ASSERT_EQ(listed, (std::vector<std::tuple<int, int, std::string>>{{6, 7, "96%"}, {7, 8, "100%"}}));
    CKauri14Doc* map = NewestMap(s, kKindTreeMap, kind);
    ASSERT_NE(map, nullptr);
    PaintMap(s, map);
    PaintMap(s, map);
    std::vector<std::tuple<int, int, std::string>> shown;
    for (const auto& [low, high, text, box] : SupportsOnMap(*map)) shown.emplace_back(low, high, text);
    EXPECT_EQ(shown, listed);
    EXPECT_EQ(maptests::SupportLabelFaults(map->Elements()), std::vector<std::string>{});
    // The root 7 stands over 6: the branch between them hangs straight down (runs straight to the
    // right in a vertical map), its support 5 beside it, halfway along.
    if (kind == 'H' || kind == 'V') {
      const bool h = kind == 'H';
      int straight = 0;
      for (const maptests::ShownSupport& support : maptests::ShownSupports(map->Elements())) {
        const auto* branch = dynamic_cast<const CDoubleBranche*>(support.branch);
        if (branch == nullptr || support.low != 6 || support.high != 7) continue;
        ++straight;
        const Point a = branch->GetCorner(), b = branch->GetEndPoint();
        EXPECT_LT(h ? std::abs(branch->GetStartPoint().x - b.x) : std::abs(branch->GetStartPoint().y - b.y), 8);
        const Rect& box = support.box;
        EXPECT_EQ(h ? box.left : box.top, (h ? b.x : b.y) + 5);
        EXPECT_LE(std::abs(h ? box.top + box.bottom - a.y - b.y : box.left + box.right - a.x - b.x), 2);
      }
      EXPECT_EQ(straight, 1);
    }

    Apply(s, map, {"a branch moved and two labels dragged", {MapStep::kMoveBranch, MapStep::kDragLabels}});
    if (::testing::Test::HasFatalFailure()) return;
    if (kind == 'H') {
      // The straight branch swapped with its sibling: its support goes with it.
      const auto before = SupportsOnMap(*map);
      const double scale = Scale(*map);
      for (const CElement* e : map->Elements().EdgeElements()) {
        const auto* branch = dynamic_cast<const CDoubleBranche*>(e);
        if (branch == nullptr || e->GetFromVertex() != 7 || e->GetToVertex() != 6) continue;
        const Point halfway{branch->GetEndPoint().x, (branch->GetCorner().y + branch->GetEndPoint().y) / 2};
        const Point at = ScalePoint(halfway, scale);
        ASSERT_EQ(map->ActiveView()->HitTest(at), e);
        s.window.Mouse(map->Window(), {MouseAction::LeftDown, at, true});
        s.window.Mouse(map->Window(), {MouseAction::Move, at + Size{5, 0}, true});
        s.window.Mouse(map->Window(), {MouseAction::LeftUp, at + Size{5, 0}, false});
      }
      PaintMap(s, map);
      PaintMap(s, map);
      EXPECT_NE(SupportsOnMap(*map), before);
    }
    const auto edited = SupportsOnMap(*map);
    for (const maptests::ShownSupport& support : maptests::ShownSupports(map->Elements())) {
      EXPECT_LE(maptests::BoxToBranch(support.box, *support.branch), 20) << support.text;
    }
    CKauri14Doc* back = SaveAndReopen(s, folder, map, "supports.kri");
    ASSERT_NE(back, nullptr);
    PaintMap(s, back);
    EXPECT_EQ(SupportsOnMap(*back), edited);
  }
}

TEST(Kauri14View, LargeMatrixListingAndItsUnreadableFile) {
  TempFolder folder;
  std::string text;
  for (int i = 0; i < 301 * 300 / 2 - 3; ++i) text += "1 ";
  const std::size_t firstLine = text.size() + 1;
  text += "\n1 1 1\n";
  StartedApp s;
  s.frame.RunCommand(cmd::kDataFormatFirst);
  s.FileOpen(folder.Write("big.txt", text));
  CKauri14Doc* doc = s.app.m_pResultDoc;
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindLargeMatrix);
  auto surface = s.window.Paint(doc->Window());
  const std::vector<std::string> lines = Texts(surface->Primitives());
  // The long first line comes in pieces of 9999 bytes, then each line once.
  ASSERT_EQ(lines.size(), (firstLine + 9998) / 9999 + 1);
  EXPECT_EQ(lines.back(), "1 1 1");
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kSaveNewick).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kZoomIn).enabled);

  // The window keeps what it read: the file gone, it still shows its lines.
  std::filesystem::remove(folder.Path("big.txt"));
  s.ui.Clear();
  EXPECT_EQ(Texts(s.window.Paint(doc->Window())->Primitives()), lines);
  EXPECT_TRUE(s.ui.Messages().empty());
  // A window that never read it shows the message once, and nothing.
  CKauri14Doc unread(s.app);
  unread.m_nKind = kKindLargeMatrix;
  unread.m_strDataPath = folder.Path("big.txt");
  CKauri14View view(unread);
  for (int paint = 0; paint < 2; ++paint) {
    RecordingSurface empty;
    view.OnPaint(empty);
    EXPECT_TRUE(Texts(empty.Primitives()).empty());
  }
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{folder.Path("big.txt") + " cannot be open."});
  // Its vector copy is an empty picture.
  s.frame.RunCommand(cmd::kCopyAsMetafile);
  ASSERT_TRUE(s.ui.Clip().VectorPicture().has_value());
  EXPECT_TRUE(s.ui.Clip().VectorPicture()->primitives.empty());
  // Its long line is wider than any bitmap: the bitmap copy says so and places nothing.
  const Size extent = doc->ActiveView()->m_sizeReport;
  ASSERT_GT(extent.cx, 32767);
  const int puts = s.ui.Clip().Puts();
  s.frame.RunCommand(cmd::kCopyAsBitmap);
  EXPECT_EQ(s.ui.MessageTexts().back(), "The picture is too large for a bitmap: " + std::to_string(extent.cx) + " x " +
                                            std::to_string(extent.cy) + " pixels.");
  EXPECT_EQ(s.ui.Clip().Puts(), puts);
  EXPECT_TRUE(s.ui.Clip().VectorPicture().has_value());
}

// The listing's width counts a line end as one byte, whichever way the file ends its lines; its
// height reaches the bottom of the last line.
TEST(Kauri14View, ListingWidthCountsOneByteForEitherLineEnd) {
  TempFolder folder;
  StartedApp s;
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"lf.txt", "ab\ncdef\n"},
      {"crlf.txt", "ab\r\ncdef\r\n"},
      {"crlf_no_last_end.txt", "ab\r\ncdefg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CKauri14Doc doc(s.app);
    doc.m_nKind = kKindLargeMatrix;
    doc.m_strDataPath = folder.Write(c.name, c.text);
    CKauri14View view(doc);
    RecordingViewHost host({800, 600});
    view.SetHost(&host);
    view.OnInitialUpdate();
    RecordingSurface surface;
    view.OnPaint(surface);
    EXPECT_EQ(host.ScrollSizes(), (Size{9 * 5, 15 * 2 + 16}));
    EXPECT_EQ(Texts(surface.Primitives()).back().substr(0, 4), "cdef");
    view.SetHost(nullptr);
  }
}

}  // namespace
}  // namespace kauri
