// The progress window over Qt: a small dialog with a bar and a label, a title and no
// window-manager buttons, wide enough for its whole title; modeless over the main window, modal to
// the modal dialog that started its run. The user cannot close it (a close request
// presses its Cancel button when it has one); the computation that made it deletes it. While one is
// shown the program is busy: the cursor is the busy cursor, each refresh lets the windows repaint
// (no user input is taken: it waits until the computation is done), and the windows under the run
// refuse the user's close requests. A window with a Cancel button takes the user's input at each
// refresh, which reaches that window only (Escape anywhere presses Cancel); the main window's close
// box still reaches the main window, which may then ask to cancel.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/ProgressWindow.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kauri::qt {

class QtProgressWindow : public ProgressWindow {
 public:
  // A hidden window centred over `parent` (which may be null), modal to it when it is a modal window.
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
  void SetCancelable(bool cancelable) override;
  [[nodiscard]] bool CancelRequested() const override { return cancelRequested_; }

  // The dialog itself, for tests; null once something else destroyed it.
  [[nodiscard]] QDialog* Dialog() const { return dialog_; }
  // A progress window is shown: a computation is under way and must not be entered again (the
  // main window refuses commands and closing until it is done).
  [[nodiscard]] static bool Busy() { return shown_ > 0; }
  // A shown window offers Cancel; CancelAll presses it in every such window.
  [[nodiscard]] static bool CancelableShown();
  static void CancelAll();
  // `window` answers the user's close requests itself while a computation runs (the main window
  // asks whether to stop it); the other windows refuse them then, but the progress windows and a
  // modal box raised during the run.
  static void AnswersItsClose(QWidget& window);

 private:
  class InputGuard;
  // The newest shown window that offers Cancel, or null.
  static QtProgressWindow* TopCancelable();
  // While any window is shown: input goes to the windows that offer Cancel alone, and the windows
  // under the run refuse the user's close.
  static void GuardInput();
  void PressCancel();

  static std::vector<QtProgressWindow*> windows_;
  static InputGuard* guard_;
  // Counts this window as shown or not, with the busy cursor while any is.
  void SetShown(bool shown);
  // Widens the dialog so that the caption strip has room for the whole title.
  void FitTitle();

  static int shown_;
  bool counted_ = false;
  int baseWidth_ = 0;
  // When the windows were last let repaint; refreshes closer together than a frame skip it.
  qint64 lastPump_ = -1;
  QPointer<QDialog> dialog_;
  QPointer<QProgressBar> bar_;
  QPointer<QLabel> label_;
  // The strip at the top that shows the title, and the client area below it.
  QPointer<QLabel> caption_;
  QPointer<QWidget> body_;
  QPointer<QPushButton> cancel_;
  bool cancelable_ = false;
  bool cancelRequested_ = false;
  // The label was given a place of its own.
  bool labelPlaced_ = false;
  QElapsedTimer clock_;
};

}  // namespace kauri::qt
