/*
 * Finds the point at a given distance along a straight line by walking it in whole units, and
 * separately draws a line that ends in an arrow head. Each walk steps along the axis on which the
 * line is longer and gives kNoPoint when it leaves the bound first.
 */
#include "map/MapLine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "map/Element.h"

namespace kauri {
namespace {

constexpr int kWalkBound = 20000;

double Distance(double x0, double y0, double x1, double y1) { return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)); }

}  // namespace

CMapLine::CMapLine(int x1, int y1, int x2, int y2) : m_ptStart{x1, y1}, m_ptEnd{x2, y2} {
  if (x1 == x2) {
    m_bVertical = true;
    // A vertical line keeps its x here and has no intercept; WalksAlongY sends it to XAt, which
    // uses neither.
    m_dSlope = x1;
    return;
  }
  m_dSlope = static_cast<double>(y1 - y2) / static_cast<double>(x1 - x2);
  // The products can exceed int, hence 64 bits. From (0, 10) to (20, 50) the slope is -40 / -20 =
  // 2 and the intercept -200 / -20 = 10.
  const std::int64_t num = static_cast<std::int64_t>(x1) * y2 - static_cast<std::int64_t>(x2) * y1;
  m_dIntercept = static_cast<double>(num) / static_cast<double>(x1 - x2);
}

bool CMapLine::WalksAlongY() const {
  return m_bVertical || std::abs(m_ptEnd.y - m_ptStart.y) > std::abs(m_ptEnd.x - m_ptStart.x);
}

double CMapLine::XAt(int y) const {
  if (m_bVertical) return m_ptStart.x;
  // The divisor is not zero for the walks, which come here only when the line is vertical or its y
  // extent is the larger.
  return m_ptStart.x + static_cast<double>(y - m_ptStart.y) * (m_ptEnd.x - m_ptStart.x) / (m_ptEnd.y - m_ptStart.y);
}

// Along x the walk keeps the line's own slope and intercept; a line steeper than 45 degrees is
// walked along y instead, so that no step jumps over the distance sought.
Point CMapLine::PointAtDistance(Point p, int d) const {
  const int x0 = m_ptStart.x, y0 = m_ptStart.y;
  if (x0 == p.x && y0 == p.y) return kNoPoint;
  if (WalksAlongY()) {
    const int step = p.y > y0 ? 1 : -1;
    for (int y = y0; y >= -kWalkBound && y <= kWalkBound; y += step) {
      const double xr = XAt(y);
      const int x = TruncateCoordinate(xr);
      // Rounding up lets 9.2 count as 10, so the point may lie almost one unit short of d.
      if (std::ceil(Distance(x0, y0, x, y)) >= d) return {x, y};
    }
    return kNoPoint;
  }
  const int step = p.x > x0 ? 1 : -1;
  for (int x = x0; x >= -kWalkBound && x <= kWalkBound; x += step) {
    const int y = TruncateCoordinate(x * m_dSlope + m_dIntercept);
    if (std::ceil(Distance(x0, y0, x, y)) >= d) return {x, y};
  }
  return kNoPoint;
}

Point CMapLine::PointAtScaledDistance(double f, Point a, Point b) const {
  if (a == b) return kNoPoint;
  // On a line through a = (0, 0) and b = (30, 40), f = 0.5 seeks 25 and the walk stops at (15,
  // 20). Both points must lie on this line, since the walk follows its coefficients.
  const double target = f * Distance(a.x, a.y, b.x, b.y);
  if (WalksAlongY()) {
    const int step = b.y > a.y ? 1 : -1;
    for (int y = a.y; y >= -kWalkBound && y <= kWalkBound; y += step) {
      const double xr = XAt(y);
      if (std::ceil(Distance(a.x, a.y, xr, y)) >= target) return {TruncateCoordinate(xr), y};
    }
    return kNoPoint;
  }
  const int step = b.x > a.x ? 1 : -1;
  for (int x = a.x; x >= -kWalkBound && x <= kWalkBound; x += step) {
    const double yr = x * m_dSlope + m_dIntercept;
    if (std::ceil(Distance(a.x, a.y, x, yr)) >= target) return {x, TruncateCoordinate(yr)};
  }
  return kNoPoint;
}

void DrawArrowHeadTo(Surface& surface, Point t, const ArrowHeadStyle& style) {
  const Point f = surface.CurrentPosition();
  const double vx = t.x - f.x, vy = t.y - f.y;
  const double len = std::sqrt(vx * vx + vy * vy);
  if (len == 0.0) {  // no direction: no head
    surface.MoveTo(t);
    return;
  }
  const double lx = -vy, ly = vx;
  // Both factors are fractions of the line's length. For a line from (0, 0) to (100, 0), a width
  // of 10 and an angle whose tangent is 1, the base is at (90, 0) and the corners at (90, 5) and
  // (90, -5).
  const double th = style.width / (2.0 * len);
  const double ta = style.width / (std::tan(static_cast<double>(style.angle)) * len);
  const double bx = t.x - ta * vx, by = t.y - ta * vy;
  const Point base{TruncateCoordinate(bx), TruncateCoordinate(by)};
  const Point a1{TruncateCoordinate(bx + th * lx), TruncateCoordinate(by + th * ly)};
  const Point a2{TruncateCoordinate(bx - th * lx), TruncateCoordinate(by - th * ly)};
  if (style.fill) {
    surface.LineTo(t);
    const Point tri[3] = {t, a1, a2};
    surface.Polygon(tri);
  } else {
    // The unfilled head is an outline, so the shaft stops at its base; the last move leaves the
    // position at the tip.
    surface.LineTo(base);
    surface.LineTo(a1);
    surface.LineTo(t);
    surface.LineTo(a2);
    surface.LineTo(base);
    surface.MoveTo(t);
  }
}

}  // namespace kauri
