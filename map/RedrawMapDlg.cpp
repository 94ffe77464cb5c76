/*
 * Lets the user choose the map's layout kind, label options and root, and hands the choices back
 * as the document's letters and numbers. SetOptions must run before the dialog opens, because
 * opening takes the snapshot that Cancel restores. The controls then exchange their state with
 * m_values, OnOK settles and checks the root, and GetOptions translates the result. A root of 0
 * means that no vertex was chosen, and document kind 8 keeps the root controls disabled.
 */
#include "map/RedrawMapDlg.h"

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>

#include "platform/Ui.h"

namespace kauri {

CRedrawMapDlg::CRedrawMapDlg() : Dialog("Redraw the map", 186, 150) {
  Add(kFrame, ControlKind::GroupBox).Place(7, 4, 172, 120);
  // The data exchange numbers the radios in this order: 0 'H', 1 'V', 2 'A', 3 'R'.
  for (const auto& [id, label, top] : {std::tuple{kHierarchicalVertical, "Hierarchical Vertical", 12},
                                       std::tuple{kHierarchicalHorizontal, "Hierarchical Horizontal", 23},
                                       std::tuple{kAxial, "Axial", 34}, std::tuple{kRadial, "Radial", 45}}) {
    DialogControl& radio = Add(id, ControlKind::Radio, label).Place(14, top, 110, 10);
    // The group goes by the first radio's id, the same id DoDataExchange passes to read or set the
    // chosen index.
    radio.group = kHierarchicalVertical;
    radio.box = kFrame;
  }
  Add(0, ControlKind::Label, std::string(40, '_')).Place(14, 55, 158, 8).box = kFrame;
  Add(kProportional, ControlKind::Check, "Proportional edge lengths (in basic tree)").Place(14, 67, 158, 10).box =
      kFrame;
  Add(kInternalLabels, ControlKind::Check, "Label internal vertices").Place(14, 79, 158, 10).box = kFrame;
  Add(kLeafNames, ControlKind::Check, "Use leaf names").Place(14, 91, 158, 10).box = kFrame;
  Add(kRootLeaf, ControlKind::Check, "Root with leaf/node").Place(14, 105, 80, 10).box = kFrame;
  DialogControl& root = Add(kRootNumber, ControlKind::Edit).Place(98, 104, 30, 12);
  root.box = kFrame;
  root.sameLine = true;
  root.digitsOnly = true;
  Add(kIdOk, ControlKind::Button, "OK").Place(41, 130, 50, 14);
  Add(kIdCancel, ControlKind::Button, "Cancel").Place(95, 130, 50, 14).sameLine = true;
  SetPrompts({
      {kHierarchicalVertical, "Root at the top, branches going down"},
      {kHierarchicalHorizontal, "Root at the left, branches going right"},
      {kAxial, "The longest path laid on a straight axis, the other subtrees fanned out around it"},
      {kRadial, "Root at the centre, the leaves spread round the full circle"},
      {kProportional, "Draw each edge as long as its length; off, every edge has the same length"},
      {kInternalLabels, "Number the inner vertices on the map"},
      {kLeafNames, "Show the objects' names at the leaves instead of their numbers"},
      {kRootLeaf, "Root the map at the vertex whose number is given beside"},
      {kRootNumber, "The vertex to root the map at"},
      {kIdOk, "Draw the map again with these options (a changed option lays it out anew)"},
      {kIdCancel, "Keep the map as it is"},
  });
}

// Turns the letters into radio indexes, with any letter other than 'H', 'V' or 'A' taken as
// radial. The index order must match the radios in the constructor and the switch in GetOptions.
void CRedrawMapDlg::SetOptions(char mapKind, char internalLabels, char proportional, unsigned char leafNames, int root,
                               int documentKind) {
  switch (mapKind) {
    case 'H': m_values.mapKind = 0; break;
    case 'V': m_values.mapKind = 1; break;
    case 'A': m_values.mapKind = 2; break;
    default: m_values.mapKind = 3; break;
  }
  m_values.internalLabels = internalLabels == 'O' ? 1 : 0;
  m_values.proportional = proportional == 'O' ? 1 : 0;
  m_values.leafNames = leafNames;
  m_values.root = root;
  m_nDocumentKind = documentKind;
}

void CRedrawMapDlg::GetOptions(char& mapKind, char& internalLabels, char& proportional, unsigned char& leafNames,
                               int& root) const {
  switch (m_values.mapKind) {
    case 0: mapKind = 'H'; break;
    case 1: mapKind = 'V'; break;
    case 2: mapKind = 'A'; break;
    default: mapKind = 'R'; break;
  }
  internalLabels = m_values.internalLabels != 0 ? 'O' : 'N';
  proportional = m_values.proportional != 0 ? 'O' : 'N';
  leafNames = m_values.leafNames != 0 ? 1 : 0;
  // A root outside 0 to LastRoot() is handed back as 0 rather than as a vertex the tree does not
  // have.
  root = m_values.root >= 0 && m_values.root <= LastRoot() ? m_values.root : 0;
}

// The highest vertex number of a tree on n objects, 2n - 2: 8 for 5 objects. The sum is done in
// long long so that a large n cannot overflow, and the clamp turns the -2 of an empty document
// into 0.
int CRedrawMapDlg::LastRoot() const {
  const long long last = 2LL * m_nObjects - 2;
  return static_cast<int>(std::clamp<long long>(last, 0, INT_MAX));
}

void CRedrawMapDlg::DoDataExchange(DataExchange& dx) {
  // The root first: a root that is not a whole number stops the exchange before any other value
  // is taken. With the box off the edit is disabled and its text no longer counts.
  if (!dx.Saving() || GetCheck(kRootLeaf) != 0) dx.Int(kRootNumber, m_values.root);
  dx.Radio(kHierarchicalVertical, m_values.mapKind);
  dx.Check(kProportional, m_values.proportional);
  dx.Check(kInternalLabels, m_values.internalLabels);
  dx.Check(kLeafNames, m_values.leafNames);
  dx.Check(kRootLeaf, m_values.rootOption);
}

void CRedrawMapDlg::OnInitDialog() {
  // The snapshot comes before the root option is changed below, so Cancel gives back the values
  // exactly as they were at opening.
  m_opened = m_values;
  if (m_values.root == 0) m_values.rootOption = 0;
  Dialog::OnInitDialog();
  m_nRootToggle = 0;
  const bool rootEditable = m_nDocumentKind != 8;
  Enable(kRootLeaf, rootEditable);
  Enable(kRootNumber, rootEditable);
  // With no root chosen, this call applies the toggle's 0: the box is cleared, the edit disabled,
  // and the first click will turn them on. With a root given the call is left out, the toggle
  // stays 0, and the first click turns the option off.
  if (m_values.root == 0) OnRootLeaf();
}

void CRedrawMapDlg::OnControl(int id, ControlEvent event) {
  if (id == kRootLeaf && event == ControlEvent::Clicked) OnRootLeaf();
}

// m_nRootToggle holds the state that the next call will apply, not the present one. The box is set
// from it instead of being read, so each call must flip it at the end to keep box, edit and option
// in step.
void CRedrawMapDlg::OnRootLeaf() {
  if (m_nDocumentKind == 8) {
    m_nRootToggle = 0;
    Enable(kRootNumber, false);
    return;
  }
  m_values.rootOption = m_nRootToggle;
  SetCheck(kRootLeaf, m_nRootToggle);
  Enable(kRootNumber, m_nRootToggle == 1);
  m_nRootToggle = m_nRootToggle == 0 ? 1 : 0;
}

bool CRedrawMapDlg::OnOK() {
  if (!UpdateData(true)) return false;
  // With the option off the exchange skipped the edit, so m_values.root may still hold an earlier
  // number; it is cleared before the range check, which could otherwise refuse a root that no
  // longer counts.
  if (m_values.rootOption == 0) {
    m_values.root = 0;
    SetText(kRootNumber, "0");
  }
  // For 5 objects 8 is accepted and 9 refused. The refusal stands even when there is no Ui to show
  // the message.
  if (m_values.root < 0 || m_values.root > LastRoot()) {
    if (Ui* ui = DialogUi()) ui->ShowMessage("The root number must be between 0 and " + std::to_string(LastRoot()));
    return false;
  }
  return true;
}

bool CRedrawMapDlg::OnCancel() {
  // Undoes what the root toggle or a refused OK has already written into m_values.
  m_values = m_opened;
  return true;
}

}  // namespace kauri
