#include "app/Kauri14View.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/ListingText.h"
#include "app/ResultReport.h"
#include "map/DoubleBranche.h"
#include "map/Element.h"
#include "map/MapElements.h"
#include "map/NewickWriter.h"
#include "map/Numero.h"
#include "platform/Clipboard.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/OffsetSurface.h"
#include "platform/Ui.h"

namespace kauri {

using namespace cmd;

namespace {

int g_nNewickNumber = 1;

const Font kScreenFont{"Times New Roman", 16};
const Font kListingFont{"Courier", 16};

// A coordinate times the scale, truncated toward zero.
int Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

Point Scaled(Point p, double s) { return {Truncate(p.x * s), Truncate(p.y * s)}; }

bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool IsLabel(const CElement* e) { return e != nullptr && e->GetKind() == kNumeroKind; }

std::string Format(const char* format, const std::string& value) {
  const int size = std::snprintf(nullptr, 0, format, value.c_str());
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, value.c_str());
  return out;
}

// A printer page seen through the window's eyes: every point moved to the page's corner and every
// pen widened by the page's size over the window's, so that lines keep the weight they have on
// the screen.
class PageSurface : public OffsetSurface {
 public:
  PageSurface(Surface& page, Size corner, double widening) : OffsetSurface(page, corner), m_widening(widening) {}
  Pen SelectPen(const Pen& pen) override {
    Pen wide = pen;
    wide.width = std::max(1, Truncate(pen.width * m_widening + 0.5));
    OffsetSurface::SelectPen(wide);
    return std::exchange(m_pen, pen);
  }

 private:
  double m_widening;
  Pen m_pen;
};

// The part of a long drawing that one printed page shows: the drawing from `top` down, `height`
// high, moved to the page's top. What lies outside the slice does not show on it.
class PageSlice : public OffsetSurface {
 public:
  PageSlice(Surface& page, int top, int height) : OffsetSurface(page, {0, -top}), m_top(top), m_height(height) {}
  [[nodiscard]] std::optional<Rect> VisibleBox() const override {
    const std::int64_t bottom = std::int64_t{m_top} + m_height;
    Rect slice{INT_MIN / 2, m_top, INT_MAX / 2, bottom > INT_MAX ? INT_MAX : static_cast<int>(bottom)};
    if (const std::optional<Rect> box = OffsetSurface::VisibleBox()) {
      slice = {std::max(slice.left, box->left), std::max(slice.top, box->top), std::min(slice.right, box->right),
               std::min(slice.bottom, box->bottom)};
      if (slice.bottom < slice.top) slice.bottom = slice.top;
      if (slice.right < slice.left) slice.right = slice.left;
    }
    return slice;
  }

 private:
  int m_top;
  int m_height;
};

}  // namespace

CKauri14View::CKauri14View(CKauri14Doc& doc) : m_doc(doc) {}

CKauri14View::~CKauri14View() = default;

int CKauri14View::NextNewickNumber() { return g_nNewickNumber; }

void CKauri14View::ResetNewickNumber() { g_nNewickNumber = 1; }

bool CKauri14View::IsMapKind() const { return m_doc.IsMap(); }

bool CKauri14View::IsReportKind() const {
  const int k = m_doc.m_nKind;
  return k == kKindTreeReport || k == kKindReticulogramReport || k == kKindPartialReport ||
         k == kKindPartialTransferReport || k == kKindCompleteTransferReport;
}

double CKauri14View::Scale() const { return m_doc.m_dFitScale + m_doc.m_dZoom; }

Rect CKauri14View::ClientRect() const {
  if (m_paintClient) return *m_paintClient;
  return m_pHost != nullptr ? m_pHost->ClientRect() : Rect{};
}

Point CKauri14View::ToLogical(Point device) const {
  if (m_pHost == nullptr) return device;
  const Point scroll = m_pHost->ScrollPosition();
  return {device.x + scroll.x, device.y + scroll.y};
}

void CKauri14View::Invalidate() {
  if (m_pHost != nullptr) m_pHost->Invalidate();
}

void CKauri14View::OnActivate() { m_doc.SetActiveView(this); }

// --- Painting ---

void CKauri14View::OnInitialUpdate() {
  m_nDocumentKind = m_doc.m_nKind;
  if (IsReportKind()) {
    // The extent of what the paint draws, measured in the window's own fonts.
    m_sizeReport = ReportExtent(m_doc, Measurer(), kScreenFont);
    if (m_pHost != nullptr) m_pHost->SetScrollSizes(m_sizeReport);
  } else if (m_pHost != nullptr) {
    m_pHost->SetScrollSizes({20, 20});
  }
}

void CKauri14View::OnDraw(Surface& surface) { PaintInto(surface, ClientRect()); }

void CKauri14View::PaintInto(Surface& surface, Rect client) {
  const bool printing = m_bPrinting;
  Font previousFont;
  if (!printing) previousFont = surface.SelectFont(kScreenFont);

  Rect rect = client;
  if (printing) {
    // A window that never showed has no proportions of its own: those of its last layout.
    if (client.Width() <= 0 || client.Height() <= 0) client = Rect{0, 0, m_doc.m_ptLayoutSize.x, m_doc.m_ptLayoutSize.y};
    rect = m_rectPrint;
    const int PW = m_rectPrint.Width(), PH = m_rectPrint.Height();
    const int CW = client.Width(), CH = client.Height();
    // A window without an area gives no proportions: the page is used whole.
    if (CW > 0 && CH > 0 && PW > 0 && PH > 0) {
      const double A = m_printAspect > 0 ? m_printAspect : 1.0;
      const int a = Truncate(CH * (static_cast<double>(PW) / CW) * A);
      const int b = Truncate(CW * (static_cast<double>(PH) / CH) / A);
      if (a > PH) {
        rect.right = rect.left + b;
      } else {
        rect.bottom = rect.top + a;
      }
    }
  }

  if (IsMapKind()) DrawMap(surface, rect, client, printing);

  m_bFirstPaint = 0;
  m_nDocumentKind = m_doc.m_nKind;
  if (IsReportKind()) {
    if (printing && m_printFrom != nullptr) {
      DrawReportFrom(surface, m_doc, *m_printFrom);
    } else {
      DrawReport(surface, m_doc, 0);
    }
  } else if (m_doc.m_nKind == kKindLargeMatrix) {
    DrawMatrixFile(m_doc.m_strDataPath, surface);
  }
  if (!printing) surface.SelectFont(previousFont);
  if (m_doc.m_bRedrawPending == 1) m_doc.SetModifiedFlag();
}

void CKauri14View::DrawMap(Surface& surface, Rect rect, Rect client, bool printing) {
  if (!printing) TakeOverSavedFit(client);
  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, 1, ColorFromIndex(m_doc.m_nEdgeColor)});
  if (m_doc.m_bNewLayout != 0) {
    m_pPicked = nullptr;
    std::optional<Font> printerFont;
    if (printing) printerFont = Font{};
    m_doc.LayOutMap(Measurer(), rect, printerFont);
    DrawElements(surface, rect, Scale());
    m_bDragging = 0;
    // A map laid out for a page is, to the window, one of another size.
    m_bFitByExtent = printing ? 1 : 0;
    m_fittedLabels.clear();
  } else if (printing) {
    // The page shows the window's picture enlarged to the printable part cut to the window's
    // proportions, whatever the printer's resolution: the map at its screen scale (zoom
    // included), its labels in the screen's font and its lines at the screen's weight, all times
    // the page's size over the window's.
    const double ratio = client.Width() > 0 && client.Height() > 0
                             ? std::min(static_cast<double>(rect.Width()) / client.Width(),
                                        static_cast<double>(rect.Height()) / client.Height())
                             : 2.5;
    const Font previousFont =
        surface.SelectFont(Font{kScreenFont.face, std::max(1, Truncate(kScreenFont.height * ratio + 0.5))});
    PageSurface onPage(surface, {rect.left, rect.top}, ratio);
    onPage.SelectPen(Pen{PenStyle::Solid, 1, ColorFromIndex(m_doc.m_nEdgeColor)});
    DrawElements(onPage, rect, Scale() * ratio);
    surface.SelectFont(previousFont);
  } else {
    const char letter = m_doc.m_cMapKind;
    const bool refit = m_bFirstPaint != 0 || m_bRefitOnSize != 0 ||
                       (letter != 'V' && (m_bRefitRequested != 0 || (m_bDragging == 0 && letter != 'H'))) ||
                       (letter == 'H' && m_bRefitPending != 0);
    if (refit) Refit(rect);
    DrawElements(surface, rect, Scale());
  }
  if (m_doc.m_bMapTooLarge != 0 && m_doc.Elements().Empty()) {
    const Color previousColor = surface.SetTextColor(kBlack);
    surface.DrawText({rect.left + 10, rect.top + 10}, kTreeTooLargeToDraw);
    surface.SetTextColor(previousColor);
  }
  surface.SelectPen(previousPen);
}

void CKauri14View::Refit(Rect rect) {
  // A window with no room left for the margins (being minimised) gives no scale to fit to.
  if (rect.right <= 30 || rect.bottom <= 30) return;
  // The passes fit a map at about the size it was laid out for; kept elements may come from any
  // size. A map keeps the one way of fitting until it is laid out again: the passes and the one
  // step settle it in different places, and an edit must not make it jump.
  if (m_bRefitOnSize != 0 || (m_bFirstPaint != 0 && m_doc.m_bMapEdited != 0)) m_bFitByExtent = 1;
  // A zoom, a new size and a window's first paint fit the map with its labels where they are;
  // the other refits (after an edit, or at each paint of an axial or radial map) leave the labels
  // the user moved since out of it.
  const bool takeInLabels = m_bRefitRequested != 0 || m_bRefitOnSize != 0 || m_bFirstPaint != 0;
  FitWithLabels(takeInLabels, [&] {
    if (m_bFitByExtent != 0) {
      m_doc.FitExtentToWindow(rect.right, rect.bottom);
    } else {
      for (int pass = 0; pass < 9; ++pass) FitToWindow(rect);
    }
  });
  m_bRefitRequested = 0;
  m_bRefitPending = 0;
  m_bRefitOnSize = 0;
}

void CKauri14View::TakeOverSavedFit(Rect client) {
  if (m_bFirstPaint == 0 || !m_doc.m_windowFit) return;
  const MapWindowFit fit = *std::exchange(m_doc.m_windowFit, std::nullopt);
  if (m_doc.m_bNewLayout != 0) return;
  m_bFirstPaint = fit.firstPaint ? 1 : 0;
  m_bRefitRequested = fit.refitRequested ? 1 : 0;
  m_bRefitPending = fit.refitPending ? 1 : 0;
  m_bRefitOnSize = fit.refitOnSize ? 1 : 0;
  m_bFitByExtent = fit.fitByExtent ? 1 : 0;
  m_fittedLabels.clear();
  for (const auto& [id, away] : fit.fittedLabels) m_fittedLabels[id] = away;
  // In a window of another size the map is fitted to it as it stands: opening a document keeps
  // all it holds, its zoom too.
  if (Size{client.right, client.bottom} != fit.client) m_bRefitOnSize = 1;
}

std::optional<MapWindowFit> CKauri14View::WindowFit() const {
  const Rect client = ClientRect();
  if (m_pHost == nullptr || client.right <= 0 || client.bottom <= 0) return std::nullopt;
  MapWindowFit fit;
  fit.client = {client.right, client.bottom};
  fit.scale = m_doc.m_dFitScale;
  fit.edited = m_doc.m_bMapEdited != 0;
  fit.firstPaint = m_bFirstPaint != 0;
  fit.refitRequested = m_bRefitRequested != 0;
  fit.refitPending = m_bRefitPending != 0;
  fit.refitOnSize = m_bRefitOnSize != 0;
  fit.fitByExtent = m_bFitByExtent != 0;
  // A label the fit saw at its place needs no entry: one not listed is seen there.
  for (const auto& [id, away] : m_fittedLabels) {
    if (away != Size{0, 0}) fit.fittedLabels.emplace_back(id, away);
  }
  std::sort(fit.fittedLabels.begin(), fit.fittedLabels.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return fit;
}

void CKauri14View::FitToWindow(Rect client) { m_doc.FitToWindow(client.right, client.bottom); }

void CKauri14View::DrawElements(Surface& surface, Rect /*client*/, double scale) {
  m_doc.DrawElements(surface, scale, m_bPrinting, m_pPicked);
}

void CKauri14View::DrawMatrixFile(const std::string& path, Surface& surface) {
  // The file is read once for the window; a file that cannot be read is tried again at the next
  // paint, its message shown once.
  if (!m_doc.m_pListing) {
    ReadFault fault;
    std::optional<ListingText> read;
    try {
      read = ListingText::Read(path, fault);
    } catch (const std::bad_alloc&) {
      if (!m_bListingFailed) {
        m_bListingFailed = true;
        m_doc.App().GetUi().ShowMessage(path + " cannot be open.\nNot enough memory to list it.");
      }
      return;
    }
    if (!read) {
      // Shown once: a repaint of the empty window does not ask again.
      if (!m_bListingFailed) {
        m_bListingFailed = true;
        m_doc.App().GetUi().ShowMessage(WithReadFault(path + " cannot be open.", fault));
      }
      return;
    }
    m_doc.m_pListing = std::make_shared<const ListingText>(std::move(*read));
  }
  m_bListingFailed = false;
  const ListingText& listing = *m_doc.m_pListing;
  Font previous;
  if (!m_bPrinting) previous = surface.SelectFont(kListingFont);
  // Nine units a byte and fifteen a line, but never short of the longest line as drawn (or the
  // line of the most characters, where some take several bytes), and the last line's own height
  // below its top, so that scrolling reaches the whole of it. They are measured once for the
  // measurer the window has.
  const TextMeasurer& measurer = Measurer();
  if (m_listingMeasurer != &measurer) {
    m_listingMeasurer = &measurer;
    m_listingWidest = 0;
    if (listing.size() > 0) {
      m_listingWidest = 3 + measurer.TextExtent(kListingFont, listing.Shown(listing.LongestLine())).cx;
      if (listing.WidestLine() != listing.LongestLine()) {
        m_listingWidest = std::max(m_listingWidest,
                                   3 + measurer.TextExtent(kListingFont, listing.Shown(listing.WidestLine())).cx);
      }
    }
  }
  const Size extent{std::max(Truncate(9.0 * static_cast<double>(listing.LongestLength())), m_listingWidest),
                    Truncate(15.0 * static_cast<double>(listing.size()) + measurer.Metrics(kListingFont).height)};
  m_sizeReport = extent;
  if (m_pHost != nullptr && !m_bPrinting) m_pHost->SetScrollSizes(extent);
  // Line k is drawn at y = 15 + 15k; only the lines whose text box [y, y + height) meets the
  // visible box are drawn, and none beyond the range of a coordinate.
  const std::int64_t count = static_cast<std::int64_t>(listing.size());
  std::int64_t first = 0, last = std::min<std::int64_t>(count, (std::int64_t{2147483647} - 15) / 15 + 1);
  if (const std::optional<Rect> box = surface.VisibleBox()) {
    const std::int64_t height = std::max(15, surface.Metrics().height);
    // y + height > top and y < bottom, with y = 15 + 15k.
    const std::int64_t low = static_cast<std::int64_t>(box->top) - height - 15;
    first = std::max<std::int64_t>(first, low < 0 ? 0 : low / 15 + 1);
    const std::int64_t high = static_cast<std::int64_t>(box->bottom) - 15;
    last = std::min<std::int64_t>(last, high <= 0 ? 0 : (high + 14) / 15);
  }
  for (std::int64_t k = first; k < last; ++k) {
    surface.DrawText({3, static_cast<int>(15 + 15 * k)}, listing.Shown(static_cast<std::size_t>(k)));
  }
  if (!m_bPrinting) surface.SelectFont(previous);
}

void CKauri14View::OnUpdate() { Invalidate(); }

// --- Size, zoom and reset ---

void CKauri14View::OnSize(int /*width*/, int /*height*/) {
  // The window of a reopened map learns at its first paint whether its size is the saved one.
  if (m_bFirstPaint != 0 && m_doc.m_windowFit) return;
  // A map that holds the user's edits, or that a saved document brought back, is fitted to the new
  // size as it stands; any other map is laid out again for it.
  if (m_doc.m_bMapEdited != 0 && m_doc.m_bElementsStored != 0 && !m_doc.Elements().Empty()) {
    m_bRefitOnSize = 1;
  } else {
    m_doc.m_bNewLayout = 1;
  }
}

void CKauri14View::OnZoomIn() {
  m_doc.m_dZoom += 0.1;
  m_bDragging = 0;
  m_bRefitRequested = 1;
  m_doc.SetModifiedFlag();
  Invalidate();
}

void CKauri14View::OnZoomOut() {
  m_doc.m_dZoom -= 0.1;
  m_bDragging = 0;
  m_bRefitRequested = 1;
  m_doc.SetModifiedFlag();
  Invalidate();
}

void CKauri14View::OnResetMap() {
  m_doc.m_bNewLayout = 1;
  m_doc.SetModifiedFlag();
  Invalidate();
}

bool CKauri14View::OnUpdateZoomIn() const { return IsMapKind() && m_doc.m_dZoom <= -0.1; }

bool CKauri14View::OnUpdateZoomOut() const { return IsMapKind() && m_doc.m_dZoom > -0.5; }

bool CKauri14View::OnUpdateResetMap() const { return m_doc.m_bElementsStored != 0; }

// --- Printing ---

void CKauri14View::OnFilePrint(PrintMode mode) {
  Ui& ui = m_doc.App().GetUi();
  const PrintResult result = ui.Print(*this, mode, m_doc.GetTitle());
  if (result.outcome == PrintOutcome::Failed) ui.ShowMessage(PrintFailureMessage(result, m_doc.GetTitle()));
}

int CKauri14View::BeginPrinting(const PageSetup& page, const Surface& printer) {
  // The pages are counted from the report as the printer draws it, in the printer's font and
  // width; the window's own extent (which the copies use) is left as it is.
  m_printPages = ReportPages{};
  if (!IsReportKind()) return 1;
  m_printPages = PrintedReportPages(m_doc, printer, page.pageHeight);
  return static_cast<int>(std::max<std::size_t>(m_printPages.tops.size(), 1));
}

void CKauri14View::PrintPage(Surface& surface, const PageSetup& page, int pageNumber) {
  m_rectPrint = page.printable;
  m_printAspect = page.aspect;
  // Each page shows its slice of the drawing: for a report the lines that BeginPrinting gave it,
  // and none of the next page's, drawn from the page's own start.
  int top = page.pageHeight * (pageNumber - 1);
  int height = page.pageHeight;
  const auto k = static_cast<std::size_t>(pageNumber - 1);
  const std::vector<int>& tops = m_printPages.tops;
  m_printFrom = nullptr;
  if (IsReportKind() && pageNumber >= 1 && k < tops.size()) {
    top = tops[k];
    if (k + 1 < tops.size()) height = tops[k + 1] - top;
    if (k < m_printPages.starts.size()) m_printFrom = &m_printPages.starts[k];
  }
  PageSlice slice(surface, top, height);
  // A print is no paint of the window: what the window's paints keep stays as it was.
  const int firstPaint = m_bFirstPaint;
  m_bPrinting = true;
  PaintInto(slice, ClientRect());
  m_bPrinting = false;
  m_printFrom = nullptr;
  m_bFirstPaint = firstPaint;
}

// --- Copies and export ---

void CKauri14View::OnCopyAsBitmap() {
  Rect rect = ClientRect();
  if (IsMapKind()) {
    m_sizeReport = {rect.Width(), rect.Height()};
  } else {
    // A listing that never painted has no extent: the window's area is copied.
    if (m_sizeReport.cx > 0 && m_sizeReport.cy > 0) {
      rect.right = rect.left + m_sizeReport.cx;
      rect.bottom = rect.top + m_sizeReport.cy;
    }
  }
  const Size size{std::max(1, rect.Width()), std::max(1, rect.Height())};
  if (!BitmapFits(size)) {
    std::string text = "The picture is too large for a bitmap: " + std::to_string(size.cx) + " x " +
                       std::to_string(size.cy) + " pixels.";
    if (IsReportKind()) text += " Copy as Metafile and Copy as Text can take it.";
    m_doc.App().GetUi().ShowMessage(text);
    return;
  }
  const bool placed = m_doc.App().GetUi().GetClipboard().PutBitmap(size, [&](Surface& surface) {
    m_paintClient = rect;
    PaintInto(surface, rect);
    m_paintClient.reset();
  });
  if (!placed) m_doc.App().GetUi().ShowMessage("The picture could not be placed on the clipboard.");
}

const TextMeasurer& CKauri14View::Measurer() const {
  static const FixedTextMeasurer kFallback;
  return m_pHost != nullptr ? m_pHost->Measurer() : kFallback;
}

void CKauri14View::OnCopyAsMetafile() {
  const Rect rect = ClientRect();
  Size size{std::max(1, rect.Width()), std::max(1, rect.Height())};
  std::string text;
  if (IsReportKind()) {
    size = ReportPictureSize(m_doc, Measurer(), kScreenFont);
    text = ReportText(m_doc);
  }
  const bool placed =
      m_doc.App().GetUi().GetClipboard().PutPicture(size, [&](Surface& surface) {
        if (IsReportKind()) {
          surface.SelectFont(kScreenFont);
          DrawReport(surface, m_doc, 1);
        } else if (IsMapKind()) {
          // The labels in the font the window shows them in.
          surface.SelectFont(kScreenFont);
          DrawElements(surface, rect, m_doc.m_dFitScale);
        }
      }, "Kauri", text);
  if (!placed) m_doc.App().GetUi().ShowMessage("The picture could not be placed on the clipboard.");
}

void CKauri14View::OnCopyAsText() {
  if (!IsReportKind()) return;
  if (!m_doc.App().GetUi().GetClipboard().PutText(ReportText(m_doc))) {
    m_doc.App().GetUi().ShowMessage("The text could not be placed on the clipboard.");
  }
}

bool CKauri14View::OnUpdateSaveNewick() const { return m_doc.HoldsTree(); }

void CKauri14View::OnSaveNewick() {
  if (!m_doc.HoldsTree()) return;
  Ui& ui = m_doc.App().GetUi();
  FileDialogRequest request = FileDialogRequest::WithFilter(
      "Newick files (*.new)|*.new||", ".new", "Tree_Newick" + std::to_string(g_nNewickNumber));
  request.hideReadOnly = true;
  request.confirmOverwrite = true;
  const std::optional<std::string> path = ui.GetSaveFileName(request);
  if (!path) return;
  ++g_nNewickNumber;

  const int n = m_doc.m_nObjects;
  std::vector<std::string> names;
  if (m_doc.m_pNames) names = *m_doc.m_pNames;
  for (int i = static_cast<int>(names.size()); i < n; ++i) names.push_back(std::to_string(i + 1));
  std::string error;
  const std::optional<std::string> text =
      NewickTreeText(n, *m_doc.m_pEdgeVertices, *m_doc.m_pEdgeLengths, names, error);
  if (!text) {
    ui.ShowMessage("The tree cannot be saved: " + error);
    return;
  }
  std::string writeError;
  if (!WriteFileReplacing(*path, *text, writeError)) {
    ui.ShowMessage(Format("File %s cannot be created", *path) + "\n" + writeError);
  }
}

void CKauri14View::OnRedrawMap() {
  if (IsMapKind()) m_doc.RedrawMap();
  Invalidate();
}

// --- Commands ---

std::optional<CommandState> CKauri14View::OnUpdateViewCommand(CommandId id) const {
  const int kind = m_doc.m_nKind;
  switch (id) {
    case kZoomIn:
      return CommandState{OnUpdateZoomIn(), false};
    case kZoomOut:
      return CommandState{OnUpdateZoomOut(), false};
    case kResetMap:
      return CommandState{OnUpdateResetMap(), false};
    case kRedrawMap:
      return CommandState{!IsReportKind(), false};
    case kCopyAsText:
      return CommandState{IsReportKind(), false};
    case kCopyAsBitmap:
    case kCopyAsMetafile:
    case kFilePrint:
    case kFilePrintPreview:
      return CommandState{true, false};
    case kSaveNewick:
      return CommandState{kind != kKindTreeReport && kind != kKindReticulogramReport && kind != kKindPartialReport &&
                              OnUpdateSaveNewick(),
                          false};
    default:
      return std::nullopt;
  }
}

void CKauri14View::OnViewCommand(CommandId id) {
  switch (id) {
    case kZoomIn:
      OnZoomIn();
      break;
    case kZoomOut:
      OnZoomOut();
      break;
    case kResetMap:
      OnResetMap();
      break;
    case kRedrawMap:
      OnRedrawMap();
      break;
    case kCopyAsText:
      OnCopyAsText();
      break;
    case kCopyAsBitmap:
      OnCopyAsBitmap();
      break;
    case kCopyAsMetafile:
      OnCopyAsMetafile();
      break;
    case kFilePrint:
      OnFilePrint(PrintMode::WithDialog);
      break;
    case kFilePrintPreview:
      OnFilePrint(PrintMode::Preview);
      break;
    case kSaveNewick:
      OnSaveNewick();
      break;
    default:
      break;
  }
}

// --- Mouse editing ---

void CKauri14View::OnMouse(const MouseEvent& event) {
  switch (event.action) {
    case MouseAction::LeftDown:
      OnLButtonDown(event.point);
      break;
    case MouseAction::LeftUp:
      OnLButtonUp(event.point);
      break;
    case MouseAction::Move:
      OnMouseMove(event.leftButtonDown, event.point);
      break;
    case MouseAction::RightDown:
      break;
    case MouseAction::RightUp:
      OnRButtonUp(event.point);
      break;
  }
}

CElement* CKauri14View::HitTest(Point point) const {
  const Point p = ToLogical(point);
  const double s = Scale();
  const MapElements& elements = m_doc.Elements();
  const CElementList& labels = elements.LabelElements();
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    const auto* label = dynamic_cast<const CNumero*>(*it);
    if (label == nullptr) continue;
    const Point start = label->GetShownStartPoint(), end = label->GetShownEndPoint();
    const Point corner = Scaled(start, s);
    const Rect box{corner.x, corner.y, corner.x + (end.x - start.x), corner.y + (end.y - start.y)};
    if (Contains(box, p)) return *it;
  }
  if (m_doc.m_cMapKind == 'V') return nullptr;
  const CElementList& edges = elements.EdgeElements();
  for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
    const Rect r = (*it)->GetInvalidRect();
    const Point a = Scaled({r.left, r.top}, s), b = Scaled({r.right, r.bottom}, s);
    if (Contains(Rect{a.x, a.y, b.x, b.y}, p)) return *it;
  }
  return nullptr;
}

void CKauri14View::OnLButtonDown(Point point) {
  m_pPicked = HitTest(point);
  if (m_pHost != nullptr) m_pHost->CaptureMouse();
  if (m_pPicked != nullptr) {
    m_ptLast = ToLogical(point);
    m_ptPress = m_ptLast;
    m_bDragging = 1;
    if (const auto* label = dynamic_cast<const CNumero*>(m_pPicked)) {
      m_sizeGrab = m_ptPress - ScalePoint(label->GetShownStartPoint(), Scale());
    }
  }
}

void CKauri14View::OnMouseMove(bool leftButton, Point point) {
  if (leftButton && m_pHost != nullptr && m_pHost->HasMouseCapture()) {
    if (m_bDragging != 0) {
      const Rect client = ClientRect();
      const Point topLeft = ToLogical({client.left, client.top});
      const Point bottomRight = ToLogical({client.right, client.bottom});
      DragElement(ToLogical(point), Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
    }
    return;
  }
  if (m_doc.m_cMapKind == 'V') return;
  CElement* hit = HitTest(point);
  if (hit == m_pPicked) return;
  CElement* before = m_pPicked;
  if (m_pPicked != nullptr && !IsLabel(m_pPicked)) m_pPicked = hit != nullptr && !IsLabel(hit) ? hit : nullptr;
  if (hit != nullptr && !IsLabel(hit)) m_pPicked = hit;
  if (m_pPicked != before) Invalidate();
}

void CKauri14View::OnLButtonUp(Point /*point*/) {
  if (m_pHost != nullptr && m_pHost->HasMouseCapture()) m_pHost->ReleaseMouse();
  if (m_bDragging != 0) {
    // The refit that a label's drag asked of a hierarchical map is made while the label is still
    // held, should the window not have painted since the last move: the label stays under the
    // pointer on the refitted map.
    if (m_doc.m_cMapKind == 'H' && m_bRefitPending != 0 && IsLabel(m_pPicked)) Refit(ClientRect());
    m_bDragging = 0;
    if (m_pPicked != nullptr) {
      m_pPicked = nullptr;
      Invalidate();
    }
  }
  m_bSwapDone = 0;
}

void CKauri14View::OnRButtonUp(Point /*point*/) {
  if (IsMapKind()) OnRedrawMap();
}

void CKauri14View::MarkEdited() {
  m_doc.m_bElementsStored = 1;
  m_doc.m_bMapEdited = 1;
  m_doc.SetModifiedFlag();
}

void CKauri14View::PlaceDraggedLabel(Point p) {
  auto* label = dynamic_cast<CNumero*>(m_pPicked);
  const double s = Scale();
  if (label == nullptr || !(s > 0.0)) return;
  // The text's corner goes where the pointer's hold puts it: the stored coordinate whose drawn
  // place comes nearest, found from the pointer itself, so that no step's rounding adds up. A
  // pointer outside the window holds it at the window's edge, where it can still be seen.
  const Rect client = ClientRect();
  const Point topLeft = ToLogical({client.left, client.top});
  const Point bottomRight = ToLogical({client.right, client.bottom});
  if (bottomRight.x > topLeft.x && bottomRight.y > topLeft.y) {
    p = {std::clamp(p.x, topLeft.x, bottomRight.x - 1), std::clamp(p.y, topLeft.y, bottomRight.y - 1)};
  }
  const Point target = p - m_sizeGrab;
  const auto drawn = [s](int stored) { return ScalePoint({stored, 0}, s).x; };
  const auto nearest = [&](int want) {
    int best = Truncate(std::round(want / s));
    for (const int other : {best - 1, best + 1}) {
      if (std::abs(std::int64_t{drawn(other)} - want) < std::abs(std::int64_t{drawn(best)} - want)) best = other;
    }
    return best;
  };
  const Point shown = label->GetShownStartPoint();
  const Size d{nearest(target.x) - shown.x, nearest(target.y) - shown.y};
  if (d == Size{0, 0}) return;
  const MapElements& elements = m_doc.Elements();
  label->DragBy(m_ptPress, p, d.cx, d.cy, elements.EdgeElements(), elements.LabelElements());
}

void CKauri14View::FitWithLabels(bool takeInLabels, const std::function<void()>& fit) {
  const CElementList& labels = m_doc.Elements().LabelElements();
  const CElementList& edges = m_doc.Elements().EdgeElements();
  const auto away = [](const CNumero& label) { return label.GetShownStartPoint() - label.GetStartPoint(); };
  if (takeInLabels) {
    fit();
    m_fittedLabels.clear();
    for (const CElement* e : labels) {
      if (const auto* label = dynamic_cast<const CNumero*>(e)) m_fittedLabels[label->GetId()] = away(*label);
    }
    return;
  }
  // Each text that was moved since goes back to where the last such fit had it (a label not
  // known then is where its layout put it), the map is fitted, and the texts return to their
  // places beside their labels. So dropping a label, and dragging one, moves nothing else; a
  // dragged label then goes under the pointer on the fitted map.
  std::vector<std::pair<CNumero*, Size>> moved;
  for (CElement* e : labels) {
    auto* label = dynamic_cast<CNumero*>(e);
    if (label == nullptr) continue;
    const auto known = m_fittedLabels.find(label->GetId());
    const Size then = known != m_fittedLabels.end() ? known->second : Size{0, 0};
    const Size now = away(*label);
    if (now == then) continue;
    label->DragBy({}, {}, then.cx - now.cx, then.cy - now.cy, edges, labels);
    moved.emplace_back(label, now);
  }
  fit();
  for (const auto& [label, now] : moved) {
    const Size then = away(*label);
    label->DragBy({}, {}, now.cx - then.cx, now.cy - then.cy, edges, labels);
  }
  if (m_bDragging != 0 && IsLabel(m_pPicked)) PlaceDraggedLabel(m_ptLast);
}

void CKauri14View::DragElement(Point p, Rect client) {
  const double s = Scale();
  // A map drawn at no positive scale cannot be followed by the mouse.
  if (!(s > 0.0)) return;
  const Point d{Truncate((p.x - m_ptLast.x) / s), Truncate((p.y - m_ptLast.y) / s)};
  m_ptLast = p;
  const Point a{Truncate(m_ptPress.x / s), Truncate(m_ptPress.y / s)};
  const Point b{Truncate(m_ptLast.x / s), Truncate(m_ptLast.y / s)};
  if (m_pPicked == nullptr) return;

  const MapElements& elements = m_doc.Elements();
  const char letter = m_doc.m_cMapKind;
  if (letter == 'A' || letter == 'R') {
    if (IsLabel(m_pPicked)) {
      PlaceDraggedLabel(p);
    } else {
      m_pPicked->DragBy(a, b, d.x, d.y, elements.EdgeElements(), elements.LabelElements());
    }
    MarkEdited();
    Invalidate();
    return;
  }
  if (letter != 'H' && letter != 'V') return;

  if (m_pPicked->GetKind() == kNumeroKind) {
    PlaceDraggedLabel(p);
    MarkEdited();
    if (letter == 'H') FitWithLabels(false, [&] { m_doc.CenterMap(client.right, client.bottom); });
    m_bRefitPending = 1;
    Invalidate();
    return;
  }
  if (m_pPicked->GetKind() == kLigneKind) return;

  auto* P = dynamic_cast<CDoubleBranche*>(m_pPicked);
  CElement* X = m_pPicked->GetEdge();
  CElement* otherAttached = X != nullptr ? X->GetOtherAttached(m_pPicked) : nullptr;
  auto* Y = dynamic_cast<CDoubleBranche*>(otherAttached);
  if (P == nullptr || X == nullptr || Y == nullptr || m_bSwapDone != 0 || letter == 'V') return;
  const Point ps = P->GetStartPoint(), pc = P->GetCorner(), pe = P->GetEndPoint();
  const Point ys = Y->GetStartPoint(), yc = Y->GetCorner(), ye = Y->GetEndPoint();
  P->FollowEndElement({ye.x - pe.x, 0}, {ys.x, ps.y}, {yc.x, pc.y}, {ye.x, pe.y});
  Y->FollowEndElement({pe.x - ye.x, 0}, {ps.x, ys.y}, {pc.x, yc.y}, {pe.x, ye.y});
  m_bRefitPending = 1;
  MarkEdited();
  m_doc.CenterMap(client.right, client.bottom);
  m_bSwapDone = 1;
  Invalidate();
}

}  // namespace kauri
