// The Ui over Qt: message boxes captioned "Kauri", the About box and progress windows, all
// centred over the main window once it is known.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/Ui.h"

namespace kauri::qt {

class QtUi : public Ui {
 public:
  // The window that the boxes belong to; null (the default) for none.
  void SetParentWidget(QWidget* parent) { parent_ = parent; }

  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  void ShowAboutBox(const AboutBox& box) override;
  DialogResult RunDialog(Dialog& dialog) override;
  [[nodiscard]] std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override;
  [[nodiscard]] std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override;

  // The Qt filter of a request: one "label (patterns)" line per offered pair; "*.*" becomes
  // "*" so that names without a dot are listed too.
  [[nodiscard]] static QStringList QtFilters(const std::string& filter);

 private:
  QPointer<QWidget> parent_;
};

}  // namespace kauri::qt
