/*
 * Draws one straight line between two stored points, and shifts whichever point belongs to a moved
 * element. The links to the end elements come from MapElements::RelinkElements, which matches them
 * by vertex number.
 */
#include "map/LigneReseau.h"

namespace kauri {

CLigneReseau::CLigneReseau(Point start, int fromVertex, Point end, int toVertex) : CElement(NewId{}) {
  m_ptStart = start;
  m_nFromVertex = fromVertex;
  m_ptEnd = end;
  m_nToVertex = toVertex;
  NormalizeBounds();
}

void CLigneReseau::Draw(Surface& surface, const CElement* /*picked*/, Color color, int penStyle, double scale) {
  const Pen previous = surface.SelectPen(Pen{PenStyleFromInt(penStyle), 1, color});
  surface.MoveTo(ScalePoint(m_ptStart, scale));
  surface.LineTo(ScalePoint(m_ptEnd, scale));
  surface.SelectPen(previous);
}

Rect CLigneReseau::FollowEndElement(Size shift, const CElement* moved) {
  // Two separate tests, so both points shift when both ends hang on the moved element.
  if (m_pFirstEnd == moved) m_ptStart = m_ptStart + shift;
  if (m_pSecondEnd == moved) m_ptEnd = m_ptEnd + shift;
  NormalizeBounds();
  return PointsRect();
}

int CLigneReseau::GetEndRole(const CElement* element) const {
  if (element == m_pFirstEnd) return kFirstEndRole;
  if (element == m_pSecondEnd) return kSecondEndRole;
  return kNeitherEndRole;
}

}  // namespace kauri
