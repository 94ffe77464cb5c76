// The reticulogram dialog: an open matrix, one of six methods for the tree the reticulogram
// grows from, the MW options, the output and map options, and the rule that stops adding
// reticulations (Q1 or Q2 minimized, or K reticulations added).
#pragma once

#include "app/WeightedMethodDialog.h"

namespace kauri {

class CBoxKauriDialogRet : public CWeightedMethodDialog {
 public:
  // Control ids; the stop rules are numbered 0 Q1, 1 Q2, 2 K.
  static constexpr int kStopBox = -3, kStopQ1 = 1012, kStopQ2 = 1016, kStopK = 1022, kKLabel = 1043,
                       kMaxReticulations = 1042;
  // The index of "K reticulations have been added".
  static constexpr int kStopKIndex = 2;

  CBoxKauriDialogRet();

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  void DoDataExchange(DataExchange& dx) override;

  // Handlers: K is editable only under its own rule.
  void OnStopK();
  void OnStopQ1() { ChooseQ(0); }
  void OnStopQ2() { ChooseQ(1); }
  void OnUpdateEditK() { TakeTypedValues(kMaxReticulations); }

  // Values.
  int m_nStopRule = 0;
  int m_nMaxReticulations = 1;  // K, 1 .. 10000

 private:
  void ChooseQ(int rule);
};

}  // namespace kauri
