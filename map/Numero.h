// The text element of a map: a vertex label (its number or a leaf's name), a support label
// ("87%") or "ROOT". Its start and end points give the box the layout placed; the shown points
// give where the text is drawn, since the user can drag the text away from its place. An inner
// vertex's label holds the branches below it, so moving it with links moves the subtree.
#pragma once

#include <string>
#include <vector>

#include "map/Element.h"

namespace kauri {

class CNumero : public CElement {
 public:
  CNumero() = default;
  CNumero(Point start, Point end, std::string text, Point anchor, int vertex, int leaf, int support,
          int edgeFrom, int edgeTo);

  [[nodiscard]] const char* ArchiveClassName() const override { return "CNumero"; }
  void Serialize(Archive& ar) override;

  // The text at its shown place; picked, in teal with a dashed line back to its own place.
  void Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) override;
  // Moves the shown text by (dx, dy).
  Rect DragBy(Point press, Point current, int dx, int dy, const CElementList& edges,
              const CElementList& labels) override;
  Rect MoveWithLinks(Size shift) override;
  Rect OffsetBy(Size shift) override;
  [[nodiscard]] int GetKind() const override { return kNumeroKind; }
  [[nodiscard]] CElement* GetOtherAttached(const CElement* element) const override;
  void OffsetPoints(int dx, int dy) override;
  void SwapXY() override { MoveTo({m_ptStart.y, m_ptStart.x}); }
  void MoveTo(Point point) override;

  void AddAttachedId(int id) { m_attachedIds.push_back(id); }
  void AddAttached(CElement* edge) { m_attachedEdges.push_back(edge); }
  // Drops the ids that a stored record brought, before the document attaches the edges again.
  void ClearAttachedIds() { m_attachedIds.clear(); }
  void SetLinked(int linked) { m_bLinked = linked; }
  [[nodiscard]] int IsLeaf() const { return m_bLeaf; }
  [[nodiscard]] int GetVertex() const { return m_nVertex; }
  [[nodiscard]] std::string GetText() const { return m_strText; }
  [[nodiscard]] int GetEdgeFrom() const { return m_nEdgeFrom; }
  [[nodiscard]] int GetEdgeTo() const { return m_nEdgeTo; }
  [[nodiscard]] Point GetShownStartPoint() const { return m_ptShownStart; }
  [[nodiscard]] Point GetShownEndPoint() const { return m_ptShownEnd; }
  [[nodiscard]] Point GetAnchor() const { return m_ptAnchor; }
  [[nodiscard]] int GetAttachedFlag() const { return m_bAttached; }
  [[nodiscard]] int GetLinked() const { return m_bLinked; }
  [[nodiscard]] int GetSupportFlag() const { return m_bSupport; }
  [[nodiscard]] const CElementList& GetAttachedEdges() const { return m_attachedEdges; }
  [[nodiscard]] const std::vector<int>& GetAttachedIds() const { return m_attachedIds; }

 private:
  // From the smaller corner of the label's own box to the larger corner of the shown box.
  [[nodiscard]] Rect OwnRect() const;
  void MoveAllPoints(Size shift);

  std::string m_strText;
  Point m_ptShownStart;
  Point m_ptShownEnd;
  Point m_ptAnchor;
  int m_bAttached = 0;
  int m_bLeaf = 0;
  int m_bLinked = 0;
  int m_nVertex = 0;
  int m_bSupport = 0;
  int m_nEdgeFrom = 0;
  int m_nEdgeTo = 0;
  CElementList m_attachedEdges;
  std::vector<int> m_attachedIds;
};

}  // namespace kauri
