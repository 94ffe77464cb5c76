// A hierarchical branch: two segments from the start point to a corner and from the corner to
// the end point. It may carry the "ROOT" stub of a species tree, kept on the middle of its
// first segment whenever it moves.
#pragma once

#include "map/Element.h"

namespace kauri {

class CDoubleBranche : public CElement {
 public:
  CDoubleBranche() = default;
  CDoubleBranche(Point start, Point corner, Point end, CElement* label, int fromVertex, int toVertex);

  [[nodiscard]] const char* ArchiveClassName() const override { return "CDoubleBranche"; }
  void Serialize(Archive& ar) override;

  void Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) override;
  Rect MoveWithLinks(Size shift) override;
  // Gives the branch three new points and moves what hangs on it by `shift` (used to exchange
  // two sibling branches).
  Rect FollowEndElement(Size shift, Point start, Point corner, Point end);
  void OffsetPoints(int dx, int dy) override;
  void SwapXY() override;
  // Leaf alignment: a branch that ends at a leaf is stretched to target.x, its label with it.
  Size ExtendToX(Point target) override;
  // Puts the label's lower edge on the end point when the label starts above it.
  void CenterLabel(int method) override;
  void SetRootStub(CElement* stub) override {
    m_pRootStub = stub;
    m_bHasRootStub = 1;
  }
  [[nodiscard]] Point GetCorner() const { return m_ptCorner; }
  [[nodiscard]] int GetKind() const override { return kDoubleBrancheKind; }

 private:
  // Steps shared by moving and following: what hangs on the branch moves by the shift and the
  // root stub goes back onto the middle of the first segment.
  Rect MoveHangingParts(Size shift);

  Point m_ptCorner;
};

}  // namespace kauri
