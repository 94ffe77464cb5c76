// What the three method dialogs share: the input-file list, the three output checks, the map
// options with the root vertex, and the method radios. A command fills `m_matrixNames`, runs the
// dialog modally and reads the public values after OK.
#pragma once

#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace kauri {

class CMethodDialog : public Dialog {
 public:
  // Control ids.
  static constexpr int kInputLabel = -1, kInputFile = 1081, kSaveDa = 1013, kSaveStatistics = 1014, kDrawMap = 1015,
                       kMapOptions = 1070, kMapVertical = 1010, kMapHorizontal = 1094, kMapAxial = 1011,
                       kMapRadial = 1017, kProportional = 1018, kLabelInternal = 1019, kLeafNames = 1020,
                       kRootLeaf = 1021, kRootVertex = 1041;
  // The branch-validation and sequence-model controls of the dialogs that take sequence files; the
  // validation radios are numbered 0 bootstrap, 1 jackknife, 2 none.
  static constexpr int kBootstrap = 1164, kJackknife = 1165, kNoValidation = 1166, kReplicatesLabel = 1154,
                       kReplicates = 1155, kSeqModelLabel = 1157, kSeqModel = 1156, kUpdateParameters = 1099;
  static constexpr int kNoValidationIndex = 2;
  // The most names a list of a method dialog offers.
  static constexpr int kMaxListedNames = 200;

  // The names of `names` up to its first empty entry, at most kMaxListedNames of them.
  [[nodiscard]] static std::vector<std::string> ListedNames(const std::vector<std::string>& names);

  void OnControl(int id, ControlEvent event) override;
  // Takes the input-file text, then the values; closes only when every range check passes. With
  // "Root with leaf/node" off the root vertex is 0, whatever the disabled edit holds.
  bool OnOK() override;

  // Handlers.
  void OnMapHierVertical() { ChooseMap(kMapVertical); }
  void OnMapHierHorizontal() { ChooseMap(kMapHorizontal); }
  void OnMapAxial() { ChooseMap(kMapAxial); }
  void OnMapRadial() { ChooseMap(kMapRadial); }
  void OnSaveDa() { FollowCheck(kSaveDa, m_bSaveDA); }
  void OnSaveStatistics() { FollowCheck(kSaveStatistics, m_bSaveStatistics); }
  void OnProportional() { FollowCheck(kProportional, m_bProportionalLengths); }
  void OnLabelInternal() { FollowCheck(kLabelInternal, m_bLabelInternal); }
  void OnLeafNames() { FollowCheck(kLeafNames, m_bUseLeafNames); }
  // The map options and the root controls follow the draw-map check.
  void OnDrawMap();
  // The root edit follows the root check.
  void OnRootLeaf();
  void OnUpdateEditRoot() { TakeTypedValues(kRootVertex); }

  // Values (1 on, 0 off for the checks; 0 chosen, -1 not for each map radio).
  std::string m_strInputName;
  int m_bDrawMap = 1;
  int m_bProportionalLengths = 0;
  int m_bLabelInternal = 1;
  int m_bUseLeafNames = 1;
  int m_bSaveStatistics = 1;
  int m_bSaveDA = 1;
  int m_bRootWithLeaf = 1;
  int m_nRootVertex = 0;    // 0 .. 10000
  int m_nMethodIndex = 1;   // index of the chosen method radio
  int m_nMapVertical = 0;   // "Hierarchical Vertical"
  int m_nMapHorizontal = -1;
  int m_nMapAxial = -1;
  int m_nMapRadial = -1;

  // Display names of the open matrices, filled by the command; an empty entry ends the list.
  std::vector<std::string> m_matrixNames;
  // The root edit is enabled (while the map options are).
  int m_bRootEditEnabled = 1;

 protected:
  // The texts that differ between the dialogs.
  struct Texts {
    std::string inputLabel;
    std::string saveDa;
    std::string saveStatistics;
    std::string drawMap;
    std::string proportional;
  };

  CMethodDialog(std::string caption, int width, int height, Texts texts, int methodGroup, int methodIndex,
                int rootVertex);

  // Layout pieces, added by the derived constructors in the order of the dialog.
  void AddInputRow();
  // The output checks and the map options, in the right-hand column, `shift` units lower; without
  // `fullForm` there is no check for the distance matrix DA and no root controls.
  void AddOutputColumn(int shift = 0, bool fullForm = true);
  void AddButtons(int top);
  // The validation radios, the replicates edit and the sequence-model list with its "Update
  // parameters" button in group box `box`, whose top is at `top`.
  void AddSequenceOptions(int box, int top);
  // The "K =" label and the K edit (digits, 1 to 10000) in group box `box`, the label at
  // (left, top + 1) and the edit 16 units to its right.
  void AddKEdit(int box, int labelId, int editId, int left, int top);

  // The checks, the map radios and the method group.
  void ExchangeChoices(DataExchange& dx);
  void ExchangeRoot(DataExchange& dx);
  // Whether the exchange reads or writes edit `id`: a disabled edit is written but no longer read,
  // so a value the user cannot reach never keeps the dialog open.
  [[nodiscard]] bool Exchanges(const DataExchange& dx, int id) const;
  // Takes the values after the user typed in edit `id`. A failed check shows its message at once;
  // otherwise the other controls are refreshed and the typed text stays as typed ("0." on the way
  // to "0.5" is not rewritten to "0").
  void TakeTypedValues(int id);
  // Puts the listed names of `m_matrixNames` into combo `id` and selects the last one.
  std::vector<std::string> FillMatrixCombo(int id);
  Texts m_texts;
  int m_nMethodGroup;

 private:
  void ChooseMap(int id);
  void FollowCheck(int id, int& value);
};

}  // namespace kauri
