/*
 * Holds one text of a map as two boxes: the one where it was placed and the one where it is shown.
 * Dragging shifts the shown box alone, so the gap between the two start points tells how far the
 * text has strayed. Moving the label itself shifts both boxes and so keeps that gap, as far as the
 * coordinate limit allows, while MoveTo closes it. A linked move also hands the shift on to the
 * attached edges and lines and gathers the rectangles they return.
 */
#include "map/Numero.h"

#include <algorithm>
#include <cmath>

#include "map/LigneReseau.h"

namespace kauri {

CNumero::CNumero(Point start, Point end, std::string text, Point anchor, int vertex, int leaf, int support,
                 int edgeFrom, int edgeTo)
    : CElement(NewId{}),
      m_strText(std::move(text)),
      m_ptShownStart(start),
      m_ptShownEnd(end),
      m_ptAnchor(anchor),
      m_bAttached(1),
      m_bLeaf(leaf),
      m_bLinked(0),
      m_nVertex(vertex),
      m_bSupport(support),
      m_nEdgeFrom(edgeFrom),
      m_nEdgeTo(edgeTo) {
  m_ptStart = start;
  m_ptEnd = end;
  NormalizeBounds();
}

// Reading must take the fields in exactly the order they are written. The anchor, the support
// flag, the edge's two vertices and the linked flag are not stored here, so a label read back
// keeps the values it had before.
void CNumero::Serialize(Archive& ar) {
  CElement::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(m_attachedIds.size());
    for (int id : m_attachedIds) ar.WriteInt32(id);
    ar.WriteString(m_strText);
    ar.WriteInt32(m_ptShownStart.x);
    ar.WriteInt32(m_ptShownStart.y);
    ar.WriteInt32(m_ptShownEnd.x);
    ar.WriteInt32(m_ptShownEnd.y);
    ar.WriteInt32(m_bAttached);
    ar.WriteInt32(m_bLeaf);
    ar.WriteInt32(m_nVertex);
    return;
  }
  const std::size_t count = ar.ReadCount();
  m_attachedIds.clear();
  for (std::size_t i = 0; i < count; ++i) m_attachedIds.push_back(ar.ReadInt32());
  m_strText = ar.ReadString();
  m_ptShownStart.x = ReadCoordinate(ar);
  m_ptShownStart.y = ReadCoordinate(ar);
  m_ptShownEnd.x = ReadCoordinate(ar);
  m_ptShownEnd.y = ReadCoordinate(ar);
  m_bAttached = ar.ReadInt32();
  m_bLeaf = ar.ReadInt32();
  m_nVertex = ar.ReadInt32();
}

void CNumero::Draw(Surface& surface, const CElement* picked, Color color, int /*penStyle*/, double scale) {
  const Point at = ScalePoint(m_ptShownStart, scale);
  if (picked != this) {
    surface.SetTextColor(color);
    surface.DrawText(at, m_strText);
    return;
  }
  // The dashed line runs from the shown start to the placed one; pen and text colour are put back
  // so that the highlight does not spread to what is drawn next.
  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Dash, 1, kTeal});
  surface.MoveTo(TruncateScaledPoint(m_ptShownStart, scale));
  surface.LineTo(TruncateScaledPoint(m_ptStart, scale));
  const Color previousColor = surface.SetTextColor(kTeal);
  surface.DrawText(at, m_strText);
  surface.SetTextColor(previousColor);
  surface.SelectPen(previousPen);
}

Rect CNumero::OwnRect() const {
  return {std::min(m_ptStart.x, m_ptEnd.x), std::min(m_ptStart.y, m_ptEnd.y), std::max(m_ptShownStart.x, m_ptShownEnd.x),
          std::max(m_ptShownStart.y, m_ptShownEnd.y)};
}

Rect CNumero::DragBy(Point, Point, int dx, int dy, const CElementList&, const CElementList&) {
  m_ptShownStart = m_ptShownStart + Size{dx, dy};
  m_ptShownEnd = m_ptShownEnd + Size{dx, dy};
  const double ex = m_ptShownStart.x - m_ptStart.x, ey = m_ptShownStart.y - m_ptStart.y;
  // The label counts as attached while its start lies less than 30 from its place: a drag by (18,
  // 23) gives about 29.2 and keeps the flag, one by (18, 24) gives exactly 30 and clears it.
  // Dragging back sets it again.
  m_bAttached = std::sqrt(ex * ex + ey * ey) < 30.0 ? 1 : 0;
  m_rectBounds = m_rectBounds.Offset({dx, dy}).Normalized();
  return OwnRect();
}

void CNumero::MoveAllPoints(Size shift) {
  m_ptEnd = ShiftWithinLimit(m_ptEnd, shift.cx, shift.cy);
  m_ptStart = ShiftWithinLimit(m_ptStart, shift.cx, shift.cy);
  m_ptShownEnd = ShiftWithinLimit(m_ptShownEnd, shift.cx, shift.cy);
  m_ptShownStart = ShiftWithinLimit(m_ptShownStart, shift.cx, shift.cy);
  m_rectBounds = Rect::FromPoints(ShiftWithinLimit({m_rectBounds.left, m_rectBounds.top}, shift.cx, shift.cy),
                                  ShiftWithinLimit({m_rectBounds.right, m_rectBounds.bottom}, shift.cx, shift.cy));
}

Rect CNumero::MoveWithLinks(Size shift) {
  LinkedMove move(*this);
  // Edges and lines can lead back to this label during one linked move; a repeated visit only
  // reports the rectangle, so the shift is applied once.
  if (!move.First()) return OwnRect();
  MoveAllPoints(shift);
  Rect r = OwnRect();
  // A support label hangs beside its branch; it carries nothing.
  if (m_strText.find('%') == std::string::npos) {
    for (CElement* edge : m_attachedEdges) TakeIn(r, edge->MoveWithLinks(shift));
  }
  for (CLigneReseau* line : m_attachedLines) TakeIn(r, line->FollowEndElement(shift, this));
  return r;
}

Rect CNumero::OffsetBy(Size shift) {
  MoveAllPoints(shift);
  return OwnRect();
}

CElement* CNumero::GetOtherAttached(const CElement* element) const {
  for (CElement* edge : m_attachedEdges) {
    if (edge != element) return edge;
  }
  return nullptr;
}

void CNumero::OffsetPoints(int dx, int dy) {
  MoveAllPoints({dx, dy});
  // Replaces the shifted bounds with the shown box, so after this call they no longer span the
  // placed box of a dragged label.
  m_rectBounds = Rect::FromPoints(m_ptShownStart, m_ptShownEnd);
}

void CNumero::MoveTo(Point point) {
  // Taken before the start is overwritten, since the end needs the same shift to keep the box's
  // size: a box (10, 20)-(40, 36) moved to (20, 10) ends at (50, 26).
  const Size shift = point - m_ptStart;
  m_ptStart = point;
  m_ptEnd = m_ptEnd + shift;
  m_ptShownStart = m_ptStart;
  m_ptShownEnd = m_ptEnd;
  m_rectBounds = Rect::FromPoints(m_ptShownStart, m_ptShownEnd);
}

}  // namespace kauri
