/*
 * Places, draws and stores the arrow of a transfer between two branches. The ends are worked out
 * from the branches by ArrowEndOn, and Place then records whether both exist and renews the
 * bounds. When a branch moves, FollowEndElement repeats this for the end on it; Draw shows nothing
 * while an end is missing.
 */
#include "map/LigneHGT.h"

#include <cmath>
#include <utility>

#include "map/DoubleBranche.h"
#include "map/MapLine.h"

namespace kauri {

Point ArrowEndOn(const CElement* branch, double f) {
  if (branch == nullptr) return kNoPoint;
  // On a two-segment branch the arrow sits on the second segment, from corner to end; on others it
  // may sit anywhere between start and end. The cast relies on the kind test.
  const Point a = branch->GetKind() == kDoubleBrancheKind ? static_cast<const CDoubleBranche*>(branch)->GetCorner()
                                                          : branch->GetStartPoint();
  const Point b = branch->GetEndPoint();
  // Coinciding points give no direction to measure along, so the point itself is the answer.
  if (a == b) return a;
  return CMapLine(a.x, a.y, b.x, b.y).PointAtScaledDistance(f, a, b);
}

CLigneHGT::CLigneHGT(CElement* source, CElement* target, const TransferRecord& transfer, int number, std::string score)
    : CElement(NewId{}),
      m_pSource(source),
      m_pTarget(target),
      m_strNumber(std::to_string(number)),
      m_strScore(std::move(score)) {
  m_transfer = transfer;
  // The copied record drops its three lists, which Serialize does not store either.
  m_transfer.treeVertices.clear();
  m_transfer.treeLengths.clear();
  m_transfer.geneBootstrap.clear();
  m_ptStart = ArrowEndOn(m_pSource, m_transfer.relativeB);
  m_ptEnd = ArrowEndOn(m_pTarget, m_transfer.relativeB);
  Place();
}

// Must follow every change of an end, or Draw would work from an outdated flag. An end counts as
// missing by its x alone.
void CLigneHGT::Place() {
  m_bPlaced = m_ptStart.x != kNoPoint.x && m_ptEnd.x != kNoPoint.x;
  NormalizeBounds();
}

Rect CLigneHGT::FollowEndElement(Size /*shift*/, const CElement* moved) {
  // The shift is not used: the end is worked out again from the branch, which must already hold
  // its new points. The two tests are separate, so an arrow with both ends on one branch has both
  // renewed.
  if (m_pSource == moved) m_ptStart = ArrowEndOn(m_pSource, m_transfer.relativeB);
  if (m_pTarget == moved) m_ptEnd = ArrowEndOn(m_pTarget, m_transfer.relativeB);
  Place();
  return PointsRect();
}

void CLigneHGT::Draw(Surface& surface, const CElement* picked, Color color, int /*penStyle*/, double scale) {
  if (!m_bPlaced) return;
  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, picked == this ? 5 : 1, color});
  const Brush previousBrush = surface.SelectBrush(Brush{color, false});
  surface.MoveTo(ScalePoint(m_ptStart, scale));
  DrawArrowHeadTo(surface, ScalePoint(m_ptEnd, scale), ArrowHeadStyle{7, 0.5f, true});
  surface.SelectBrush(previousBrush);
  surface.SelectPen(previousPen);

  const Color previousColor = surface.SetTextColor(color);
  const CMapLine line(m_ptStart.x, m_ptStart.y, m_ptEnd.x, m_ptEnd.y);
  // An arrow whose ends coincide has no point along it: its texts go at its start.
  auto textAt = [&](double f) {
    Point q = line.PointAtScaledDistance(f, m_ptStart, m_ptEnd);
    if (q.x == kNoPoint.x) q = m_ptStart;
    // The 5 is taken off after scaling, so the text keeps the same device offset at every zoom.
    return TruncateScaledPoint(q, scale) - Size{5, 5};
  };
  surface.DrawText(textAt(0.3), m_strNumber);
  if (!m_strScore.empty()) surface.DrawText(textAt(0.5), m_strScore);
  surface.SetTextColor(previousColor);
}

void CLigneHGT::Serialize(Archive& ar) {
  CElement::Serialize(ar);
  TransferRecord& t = m_transfer;
  if (ar.IsStoring()) {
    ar.WriteInt32(t.edgeA1);
    ar.WriteInt32(t.edgeA2);
    ar.WriteInt32(t.edgeB1);
    ar.WriteInt32(t.edgeB2);
    for (double v : {t.leastSquares, t.criterion, t.attachA, t.lengthA, t.attachB, t.lengthB, t.relativeA, t.relativeB}) {
      ar.WriteDouble(v);
    }
    ar.WriteDouble(m_dReserved);
    ar.WriteString(m_strNumber);
    ar.WriteString(m_strScore);
    return;
  }
  // The reset also clears the lists, which the record does not carry. The source and target are
  // not stored, so the loaded arrow relies on the end points from the base record until they are
  // set.
  t = TransferRecord{};
  t.edgeA1 = ar.ReadInt32();
  t.edgeA2 = ar.ReadInt32();
  t.edgeB1 = ar.ReadInt32();
  t.edgeB2 = ar.ReadInt32();
  for (double* v : {&t.leastSquares, &t.criterion, &t.attachA, &t.lengthA, &t.attachB, &t.lengthB, &t.relativeA,
                    &t.relativeB}) {
    *v = ar.ReadDouble();
  }
  m_dReserved = ar.ReadDouble();
  m_strNumber = ar.ReadString();
  // Older records have no score text, and reading one there would consume the data that follows.
  m_strScore = g_bLoadElementLinks ? ar.ReadString() : std::string();
  Place();
}

}  // namespace kauri
