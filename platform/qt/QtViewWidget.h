// The widget that shows one painted view of the core: a scroll area whose viewport is the view's
// client area. It forwards paint, size, mouse and focus to the view and does what the view asks
// of its window (scroll sizes, repaint, capture, text measures).
#pragma once

#include <QAbstractScrollArea>
#include <functional>

#include "platform/PaintedView.h"
#include "platform/qt/QtSurface.h"

namespace kauri::qt {

class QtViewWidget : public QAbstractScrollArea, public ViewHost {
 public:
  // Shows `view`: sets this widget as its host and gives it its initial update. The view must
  // outlive the widget, or be taken back first with TakeView.
  explicit QtViewWidget(PaintedView& view, QWidget* parent = nullptr);
  ~QtViewWidget() override;
  QtViewWidget(const QtViewWidget&) = delete;
  QtViewWidget& operator=(const QtViewWidget&) = delete;

  // Hands the view back: its host becomes null and the widget shows a blank ground from now on.
  // Returns null when it was already taken.
  PaintedView* TakeView();
  [[nodiscard]] PaintedView* View() const { return view_; }
  // The view is told that commands go to it (the pane got the focus or a click, or its window
  // became active); `onActivated` hears of it too.
  void Activate();
  void SetOnActivated(std::function<void(QtViewWidget*)> onActivated) { onActivated_ = std::move(onActivated); }

  // ViewHost
  [[nodiscard]] Rect ClientRect() const override;
  [[nodiscard]] Point ScrollPosition() const override;
  void SetScrollSizes(Size total) override;
  void Invalidate() override;
  void CaptureMouse() override { capture_ = true; }
  void ReleaseMouse() override { capture_ = false; }
  [[nodiscard]] bool HasMouseCapture() const override { return capture_; }
  [[nodiscard]] const TextMeasurer& Measurer() const override { return measurer_; }
  [[nodiscard]] FontMetrics DefaultFontMetrics() const override;

  [[nodiscard]] Size ScrollSizes() const { return total_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateScrollBars();
  void SendMouse(MouseAction action, const QMouseEvent& event);

  PaintedView* view_;
  std::function<void(QtViewWidget*)> onActivated_;
  QtTextMeasurer measurer_;
  Size total_;
  QSize reportedSize_{-1, -1};
  bool capture_ = false;
};

}  // namespace kauri::qt
