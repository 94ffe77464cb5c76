// A view painted by the core in a child window: what it asks of its window (ViewHost) and
// what the window passes in (PaintedView). One toolkit widget hosts any view: it forwards
// paint, size and mouse events and does what the view asks.
#pragma once

#include "platform/Surface.h"
#include "platform/TextMeasurer.h"

namespace kauri {

enum class MouseAction { LeftDown, LeftUp, Move, RightDown, RightUp };

struct MouseEvent {
  MouseAction action = MouseAction::Move;
  Point point;                 // in device units of the client area
  bool leftButtonDown = false;  // the left button is held (moves during a drag)
};

class ViewHost {
 public:
  virtual ~ViewHost() = default;

  // The client area in device units: (0, 0, width, height).
  [[nodiscard]] virtual Rect ClientRect() const = 0;
  // The logical point shown at the client area's top-left corner.
  [[nodiscard]] virtual Point ScrollPosition() const = 0;
  // The total extent that the scroll bars cover, in logical units.
  virtual void SetScrollSizes(Size total) = 0;
  // The whole view is painted again (on a cleared ground) once the current event is done.
  virtual void Invalidate() = 0;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  [[nodiscard]] virtual bool HasMouseCapture() const = 0;
  // Measures text as the window's client area does.
  [[nodiscard]] virtual const TextMeasurer& Measurer() const = 0;
  // The default font of a memory context compatible with the window.
  [[nodiscard]] virtual FontMetrics DefaultFontMetrics() const = 0;
};

class PaintedView {
 public:
  virtual ~PaintedView() = default;

  // The window that shows the view, or null once it is gone.
  virtual void SetHost(ViewHost* host) = 0;
  // Once, after the host is set and before the first size and paint.
  virtual void OnInitialUpdate() = 0;
  // Paints in logical units: the host has already moved the origin by the scroll position.
  virtual void OnPaint(Surface& surface) = 0;
  virtual void OnSize(int width, int height) = 0;
  virtual void OnMouse(const MouseEvent& event) = 0;
  // The view's pane got the keyboard focus: commands go to this view.
  virtual void OnActivate() {}
};

}  // namespace kauri
