// Test implementation of Surface: every drawing primitive is logged with its integer
// coordinates and the pen, brush, font and text colour in effect, so that tests can check
// what a paint would have shown. Text is measured with fixed metrics.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "platform/TextMeasurer.h"

namespace kauri {

enum class PrimitiveKind { MoveTo, LineTo, Polygon, Text };

struct DrawnPrimitive {
  PrimitiveKind kind = PrimitiveKind::MoveTo;
  // MoveTo and Text: the point; LineTo: the start and the end; Polygon: its corners.
  std::vector<Point> points;
  std::string text;
  Pen pen;
  Brush brush;
  Font font;
  Color textColor;
  friend bool operator==(const DrawnPrimitive&, const DrawnPrimitive&) = default;
};

class RecordingSurface : public Surface {
 public:
  explicit RecordingSurface(Size deviceSize = {800, 600}, bool printing = false,
                            FixedTextMeasurer metrics = FixedTextMeasurer())
      : m_deviceSize(deviceSize), m_printing(printing), m_metrics(metrics) {}

  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  Font SelectFont(const Font& font) override;
  Color SetTextColor(Color color) override;
  Point MoveTo(Point p) override;
  [[nodiscard]] Point CurrentPosition() const override { return m_position; }
  void LineTo(Point p) override;
  void Polygon(std::span<const Point> points) override;
  void DrawText(Point topLeft, std::string_view text) override;
  [[nodiscard]] Size TextExtent(std::string_view text) const override;
  [[nodiscard]] int AverageCharWidth() const override;
  [[nodiscard]] FontMetrics Metrics() const override;
  [[nodiscard]] Size DotsPerInch() const override { return m_dpi; }
  void SetDotsPerInch(Size dpi) { m_dpi = dpi; }
  [[nodiscard]] Size DeviceSize() const override { return m_deviceSize; }
  [[nodiscard]] bool IsPrinting() const override { return m_printing; }
  // Everything may show unless a test sets a box.
  [[nodiscard]] std::optional<Rect> VisibleBox() const override { return m_visibleBox; }
  void SetVisibleBox(std::optional<Rect> box) { m_visibleBox = box; }

  [[nodiscard]] const std::vector<DrawnPrimitive>& Primitives() const { return m_primitives; }
  // Only the primitives of one kind, in order.
  [[nodiscard]] std::vector<DrawnPrimitive> PrimitivesOf(PrimitiveKind kind) const;
  void Clear() { m_primitives.clear(); }

  [[nodiscard]] const Pen& CurrentPen() const { return m_pen; }
  [[nodiscard]] const Brush& CurrentBrush() const { return m_brush; }
  [[nodiscard]] const Font& CurrentFont() const { return m_font; }
  [[nodiscard]] Color CurrentTextColor() const { return m_textColor; }

 private:
  DrawnPrimitive Make(PrimitiveKind kind) const;

  Size m_deviceSize;
  Size m_dpi{96, 96};
  bool m_printing;
  std::optional<Rect> m_visibleBox;
  FixedTextMeasurer m_metrics;
  Pen m_pen;
  Brush m_brush;
  Font m_font;
  Color m_textColor;
  Point m_position;
  std::vector<DrawnPrimitive> m_primitives;
};

}  // namespace kauri
