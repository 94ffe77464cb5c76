// The progress dialog of long computations: a title naming the computation, a bar from 0 to
// 1000 and a Cancel button. A computation creates it, steps it and deletes it; see EngineContext
// for how engine routines reach the current one. A step or a poll after the user pressed Cancel
// throws RunCancelled.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/ProgressWindow.h"
#include "platform/RunStop.h"
#include "platform/Ui.h"

namespace kauri {

// The bar of the dialog.
class ProgressBarControl {
 public:
  void SetRange(int lower, int upper);
  void SetPos(int position);
  // Brings the bar up to date on the screen at once.
  void UpdateWindow();
  void ShowWindow(bool visible);

 private:
  friend class CProgressDlg;
  ProgressWindow* m_window = nullptr;
};

class CProgressDlg {
 public:
  static constexpr const char* kDefaultCaption = "Computation in progress";

  // Makes no window yet.
  explicit CProgressDlg(Ui& ui);
  // Closes the window, if one was created.
  virtual ~CProgressDlg();
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;

  // Creates the modeless window, captioned "Computation in progress", with an empty label.
  void Create();
  [[nodiscard]] bool HasWindow() const { return m_window != nullptr; }

  void SetWindowText(const std::string& title);
  void ShowWindow(bool visible);
  void SetLabelText(const std::string& text);
  void MoveLabel(int x, int y, int width, int height);

  ProgressBarControl m_progress;

  // The usual opening of a computation's dialog: create, title, a Cancel button, show, range
  // 0..1000, position 0.
  [[nodiscard]] static std::unique_ptr<CProgressDlg> Open(Ui& ui, const std::string& title);
  // Sets the bar and repaints it; throws RunCancelled once the user has pressed Cancel. Only on
  // the thread that created the dialog; elsewhere it does nothing.
  void Step(int position);
  // Between steps: lets the windows repaint and takes the Cancel button. True once the user
  // pressed it; always false on another thread than the one that created the dialog, so any
  // thread may ask.
  [[nodiscard]] bool PollCancel();
  // Whether the user has pressed Cancel, without letting the windows repaint; false on another
  // thread than the dialog's.
  [[nodiscard]] bool CancelPressed() const;

 private:
  [[nodiscard]] bool OnOwnThread() const { return std::this_thread::get_id() == m_thread; }

  Ui& m_ui;
  std::unique_ptr<ProgressWindow> m_window;
  std::thread::id m_thread = std::this_thread::get_id();
};

}  // namespace kauri
