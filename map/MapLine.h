// The straight line through two integer points of a map, with the two searches that place
// points along it (arrow ends, the turned end of a dragged branch), and the arrow head drawn
// at the end of a transfer arrow.
#pragma once

#include "platform/Surface.h"

namespace kauri {

// What the searches return when they find nothing; callers test its x.
inline constexpr Point kNoPoint{-999999, -999999};

class CMapLine {
 public:
  CMapLine(int x1, int y1, int x2, int y2);

  // Walking from the line's start toward p one unit at a time along the line's longer axis,
  // the first point whose distance from the start, rounded up, reaches d; kNoPoint when p is
  // the start or the walk leaves the +/-20000 square.
  [[nodiscard]] Point PointAtDistance(Point p, int d) const;
  // Walking from a toward b the same way, the first point whose distance from a, rounded up,
  // reaches f * |ab|; kNoPoint when a equals b or the walk leaves the +/-20000 square.
  [[nodiscard]] Point PointAtScaledDistance(double f, Point a, Point b) const;

  [[nodiscard]] double Slope() const { return m_dSlope; }
  [[nodiscard]] double Intercept() const { return m_dIntercept; }
  [[nodiscard]] bool IsVertical() const { return m_bVertical; }

 private:
  [[nodiscard]] bool WalksAlongY() const;
  [[nodiscard]] double XAt(int y) const;

  double m_dSlope = 0.0;
  double m_dIntercept = 0.0;
  Point m_ptStart;
  Point m_ptEnd;
  bool m_bVertical = false;
};

struct ArrowHeadStyle {
  int width = 7;       // device units
  float angle = 0.5f;  // radians
  bool fill = true;
};

// A line from the surface's current position to t with a head at t: a triangle with its tip
// on t, `width` wide and width / tan(angle) long, of the same size at every zoom. Nothing but
// the move to t is drawn when t is the current position.
void DrawArrowHeadTo(Surface& surface, Point t, const ArrowHeadStyle& style);

}  // namespace kauri
