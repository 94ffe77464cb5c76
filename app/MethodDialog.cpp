/*
 * Lays out the controls the method dialogs share and keeps them in step with the public members.
 * Derived constructors call the Add pieces; once the dialog runs, OnControl routes clicks and
 * edits to handlers, which update members and then either refresh the controls or enable and
 * disable them. UpdateData(false) rewrites the controls from the members, so a member has to hold
 * the user's latest choice before that call. OnOK makes the last transfer the other way, for the
 * caller to read.
 */
#include "app/MethodDialog.h"

#include <tuple>
#include <utility>

namespace kauri {

// An empty entry ends the list rather than being skipped: "a", "", "b" gives only "a". The cap is
// tested before each push, so 200 names are kept and a 201st ends the loop.
std::vector<std::string> CMethodDialog::ListedNames(const std::vector<std::string>& names) {
  std::vector<std::string> listed;
  for (const std::string& name : names) {
    if (name.empty() || static_cast<int>(listed.size()) == kMaxListedNames) break;
    listed.push_back(name);
  }
  return listed;
}

CMethodDialog::CMethodDialog(std::string caption, int width, int height, Texts texts, int methodGroup,
                             int methodIndex, int rootVertex)
    : Dialog(std::move(caption), width, height), m_texts(std::move(texts)), m_nMethodGroup(methodGroup) {
  m_nMethodIndex = methodIndex;
  m_nRootVertex = rootVertex;
}

void CMethodDialog::AddInputRow() {
  Add(kInputLabel, ControlKind::Label, m_texts.inputLabel).Place(7, 9, 108, 8);
  Add(kInputFile, ControlKind::ComboList).Place(118, 7, 305, 150);
  SetPrompts({{kInputFile, "The open matrix (or sequence file) the method runs on"}});
}

void CMethodDialog::AddOutputColumn(int shift, bool fullForm) {
  const int t = shift;
  Add(kDrawMap, ControlKind::Check, m_texts.drawMap).Place(222, t + 26, 200, 10);
  Add(kSaveStatistics, ControlKind::Check, m_texts.saveStatistics).Place(222, t + 38, 200, 10);
  if (fullForm) Add(kSaveDa, ControlKind::Check, m_texts.saveDa).Place(222, t + 50, 200, 10);
  // The box height follows its last row: with the root controls the edit ends at t + 177 and the
  // box at t + 184; without them the leaf-names check ends at t + 160 and the box at t + 168.
  Add(kMapOptions, ControlKind::GroupBox, "Map options").Place(222, t + 64, 201, fullForm ? 120 : 104);
  // Each map radio is its own group: the handlers keep exactly one of them chosen.
  for (const auto& [id, label, top] :
       {std::tuple{kMapVertical, "Hierarchical Vertical", 76}, std::tuple{kMapHorizontal, "Hierarchical Horizontal", 88},
        std::tuple{kMapAxial, "Axial", 100}, std::tuple{kMapRadial, "Radial", 112}}) {
    Add(id, ControlKind::Radio, label).Place(229, t + top, 110, 10).box = kMapOptions;
  }
  Add(kProportional, ControlKind::Check, m_texts.proportional).Place(229, t + 126, 190, 10).box = kMapOptions;
  Add(kLabelInternal, ControlKind::Check, "Label internal vertices").Place(229, t + 138, 190, 10).box = kMapOptions;
  Add(kLeafNames, ControlKind::Check, "Use leaf names").Place(229, t + 150, 190, 10).box = kMapOptions;
  if (fullForm) {
    Add(kRootLeaf, ControlKind::Check, "Root with leaf/node").Place(229, t + 166, 84, 10).box = kMapOptions;
    DialogControl& root = Add(kRootVertex, ControlKind::Edit).Place(316, t + 165, 40, 12);
    root.box = kMapOptions;
    root.sameLine = true;
    root.digitsOnly = true;
    // The bounds are the same for every matrix, as n is not known here. 0 has to stay allowed:
    // OnOK stores it when the root check is off.
    root.minimum = 0;
    root.maximum = 10000;
  }
  SetPrompts({
      {kDrawMap, "Open a window with the map of the result"},
      {kSaveStatistics, "Show the edges, their lengths and the fit statistics in the report"},
      {kSaveDa, "Show the distances of the result (the tree metric) in the report"},
      {kMapVertical, "Root at the top, branches going down"},
      {kMapHorizontal, "Root at the left, branches going right"},
      {kMapAxial, "The longest path laid on a straight axis, the other subtrees fanned out around it"},
      {kMapRadial, "Root at the centre, the leaves spread round the full circle"},
      {kProportional, "Draw each edge as long as its length; off, every edge has the same length"},
      {kLabelInternal, "Number the inner vertices on the map"},
      {kLeafNames, "Show the objects' names at the leaves instead of their numbers"},
      {kRootLeaf, "Root the map at the vertex whose number is given beside"},
      {kRootVertex, "The vertex to root the map at: a leaf 1 to n or an inner vertex n+1 to 2n-2"},
  });
}

void CMethodDialog::AddButtons(int top) {
  Add(kIdOk, ControlKind::Button, "OK").Place(317, top, 50, 14);
  Add(kIdCancel, ControlKind::Button, "Cancel").Place(373, top, 50, 14).sameLine = true;
  SetPrompts({{kIdOk, "Run the method with these choices"}, {kIdCancel, "Close the dialog without running anything"}});
}

// Label and edit share a centre line: the label spans top + 1 to top + 9 and the edit top - 1 to
// top + 11, both centred on top + 5.
void CMethodDialog::AddKEdit(int box, int labelId, int editId, int left, int top) {
  DialogControl& label = Add(labelId, ControlKind::Label, "K =").Place(left, top + 1, 14, 8);
  label.box = box;
  label.sameLine = true;
  DialogControl& k = Add(editId, ControlKind::Edit).Place(left + 16, top - 1, 40, 12);
  k.box = box;
  k.sameLine = true;
  k.digitsOnly = true;
  k.minimum = 1;
  k.maximum = 10000;
}

void CMethodDialog::AddSequenceOptions(int box, int top) {
  Add(kBootstrap, ControlKind::Radio, "Bootstrap").Place(14, top + 12, 90, 10);
  Add(kJackknife, ControlKind::Radio, "Jackknife").Place(14, top + 24, 90, 10);
  Add(kNoValidation, ControlKind::Radio, "No branch validation").Place(14, top + 36, 100, 10);
  // The three share one group, named by the id of its first radio, so a single index can stand for
  // the choice. The dereference relies on all three having been added just above.
  for (int id : {kBootstrap, kJackknife, kNoValidation}) {
    DialogControl& radio = *Find(id);
    radio.group = kBootstrap;
    radio.box = box;
  }
  Add(kReplicatesLabel, ControlKind::Label, "Number of replicates").Place(118, top + 14, 80, 8).box = box;
  DialogControl& replicates = Add(kReplicates, ControlKind::Edit).Place(200, top + 12, 40, 12);
  replicates.box = box;
  replicates.sameLine = true;
  replicates.minimum = 1;
  replicates.maximum = 10000;
  Add(kSeqModelLabel, ControlKind::Label, "Sequence model").Place(118, top + 32, 60, 8).box = box;
  DialogControl& model = Add(kSeqModel, ControlKind::ComboList).Place(200, top + 30, 110, 150);
  model.box = box;
  model.sameLine = true;
  model.items = {"Uncorrected distances", "Jukes-Cantor",  "Tajima-Nei", "Kimura 2-Parameters", "Tamura",
                 "Jin-Nei Gamma",         "Kimura Protein", "LogDet",     "F84"};
  DialogControl& update = Add(kUpdateParameters, ControlKind::Button, "Update parameters").Place(316, top + 29, 100, 14);
  update.box = box;
  update.sameLine = true;
}

// With three open matrices index 2 is selected; with none the list is empty and no selection is
// set. The names come back in list order, so an index into the combo is also an index into them.
std::vector<std::string> CMethodDialog::FillMatrixCombo(int id) {
  std::vector<std::string> names = ListedNames(m_matrixNames);
  SetItems(id, names);
  if (!names.empty()) SetSelection(id, static_cast<int>(names.size()) - 1);
  return names;
}

void CMethodDialog::ExchangeChoices(DataExchange& dx) {
  dx.Check(kDrawMap, m_bDrawMap);
  dx.Check(kSaveStatistics, m_bSaveStatistics);
  dx.Check(kSaveDa, m_bSaveDA);
  dx.Radio(kMapVertical, m_nMapVertical);
  dx.Radio(kMapHorizontal, m_nMapHorizontal);
  dx.Radio(kMapAxial, m_nMapAxial);
  dx.Radio(kMapRadial, m_nMapRadial);
  dx.Check(kProportional, m_bProportionalLengths);
  dx.Check(kLabelInternal, m_bLabelInternal);
  dx.Check(kLeafNames, m_bUseLeafNames);
  dx.Check(kRootLeaf, m_bRootWithLeaf);
  dx.Radio(m_nMethodGroup, m_nMethodIndex);
}

void CMethodDialog::ExchangeRoot(DataExchange& dx) {
  if (Exchanges(dx, kRootVertex)) dx.Int(kRootVertex, m_nRootVertex);
}

// When saving, an id without a control is skipped like a disabled one; when loading, every id
// passes, so a disabled edit still shows its member's value.
bool CMethodDialog::Exchanges(const DataExchange& dx, int id) const {
  const DialogControl* c = Find(id);
  return !dx.Saving() || (c != nullptr && c->enabled);
}

void CMethodDialog::TakeTypedValues(int id) {
  if (!UpdateData(true)) return;
  // Read before the refresh, which replaces the edit's text with the member's value. After a
  // failed check no refresh runs and the text stays for the user to correct.
  const std::string typed = Text(id);
  UpdateData(false);
  SetText(id, typed);
}

// Sets all four members because the radios are in separate groups, so choosing one does not clear
// the others. A click on Axial gives -1, -1, 0, -1 for vertical, horizontal, axial and radial.
void CMethodDialog::ChooseMap(int id) {
  m_nMapVertical = id == kMapVertical ? 0 : -1;
  m_nMapHorizontal = id == kMapHorizontal ? 0 : -1;
  m_nMapAxial = id == kMapAxial ? 0 : -1;
  m_nMapRadial = id == kMapRadial ? 0 : -1;
  UpdateData(false);
}

void CMethodDialog::FollowCheck(int id, int& value) {
  // The clicked state is taken first; a refresh from the old value would undo the click.
  value = GetCheck(id);
  UpdateData(false);
}

void CMethodDialog::OnDrawMap() {
  m_bDrawMap = GetCheck(kDrawMap);
  const bool on = m_bDrawMap != 0;
  for (int id : {kMapVertical, kMapHorizontal, kMapAxial, kMapRadial, kProportional, kLabelInternal, kLeafNames,
                 kRootLeaf})
    Enable(id, on);
  // The edit needs both checks on. This handler leaves m_bRootEditEnabled alone, so with the root
  // check clear, switching the map off and on again keeps the edit disabled.
  Enable(kRootVertex, on && m_bRootEditEnabled != 0);
}

void CMethodDialog::OnRootLeaf() {
  m_bRootWithLeaf = GetCheck(kRootLeaf);
  m_bRootEditEnabled = m_bRootWithLeaf != 0 ? 1 : 0;
  Enable(kRootVertex, m_bRootEditEnabled != 0);
}

void CMethodDialog::OnControl(int id, ControlEvent event) {
  if (event == ControlEvent::Changed) {
    if (id == kRootVertex) OnUpdateEditRoot();
    return;
  }
  if (event != ControlEvent::Clicked) return;
  switch (id) {
    case kMapVertical: OnMapHierVertical(); break;
    case kMapHorizontal: OnMapHierHorizontal(); break;
    case kMapAxial: OnMapAxial(); break;
    case kMapRadial: OnMapRadial(); break;
    case kSaveDa: OnSaveDa(); break;
    case kSaveStatistics: OnSaveStatistics(); break;
    case kProportional: OnProportional(); break;
    case kLabelInternal: OnLabelInternal(); break;
    case kLeafNames: OnLeafNames(); break;
    case kDrawMap: OnDrawMap(); break;
    case kRootLeaf: OnRootLeaf(); break;
    default: break;
  }
}

bool CMethodDialog::OnOK() {
  // ExchangeChoices does not cover the input list, so its text is taken here, and the name changes
  // even if a failed check then keeps the dialog open.
  m_strInputName = Text(kInputFile);
  if (!UpdateData(true)) return false;
  // Has to follow the exchange, which skips the disabled edit and leaves an earlier number in the
  // member: typing 12, clearing the root check and pressing OK gives 0. With the root check on but
  // the map off, the last number taken is kept.
  if (m_bRootWithLeaf == 0) m_nRootVertex = 0;
  return true;
}

}  // namespace kauri
