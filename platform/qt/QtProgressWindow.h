// The progress window over Qt: a small modeless dialog with a bar and a label, a title and no
// close button. The user cannot close it; the computation that made it deletes it.
#pragma once

#include <QPointer>
#include <string>

#include "platform/ProgressWindow.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace kauri::qt {

class QtProgressWindow : public ProgressWindow {
 public:
  // A hidden window centred over `parent` (which may be null).
  explicit QtProgressWindow(QWidget* parent);
  ~QtProgressWindow() override;
  QtProgressWindow(const QtProgressWindow&) = delete;
  QtProgressWindow& operator=(const QtProgressWindow&) = delete;

  void SetTitle(const std::string& title) override;
  void Show() override;
  void Hide() override;
  void SetRange(int lower, int upper) override;
  void SetPosition(int position) override;
  void SetBarVisible(bool visible) override;
  void SetLabel(const std::string& text) override;
  void SetLabelGeometry(int x, int y, int width, int height) override;
  void Refresh() override;

  // The dialog itself, for tests; null once something else destroyed it.
  [[nodiscard]] QDialog* Dialog() const { return dialog_; }

 private:
  QPointer<QDialog> dialog_;
  QPointer<QProgressBar> bar_;
  QPointer<QLabel> label_;
};

}  // namespace kauri::qt
