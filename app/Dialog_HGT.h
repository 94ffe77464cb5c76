// The partial-transfer dialog: the open matrices of the species tree and of the gene tree, one of
// six methods for the basic trees with the MW options, the number K of transfers to add, the
// optimisation level (the local refitting passes after each transfer), and the output and map
// options.
#pragma once

#include <string>

#include "app/WeightedMethodDialog.h"

namespace kauri {

class CDialog_HGT : public CWeightedMethodDialog {
 public:
  // Control ids.
  static constexpr int kSpeciesFile = 1053, kGeneFile = 1083, kStopBox = 1073, kStopText = -7, kKLabel = 1043,
                       kK = 1042, kLevelLabel = -8, kOptimizationLevel = 1090;

  CDialog_HGT();

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  void DoDataExchange(DataExchange& dx) override;
  // Takes the texts of the four lists, then the values.
  bool OnOK() override;

  void OnUpdateEditK() { TakeTypedValues(kK); }

  // Values after OK, besides those of the bases.
  std::string m_strSpeciesFile;
  std::string m_strGeneFile;
  std::string m_strOptimizationLevel;  // "NONE", "LOW", "MEDIUM" or "HIGH"
  int m_nK = 10;                       // 1 .. 10000
};

}  // namespace kauri
