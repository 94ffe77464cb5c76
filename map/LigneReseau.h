// A reticulation line of a reticulogram: a dashed line between the labels of its two vertices,
// whose ends follow those labels when they move.
#pragma once

#include "map/Element.h"

namespace kauri {

inline constexpr int kFirstEndRole = 500;
inline constexpr int kSecondEndRole = 501;
inline constexpr int kNeitherEndRole = 502;

class CLigneReseau : public CElement {
 public:
  CLigneReseau() = default;
  CLigneReseau(Point start, int fromVertex, Point end, int toVertex);

  [[nodiscard]] const char* ArchiveClassName() const override { return "CLigneReseau"; }
  void Serialize(Archive& ar) override { CElement::Serialize(ar); }

  // One unit wide in the given style (the view passes dashed, or dotted on paper).
  void Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) override;
  // The end at the moved element moves by the shift.
  Rect FollowEndElement(Size shift, const CElement* moved);
  // 500 for the first end, else 501 for the second end, else 502.
  [[nodiscard]] int GetEndRole(const CElement* element) const;
  void SetFirstEnd(CElement* element) { m_pFirstEnd = element; }
  void SetSecondEnd(CElement* element) { m_pSecondEnd = element; }
  [[nodiscard]] CElement* GetFirstEnd() const { return m_pFirstEnd; }
  [[nodiscard]] CElement* GetSecondEnd() const { return m_pSecondEnd; }
  [[nodiscard]] int GetKind() const override { return kLigneReseauKind; }

 private:
  CElement* m_pFirstEnd = nullptr;
  CElement* m_pSecondEnd = nullptr;
};

}  // namespace kauri
