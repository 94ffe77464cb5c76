/*
 * Holds what the map elements share: their stored record, the moves that spread along their links,
 * and the conversion of map points to device points. A move with links runs as one pass under
 * LinkedMove guards: a subclass moves its own points, then MoveAttached hands the shift to its
 * neighbours, which may do the same in turn. Map coordinates are kept within one limit when read
 * or shifted by ShiftWithinLimit, and scaled ones within a larger one.
 */
#include "map/Element.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/DataForms.h"
#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneHGT.h"
#include "map/LigneReseau.h"
#include "map/Numero.h"

namespace kauri {
namespace {

// The number of the current pass and the count of guards now alive. Elements start with pass 0 and
// the first pass is 1, so a new element counts as not yet moved. Both are plain globals, so moves
// must stay on one thread.
unsigned g_nMovePass = 0;
int g_nMoveDepth = 0;

void WritePoint(Archive& ar, Point p) {
  ar.WriteInt32(p.x);
  ar.WriteInt32(p.y);
}

Point ReadPoint(Archive& ar) {
  Point p;
  p.x = ReadCoordinate(ar);
  p.y = ReadCoordinate(ar);
  return p;
}

int ShiftCoordinate(int v, int d) {
  // The sum is formed in 64 bits because d has no bound of its own and an int could overflow. Near
  // the limit of 268435456, 268435400 shifted by 100 stops at the limit.
  const std::int64_t s = static_cast<std::int64_t>(v) + d;
  return static_cast<int>(std::clamp<std::int64_t>(s, -kCoordinateLimit, kCoordinateLimit));
}

}  // namespace

Point ShiftWithinLimit(Point p, int dx, int dy) { return {ShiftCoordinate(p.x, dx), ShiftCoordinate(p.y, dy)}; }

int ReadCoordinate(Archive& ar) {
  // The position is taken before the read so that the error points at the start of the bad value.
  const std::size_t at = ar.Position();
  const int v = ar.ReadInt32();
  if (v < -kCoordinateLimit || v > kCoordinateLimit) throw ArchiveError("A coordinate beyond the map's range", at);
  return v;
}

// The links are dropped without touching the elements they point at, so elements can be destroyed
// in any order.
CElement::~CElement() {
  m_pLabel = nullptr;
  m_pEdge = nullptr;
  m_attachedLines.clear();
}

CElement::LinkedMove::LinkedMove(CElement& element) {
  // Only the outermost guard opens a new pass; guards made by the moves it sets off share its
  // number. The element is marked at once, so a chain of links that leads back to it finds First()
  // false.
  if (g_nMoveDepth++ == 0) ++g_nMovePass;
  m_bFirst = element.m_nMovePass != g_nMovePass;
  element.m_nMovePass = g_nMovePass;
}

CElement::LinkedMove::~LinkedMove() { --g_nMoveDepth; }

void CElement::TakeIn(Rect& r, const Rect& other) {
  if (other.left < r.left) r.left = other.left;
  if (other.top < r.top) r.top = other.top;
  if (other.right > r.right) r.right = other.right;
  if (other.bottom > r.bottom) r.bottom = other.bottom;
}

// The label and the linked element move by the whole shift, while lines and arrows are told which
// element moved, since only the ends on it follow. The caller's own points must already be in
// place, and its guard must be alive to keep the recursion within one pass. The root stub is not
// moved here.
void CElement::MoveAttached(Size shift, Rect& r) {
  if (m_pLabel != nullptr) TakeIn(r, m_pLabel->MoveWithLinks(shift));
  if (m_pLinkedElement != nullptr) TakeIn(r, m_pLinkedElement->MoveWithLinks(shift));
  for (CLigneReseau* line : m_attachedLines) TakeIn(r, line->FollowEndElement(shift, this));
  for (CLigneHGT* arrow : m_attachedArrows) TakeIn(r, arrow->FollowEndElement(shift, this));
}

void CElement::Draw(Surface& /*surface*/, const CElement* /*picked*/, Color /*color*/, int /*penStyle*/,
                    double /*scale*/) {}

Rect CElement::DragBy(Point, Point, int, int, const CElementList&, const CElementList&) { return {}; }

Rect CElement::MoveWithLinks(Size /*shift*/) { return {}; }

Rect CElement::OffsetBy(Size /*shift*/) { return {}; }

// Each point is held within the limit separately, so a shift that reaches it can change the
// distance between them. Linked elements do not follow.
void CElement::OffsetPoints(int dx, int dy) {
  m_ptStart = ShiftWithinLimit(m_ptStart, dx, dy);
  m_ptEnd = ShiftWithinLimit(m_ptEnd, dx, dy);
  NormalizeBounds();
}

void CElement::SwapXY() {
  m_ptStart = {m_ptStart.y, m_ptStart.x};
  m_ptEnd = {m_ptEnd.y, m_ptEnd.x};
  NormalizeBounds();
}

void CElement::CenterLabel(int method) {
  if (m_pLabel == nullptr) return;
  const Point s = m_pLabel->GetStartPoint();
  const Point e = m_pLabel->GetEndPoint();
  const int h = e.y - s.y;
  // The label's top goes half its height above the end point: a label from 10 to 31 and an end at
  // 50 give 39.5, truncated to 39, and a shift of 29.
  const int t = TruncateCoordinate(m_ptEnd.y - h * 0.5);
  const Size shift{0, t - s.y};
  if (method == 1) {
    m_pLabel->MoveWithLinks(shift);
  } else {
    m_pLabel->OffsetBy(shift);
  }
}

void CElement::MoveTo(Point point) {
  const Size shift = point - m_ptStart;
  m_ptStart = point;
  m_ptEnd = m_ptEnd + shift;
  NormalizeBounds();
}

// The read order must match the write order field by field. The label and edge are stored only as
// ids and the attached lines only as records, so loading leaves those pointers for the caller to
// connect; the linked element alone is stored as an object.
void CElement::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar.WriteInt32(m_nId);
    ar.WriteInt32(m_rectBounds.left);
    ar.WriteInt32(m_rectBounds.top);
    ar.WriteInt32(m_rectBounds.right);
    ar.WriteInt32(m_rectBounds.bottom);
    WritePoint(ar, m_ptStart);
    WritePoint(ar, m_ptEnd);
    ar.WriteInt32(m_nFromVertex);
    ar.WriteInt32(m_nToVertex);
    ar.WriteInt32(m_nLabelId);
    ar.WriteInt32(m_nEdgeId);
    ar.WriteInt32(m_nMark);
    ar.WriteInt32(m_bHasRootStub);
    ar.WriteObject(m_pLinkedElement);
    // The records describe the lines attached now; those of an earlier store are dropped so
    // that the record does not grow at every save.
    m_linkRecords.clear();
    for (CLigneReseau* line : m_attachedLines) AddLinkRecord(line->GetId(), line->GetEndRole(this));
    ar.WriteCount(m_linkRecords.size());
    for (const ElementLinkRecord& r : m_linkRecords) {
      ar.WriteInt32(r.id);
      ar.WriteInt32(r.role);
    }
    return;
  }
  m_nId = ar.ReadInt32();
  m_rectBounds.left = ReadCoordinate(ar);
  m_rectBounds.top = ReadCoordinate(ar);
  m_rectBounds.right = ReadCoordinate(ar);
  m_rectBounds.bottom = ReadCoordinate(ar);
  m_ptStart = ReadPoint(ar);
  m_ptEnd = ReadPoint(ar);
  m_nFromVertex = ar.ReadInt32();
  m_nToVertex = ar.ReadInt32();
  m_nLabelId = ar.ReadInt32();
  m_nEdgeId = ar.ReadInt32();
  m_nMark = ar.ReadInt32();
  m_bHasRootStub = ar.ReadInt32();
  if (g_bLoadElementLinks) {
    const std::size_t at = ar.Position();
    ArchiveObject* linked = ar.ReadObject();
    m_pLinkedElement = dynamic_cast<CElement*>(linked);
    // A null object is a valid absent link; only an object of another class is refused.
    if (linked != nullptr && m_pLinkedElement == nullptr) throw ArchiveError("A linked element that is no map element", at);
  }
  const std::size_t count = ar.ReadCount();
  m_linkRecords.clear();
  for (std::size_t i = 0; i < count; ++i) {
    ElementLinkRecord r;
    r.id = ar.ReadInt32();
    r.role = ar.ReadInt32();
    m_linkRecords.push_back(r);
  }
}

// The factories use the default constructors, which take no number from the id counter, because
// the id comes from the record.
void RegisterElementClasses(Archive& ar) {
  ar.RegisterClass("CElement", 1, [] { return std::make_unique<CElement>(); });
  ar.RegisterClass("CLigne", 1, [] { return std::make_unique<CLigne>(); });
  ar.RegisterClass("CLigneReseau", 1, [] { return std::make_unique<CLigneReseau>(); });
  ar.RegisterClass("CNumero", 1, [] { return std::make_unique<CNumero>(); });
  ar.RegisterClass("CDoubleBranche", 1, [] { return std::make_unique<CDoubleBranche>(); });
  ar.RegisterClass("CLigneHGT", 1, [] { return std::make_unique<CLigneHGT>(); });
}

namespace {

int HoldWithinDevice(int v) { return std::clamp(v, -kDeviceCoordinateLimit, kDeviceCoordinateLimit); }

}  // namespace

Point ScalePoint(Point p, double scale) {
  return {HoldWithinDevice(RoundToNearest(p.x * scale)), HoldWithinDevice(RoundToNearest(p.y * scale))};
}

int TruncateCoordinate(double v) {
  // NaN passes through clamp unchanged, and converting it or an out-of-range value to int is
  // undefined, so both are dealt with before the cast. For example, -7.9 gives -7.
  if (std::isnan(v)) return 0;
  const double limit = kDeviceCoordinateLimit;
  return static_cast<int>(std::trunc(std::clamp(v, -limit, limit)));
}

Point TruncateScaledPoint(Point p, double scale) {
  return {TruncateCoordinate(p.x * scale), TruncateCoordinate(p.y * scale)};
}

}  // namespace kauri
