/*
 * Draws a straight branch, turns it about its start point and moves it with its links. DragBy
 * changes only the end point and gives each kind of follower its own shift, while MoveWithLinks
 * passes one shift to everything attached.
 */
#include "map/Ligne.h"

#include <cmath>

#include "map/LigneHGT.h"
#include "map/MapLine.h"

namespace kauri {

CLigne::CLigne(Point start, Point end, CElement* label, int fromVertex, int toVertex) : CElement(NewId{}) {
  m_ptStart = start;
  m_ptEnd = end;
  m_pLabel = label;
  m_nFromVertex = fromVertex;
  m_nToVertex = toVertex;
  NormalizeBounds();
}

void CLigne::Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) {
  const Pen pen = picked == this ? Pen{PenStyle::Solid, 5, color} : Pen{PenStyleFromInt(penStyle), 1, color};
  const Pen previous = surface.SelectPen(pen);
  surface.MoveTo(ScalePoint(m_ptStart, scale));
  surface.LineTo(ScalePoint(m_ptEnd, scale));
  surface.SelectPen(previous);
}

Rect CLigne::DragBy(Point /*press*/, Point current, int /*dx*/, int /*dy*/, const CElementList& /*edges*/,
                    const CElementList& /*labels*/) {
  const double dxl = m_ptEnd.x - m_ptStart.x, dyl = m_ptEnd.y - m_ptStart.y;
  // The length is rounded up to a whole number: offsets 30 and 40 give 50, offsets 10 and 10 give
  // 15.
  const int length = TruncateCoordinate(std::ceil(std::sqrt(dxl * dxl + dyl * dyl)));
  const Point q = CMapLine(m_ptStart.x, m_ptStart.y, current.x, current.y).PointAtDistance(current, length);
  // With no point to turn to, the branch stays as it was and the returned rectangle is empty.
  if (q.x == kNoPoint.x) return {};
  const Point oldMiddle{(m_ptStart.x + m_ptEnd.x) / 2, (m_ptStart.y + m_ptEnd.y) / 2};
  const Size d = q - m_ptEnd;
  m_ptEnd = q;
  const Point newMiddle{(m_ptStart.x + m_ptEnd.x) / 2, (m_ptStart.y + m_ptEnd.y) / 2};
  NormalizeBounds();
  Rect r = PointsRect();
  // Turning the end from (30, 40) to (50, 0) about (0, 0) moves the middle from (15, 20) to (25,
  // 0), so the linked element shifts by (10, -20) and the label by (20, -40).
  if (m_pLinkedElement != nullptr) TakeIn(r, m_pLinkedElement->MoveWithLinks(newMiddle - oldMiddle));
  if (m_pLabel != nullptr) TakeIn(r, m_pLabel->MoveWithLinks(d));
  for (CLigneHGT* arrow : m_attachedArrows) TakeIn(r, arrow->FollowEndElement(d, this));
  return r;
}

Rect CLigne::MoveWithLinks(Size shift) {
  LinkedMove move(*this);
  // A second visit in the same pass changes nothing and only reports the bounds.
  if (!move.First()) return m_rectBounds;
  m_ptStart = m_ptStart + shift;
  m_ptEnd = m_ptEnd + shift;
  m_rectBounds = m_rectBounds.Offset(shift);
  Rect r = PointsRect();
  MoveAttached(shift, r);
  return r;
}

}  // namespace kauri
