/*
 * Turns drawing calls into one growing box. LineTo, Polygon and DrawText each pass a box to
 * Include, which starts the bounds with the first and widens them after that. The select methods,
 * SetTextColor and MoveTo return the value they replace, so a caller can put it back. DrawText
 * depends on the selected font, whose measurements are kept between calls.
 */
#include "platform/MeasuringSurface.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace kauri {

Pen MeasuringSurface::SelectPen(const Pen& pen) { return std::exchange(m_pen, pen); }

Brush MeasuringSurface::SelectBrush(const Brush& brush) { return std::exchange(m_brush, brush); }

// Both cached measurements belong to the old font; selecting an equal font keeps them.
Font MeasuringSurface::SelectFont(const Font& font) {
  if (font != m_font) {
    m_widest.reset();
    m_metrics.reset();
  }
  return std::exchange(m_font, font);
}

Color MeasuringSurface::SetTextColor(Color color) { return std::exchange(m_textColor, color); }

Point MeasuringSurface::MoveTo(Point p) { return std::exchange(m_position, p); }

void MeasuringSurface::LineTo(Point p) {
  Include(Rect::FromPoints(m_position, p));
  m_position = p;
}

void MeasuringSurface::Polygon(std::span<const Point> points) {
  for (const Point& p : points) Include(Rect{p.x, p.y, p.x, p.y});
}

void MeasuringSurface::Include(Rect box) {
  if (!m_bounds) {
    m_bounds = box;
    return;
  }
  m_bounds->left = std::min(m_bounds->left, box.left);
  m_bounds->top = std::min(m_bounds->top, box.top);
  m_bounds->right = std::max(m_bounds->right, box.right);
  m_bounds->bottom = std::max(m_bounds->bottom, box.bottom);
}

int MeasuringSurface::WidestCharacter() {
  if (!m_widest) {
    int widest = 0;
    for (char c = ' '; c <= '~'; ++c) widest = std::max(widest, m_measurer.TextExtent(m_font, std::string(1, c)).cx);
    m_widest = widest;
  }
  return *m_widest;
}

void MeasuringSurface::DrawText(Point topLeft, std::string_view text) {
  if (!m_metrics) m_metrics = m_measurer.Metrics(m_font);
  const int height = std::max(m_metrics->height, 0);
  // Most pieces of a long text lie well left of its widest line: their width cannot matter.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
  // With x 10, five characters and a widest of 8, reach is 50: if the right edge is already 60,
  // the text goes unmeasured. 64 bits keep a long text from overflowing the product.
  const std::int64_t reach = static_cast<std::int64_t>(topLeft.x) +
                             static_cast<std::int64_t>(text.size()) * WidestCharacter();
  int width = 0;
  if (!plain || !m_bounds || reach > m_bounds->right) width = m_measurer.TextExtent(m_font, text).cx;
  // An unmeasured text enters with width 0, so it can still extend the left, top and bottom edges.
  Include(Rect{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height});
}

}  // namespace kauri
