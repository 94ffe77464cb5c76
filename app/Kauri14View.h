// The view of every result window: a map (kinds 2, 4, 6, 8) drawn from the document's element
// lists, fitted to the window, zoomed, edited with the mouse, printed and copied; a text report
// (kinds 1, 3, 5, 7, 9); or the listing of a large matrix's data file (kind 11). One view per
// pane of the window; the document sends its view commands to the active one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/MapWindowFit.h"
#include "app/ResultReport.h"
#include "platform/Commands.h"
#include "platform/PaintedView.h"
#include "platform/Printing.h"

namespace kauri {

class CElement;
class CKauri14Doc;

// Shown in place of a map whose edge lengths add up beyond what any map can hold.
inline constexpr const char* kTreeTooLargeToDraw =
    "Tree is too large to be drawn: its edge lengths add up beyond the range of numbers.";

class CKauri14View : public PaintedView, public Printable {
 public:
  explicit CKauri14View(CKauri14Doc& doc);
  ~CKauri14View() override;
  CKauri14View(const CKauri14View&) = delete;
  CKauri14View& operator=(const CKauri14View&) = delete;

  [[nodiscard]] CKauri14Doc* GetDocument() const { return &m_doc; }

  // PaintedView
  void SetHost(ViewHost* host) override {
    m_pHost = host;
    m_listingMeasurer = nullptr;
  }
  void OnInitialUpdate() override;
  void OnPaint(Surface& surface) override { OnDraw(surface); }
  void OnSize(int width, int height) override;
  void OnMouse(const MouseEvent& event) override;
  void OnActivate() override;

  // Printable: the pages of the document, each painted as the window is; a report on as many pages
  // as its printed lines take.
  int BeginPrinting(const PageSetup& page, const Surface& printer) override;
  void PrintPage(Surface& surface, const PageSetup& page, int pageNumber) override;

  // Paints the document in the client rectangle (the printable part of the page when printing).
  void OnDraw(Surface& surface);
  // One fitting pass of the map to a window whose bottom-right corner is that of `client`.
  void FitToWindow(Rect client);
  // The four element lists at `scale`.
  void DrawElements(Surface& surface, Rect client, double scale);
  // The lines of a data file as plain text; the failure message is shown once per view.
  void DrawMatrixFile(const std::string& path, Surface& surface);
  // The document changed: paint again.
  void OnUpdate();
  // How the window has fitted its map, for a save; none without a window to fit to.
  [[nodiscard]] std::optional<MapWindowFit> WindowFit() const;

  // The commands of a result window: the state, or nothing for a command the view does not take.
  [[nodiscard]] std::optional<CommandState> OnUpdateViewCommand(CommandId id) const;
  // Runs a command that OnUpdateViewCommand claimed.
  void OnViewCommand(CommandId id);

  void OnZoomIn();
  void OnZoomOut();
  void OnResetMap();
  [[nodiscard]] bool OnUpdateZoomIn() const;
  [[nodiscard]] bool OnUpdateZoomOut() const;
  [[nodiscard]] bool OnUpdateResetMap() const;
  void OnFilePrint(PrintMode mode);
  void OnCopyAsBitmap();
  void OnCopyAsMetafile();
  void OnCopyAsText();
  void OnSaveNewick();
  [[nodiscard]] bool OnUpdateSaveNewick() const;
  void OnRedrawMap();

  // Mouse editing, points in device units of the client area.
  [[nodiscard]] CElement* HitTest(Point point) const;
  void OnLButtonDown(Point point);
  void OnLButtonUp(Point point);
  void OnMouseMove(bool leftButton, Point point);
  void OnRButtonUp(Point point);
  // One step of a drag to the logical point p, in a client rectangle in logical units.
  void DragElement(Point p, Rect client);

  // The number the next Newick export proposes ("Tree_Newick%d"), shared by every window.
  static int NextNewickNumber();
  static void ResetNewickNumber();

  // State, as the painting and the editing keep it.
  int m_nDocumentKind = 0;
  Size m_sizeReport;
  CElement* m_pPicked = nullptr;
  unsigned char m_bDragging = 0;
  Point m_ptPress;
  Point m_ptLast;
  unsigned char m_bSwapDone = 0;
  int m_bFirstPaint = 1;
  int m_bRefitRequested = 0;
  int m_bRefitPending = 1;
  // Set by a change of the window's size on a map that keeps its elements, cleared by a refit.
  int m_bRefitOnSize = 0;
  // The map's elements came from another window or size (kept edits, a saved map): it is refitted
  // to its extent in one step, not by the passes, until it is laid out again.
  int m_bFitByExtent = 0;
  // Where the pointer holds a dragged label: its offset from the corner the text is drawn at.
  Size m_sizeGrab;
  Rect m_rectPrint;

 private:
  [[nodiscard]] bool IsMapKind() const;
  [[nodiscard]] bool IsReportKind() const;
  [[nodiscard]] double Scale() const;
  [[nodiscard]] Point ToLogical(Point device) const;
  [[nodiscard]] Rect ClientRect() const;
  void Invalidate();
  void PaintInto(Surface& surface, Rect client);
  // `rect` is the area drawn in (the window, or on a page the printable part cut to the window's
  // proportions); `client` the window's.
  void DrawMap(Surface& surface, Rect rect, Rect client, bool printing);
  // Fits the map to a window whose bottom-right corner is that of `rect`, by the passes or in one
  // step, and clears the requests for a refit.
  void Refit(Rect rect);
  // The first paint of the window of a reopened map: the window goes on from the fit that the
  // saved window had; in a client area of another size the map is fitted to it as it stands.
  void TakeOverSavedFit(Rect client);
  // The user changed the map's elements: they are kept, saved and refitted from now on.
  void MarkEdited();
  // Moves the text of the label being dragged so that it is drawn under the pointer at the logical
  // point p, held where it was taken, at the current scale.
  void PlaceDraggedLabel(Point p);
  // Runs `fit` on the map. With `takeInLabels` the fit sees every label's text where it is, and
  // those places are kept; otherwise it sees the texts where the last such fit saw them, beside
  // their labels, so that moving texts never moves the map.
  void FitWithLabels(bool takeInLabels, const std::function<void()>& fit);
  // The window's text measures (fixed ones without a window).
  [[nodiscard]] const TextMeasurer& Measurer() const;

  CKauri14Doc& m_doc;
  ViewHost* m_pHost = nullptr;
  bool m_bPrinting = false;
  double m_printAspect = 1.0;
  // Where each printed page of a report begins and where its drawing starts, from the count of
  // its pages; the start of the page being printed, while it prints.
  ReportPages m_printPages;
  const ReportMark* m_printFrom = nullptr;
  // The client rectangle of a paint that is not the window's (the bitmap copy).
  std::optional<Rect> m_paintClient;
  bool m_bListingFailed = false;
  // The drawn width of the listing's longest line, and the measurer it was measured with.
  const TextMeasurer* m_listingMeasurer = nullptr;
  int m_listingWidest = 0;
  // How far each label's text (by element id) lay from its label at the last fit that took the
  // texts in; none after a new layout, whose texts lie at their labels.
  std::unordered_map<int, Size> m_fittedLabels;
};

}  // namespace kauri
