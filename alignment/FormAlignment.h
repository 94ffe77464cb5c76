// The "Multiple Alignment" dialog: the user picks a file of unaligned sequences and where the
// alignment goes, sets the pairwise mode, the gap penalties and the substitution matrices, and
// "&Align sequences" runs the whole alignment on a worker thread while a progress window with a
// Cancel button is shown; the written PHYLIP file is handed to the application, which opens it.
// The settings live in the program-wide AlignmentContext, so the next opening shows them again.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "alignment/AlignmentEngine.h"
#include "platform/Dialog.h"
#include "platform/Ui.h"

namespace kauri::alignment {

class CFormAlignment : public Dialog {
 public:
  // Control ids.
  static constexpr int kInputFile = 1128, kInputPath = 1108, kOutputFile = 1129, kOutputPath = 1109,
                       kPairwiseMode = 1116, kNegativeLabel = 1137, kNegative = 1117, kGapOpeningLabel = 1139,
                       kGapOpening = 1098, kGapExtensionLabel = 1131, kGapExtension = 1099, kDelayLabel = 1132,
                       kDelay = 1100, kTransitionLabel = 1133, kTransition = 1101, kProteinBox = 1134,
                       kBlosum = 1118, kPam = 1119, kGonnet = 1120, kIdentity = 1121, kUserProtein = 1122,
                       kLoadProtein = 1123, kProteinFile = 1145, kDnaBox = 1135, kIub = 1124, kIdentityDna = 1125,
                       kUserDna = 1126, kLoadDna = 1127, kDnaFile = 1146, kGapPenaltyLabel = 1138, kGapPenalty = 1102,
                       kKtupleLabel = 1136, kKtuple = 1103, kTopDiagonalsLabel = 1140, kTopDiagonals = 1104,
                       kWindowLabel = 1141, kWindow = 1105;
  // The static texts without a role of their own.
  static constexpr int kFormatsLabel = 1990, kPhylipLabel = 1991, kPairwiseLabel = 1992;

  // `openFiles`: the paths of the open sequence files; `listFull`: no room for another one;
  // `openResult` registers and opens the written alignment (called once, on success).
  CFormAlignment(AlignmentContext& context, std::vector<std::string> openFiles, bool listFull,
                 std::function<void(const std::string&)> openResult);

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  // "&Align sequences": ends the dialog once the alignment is written and opened.
  bool OnOK() override;
  void DoDataExchange(DataExchange& dx) override;

  void OnInputFile();
  void OnOutputFile();
  void OnSelchangePairwiseMode();
  void OnProteinMatrix(int id);
  void OnDnaMatrix(int id);
  // The "User defined" radios (`restore` true) and the load buttons (false).
  void OnUserMatrix(bool protein, bool restore);

  // The state of this opening (the loaded sequences, the report).
  [[nodiscard]] const AlignmentState& State() const { return m_state; }

 private:
  // The values of the fields that exist once per sequence type.
  struct TypeValues {
    double gapOpening = 0, gapExtension = 0, gapPenalty = 0, ktuple = 0, topDiagonals = 0, window = 0;
  };
  // The range of a numeric field.
  struct Field {
    int id;
    double low, high;
    double CFormAlignment::*value;
  };
  static const std::array<Field, 8>& Fields();

  void ShowMode(bool fast);
  // The values stored in the settings for one type; the fields' present values; the fields from
  // the values of a type; the values into the settings.
  [[nodiscard]] TypeValues StoredValues(bool dna) const;
  [[nodiscard]] TypeValues TypedValues() const;
  void ShowTypeValues(const TypeValues& values);
  void StoreTypeValues(const TypeValues& values, bool dna);
  // Copies every field that holds a valid value into the dialog's values.
  void PullValidFields();
  // Checks one field; false, with the message and the focus back on it, when it is out of range.
  bool ValidateField(int id);
  void ShowMessage(const std::string& text, MessageIcon icon = MessageIcon::None);

  AlignmentContext& m_context;
  AlignmentState m_state;
  std::vector<std::string> m_openFiles;
  bool m_listFull;
  std::function<void(const std::string&)> m_openResult;

  double m_gapExtension = 0, m_delayDivergent = 0, m_transitionWeight = 0;
  int m_proteinMatrix = -1, m_dnaMatrix = -1;
  double m_gapPenalty = 0, m_ktuple = 0, m_topDiagonals = 0, m_windowSize = 0, m_gapOpening = 0;
  std::string m_input, m_output;
  // The type whose values the fields show, and the values of both types (protein, DNA) as the
  // user left them.
  bool m_fieldsDna = false;
  std::array<TypeValues, 2> m_typed{};
};

}  // namespace kauri::alignment
