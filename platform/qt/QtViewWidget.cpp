#include "platform/qt/QtViewWidget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace kauri::qt {

QtViewWidget::QtViewWidget(PaintedView& view, QWidget* parent) : QAbstractScrollArea(parent), view_(&view) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  // Moves without a button reach the view too.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // The whole view is painted again on each update, on a ground that paintEvent clears.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  view_->SetHost(this);
  view_->OnInitialUpdate();
}

QtViewWidget::~QtViewWidget() {
  if (view_ != nullptr) view_->SetHost(nullptr);
}

PaintedView* QtViewWidget::TakeView() {
  PaintedView* view = std::exchange(view_, nullptr);
  if (view != nullptr) view->SetHost(nullptr);
  capture_ = false;
  viewport()->update();
  return view;
}

void QtViewWidget::Activate() {
  if (view_ == nullptr) return;
  view_->OnActivate();
  if (onActivated_) onActivated_(this);
}

Rect QtViewWidget::ClientRect() const {
  const QSize size = viewport()->size();
  return {0, 0, size.width(), size.height()};
}

Point QtViewWidget::ScrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void QtViewWidget::SetScrollSizes(Size total) {
  total_ = {std::max(0, total.cx), std::max(0, total.cy)};
  UpdateScrollBars();
}

void QtViewWidget::UpdateScrollBars() {
  const QSize page = viewport()->size();
  // One logical unit is one pixel; a line is a tenth of a page.
  QScrollBar* h = horizontalScrollBar();
  h->setPageStep(std::max(1, page.width()));
  h->setSingleStep(std::max(1, page.width() / 10));
  h->setRange(0, std::max(0, total_.cx - page.width()));
  QScrollBar* v = verticalScrollBar();
  v->setPageStep(std::max(1, page.height()));
  v->setSingleStep(std::max(1, page.height() / 10));
  v->setRange(0, std::max(0, total_.cy - page.height()));
}

void QtViewWidget::Invalidate() { viewport()->update(); }

FontMetrics QtViewWidget::DefaultFontMetrics() const {
  QImage image(1, 1, QImage::Format_RGB32);
  return ToFontMetrics(QFontMetrics(QApplication::font(), &image));
}

void QtViewWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  if (view_ == nullptr) return;
  const Point scroll = ScrollPosition();
  painter.translate(-scroll.x, -scroll.y);
  QtSurface surface(painter);
  view_->OnPaint(surface);
}

void QtViewWidget::resizeEvent(QResizeEvent* /*event*/) {
  UpdateScrollBars();
  // Qt may report the same viewport size more than once (the frame, then the viewport).
  const QSize size = viewport()->size();
  if (size == reportedSize_ || view_ == nullptr) return;
  reportedSize_ = size;
  view_->OnSize(size.width(), size.height());
}

void QtViewWidget::SendMouse(MouseAction action, const QMouseEvent& event) {
  if (view_ == nullptr) return;
  const QPoint at = event.position().toPoint();
  view_->OnMouse(MouseEvent{action, Point{at.x(), at.y()}, (event.buttons() & Qt::LeftButton) != 0});
}

void QtViewWidget::mousePressEvent(QMouseEvent* event) {
  if (!hasFocus()) {
    setFocus(Qt::MouseFocusReason);
    // Without an active window the focus does not move: the click activates the view itself.
    if (!hasFocus()) Activate();
  }
  if (event->button() == Qt::LeftButton) {
    SendMouse(MouseAction::LeftDown, *event);
  } else if (event->button() == Qt::RightButton) {
    SendMouse(MouseAction::RightDown, *event);
  }
  event->accept();
}

void QtViewWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void QtViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    SendMouse(MouseAction::LeftUp, *event);
  } else if (event->button() == Qt::RightButton) {
    SendMouse(MouseAction::RightUp, *event);
  }
  event->accept();
}

void QtViewWidget::mouseMoveEvent(QMouseEvent* event) {
  SendMouse(MouseAction::Move, *event);
  event->accept();
}

// Arrows and the page keys scroll as in any scroll area; Home and End (with or without Ctrl) go
// to the top and the end of the view.
void QtViewWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
    const bool home = event->key() == Qt::Key_Home;
    QScrollBar* v = verticalScrollBar();
    v->setValue(home ? v->minimum() : v->maximum());
    if (home || (event->modifiers() & Qt::ControlModifier) == 0) {
      horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    }
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void QtViewWidget::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  Activate();
}

}  // namespace kauri::qt
