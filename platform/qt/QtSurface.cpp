#include "platform/qt/QtSurface.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintDevice>
#include <QPolygon>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>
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

// Texts this long are cut to the part that meets the visible box before Qt lays them out: laying
// out a line costs in its whole length, of which a window shows a screen's width.
constexpr std::size_t kLongText = 256;
// Characters kept on each side of the visible part, so that the glyphs that show are formed in
// the same neighbourhood as in the whole line.
constexpr qsizetype kCutMargin = 16;

bool PrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The advance of every printable ASCII character of `font` when they all have the same one and
// no two of them in a row are set closer or further apart (no kerning): the k-th character of
// such a text then starts k advances after its first. None for any other font. Worked out once
// per font, on the user-interface thread that paints.
std::optional<qreal> UniformAdvance(const QFont& font) {
  static QHash<QString, std::optional<qreal>> known;
  const QString key = font.key();
  if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
  std::optional<qreal> advance;
  const QFontMetricsF metrics(font);
  const qreal first = metrics.horizontalAdvance(QLatin1Char(' '));
  bool uniform = first > 0;
  for (char c = 0x21; uniform && c <= 0x7E; ++c) uniform = metrics.horizontalAdvance(QLatin1Char(c)) == first;
  if (uniform) {
    QString pairs;
    pairs.reserve(2 * 95 * 95);
    for (char a = 0x20; a <= 0x7E; ++a) {
      for (char b = 0x20; b <= 0x7E; ++b) {
        pairs += QLatin1Char(a);
        pairs += QLatin1Char(b);
      }
    }
    if (metrics.horizontalAdvance(pairs) == static_cast<qreal>(pairs.size()) * first) advance = first;
  }
  known.insert(key, advance);
  return advance;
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
  QPointF origin(topLeft.x, topLeft.y + metrics.ascent());
  std::string_view drawn = text;
  if (text.size() > kLongText) {
    // A long line on a screen or an image (never a printer page or a vector file, which keep
    // their text whole): a line of the same ASCII characters in a font that sets them all
    // alike shows, in the visible box, just what that part of it shows.
    const QPaintDevice* device = painter_.device();
    const int type = device != nullptr ? device->devType() : 0;
    const bool raster = type == QInternal::Widget || type == QInternal::Image || type == QInternal::Pixmap;
    const std::optional<Rect> box =
        raster && painter_.combinedTransform().type() <= QTransform::TxTranslate ? VisibleBox() : std::nullopt;
    const std::optional<qreal> advance = box && PrintableAscii(text) ? UniformAdvance(painter_.font()) : std::nullopt;
    if (advance) {
      const auto size = static_cast<qsizetype>(text.size());
      const qreal left = (box->left - topLeft.x) / *advance, right = (box->right - topLeft.x) / *advance;
      const qsizetype first = std::clamp<qreal>(std::floor(left) - kCutMargin, 0, size);
      const qsizetype last = std::clamp<qreal>(std::ceil(right) + kCutMargin, first, size);
      drawn = text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
      origin.rx() += static_cast<qreal>(first) * *advance;
      if (drawn.empty()) return;
    }
  }
  painter_.save();
  painter_.setPen(ToQColor(textColor_));
  painter_.drawText(origin, ToQString(drawn));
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
