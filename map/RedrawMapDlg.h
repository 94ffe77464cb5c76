// The "Redraw the map" dialog of a map window: the kind of map, the proportional edges, the
// labels of inner vertices and leaves, and the vertex the map is rooted with. The document's
// redraw command gives it the map's options, runs it and takes the options back after OK.
#pragma once

#include "platform/Dialog.h"

namespace kauri {

class CRedrawMapDlg : public Dialog {
 public:
  // Control ids.
  static constexpr int kHierarchicalVertical = 1010, kHierarchicalHorizontal = 1052, kAxial = 1011, kRadial = 1017,
                       kFrame = 1070, kProportional = 1018, kInternalLabels = 1019, kLeafNames = 1020,
                       kRootLeaf = 1021, kRootNumber = 1041;

  // The defaults: hierarchical vertical map, no proportional edges, inner vertices labelled,
  // leaf numbers, rooted with vertex 1.
  CRedrawMapDlg();

  // The map's options: the map letter ('H', 'V', 'A', 'R'), the internal-labels and proportional
  // letters ('O' on, anything else off), the leaf-names flag, the root vertex (0 for none) and
  // the document kind. Set m_nObjects first.
  void SetOptions(char mapKind, char internalLabels, char proportional, unsigned char leafNames, int root,
                  int documentKind);
  // The options as letters again ('O' or 'N'), the flag as 0 or 1, and the root, or 0 when it
  // lies outside 0 to 2n - 2.
  void GetOptions(char& mapKind, char& internalLabels, char& proportional, unsigned char& leafNames,
                  int& root) const;

  void DoDataExchange(DataExchange& dx) override;
  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  bool OnOK() override;
  bool OnCancel() override;
  // A click on the root check box: the edit follows the box.
  void OnRootLeaf();

  // The number of objects n of the map; set by the caller.
  int m_nObjects = 0;

 private:
  // The greatest root number accepted, 2n - 2 (never below 0, so that "no root" always passes).
  [[nodiscard]] int LastRoot() const;

  struct Values {
    int mapKind = 0;  // radio index: 0 'H', 1 'V', 2 'A', 3 'R'
    int proportional = 0;
    int internalLabels = 1;
    int leafNames = 0;
    int rootOption = 1;
    int root = 1;
  };
  Values m_values;
  // The values the dialog opened with, given back on Cancel.
  Values m_opened;
  int m_nDocumentKind = 0;
  // Flips on every click of the root box; the box's state is taken from it.
  int m_nRootToggle = 0;
};

}  // namespace kauri
