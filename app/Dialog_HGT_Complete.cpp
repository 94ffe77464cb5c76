/*
 * Collects the inputs and options of a transfer search and keeps the controls consistent with the
 * chosen files. The constructor lays out the controls, OnInitDialog fills both input lists with
 * the same entries and sets the defaults, and OnControl routes later events to the update methods.
 * Because matrices come before sequence files, an entry's index alone tells its kind. Two flags
 * remember the kind chosen in each list, and the sequence and validation options are switched from
 * them. OnOK stores the chosen texts and indexes, then lets DoDataExchange read the rest.
 */
#include "app/Dialog_HGT_Complete.h"

#include "app/BoxKauriDlg.h"
#include "platform/Ui.h"
#include "sequences/ParamSeqModel.h"

namespace kauri {

namespace {

// Entry of the model list selected at opening. It has to denote the same model as the
// kModelKimura2p that OnInitDialog stores in m_model, because list and member are set separately.
constexpr int kKimura2pIndex = 3;
constexpr const char* kNoInputChosen = "No input file was chosen.";

}  // namespace

CDialog_HGT_Complete::CDialog_HGT_Complete()
    : CMethodDialog("Horizontal Gene Tranfers in the species tree - Complete Transfer", 430, 294,
                    Texts{"", "", "Save reticulogram statistics", "Draw reticulogram map",
                          "Proportional edge lengths (in basic tree)"},
                    0, 0, 0) {
  Add(kSpeciesLabel, ControlKind::Label, "Input file for the species tree").Place(7, 9, 108, 8);
  Add(kSpeciesFile, ControlKind::ComboList).Place(118, 7, 305, 150).sameLine = true;
  Add(kGeneLabel, ControlKind::Label, "Input file for the gene tree").Place(7, 25, 108, 8);
  Add(kGeneFile, ControlKind::ComboList).Place(118, 23, 305, 150).sameLine = true;
  Add(kMethodText, ControlKind::Label, "Trees will be inferred with Neighbor Joining").Place(7, 42, 205, 8);

  Add(kStopBox, ControlKind::GroupBox, "Stop adding HGTs when ...").Place(7, 56, 205, 30);
  Add(kStopText, ControlKind::Label, "K HGTs have been added").Place(14, 70, 100, 8).box = kStopBox;
  AddKEdit(kStopBox, kKLabel, kK, 130, 69);

  Add(kCriterionBox, ControlKind::GroupBox, "Optimization criterion").Place(7, 90, 205, 36);
  Add(kRobinsonFoulds, ControlKind::Radio, "Robinson and Foulds").Place(14, 101, 150, 10);
  Add(kLeastSquares, ControlKind::Radio, "Least-squares").Place(14, 113, 150, 10);
  Add(kScenarioBox, ControlKind::GroupBox, "Scenario").Place(7, 130, 205, 48);
  Add(kUnique, ControlKind::Radio, "Unique").Place(14, 141, 90, 10);
  Add(kMultiple, ControlKind::Radio, "Multiple").Place(14, 153, 90, 10);
  Add(kSubtreeConstraint, ControlKind::Check, "Use the sub-tree constraint").Place(14, 165, 150, 10).box =
      kScenarioBox;
  // Each radio button carries the id of the first one in its set as its group, and DoDataExchange
  // uses that id for the whole set. The order within the set gives the value: Robinson and Foulds
  // is 0, least squares is 1. Find is dereferenced unchecked, so the controls must have been added
  // before this loop.
  for (int id : {kRobinsonFoulds, kLeastSquares}) {
    Find(id)->group = kRobinsonFoulds;
    Find(id)->box = kCriterionBox;
  }
  for (int id : {kUnique, kMultiple}) {
    Find(id)->group = kUnique;
    Find(id)->box = kScenarioBox;
  }
  Add(kRootBox, ControlKind::GroupBox, "Specify the root in the species/gene tree").Place(7, 182, 205, 36);
  Add(kSpeciesRoot, ControlKind::Check, "Root in the species tree").Place(14, 193, 150, 10).box = kRootBox;
  Add(kGeneRoot, ControlKind::Check, "Root in the gene tree").Place(14, 205, 150, 10).box = kRootBox;

  AddOutputColumn(30, false);

  Add(kValidationBox, ControlKind::GroupBox, "Validation of the gene tree (sequence data only)")
      .Place(7, 222, 416, 50);
  AddSequenceOptions(kValidationBox, 222);
  Find(kReplicates)->digitsOnly = true;
  SetPrompts({
      {kSpeciesFile, "The open matrix or sequence file of the species, from which the species tree is built"},
      {kGeneFile, "The open matrix or sequence file of the gene on the same species, from which the gene tree is built"},
      {kK, "How many transfers to add at most (1 to 10000)"},
      {kRobinsonFoulds, "Choose each transfer by the Robinson and Foulds distance to the gene tree"},
      {kLeastSquares, "Choose each transfer by the least-squares fit to the gene distances"},
      {kUnique, "One transfer after another, each applied before the next is sought"},
      {kMultiple, "Every transfer that does not worsen the criterion, all on the starting species tree"},
      {kSubtreeConstraint, "Keep only transfers that move a subtree which the gene tree also holds"},
      {kSpeciesRoot, "Choose the root of the species tree on its map before the search"},
      {kGeneRoot, "Choose the root of the gene tree on its map before the search"},
      {kBootstrap, "Validate the transfers on gene trees of replicates that draw the sites with replacement"},
      {kJackknife, "Validate the transfers on gene trees of replicates that keep half of the sites"},
      {kNoValidation, "Search the transfers once, without supports"},
      {kReplicates, "How many replicate gene trees to search (1 to 10000)"},
      {kSeqModel, "The substitution model that turns the sequences into distances"},
      {kUpdateParameters, "Set the gap penalty, the parameter a and the handling of missing bases of the model"},
  });
  AddButtons(276);
}

// The order matters: list entries must exist before they can be selected, and selections must be
// made before the two file-kind updates read them. Criterion, scenario, roots, validation and
// replicate count are overwritten at each opening, while m_K and the preset m_speciesIndex keep
// what the caller gave.
void CDialog_HGT_Complete::OnInitDialog() {
  Dialog::OnInitDialog();
  // 1: the matrices head both lists.
  const std::vector<std::string> matrices = ListedNames(m_matrixNames);
  // The border between the two kinds of input. With 2 matrices and 3 sequence files, entries 0 and
  // 1 are matrices and entries 2 to 4 are sequence files.
  m_speciesMatrixCount = m_geneMatrixCount = static_cast<int>(matrices.size());
  // 2.
  Enable(kK, true);
  Enable(kKLabel, true);
  m_criterion = 0;
  m_scenario = 0;
  m_geneRoot = 1;
  m_speciesRoot = 1;
  UpdateData(false);
  // 3: the sequence files follow; the preset entry in both lists.
  std::vector<std::string> inputs = matrices;
  for (std::string& name : ListedNames(m_seqFileNames)) inputs.push_back(std::move(name));
  // Counted now because the second SetItems below moves the vector away.
  const int count = static_cast<int>(inputs.size());
  SetItems(kSpeciesFile, inputs);
  SetItems(kGeneFile, std::move(inputs));
  // A preset beyond the list would leave no input chosen; the first entry stands in for it.
  const int preset = m_speciesIndex >= 0 && m_speciesIndex < count ? m_speciesIndex : 0;
  // With no matrix and no sequence file open, nothing is selected here, and OnOK refuses a
  // negative selection.
  if (count > 0) {
    SetSelection(kSpeciesFile, preset);
    SetSelection(kGeneFile, preset);
  }
  // 4.
  m_validation = kNoValidationIndex;
  // Selected before the file-kind updates, since EnableSequenceOptions looks at the chosen model
  // to decide on the parameter button.
  SetSelection(kSeqModel, kKimura2pIndex);
  m_replicates = 10;
  m_subtreeConstraint = 1;
  UpdateData(false);
  // 5.
  UpdateSpeciesFileKind();
  UpdateGeneFileKind();
  // 6.
  m_model = SequenceModelParameters{kModelKimura2p, 0, 0, 0.5, -1.0};
  // 7.
  Enable(kReplicates, false);
  UpdateData(true);
}

void CDialog_HGT_Complete::EnableSequenceOptions(bool on) {
  Enable(kSeqModel, on);
  Enable(kSeqModelLabel, on);
  // The button edits only the models that have parameters.
  Enable(kUpdateParameters, on && CBoxKauriDlg::ModelHasParameters(GetSelection(kSeqModel)));
}

// The replicate count needs both a gene sequence file and a chosen validation. As m_validation
// survives a switch to a matrix, going back to a sequence file with bootstrap still chosen enables
// the count again.
void CDialog_HGT_Complete::EnableValidationOptions(bool on) {
  for (int id : {kBootstrap, kJackknife, kNoValidation, kReplicatesLabel}) Enable(id, on);
  Enable(kReplicates, on && m_validation != kNoValidationIndex);
}

// Both inputs share one set of sequence options, so a matrix here switches them off only if the
// gene input is no sequence file either. With 2 matrices, species entry 0 and gene entry 3 leave
// them on.
void CDialog_HGT_Complete::UpdateSpeciesFileKind() {
  m_speciesIndex = GetSelection(kSpeciesFile);
  if (m_speciesIndex < m_speciesMatrixCount) {
    m_speciesIsSequence = false;
    if (!m_geneIsSequence) EnableSequenceOptions(false);
  } else {
    EnableSequenceOptions(true);
    m_speciesIsSequence = true;
  }
}

void CDialog_HGT_Complete::UpdateGeneFileKind() {
  m_geneIndex = GetSelection(kGeneFile);
  if (m_geneIndex < m_geneMatrixCount) {
    m_geneIsSequence = false;
    // Validation resamples the gene sequences alone, so unlike the sequence options it goes off
    // whatever the species input is.
    EnableValidationOptions(false);
    if (!m_speciesIsSequence) EnableSequenceOptions(false);
  } else {
    EnableValidationOptions(true);
    EnableSequenceOptions(true);
    m_geneIsSequence = true;
  }
}

// Replaces only the model in m_model; the other parameters stay as last set. A negative index
// means nothing is selected and leaves m_model alone.
void CDialog_HGT_Complete::OnSelchangeSeqModel() {
  const int index = GetSelection(kSeqModel);
  if (index < 0) return;
  m_model.model = CBoxKauriDlg::ModelForIndex(index);
  Enable(kUpdateParameters, CBoxKauriDlg::ModelHasParameters(index));
}

void CDialog_HGT_Complete::OnUpdateParameters() {
  const int index = GetSelection(kSeqModel);
  Ui* ui = DialogUi();
  if (ui == nullptr || !CBoxKauriDlg::ModelHasParameters(index)) return;
  // The parameter dialog works on a copy, with the model taken afresh from the list, so cancelling
  // leaves m_model as it was.
  SequenceModelParameters given = m_model;
  given.model = CBoxKauriDlg::ModelForIndex(index);
  CParamSeqModel parameters(given);
  if (ui->RunDialog(parameters) == DialogResult::Ok) m_model = parameters.m_values;
}

void CDialog_HGT_Complete::DoDataExchange(DataExchange& dx) {
  ExchangeChoices(dx);
  dx.Int(kK, m_K);
  dx.Radio(kRobinsonFoulds, m_criterion);
  dx.Radio(kUnique, m_scenario);
  dx.Check(kGeneRoot, m_geneRoot);
  dx.Check(kSpeciesRoot, m_speciesRoot);
  dx.Check(kSubtreeConstraint, m_subtreeConstraint);
  // When Exchanges excludes this field, m_replicates keeps its previous value.
  if (Exchanges(dx, kReplicates)) dx.Int(kReplicates, m_replicates);
  dx.Radio(kBootstrap, m_validation);
}

// Selection, text and focus events end here; clicks not handled below go on to the base class, so
// its own buttons keep working.
void CDialog_HGT_Complete::OnControl(int id, ControlEvent event) {
  switch (event) {
    case ControlEvent::SelectionChanged:
      if (id == kSpeciesFile) UpdateSpeciesFileKind();
      if (id == kGeneFile) UpdateGeneFileKind();
      if (id == kSeqModel) OnSelchangeSeqModel();
      return;
    case ControlEvent::Changed:
      if (id == kK || id == kReplicates) TakeTypedValues(id);
      return;
    case ControlEvent::Clicked:
      switch (id) {
        case kUnique: Enable(kSubtreeConstraint, true); return;
        // Only the availability changes; the tick itself is not touched here.
        case kMultiple: Enable(kSubtreeConstraint, false); return;
        case kBootstrap:
        case kJackknife:
        case kNoValidation:
          // Stored at once because EnableValidationOptions relies on m_validation when the gene
          // input changes later. The values follow the order of the radio buttons.
          m_validation = id == kBootstrap ? 0 : (id == kJackknife ? 1 : kNoValidationIndex);
          Enable(kReplicates, id != kNoValidation);
          UpdateData(true);
          return;
        case kUpdateParameters: OnUpdateParameters(); return;
        default: break;
      }
      break;
    case ControlEvent::FocusLost:
      return;
  }
  CMethodDialog::OnControl(id, event);
}

// The texts and indexes are stored before UpdateData checks the other values, so they may have
// changed even when this returns false. Callers should use the members only after true.
bool CDialog_HGT_Complete::OnOK() {
  if (GetSelection(kSpeciesFile) < 0 || GetSelection(kGeneFile) < 0) {
    if (Ui* ui = DialogUi()) ui->ShowMessage(kNoInputChosen);
    return false;
  }
  m_strSpeciesFile = Text(kSpeciesFile);
  m_strGeneFile = Text(kGeneFile);
  m_speciesIndex = GetSelection(kSpeciesFile);
  m_geneIndex = GetSelection(kGeneFile);
  return UpdateData(true);
}

}  // namespace kauri
