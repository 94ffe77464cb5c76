// The "Update parameters" dialog of the tree and complete-transfer dialogs: shows and edits the
// parameters of one sequence model (gap penalty, handling of missing bases, parameter a).
#pragma once

#include "platform/Dialog.h"
#include "sequences/AlignedSequences.h"

namespace kauri {

class CParamSeqModel : public Dialog {
 public:
  static constexpr int kPenalty = 1098, kPenaltyLabel = 1101, kComputeALabel = 1102, kComputeA = 1103,
                       kDontComputeA = 1104, kA = 1105, kALabel = 1106, kEstimateMissing = 1113,
                       kIgnoreMissing = 1114;

  // The caller's values; the title follows values.model (32887, 32888, 32890 or 32892).
  explicit CParamSeqModel(const SequenceModelParameters& values);

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  bool OnOK() override;
  void DoDataExchange(DataExchange& dx) override;

  void OnComputeA();
  void OnDontComputeA();
  void OnEstimateMissing() { m_missingChoice = 0; }
  void OnIgnoreMissing() { m_missingChoice = 1; }

  [[nodiscard]] static std::string TitleFor(int model);

  // Read back after the run, whichever button closed it; unchanged after Cancel.
  SequenceModelParameters m_values;
  // 0 for 1113 (estimate), 1 for 1114 (ignore); -1 before the dialog opens.
  int m_missingChoice = -1;
  // 0 for "Yes" (estimate a), 1 for "No"; -1 before the dialog opens.
  int m_aChoice = -1;
};

}  // namespace kauri
