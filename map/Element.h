// The base of every map element: the two points that place it, its bounds, the tree vertices
// it belongs to, its links to other elements, its id from the process-wide counter and its
// stored record. Subclasses draw, move and drag themselves; elements never own each other
// (the document's MapElements owns them all).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Archive.h"
#include "platform/Surface.h"

namespace kauri {

class CElement;
class CLigneReseau;
class CLigneHGT;

// An ordered list of elements, walked from head to tail. It does not own them.
using CElementList = std::vector<CElement*>;

// An attached line's id and the role this element plays for it (500 first end, 501 second
// end, 502 neither).
struct ElementLinkRecord {
  std::int32_t id = 0;
  std::int32_t role = 0;
  friend bool operator==(const ElementLinkRecord&, const ElementLinkRecord&) = default;
};

// The id of the next element made by a constructor with arguments. Process-wide; a document
// load sets it back to 0 before it reads its elements.
inline int g_nNextElementId = 0;
// Whether the records being read carry the fields of the two newest file versions (the
// branch's linked element, the arrow's score text). Set by the document before it loads.
inline int g_bLoadElementLinks = 1;

inline constexpr int kElementKind = 100;
inline constexpr int kLigneKind = 101;
inline constexpr int kDoubleBrancheKind = 102;
inline constexpr int kNumeroKind = 103;
inline constexpr int kLigneReseauKind = 104;

// The largest coordinate a map element holds. A loaded coordinate beyond it is refused and a
// shift stops at it, so that the sum or difference of two coordinates always fits an int.
inline constexpr int kCoordinateLimit = 1 << 28;
// p shifted by (dx, dy), held within the coordinate limit.
[[nodiscard]] Point ShiftWithinLimit(Point p, int dx, int dy);
// Reads one coordinate of a stored record; one beyond the limit is a format error.
[[nodiscard]] int ReadCoordinate(Archive& ar);

// The vertex numbers of the "ROOT" stub and label.
inline constexpr int kRootStubFromVertex = 0;
inline constexpr int kRootVertex = 9999;

class CElement : public ArchiveObject {
 public:
  // The archive's constructor: everything empty, no new id.
  CElement() = default;
  ~CElement() override;
  CElement(const CElement&) = delete;
  CElement& operator=(const CElement&) = delete;

  [[nodiscard]] const char* ArchiveClassName() const override { return "CElement"; }
  void Serialize(Archive& ar) override;

  virtual void SetLinkedElement(CElement* element) { m_pLinkedElement = element; }
  // Draws the element at `scale` in `color`; `picked` is the element to highlight.
  virtual void Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale);
  // One step of a mouse drag; returns the rectangle to repaint.
  virtual Rect DragBy(Point press, Point current, int dx, int dy, const CElementList& edges,
                      const CElementList& labels);
  // Moves the element and everything that hangs on it; returns the rectangle to repaint.
  virtual Rect MoveWithLinks(Size shift);
  // Moves the element alone; returns the rectangle to repaint.
  virtual Rect OffsetBy(Size shift);
  [[nodiscard]] virtual Point GetEndPoint() const { return m_ptEnd; }
  [[nodiscard]] virtual Point GetStartPoint() const { return m_ptStart; }
  [[nodiscard]] virtual int GetKind() const { return kElementKind; }
  [[nodiscard]] virtual CElement* GetOtherAttached(const CElement* /*element*/) const { return nullptr; }
  [[nodiscard]] virtual CElement* GetLabel() const { return m_pLabel; }
  [[nodiscard]] virtual CElement* GetEdge() const { return m_pEdge; }
  // Set one point; the bounds are not touched.
  virtual void SetStartPoint(int x, int y) { m_ptStart = {x, y}; }
  virtual void SetEndPoint(int x, int y) { m_ptEnd = {x, y}; }
  [[nodiscard]] virtual int GetId() const { return m_nId; }
  virtual void SetEdgeId(int id) { m_nEdgeId = id; }
  virtual void SetLabelId(int id) { m_nLabelId = id; }
  virtual void OffsetPoints(int dx, int dy);
  virtual void SwapXY();
  virtual Size ExtendToX(Point /*target*/) { return {0, 0}; }
  // Brings the label's vertical middle onto the end point; method 0 moves the label alone,
  // 1 with its links; any other method is taken as 0.
  virtual void CenterLabel(int method);
  virtual void MoveTo(Point point);
  [[nodiscard]] virtual int GetFromVertex() const { return m_nFromVertex; }
  [[nodiscard]] virtual int GetToVertex() const { return m_nToVertex; }
  virtual void SetRootStub(CElement* /*stub*/) {}
  [[nodiscard]] virtual int HasRootStub() const { return m_bHasRootStub; }

  // The bounds widened by 5 on every side: hit testing and the map's extents.
  [[nodiscard]] Rect GetInvalidRect() const { return m_rectBounds.Inflated(5); }
  void AddLink(CLigneReseau* line) { m_attachedLines.push_back(line); }
  void AddLinkRecord(int id, int role) { m_linkRecords.push_back({id, role}); }
  void SetLabelLink(CElement* label) { m_pLabel = label; }
  void SetEdgeLink(CElement* edge) { m_pEdge = edge; }
  void AddTransferArrow(CLigneHGT* arrow) { m_attachedArrows.push_back(arrow); }

  [[nodiscard]] Rect GetBounds() const { return m_rectBounds; }
  [[nodiscard]] CElement* GetLinkedElement() const { return m_pLinkedElement; }
  [[nodiscard]] CElement* GetRootStub() const { return m_pRootStub; }
  [[nodiscard]] int GetLabelId() const { return m_nLabelId; }
  [[nodiscard]] int GetEdgeId() const { return m_nEdgeId; }
  [[nodiscard]] int GetMark() const { return m_nMark; }
  [[nodiscard]] const std::vector<ElementLinkRecord>& GetLinkRecords() const { return m_linkRecords; }
  [[nodiscard]] const std::vector<CLigneReseau*>& GetAttachedLines() const { return m_attachedLines; }
  [[nodiscard]] const std::vector<CLigneHGT*>& GetAttachedArrows() const { return m_attachedArrows; }

 protected:
  struct NewId {};
  // The subclasses' constructors with arguments start here: empty state and a new id.
  explicit CElement(NewId) : m_nId(g_nNextElementId++) {}

  // Widens `r` to take in `other` (the rule every moving operation uses for its repaint area).
  static void TakeIn(Rect& r, const Rect& other);
  [[nodiscard]] Rect PointsRect() const { return Rect::FromPoints(m_ptStart, m_ptEnd); }
  void NormalizeBounds() { m_rectBounds = Rect::FromPoints(m_ptStart, m_ptEnd); }
  // The moves of the label link, the linked element, the attached lines and arrows that follow
  // this element when it moves by `shift`, taken into `r`.
  void MoveAttached(Size shift, Rect& r);

  // One pass of moving with links moves each element at most once, so that links that loop
  // (possible only in a damaged file) cannot recurse without end.
  class LinkedMove {
   public:
    explicit LinkedMove(CElement& element);
    ~LinkedMove();
    LinkedMove(const LinkedMove&) = delete;
    LinkedMove& operator=(const LinkedMove&) = delete;
    [[nodiscard]] bool First() const { return m_bFirst; }

   private:
    bool m_bFirst;
  };

  Rect m_rectBounds;
  Point m_ptStart;
  Point m_ptEnd;
  int m_nFromVertex = 0;
  int m_nToVertex = 0;
  CElement* m_pLabel = nullptr;
  CElement* m_pEdge = nullptr;
  CElement* m_pRootStub = nullptr;
  int m_bHasRootStub = 0;
  int m_nLabelId = 0;
  int m_nEdgeId = 0;
  int m_nId = 0;
  int m_nMark = 0;
  std::vector<ElementLinkRecord> m_linkRecords;
  CElement* m_pLinkedElement = nullptr;
  std::vector<CLigneReseau*> m_attachedLines;
  std::vector<CLigneHGT*> m_attachedArrows;

 private:
  unsigned m_nMovePass = 0;
};

// Registers the six element classes with an archive that is about to read them.
void RegisterElementClasses(Archive& ar);

// The largest device coordinate that a scaled map point takes: the sum or difference of two
// still fits an int, whatever the zoom or the printer's scale.
inline constexpr int kDeviceCoordinateLimit = 1 << 29;
// Screen position of a map coordinate at a scale: the shared rounding of the layouts, held
// within the device limit.
[[nodiscard]] Point ScalePoint(Point p, double scale);
// v truncated toward zero and held within the device limit; NaN gives 0.
[[nodiscard]] int TruncateCoordinate(double v);
// p scaled and truncated toward zero, each coordinate held within the device limit.
[[nodiscard]] Point TruncateScaledPoint(Point p, double scale);

}  // namespace kauri
