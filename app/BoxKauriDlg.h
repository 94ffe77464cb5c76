// The tree dialog of "Reconstruct a tree": an open matrix or sequence file, one of six methods
// with the MW options, the output and map options, and for sequence files the branch validation,
// the number of replicates and the distance model with its parameters.
#pragma once

#include <string>
#include <vector>

#include "app/WeightedMethodDialog.h"
#include "sequences/AlignedSequences.h"

namespace kauri {

class CBoxKauriDlg : public CWeightedMethodDialog {
 public:
  // Control ids besides those of the bases.
  static constexpr int kSequenceBox = -2;

  CBoxKauriDlg();

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  void DoDataExchange(DataExchange& dx) override;

  // The model command of item `index` of the model list (0 to 8), and whether it has parameters
  // that "Update parameters" edits.
  [[nodiscard]] static int ModelForIndex(int index) { return kModelUncorrected + index; }
  [[nodiscard]] static bool ModelHasParameters(int index);

  // Handlers.
  void OnUpdateEditReplicates() { TakeTypedValues(kReplicates); }
  void OnBootstrap() { ChooseValidation(0); }
  void OnJackknife() { ChooseValidation(1); }
  void OnNoValidation() { ChooseValidation(kNoValidationIndex); }
  void OnSelchangeInputFile() {
    UpdateSequenceOptions();
    UpdateData(false);
  }
  void OnSelchangeSeqModel();
  // Runs the parameter dialog of the chosen model and takes its values back.
  void OnUpdateParameters();
  // The sequence section is open while a sequence file is the chosen input.
  void UpdateSequenceOptions();

  // Values.
  int m_nReplicateCount = 10;  // 1 .. 10000
  int m_nValidationIndex = 0;
  SequenceModelParameters m_modelParams{kModelKimura2p, 0, 0, 0.5, -1.0};

  // Display names of the open sequence files, filled by the command; an empty entry ends the list.
  std::vector<std::string> m_sequenceNames;
  // The chosen entry of the input list: preset by the command, read back after OK. The matrices
  // come first, then the sequence files.
  int m_nSelectedFile = 0;
  // The number of matrices at the head of the input list.
  int m_nMatrixCount = 0;
  unsigned char m_bHasMatrices = 0;

 protected:
  [[nodiscard]] bool WeightFileAllowed() const override { return m_bHasMatrices != 0; }

 private:
  void ChooseValidation(int index);
};

}  // namespace kauri
