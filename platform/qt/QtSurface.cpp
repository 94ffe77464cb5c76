#include "platform/qt/QtSurface.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPolygon>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kauri::qt {
namespace {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

Qt::PenStyle ToQtStyle(PenStyle style) {
  switch (style) {
    case PenStyle::Dash:
      return Qt::DashLine;
    case PenStyle::Dot:
      return Qt::DotLine;
    case PenStyle::Solid:
      break;
  }
  return Qt::SolidLine;
}

}  // namespace

QFont ToQFont(const Font& font, const QFont& base) {
  QFont f = base;
  if (!font.face.empty()) f.setFamily(QString::fromStdString(font.face));
  if (font.height > 0) f.setPixelSize(font.height);
  return f;
}

FontMetrics ToFontMetrics(const QFontMetrics& metrics) {
  return {metrics.ascent() + metrics.descent(), std::max(0, metrics.leading()), metrics.averageCharWidth()};
}

QtSurface::QtSurface(QPainter& painter, bool printing) : painter_(painter), printing_(printing) {
  painter_.save();
  baseFont_ = painter_.font();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  ApplyPen();
  painter_.setBrush(Qt::NoBrush);
}

QtSurface::~QtSurface() { painter_.restore(); }

void QtSurface::ApplyPen() {
  QPen pen(ToQColor(pen_.color));
  pen.setStyle(ToQtStyle(pen_.style));
  pen.setWidth(pen_.width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter_.setPen(pen);
}

Pen QtSurface::SelectPen(const Pen& pen) {
  Pen previous = std::exchange(pen_, pen);
  ApplyPen();
  return previous;
}

Brush QtSurface::SelectBrush(const Brush& brush) {
  Brush previous = std::exchange(brush_, brush);
  if (brush_.hollow) {
    painter_.setBrush(Qt::NoBrush);
  } else {
    painter_.setBrush(ToQColor(brush_.color));
  }
  return previous;
}

Font QtSurface::SelectFont(const Font& font) {
  Font previous = std::exchange(font_, font);
  painter_.setFont(ToQFont(font_, baseFont_));
  return previous;
}

Color QtSurface::SetTextColor(Color color) { return std::exchange(textColor_, color); }

Point QtSurface::MoveTo(Point p) { return std::exchange(position_, p); }

void QtSurface::LineTo(Point p) {
  painter_.drawLine(QPoint(position_.x, position_.y), QPoint(p.x, p.y));
  position_ = p;
}

void QtSurface::Polygon(std::span<const Point> points) {
  QPolygon polygon;
  for (const Point& p : points) polygon << QPoint(p.x, p.y);
  painter_.drawPolygon(polygon);
}

void QtSurface::DrawText(Point topLeft, std::string_view text) {
  const QFontMetrics metrics(painter_.font());
  painter_.save();
  painter_.setPen(ToQColor(textColor_));
  painter_.drawText(QPoint(topLeft.x, topLeft.y + metrics.ascent()), ToQString(text));
  painter_.restore();
}

Size QtSurface::TextExtent(std::string_view text) const {
  const QFontMetrics metrics(painter_.font());
  return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

int QtSurface::AverageCharWidth() const { return QFontMetrics(painter_.font()).averageCharWidth(); }

FontMetrics QtSurface::Metrics() const { return ToFontMetrics(QFontMetrics(painter_.font())); }

Size QtSurface::DotsPerInch() const {
  const QPaintDevice* device = painter_.device();
  if (device == nullptr || device->logicalDpiX() <= 0 || device->logicalDpiY() <= 0) return Surface::DotsPerInch();
  return {device->logicalDpiX(), device->logicalDpiY()};
}

Size QtSurface::DeviceSize() const {
  const QPaintDevice* device = painter_.device();
  return device != nullptr ? Size{device->width(), device->height()} : Size{};
}

std::optional<Rect> QtSurface::VisibleBox() const {
  const QPaintDevice* device = painter_.device();
  if (device == nullptr) return std::nullopt;
  bool invertible = false;
  const QTransform toLogical = painter_.combinedTransform().inverted(&invertible);
  if (!invertible) return std::nullopt;
  QRectF box = toLogical.mapRect(QRectF(0, 0, device->width(), device->height()));
  if (painter_.hasClipping()) box = box.intersected(painter_.clipBoundingRect());
  if (box.isEmpty()) return Rect{};
  // Whole units that cover the box; a box beyond the int range shows everything.
  constexpr double kLimit = 1e9;
  if (std::fabs(box.left()) > kLimit || std::fabs(box.top()) > kLimit || std::fabs(box.right()) > kLimit ||
      std::fabs(box.bottom()) > kLimit) {
    return std::nullopt;
  }
  return Rect{static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top())),
              static_cast<int>(std::ceil(box.right())), static_cast<int>(std::ceil(box.bottom()))};
}

Size QtTextMeasurer::TextExtent(const Font& font, std::string_view text) const {
  const QFontMetrics metrics(ToQFont(font));
  return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

int QtTextMeasurer::AverageCharWidth(const Font& font) const { return QFontMetrics(ToQFont(font)).averageCharWidth(); }

FontMetrics QtTextMeasurer::Metrics(const Font& font) const { return ToFontMetrics(QFontMetrics(ToQFont(font))); }

}  // namespace kauri::qt
