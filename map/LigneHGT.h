// The arrow of one horizontal gene transfer on a species tree: it leaves the branch of edge B
// and points at the branch of edge A, both ends at the transfer's relative position on their
// branches, and carries the transfer's number and, optionally, its support.
#pragma once

#include <string>

#include "map/Element.h"
#include "hgt/TransferRecord.h"

namespace kauri {

class CLigneHGT : public CElement {
 public:
  CLigneHGT() = default;
  // The arrow's ends are placed on the two branches at once. An end that cannot be placed
  // leaves the arrow unplaced: it is kept but not drawn until its branches move.
  CLigneHGT(CElement* source, CElement* target, const TransferRecord& transfer, int number, std::string score);

  [[nodiscard]] const char* ArchiveClassName() const override { return "CLigneHGT"; }
  void Serialize(Archive& ar) override;

  void Draw(Surface& surface, const CElement* picked, Color color, int penStyle, double scale) override;
  // Places again the end that lies on the moved branch; the shift is not used.
  Rect FollowEndElement(Size shift, const CElement* moved);
  [[nodiscard]] CElement* GetSourceElement() const { return m_pSource; }
  [[nodiscard]] CElement* GetTargetElement() const { return m_pTarget; }
  void SetSourceElement(CElement* element) { m_pSource = element; }
  void SetTargetElement(CElement* element) { m_pTarget = element; }
  // The arrow's copy of its record: the values of words 0 to 19 and the support; the tree
  // arrays stay with the document.
  [[nodiscard]] TransferRecord GetTransfer() const { return m_transfer; }
  [[nodiscard]] const std::string& GetNumberText() const { return m_strNumber; }
  [[nodiscard]] const std::string& GetScoreText() const { return m_strScore; }
  [[nodiscard]] bool IsPlaced() const { return m_bPlaced; }
  [[nodiscard]] int GetKind() const override { return kLigneKind; }

 private:
  void Place();

  TransferRecord m_transfer;
  CElement* m_pSource = nullptr;
  CElement* m_pTarget = nullptr;
  double m_dReserved = 0.0;
  std::string m_strNumber;
  std::string m_strScore;
  bool m_bPlaced = true;
};

// Where an arrow meets a branch: the point at the fraction f of the way from the branch's
// corner (hierarchical branches) or start point to its end point; kNoPoint when none is found.
[[nodiscard]] Point ArrowEndOn(const CElement* branch, double f);

}  // namespace kauri
