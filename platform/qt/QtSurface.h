// The Surface over a QPainter (a widget, an image, a vector file or a printer page) and the
// TextMeasurer over Qt's font metrics. Fonts are asked for by face name and pixel height.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "platform/Surface.h"
#include "platform/TextMeasurer.h"

namespace kauri::qt {

// The Qt font of a font request; an empty face or a zero height keeps `base`'s.
[[nodiscard]] QFont ToQFont(const Font& font, const QFont& base = QFont());
[[nodiscard]] inline QColor ToQColor(Color c) { return QColor(c.r, c.g, c.b); }
// Height (ascent plus descent), external leading (never below 0) and average character width.
[[nodiscard]] FontMetrics ToFontMetrics(const QFontMetrics& metrics);

class QtSurface : public Surface {
 public:
  // Draws with `painter`, which must outlive the surface; the painter's state is restored
  // when the surface goes.
  explicit QtSurface(QPainter& painter, bool printing = false);
  ~QtSurface() override;
  QtSurface(const QtSurface&) = delete;
  QtSurface& operator=(const QtSurface&) = delete;

  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  Font SelectFont(const Font& font) override;
  Color SetTextColor(Color color) override;
  Point MoveTo(Point p) override;
  [[nodiscard]] Point CurrentPosition() const override { return position_; }
  void LineTo(Point p) override;
  void Polygon(std::span<const Point> points) override;
  void DrawText(Point topLeft, std::string_view text) override;
  [[nodiscard]] Size TextExtent(std::string_view text) const override;
  [[nodiscard]] int AverageCharWidth() const override;
  [[nodiscard]] FontMetrics Metrics() const override;
  // The paint device's logical resolution (a printer's resolution, 96 on most screens).
  [[nodiscard]] Size DotsPerInch() const override;
  [[nodiscard]] Size DeviceSize() const override;
  [[nodiscard]] bool IsPrinting() const override { return printing_; }
  // The device's area, or the clip when one is set, in the painter's logical units.
  [[nodiscard]] std::optional<Rect> VisibleBox() const override;

 private:
  void ApplyPen();

  QPainter& painter_;
  bool printing_;
  QFont baseFont_;
  Pen pen_;
  Brush brush_;
  Font font_;
  Color textColor_;
  Point position_;
};

class QtTextMeasurer : public TextMeasurer {
 public:
  [[nodiscard]] Size TextExtent(const Font& font, std::string_view text) const override;
  [[nodiscard]] int AverageCharWidth(const Font& font) const override;
  [[nodiscard]] FontMetrics Metrics(const Font& font) const override;
};

}  // namespace kauri::qt
