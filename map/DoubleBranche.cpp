/*
 * Builds, draws, stores and moves a branch made of two segments that meet at a corner. The base
 * class knows only the start and end points, so the corner is stored, shifted and swapped here
 * beside them. MoveWithLinks and FollowEndElement set the points first and then share
 * MoveHangingParts, which carries the links and the root stub along.
 */
#include "map/DoubleBranche.h"

#include "map/LigneReseau.h"

namespace kauri {

CDoubleBranche::CDoubleBranche(Point start, Point corner, Point end, CElement* label, int fromVertex, int toVertex)
    : CElement(NewId{}), m_ptCorner(corner) {
  m_ptStart = start;
  m_ptEnd = end;
  m_pLabel = label;
  m_nFromVertex = fromVertex;
  m_nToVertex = toVertex;
  m_bHasRootStub = 0;
  NormalizeBounds();
}

void CDoubleBranche::Serialize(Archive& ar) {
  CElement::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteInt32(m_ptCorner.x);
    ar.WriteInt32(m_ptCorner.y);
  } else {
    m_ptCorner.x = ReadCoordinate(ar);
    m_ptCorner.y = ReadCoordinate(ar);
  }
}

void CDoubleBranche::Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) {
  const Pen pen = picked == this ? Pen{PenStyle::Solid, 5, color} : Pen{PenStyleFromInt(penStyle), 1, color};
  const Pen previous = surface.SelectPen(pen);
  surface.MoveTo(ScalePoint(m_ptStart, scale));
  surface.LineTo(ScalePoint(m_ptCorner, scale));
  surface.LineTo(ScalePoint(m_ptEnd, scale));
  surface.SelectPen(previous);
}

Rect CDoubleBranche::MoveHangingParts(Size shift) {
  Rect r = PointsRect();
  MoveAttached(shift, r);
  // The flag is part of the stored record but the stub pointer is not, so a loaded branch can have
  // the flag set and no stub; both are tested.
  if (m_bHasRootStub == 1 && m_pRootStub != nullptr) {
    // The stub is sent to the middle itself, not moved by the shift: start (10, 20) and corner
    // (10, 60) put it at (10, 40).
    const Point middle = m_ptStart.x == m_ptCorner.x ? Point{m_ptStart.x, (m_ptStart.y + m_ptCorner.y) / 2}
                                                      : Point{(m_ptStart.x + m_ptCorner.x) / 2, m_ptStart.y};
    TakeIn(r, m_pRootStub->MoveWithLinks(middle - m_pRootStub->GetStartPoint()));
  }
  NormalizeBounds();
  return r;
}

Rect CDoubleBranche::MoveWithLinks(Size shift) {
  LinkedMove move(*this);
  if (!move.First()) return m_rectBounds;
  m_ptCorner = m_ptCorner + shift;
  m_ptEnd = m_ptEnd + shift;
  m_ptStart = m_ptStart + shift;
  m_rectBounds = m_rectBounds.Offset(shift);
  return MoveHangingParts(shift);
}

Rect CDoubleBranche::FollowEndElement(Size shift, Point start, Point corner, Point end) {
  LinkedMove move(*this);
  m_ptStart = start;
  m_ptCorner = corner;
  m_ptEnd = end;
  NormalizeBounds();
  // The points are set before this test, so a branch already reached in this pass still takes
  // them; only its hanging parts are not moved again.
  if (!move.First()) return m_rectBounds;
  return MoveHangingParts(shift);
}

void CDoubleBranche::OffsetPoints(int dx, int dy) {
  m_ptCorner = ShiftWithinLimit(m_ptCorner, dx, dy);
  CElement::OffsetPoints(dx, dy);
}

void CDoubleBranche::SwapXY() {
  m_ptCorner = {m_ptCorner.y, m_ptCorner.x};
  CElement::SwapXY();
}

Size CDoubleBranche::ExtendToX(Point target) {
  if (m_pLabel == nullptr || m_pLabel->GetOtherAttached(nullptr) != nullptr) return {0, 0};
  const int dx = target.x - m_ptEnd.x;
  m_ptEnd.x = target.x;
  NormalizeBounds();
  m_pLabel->OffsetPoints(dx, 0);
  const Point labelStart = m_pLabel->GetStartPoint();
  // Lines that end on the label are brought to its new start point; a line for which it plays
  // neither role is left as it is.
  for (CLigneReseau* line : m_pLabel->GetAttachedLines()) {
    const int role = line->GetEndRole(m_pLabel);
    if (role == kFirstEndRole) {
      line->SetStartPoint(labelStart.x, labelStart.y);
    } else if (role == kSecondEndRole) {
      line->SetEndPoint(labelStart.x, labelStart.y);
    }
  }
  return {dx, 0};
}

void CDoubleBranche::CenterLabel(int method) {
  if (m_pLabel == nullptr) return;
  const Point s = m_pLabel->GetStartPoint();
  const Point e = m_pLabel->GetEndPoint();
  const int h = e.y - s.y;
  // For a label above the end point, t is the top that puts its bottom there: a label from 10 to
  // 30 and an end at 50 give t = 30 and a shift of 20.
  const int t = m_ptEnd.y - h;
  const int d = t - s.y;
  const Size shift{0, s.y < m_ptEnd.y ? d : -d};
  if (method == 1) {
    m_pLabel->MoveWithLinks(shift);
  } else {
    m_pLabel->OffsetBy(shift);
  }
}

}  // namespace kauri
