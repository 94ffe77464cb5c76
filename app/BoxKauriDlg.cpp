/*
 * Runs the tree dialog, whose input list holds matrices followed by sequence files. The position
 * of the chosen input decides whether the sequence section is open, so m_nMatrixCount must be set
 * before UpdateSequenceOptions runs. OnControl sends list, edit and button events to the handlers,
 * which update the members and enable or disable the dependent controls. The model parameters live
 * in m_modelParams, outside DoDataExchange, and change through the model list and the parameter
 * dialog.
 */
#include "app/BoxKauriDlg.h"

#include "platform/Ui.h"
#include "sequences/ParamSeqModel.h"

namespace kauri {

namespace {

constexpr int kKimura2pIndex = 3;

}  // namespace

CBoxKauriDlg::CBoxKauriDlg()
    : CWeightedMethodDialog("Reconstruction of a phylogenetic tree ", 430, 270,
                            Texts{"Sequence or distance input file ", "Save tree (additive) distance matrix DA",
                                  "Save tree statistics", "Draw tree map", "Proportional edge lengths"}) {
  Add(kSequenceBox, ControlKind::GroupBox, "Only for sequence data").Place(7, 190, 416, 50);
  AddSequenceOptions(kSequenceBox, 190);
  SetPrompts({
      {kBootstrap, "Validate the branches on replicates that draw the sites with replacement"},
      {kJackknife, "Validate the branches on replicates that keep half of the sites"},
      {kNoValidation, "Build the tree once, without supports"},
      {kReplicates, "How many replicate data sets to build a tree from (1 to 10000)"},
      {kSeqModel, "The substitution model that turns the sequences into distances"},
      {kUpdateParameters, "Set the gap penalty, the parameter a and the handling of missing bases of the model"},
  });
  AddButtons(248);
}

// Also false for -1, so having no model selected counts as having no parameters.
bool CBoxKauriDlg::ModelHasParameters(int index) { return index == 0 || index == 1 || index == 3 || index == 5; }

void CBoxKauriDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  const std::vector<std::string> matrices = FillMatrixCombo(kInputFile);
  FillMatrixCombo(kWeightFile);
  m_bRootEditEnabled = 1;
  m_bPEditEnabled = 1;
  SetMwGroup(false);
  m_nMatrixCount = static_cast<int>(matrices.size());
  m_bHasMatrices = m_nMatrixCount != 0 ? 1 : 0;

  // The order of this list carries meaning: with 2 matrices and 3 sequence files, entries 0 and 1
  // are matrices and 2 to 4 are sequences.
  std::vector<std::string> inputs = matrices;
  for (std::string& name : ListedNames(m_sequenceNames)) inputs.push_back(std::move(name));
  // Counted before the list is moved into the control, since the moved-from vector can no longer
  // be relied on for its size.
  const int count = static_cast<int>(inputs.size());
  SetItems(kInputFile, std::move(inputs));
  // A preset beyond the list would leave no input chosen; the first entry stands in for it.
  SetSelection(kInputFile, m_nSelectedFile >= 0 && m_nSelectedFile < count ? m_nSelectedFile : 0);

  // These defaults come before UpdateData(false), which shows them, and before
  // UpdateSequenceOptions, which reads the validation index and the model selection.
  m_nValidationIndex = 0;
  SetSelection(kSeqModel, kKimura2pIndex);
  m_nReplicateCount = 10;
  UpdateData(false);
  UpdateSequenceOptions();
  // The model here has to agree with the list entry selected above, because setting the parameters
  // does not move the selection.
  m_modelParams = SequenceModelParameters{kModelKimura2p, 0, 0, 0.5, -1.0};
}

void CBoxKauriDlg::DoDataExchange(DataExchange& dx) {
  ExchangeChoices(dx);
  ExchangeWeightChoices(dx);
  dx.Radio(kBootstrap, m_nValidationIndex);
  ExchangeRoot(dx);
  ExchangeP(dx);
  if (Exchanges(dx, kReplicates)) dx.Int(kReplicates, m_nReplicateCount);
}

void CBoxKauriDlg::UpdateSequenceOptions() {
  m_nSelectedFile = GetSelection(kInputFile);
  // Without matrices the section is open even when nothing is selected. With matrices, a selection
  // of -1 is below the count and closes it.
  const bool sequence = m_nMatrixCount == 0 || m_nSelectedFile >= m_nMatrixCount;
  for (int id : {kBootstrap, kJackknife, kNoValidation, kSeqModel, kReplicatesLabel, kSeqModelLabel})
    Enable(id, sequence);
  // Replicates need both a sequence input and a validation method that draws them.
  Enable(kReplicates, sequence && m_nValidationIndex != kNoValidationIndex);
  Enable(kUpdateParameters, sequence && ModelHasParameters(GetSelection(kSeqModel)));
}

void CBoxKauriDlg::ChooseValidation(int index) {
  // The index is set here as well, so that a failed check elsewhere does not leave it behind
  // the radios.
  m_nValidationIndex = index;
  // Done before UpdateData(true), so the edit already has its new state when DoDataExchange asks
  // whether to transfer it.
  Enable(kReplicates, index != kNoValidationIndex);
  UpdateData(true);
}

void CBoxKauriDlg::OnSelchangeSeqModel() {
  const int index = GetSelection(kSeqModel);
  // With no selection the previous model stays in m_modelParams.
  if (index < 0) return;
  m_modelParams.model = ModelForIndex(index);
  Enable(kUpdateParameters, ModelHasParameters(index));
}

void CBoxKauriDlg::OnUpdateParameters() {
  const int index = GetSelection(kSeqModel);
  Ui* ui = DialogUi();
  if (ui == nullptr || !ModelHasParameters(index)) return;
  // The dialog works on a copy that carries over the current gap, parameter and missing-base
  // values but takes its model from the list.
  SequenceModelParameters given = m_modelParams;
  given.model = ModelForIndex(index);
  CParamSeqModel parameters(given);
  ui->RunDialog(parameters);
  // The parameter dialog keeps the values it was given unless it was closed with its update
  // button.
  m_modelParams = parameters.m_values;
}

void CBoxKauriDlg::OnControl(int id, ControlEvent event) {
  switch (event) {
    case ControlEvent::SelectionChanged:
      // List changes end here and do not reach the base class, unlike focus losses and unhandled
      // clicks.
      if (id == kInputFile) OnSelchangeInputFile();
      if (id == kSeqModel) OnSelchangeSeqModel();
      return;
    case ControlEvent::Changed:
      if (id == kReplicates) {
        OnUpdateEditReplicates();
        return;
      }
      break;
    case ControlEvent::Clicked:
      switch (id) {
        case kBootstrap: OnBootstrap(); return;
        case kJackknife: OnJackknife(); return;
        case kNoValidation: OnNoValidation(); return;
        case kUpdateParameters: OnUpdateParameters(); return;
        default: break;
      }
      break;
    case ControlEvent::FocusLost:
      break;
  }
  CWeightedMethodDialog::OnControl(id, event);
}

}  // namespace kauri
