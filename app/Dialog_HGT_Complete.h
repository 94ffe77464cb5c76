// The complete-transfer dialog: the species and gene inputs from one combined list (the open
// matrices, then the open sequence files), the number K of transfers, the criterion and the
// scenario, the sub-tree constraint, the two root choices, the validation of the gene tree's
// branches on bootstrap or jackknife replicates of a gene sequence file with its sequence model,
// and the output and map options.
#pragma once

#include <string>
#include <vector>

#include "app/MethodDialog.h"
#include "sequences/AlignedSequences.h"

namespace kauri {

class CDialog_HGT_Complete : public CMethodDialog {
 public:
  // Control ids besides those of the base (the validation and sequence-model controls).
  static constexpr int kSpeciesLabel = -21, kSpeciesFile = 1053, kGeneLabel = -22, kGeneFile = 1083,
                       kMethodText = -23, kStopBox = 1073, kStopText = -24, kKLabel = 1043, kK = 1042,
                       kCriterionBox = 1074, kRobinsonFoulds = 1158, kLeastSquares = 1159, kScenarioBox = 1075,
                       kUnique = 1160, kMultiple = 1161, kSubtreeConstraint = 1171, kRootBox = 1076,
                       kSpeciesRoot = 1169, kGeneRoot = 1170, kValidationBox = -25;

  CDialog_HGT_Complete();

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  void DoDataExchange(DataExchange& dx) override;
  // Takes the texts of the two lists, then the values; refuses a list with nothing chosen.
  bool OnOK() override;

  // The input rules: the chosen entry of each list, whether it is a sequence file, and the
  // sequence and validation options that follow from the two.
  void UpdateSpeciesFileKind();
  void UpdateGeneFileKind();
  void OnSelchangeSeqModel();
  // Runs the parameter dialog of the chosen model; its values are taken back only after its OK.
  void OnUpdateParameters();

  // Values after OK, besides the output and map options of the base.
  std::string m_strSpeciesFile;
  std::string m_strGeneFile;
  int m_K = 10;  // 1 .. 10000
  int m_criterion = -1;  // 0 Robinson and Foulds, 1 least squares
  int m_scenario = -1;   // 0 unique, 1 multiple
  int m_geneRoot = 0;
  int m_speciesRoot = 0;
  int m_subtreeConstraint = 0;
  int m_replicates = 0;   // 1 .. 10000
  int m_validation = -1;  // 0 bootstrap, 1 jackknife, 2 none
  SequenceModelParameters m_model{kModelKimura2p, 0, 0, 0.5, -1.0};

  // Filled by the command: display names of the open sequence files (an empty entry ends the list)
  // and the entry of the combined list to preselect.
  std::vector<std::string> m_seqFileNames;
  int m_speciesIndex = 0;
  // Set at opening.
  int m_geneIndex = 0;
  int m_speciesMatrixCount = 0;
  int m_geneMatrixCount = 0;
  bool m_speciesIsSequence = false;
  bool m_geneIsSequence = false;

 private:
  void EnableSequenceOptions(bool on);
  void EnableValidationOptions(bool on);
};

}  // namespace kauri
