// A surface that draws nothing and keeps the box that a paint would cover: text is measured with a
// TextMeasurer in the selected font, as the window would draw it. The scroll extent of a long text
// and the size of a copied picture come from it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Surface.h"
#include "platform/TextMeasurer.h"

namespace kauri {

class MeasuringSurface : public Surface {
 public:
  explicit MeasuringSurface(const TextMeasurer& measurer, Size deviceSize = {800, 600})
      : m_measurer(measurer), m_deviceSize(deviceSize) {}

  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  Font SelectFont(const Font& font) override;
  Color SetTextColor(Color color) override;
  Point MoveTo(Point p) override;
  [[nodiscard]] Point CurrentPosition() const override { return m_position; }
  void LineTo(Point p) override;
  void Polygon(std::span<const Point> points) override;
  void DrawText(Point topLeft, std::string_view text) override;
  [[nodiscard]] Size TextExtent(std::string_view text) const override { return m_measurer.TextExtent(m_font, text); }
  [[nodiscard]] int AverageCharWidth() const override { return m_measurer.AverageCharWidth(m_font); }
  [[nodiscard]] FontMetrics Metrics() const override { return m_measurer.Metrics(m_font); }
  [[nodiscard]] Size DeviceSize() const override { return m_deviceSize; }

  // The box of everything drawn so far (lines, polygons and text boxes); none before anything is.
  [[nodiscard]] std::optional<Rect> Bounds() const { return m_bounds; }

 private:
  void Include(Rect box);
  // The widest a printable ASCII character is in the current font: text that cannot reach past
  // the right edge found so far is not measured.
  int WidestCharacter();

  const TextMeasurer& m_measurer;
  Size m_deviceSize;
  Pen m_pen;
  Brush m_brush;
  Font m_font;
  Color m_textColor;
  Point m_position;
  std::optional<Rect> m_bounds;
  std::optional<int> m_widest;
  std::optional<FontMetrics> m_metrics;
};

}  // namespace kauri
