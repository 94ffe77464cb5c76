// The partial-data dialog: an open matrix with missing values, one of four methods for it, and
// the output and map options.
#pragma once

#include "app/MethodDialog.h"

namespace kauri {

class CPartialDlg : public CMethodDialog {
 public:
  // Control ids, numbered 0 to 3 in this order.
  static constexpr int kTriangle = 1048, kUltrametricNj = 1049, kAdditiveNj = 1050, kMethodMw = 1004;

  CPartialDlg();

  void OnInitDialog() override;
  void OnControl(int id, ControlEvent event) override;
  void DoDataExchange(DataExchange& dx) override;

  // Handlers.
  void OnTriangleMethod() { ChooseMethod(0); }
  void OnUltrametricNJ() { ChooseMethod(1); }
  void OnAdditiveNJ() { ChooseMethod(2); }
  void OnMethodMw() { ChooseMethod(3); }

 private:
  void ChooseMethod(int index);
};

}  // namespace kauri
