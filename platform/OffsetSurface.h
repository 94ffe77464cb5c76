// A surface that draws on another one with every point moved by a fixed shift (a page's slice
// of a long report, a scrolled view).
#pragma once

#include <optional>
#include <vector>

#include "platform/Surface.h"

namespace kauri {

// Adds the shift to points on their way to the target and subtracts it from positions and boxes
// that come back, so a caller stays in its own coordinates throughout. This object holds no
// drawing state: pens, brushes, fonts, text colour and the current position live in the target,
// and what is selected here stays selected there. The target is held by reference and must outlive
// this object.
class OffsetSurface : public Surface {
 public:
  OffsetSurface(Surface& target, Size shift) : m_target(target), m_shift(shift) {}

  Pen SelectPen(const Pen& pen) override { return m_target.SelectPen(pen); }
  Brush SelectBrush(const Brush& brush) override { return m_target.SelectBrush(brush); }
  Font SelectFont(const Font& font) override { return m_target.SelectFont(font); }
  Color SetTextColor(Color color) override { return m_target.SetTextColor(color); }
  // With a shift of (0, -100), (5, 120) reaches the target as (5, 20), and an old position of (5,
  // 30) there is returned as (5, 130).
  Point MoveTo(Point p) override { return m_target.MoveTo(p + m_shift) - m_shift; }
  [[nodiscard]] Point CurrentPosition() const override { return m_target.CurrentPosition() - m_shift; }
  void LineTo(Point p) override { m_target.LineTo(p + m_shift); }
  void Polygon(std::span<const Point> points) override {
    // The caller's points are read-only, so a copy is shifted.
    std::vector<Point> moved(points.begin(), points.end());
    for (Point& p : moved) p = p + m_shift;
    m_target.Polygon(moved);
  }
  void DrawText(Point topLeft, std::string_view text) override { m_target.DrawText(topLeft + m_shift, text); }
  [[nodiscard]] Size TextExtent(std::string_view text) const override { return m_target.TextExtent(text); }
  [[nodiscard]] int AverageCharWidth() const override { return m_target.AverageCharWidth(); }
  [[nodiscard]] FontMetrics Metrics() const override { return m_target.Metrics(); }
  [[nodiscard]] Size DotsPerInch() const override { return m_target.DotsPerInch(); }
  [[nodiscard]] Size DeviceSize() const override { return m_target.DeviceSize(); }
  [[nodiscard]] bool IsPrinting() const override { return m_target.IsPrinting(); }
  // The target's box, in this surface's units.
  [[nodiscard]] std::optional<Rect> VisibleBox() const override {
    std::optional<Rect> box = m_target.VisibleBox();
    if (box) *box = box->Offset({-m_shift.cx, -m_shift.cy});
    return box;
  }

 private:
  Surface& m_target;
  Size m_shift;
};

}  // namespace kauri
