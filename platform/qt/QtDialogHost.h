// The one Qt host of every core dialog (platform/Dialog.h): it makes a widget per declared
// control, passes the user's clicks, edits and choices to the dialog, and after each of them
// shows the state the dialog's handlers left. The dialog ends only when the core says so.
#pragma once

#include <QDialog>
#include <QPointF>
#include <map>

#include "platform/Dialog.h"

class QBoxLayout;
class QHBoxLayout;

namespace kauri::qt {

class QtDialogHost : public QDialog {
 public:
  // Builds the widgets; the caller runs `dialog.BeginRun` and then `exec()`.
  QtDialogHost(Dialog& dialog, QWidget* parent);

  // Shows the dialog's present state in the widgets.
  void Sync();

  // The widget of a control, or null.
  [[nodiscard]] QWidget* Widget(int id) const;

  // Escape and the close box: the dialog's Cancel.
  void reject() override;

 protected:
  // An edit that loses the focus to another control tells the dialog.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeWidget(const DialogControl& control, QWidget* parent);
  // Places the controls in dialog units and fixes the dialog's size.
  void LayOutAbsolute();
  // Puts every control where the dialog says, again after the dialog moved some.
  void PlaceControls();
  // The size of a dialog unit in pixels of the dialog's font.
  [[nodiscard]] QPointF DialogUnit() const;
  void LayOutFlow();
  // After each user action: show the new state, end when the dialog has ended.
  void AfterUser();

  Dialog& dialog_;
  std::map<int, QWidget*> widgets_;
  std::map<QObject*, int> edits_;  // the edits whose focus the host watches
  bool syncing_ = false;
};

}  // namespace kauri::qt
