// The "Computation of distances" dialog of the Sequence Model commands: the user picks an open
// sequence file and the model's parameters; "&Compute distances" reads the file, computes the
// matrix, asks where to save it, writes it and has the application open it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace kauri {

class CCalcDistDlg : public Dialog {
 public:
  // Control ids.
  static constexpr int kFiles = 1097, kPenalty = 1098, kPenaltyLabel = 1101, kComputeALabel = 1102,
                       kComputeAYes = 1103, kComputeANo = 1104, kA = 1105, kALabel = 1106, kEstimateMissing = 1113,
                       kIgnoreMissing = 1114;

  // `paths`, `count` and `index` are the application's open sequence files (read, not changed);
  // `model` the command 32887..32895; `openDocument` opens a written distance file. The caption
  // follows the model.
  CCalcDistDlg(const std::vector<std::string>& paths, const int& count, const int& index, int model,
               std::function<void(const std::string&)> openDocument, int threads = 0);

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  bool OnOK() override;

  void OnComputeAYes();
  void OnComputeANo();

  // The control that a refused value asks to receive the keyboard focus, 0 for none.
  [[nodiscard]] int FocusControl() const { return m_focusControl; }
  // The caption of the dialog for a model.
  [[nodiscard]] static std::string CaptionFor(int model);

 private:
  // Reads a decimal number that fills the whole text (blanks before it allowed).
  static bool ParseNumber(const std::string& text, double& value);

  const std::vector<std::string>& m_paths;
  const int& m_count;
  const int& m_index;
  int m_model;
  std::function<void(const std::string&)> m_openDocument;
  int m_threads;
  int m_focusControl = 0;
};

}  // namespace kauri
