// The core side of a child window of the main frame: what it shows (a grid of cells, or a
// painted view that the map display adds), its menu bar, and what happens when the user closes
// it. The platform opens a window for a client through MainWindow::OpenChildWindow.
#pragma once

#include <string>

#include "platform/Commands.h"
#include "platform/PaintedView.h"

namespace kauri {

// Alignments of a grid cell.
enum class CellAlignment { Default, LeftCenter, CenterBottom, RightBottom };

// A read-only grid: fixed rows and columns at the top and left are headings.
class GridSource {
 public:
  virtual ~GridSource() = default;
  [[nodiscard]] virtual int RowCount() const = 0;
  [[nodiscard]] virtual int ColumnCount() const = 0;
  [[nodiscard]] virtual int FixedRows() const = 0;
  [[nodiscard]] virtual int FixedColumns() const = 0;
  [[nodiscard]] virtual std::string CellText(int row, int column) const = 0;
  [[nodiscard]] virtual CellAlignment Alignment(int row, int column) const = 0;
  // Width of a column in twips (1440 to the inch); 0 for the grid's default width.
  [[nodiscard]] virtual int ColumnWidth(int column) const = 0;
  // The cells are shown in a fixed-pitch font, so that text lines up in columns.
  [[nodiscard]] virtual bool FixedPitch() const { return false; }
};

class ChildWindowClient {
 public:
  virtual ~ChildWindowClient() = default;

  // The menu bar shown while the window is active.
  [[nodiscard]] virtual int MenuResource() const = 0;
  // The window's client area is a splitter that the user can divide into up to 2 x 2 panes.
  [[nodiscard]] virtual bool HasSplitter() const = 0;
  // The grid the window shows, or null for a window without a grid.
  [[nodiscard]] virtual const GridSource* Grid() const { return nullptr; }
  // A window without a grid shows a painted view in each pane: a new one for every pane the
  // window makes (the first, and those of a split), owned by the client until ReleaseView.
  // Null for a window that paints nothing.
  [[nodiscard]] virtual PaintedView* CreateView() { return nullptr; }
  // The pane of `view` is gone; the client may destroy the view.
  virtual void ReleaseView(PaintedView* /*view*/) {}

  // The user asks to close the window; false keeps it open.
  [[nodiscard]] virtual bool QueryClose() { return true; }
  // The window is gone (closed by the user, or by the core through CloseChildWindow). The
  // client may be destroyed from here on.
  virtual void OnWindowClosed() = 0;
};

}  // namespace kauri
