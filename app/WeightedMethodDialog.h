// The part the tree and reticulogram dialogs share beyond the common one: the six distance
// methods, the weight-matrix list and the MW options (local or global optimisation, weights
// W = 1/D^p or from a file, the exponent p).
#pragma once

#include <string>
#include <vector>

#include "app/MethodDialog.h"

namespace kauri {

class CWeightedMethodDialog : public CMethodDialog {
 public:
  // Control ids. The method radios are numbered 0 to 5 in this order: 1000, 1001, 1002, 1003,
  // 1004, 1095.
  static constexpr int kMethodAddtree = 1000, kMethodNj = 1001, kMethodUnj = 1002, kMethodCircular = 1003,
                       kMethodMw = 1004, kMethodBionj = 1095, kMwOptions = 1030, kMwLocal = 1005, kMwGlobal = 1006,
                       kWeightLabel = 1072, kWeightPower = 1007, kPLabel = 1071, kP = 1009, kWeightInFile = 1008,
                       kWeightFile = 1082;
  // The index of "6. Weighted least-squares MW".
  static constexpr int kMwIndex = 4;

  void OnControl(int id, ControlEvent event) override;
  // Takes the weight-file text as well.
  bool OnOK() override;

  // Handlers.
  void OnMethodAddtree() { ChooseMethod(0); }
  void OnMethodNj() { ChooseMethod(1); }
  void OnMethodUnj() { ChooseMethod(2); }
  void OnMethodCircular() { ChooseMethod(3); }
  void OnMethodBionj() { ChooseMethod(5); }
  // The MW options open and the method index becomes 4.
  void OnMethodMw() { SetMwGroup(true); }
  void OnMwLocal();
  void OnMwGlobal();
  // Weights from the chosen file: the weight list replaces the p edit.
  void OnWeightFile();
  // Weights 1/D^p: the p edit replaces the weight list.
  void OnWeightPower();
  void OnUpdateEditP() { TakeTypedValues(kP); }

  // Values (0 chosen, -1 not for each radio).
  std::string m_strWeightName;
  int m_nMwLocal = -1;
  int m_nMwGlobal = 0;
  int m_nWeightPower = 0;  // "W=1/D^p"
  int m_nWeightFile = -1;  // "In file"
  double m_dP = 0.0;       // -100 .. 100

  // The p edit, not the weight list, is the active one.
  int m_bPEditEnabled = 1;

 protected:
  CWeightedMethodDialog(std::string caption, int width, int height, Texts texts);
  // The form with the given input rows (list id and label, one above the other) in place of the
  // one input list, and without the DA check and the root controls.
  struct InputRow {
    int id;
    std::string label;
  };
  CWeightedMethodDialog(std::string caption, int width, int height, Texts texts, const std::vector<InputRow>& inputs);

  // The MW-group step: the MW options on or off together; on, the p edit or the weight list by
  // m_bPEditEnabled and the method index 4; then a refresh.
  void SetMwGroup(bool on);
  // Whether "In file" may be chosen while the MW options are on.
  [[nodiscard]] virtual bool WeightFileAllowed() const { return true; }

  void ExchangeWeightChoices(DataExchange& dx);
  void ExchangeP(DataExchange& dx);

 private:
  // The method radios and the MW options, `shift` units lower than in the one-input form.
  void AddMethodColumn(int shift);
  void ChooseMethod(int index);
};

}  // namespace kauri
