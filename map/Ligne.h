// A straight branch from its from-vertex (the parent side) to its to-vertex; the axial and
// radial maps draw every edge with it, the hierarchical maps of a species tree the "ROOT" stub.
#pragma once

#include "map/Element.h"

namespace kauri {

class CLigne : public CElement {
 public:
  CLigne() = default;
  CLigne(Point start, Point end, CElement* label, int fromVertex, int toVertex);

  [[nodiscard]] const char* ArchiveClassName() const override { return "CLigne"; }
  void Serialize(Archive& ar) override { CElement::Serialize(ar); }

  // Solid and 5 wide when picked, else in the given style and 1 wide.
  void Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) override;
  // Turns the branch about its start point toward `current`, keeping its length; the label
  // and the subtree below follow the end, the support label the middle.
  Rect DragBy(Point press, Point current, int dx, int dy, const CElementList& edges,
              const CElementList& labels) override;
  Rect MoveWithLinks(Size shift) override;
  [[nodiscard]] int GetKind() const override { return kLigneKind; }
};

}  // namespace kauri
