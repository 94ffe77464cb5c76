/*
 * Lays out the method and MW controls and keeps what is enabled in step with the chosen values.
 * OnControl routes clicks and edits to small handlers; the radio handlers set the member values
 * first and end with UpdateData(false), so the controls follow the members. m_bPEditEnabled is the
 * shared record of the weight source in use: the two weight handlers write it, and SetMwGroup
 * reads it whenever MW is chosen.
 */
#include "app/WeightedMethodDialog.h"

#include <tuple>
#include <utility>

namespace kauri {

CWeightedMethodDialog::CWeightedMethodDialog(std::string caption, int width, int height, Texts texts)
    : CMethodDialog(std::move(caption), width, height, std::move(texts), kMethodAddtree, 1, 0) {
  AddInputRow();
  AddMethodColumn(0);
  AddOutputColumn();
}

CWeightedMethodDialog::CWeightedMethodDialog(std::string caption, int width, int height, Texts texts,
                                             const std::vector<InputRow>& inputs)
    : CMethodDialog(std::move(caption), width, height, std::move(texts), kMethodAddtree, 1, 0) {
  int top = 7;
  for (const InputRow& row : inputs) {
    // The label's id is made from the list's id, so rows with different ids get different labels:
    // list 1082 has label -1182.
    Add(-100 - row.id, ControlKind::Label, row.label).Place(7, top + 2, 108, 8);
    Add(row.id, ControlKind::ComboList).Place(118, top, 305, 150);
    top += 16;
  }
  // Rows are 16 units apart and one row needs no shift. Three rows give 32, which moves ADDTREE
  // from 28 to 60. The cast comes before the subtraction to keep it signed, so an empty list gives
  // -16 and not a huge unsigned number.
  const int shift = 16 * (static_cast<int>(inputs.size()) - 1);
  AddMethodColumn(shift);
  AddOutputColumn(shift, false);
  // This form has no controls for these two values, so they are fixed here.
  m_bSaveDA = 0;
  m_bRootWithLeaf = 0;
}

void CWeightedMethodDialog::AddMethodColumn(int shift) {
  const int t = shift;
  // Declared in the order of their indices; "3. BioNJ" is shown third.
  for (const auto& [id, label, top] : {std::tuple{kMethodAddtree, "1. ADDTREE", 28},
                                       std::tuple{kMethodNj, "2. Neighbor Joining", 40},
                                       std::tuple{kMethodUnj, "4. Unweighted Neighbor Joining", 64},
                                       std::tuple{kMethodCircular, "5. Circular Order Reconstruction", 76},
                                       std::tuple{kMethodMw, "6. Weighted least-squares MW", 88},
                                       std::tuple{kMethodBionj, "3. BioNJ", 52}}) {
    // All six radios name the first one as their group, and their place in the list is the method
    // index: MW is fifth, which is kMwIndex 4, and BioNJ is last, index 5, though it is drawn at
    // 52 between 40 and 64. Reordering the list would break the indices that the handlers pass to
    // ChooseMethod.
    Add(id, ControlKind::Radio, label).Place(14, t + top, 150, 10).group = kMethodAddtree;
  }
  Add(kMwOptions, ControlKind::GroupBox, "  MW options").Place(7, t + 102, 205, 82);
  Add(kMwLocal, ControlKind::Radio, "MW local optimization").Place(14, t + 114, 120, 10).box = kMwOptions;
  Add(kMwGlobal, ControlKind::Radio, "MW global optimization").Place(14, t + 126, 120, 10).box = kMwOptions;
  Add(kWeightLabel, ControlKind::Label, "Weight matrix W").Place(14, t + 142, 70, 8).box = kMwOptions;
  Add(kWeightPower, ControlKind::Radio, "W=1/D^p").Place(14, t + 154, 50, 10).box = kMwOptions;
  DialogControl& pLabel = Add(kPLabel, ControlKind::Label, "p =");
  pLabel.Place(70, t + 155, 14, 8).box = kMwOptions;
  pLabel.sameLine = true;
  DialogControl& p = Add(kP, ControlKind::Edit).Place(86, t + 153, 40, 12);
  p.box = kMwOptions;
  p.sameLine = true;
  p.minimum = -100;
  p.maximum = 100;
  Add(kWeightInFile, ControlKind::Radio, "In file").Place(14, t + 168, 38, 10).box = kMwOptions;
  DialogControl& file = Add(kWeightFile, ControlKind::ComboList).Place(56, t + 167, 150, 150);
  file.box = kMwOptions;
  file.sameLine = true;
  SetPrompts({
      {kMethodAddtree, "ADDTREE: joins the pair that the four-point condition favours most often"},
      {kMethodNj, "Neighbor Joining: joins the pair that minimises the total length of the tree"},
      {kMethodBionj, "BioNJ: Neighbor Joining with the distances to the new vertex weighted by their variances"},
      {kMethodUnj, "Unweighted Neighbor Joining: every object counts alike, not every subtree"},
      {kMethodCircular, "Circular order reconstruction: builds the tree from a circular order of the objects"},
      {kMethodMw, "Weighted least squares MW: inserts the objects one by one where the weighted squared error is least"},
      {kMwLocal, "MW built from the start pairs that hold object 1 only (faster)"},
      {kMwGlobal, "MW tried from every start pair of objects, the best tree kept"},
      {kWeightPower, "Weights 1 / D^p from the distances themselves"},
      {kP, "The exponent p of the weights 1 / D^p (0 gives ordinary least squares)"},
      {kWeightInFile, "Weights from another open matrix of the same objects"},
      {kWeightFile, "The open matrix that holds the weights"},
  });
}

// Switches the six common controls together, then settles the exceptions, so the order matters:
// "In file" is enabled by the loop and may be disabled again just after. With the group on,
// exactly one of the p edit and the weight list is enabled. With it off both are disabled, but
// m_bPEditEnabled keeps its value, so a return to MW brings back the same weight source.
void CWeightedMethodDialog::SetMwGroup(bool on) {
  for (int id : {kWeightLabel, kPLabel, kWeightPower, kMwLocal, kMwGlobal, kWeightInFile}) Enable(id, on);
  if (on) {
    Enable(kWeightInFile, WeightFileAllowed());
    Enable(kP, m_bPEditEnabled != 0);
    Enable(kWeightFile, m_bPEditEnabled == 0);
    m_nMethodIndex = kMwIndex;
  } else {
    Enable(kP, false);
    Enable(kWeightFile, false);
  }
  UpdateData(false);
}

// The index is set before SetMwGroup, whose closing refresh then shows the new method; with
// `false` that call leaves the index alone.
void CWeightedMethodDialog::ChooseMethod(int index) {
  m_nMethodIndex = index;
  SetMwGroup(false);
}

// The local and global radios have a value each instead of a common index, so choosing one has to
// set the other to -1 by hand.
void CWeightedMethodDialog::OnMwLocal() {
  m_nMwLocal = 0;
  m_nMwGlobal = -1;
  UpdateData(false);
}

void CWeightedMethodDialog::OnMwGlobal() {
  m_nMwLocal = -1;
  m_nMwGlobal = 0;
  UpdateData(false);
}

// Besides swapping the two radio values, this swaps the enabled field and records the choice in
// m_bPEditEnabled for the next SetMwGroup(true).
void CWeightedMethodDialog::OnWeightFile() {
  m_nWeightFile = 0;
  m_nWeightPower = -1;
  Enable(kP, false);
  Enable(kWeightFile, true);
  m_bPEditEnabled = 0;
  UpdateData(false);
}

void CWeightedMethodDialog::OnWeightPower() {
  m_nWeightPower = 0;
  m_nWeightFile = -1;
  Enable(kP, true);
  Enable(kWeightFile, false);
  m_bPEditEnabled = 1;
  UpdateData(false);
}

// Each radio is exchanged with its own member as a choice of one, hence the values 0 and -1.
void CWeightedMethodDialog::ExchangeWeightChoices(DataExchange& dx) {
  dx.Radio(kMwLocal, m_nMwLocal);
  dx.Radio(kMwGlobal, m_nMwGlobal);
  dx.Radio(kWeightPower, m_nWeightPower);
  dx.Radio(kWeightInFile, m_nWeightFile);
}

void CWeightedMethodDialog::ExchangeP(DataExchange& dx) {
  // A refresh writes p with as many digits as it takes to read back the same value.
  if (Exchanges(dx, kP)) dx.Double(kP, m_dP);
}

// Handled events return at once; other ids, and other events on these ids, such as a new selection
// in the weight list, go on to the base class.
void CWeightedMethodDialog::OnControl(int id, ControlEvent event) {
  if (event == ControlEvent::Changed && id == kP) {
    OnUpdateEditP();
    return;
  }
  if (event == ControlEvent::Clicked) {
    switch (id) {
      case kMethodAddtree: OnMethodAddtree(); return;
      case kMethodNj: OnMethodNj(); return;
      case kMethodUnj: OnMethodUnj(); return;
      case kMethodCircular: OnMethodCircular(); return;
      case kMethodBionj: OnMethodBionj(); return;
      case kMethodMw: OnMethodMw(); return;
      case kMwLocal: OnMwLocal(); return;
      case kMwGlobal: OnMwGlobal(); return;
      case kWeightInFile: OnWeightFile(); return;
      case kWeightPower: OnWeightPower(); return;
      default: break;
    }
  }
  CMethodDialog::OnControl(id, event);
}

// The list's text is taken whichever weight source is chosen, so a filled m_strWeightName does not
// mean that the weights come from a file; m_nWeightFile tells that.
bool CWeightedMethodDialog::OnOK() {
  m_strWeightName = Text(kWeightFile);
  return CMethodDialog::OnOK();
}

}  // namespace kauri
