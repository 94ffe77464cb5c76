/*
 * Logs drawing calls as self-contained records. The select calls change the current state, Make
 * copies that state into a new record, and each drawing call adds its points or text and appends
 * the record, so a later selection does not alter what is already logged. Lines also depend on the
 * position that the last MoveTo or LineTo left.
 */
#include "platform/RecordingSurface.h"

#include <utility>

namespace kauri {

// These four setters return the value they replace, so that a caller can put it back after
// drawing.
Pen RecordingSurface::SelectPen(const Pen& pen) { return std::exchange(m_pen, pen); }
Brush RecordingSurface::SelectBrush(const Brush& brush) { return std::exchange(m_brush, brush); }
Font RecordingSurface::SelectFont(const Font& font) { return std::exchange(m_font, font); }
Color RecordingSurface::SetTextColor(Color color) { return std::exchange(m_textColor, color); }

DrawnPrimitive RecordingSurface::Make(PrimitiveKind kind) const {
  DrawnPrimitive d;
  d.kind = kind;
  d.pen = m_pen;
  d.brush = m_brush;
  d.font = m_font;
  d.textColor = m_textColor;
  return d;
}

Point RecordingSurface::MoveTo(Point p) {
  DrawnPrimitive d = Make(PrimitiveKind::MoveTo);
  d.points = {p};
  m_primitives.push_back(std::move(d));
  return std::exchange(m_position, p);
}

void RecordingSurface::LineTo(Point p) {
  DrawnPrimitive d = Make(PrimitiveKind::LineTo);
  // The start is read before m_position moves: from (1,2), a line to (5,2) logs both points, and
  // the next line starts at (5,2).
  d.points = {m_position, p};
  m_primitives.push_back(std::move(d));
  m_position = p;
}

void RecordingSurface::Polygon(std::span<const Point> points) {
  DrawnPrimitive d = Make(PrimitiveKind::Polygon);
  // Copies the corners, since the span only borrows the caller's storage.
  d.points.assign(points.begin(), points.end());
  m_primitives.push_back(std::move(d));
}

void RecordingSurface::DrawText(Point topLeft, std::string_view text) {
  DrawnPrimitive d = Make(PrimitiveKind::Text);
  d.points = {topLeft};
  d.text = std::string(text);
  m_primitives.push_back(std::move(d));
}

Size RecordingSurface::TextExtent(std::string_view text) const { return m_metrics.TextExtent(m_font, text); }

int RecordingSurface::AverageCharWidth() const { return m_metrics.AverageCharWidth(m_font); }

FontMetrics RecordingSurface::Metrics() const {
  return {m_metrics.TextExtent(m_font, "").cy, 0, m_metrics.AverageCharWidth(m_font)};
}

std::vector<DrawnPrimitive> RecordingSurface::PrimitivesOf(PrimitiveKind kind) const {
  std::vector<DrawnPrimitive> out;
  for (const DrawnPrimitive& d : m_primitives) {
    if (d.kind == kind) out.push_back(d);
  }
  return out;
}

}  // namespace kauri
