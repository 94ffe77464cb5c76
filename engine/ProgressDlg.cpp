/*
 * Wraps a progress window obtained from the Ui and turns a cancel request into an exception. Open
 * creates and shows the window with a bar from 0 to 1000; a run then calls Step, which moves the
 * bar and throws RunCancelled once a cancel is requested. Until Create has made a window, the
 * setters do nothing.
 */
#include "engine/ProgressDlg.h"

namespace kauri {

void ProgressBarControl::SetRange(int lower, int upper) {
  if (m_window) m_window->SetRange(lower, upper);
}

void ProgressBarControl::SetPos(int position) {
  if (m_window) m_window->SetPosition(position);
}

void ProgressBarControl::UpdateWindow() {
  if (m_window) m_window->Refresh();
}

void ProgressBarControl::ShowWindow(bool visible) {
  if (m_window) m_window->SetBarVisible(visible);
}

CProgressDlg::CProgressDlg(Ui& ui) : m_ui(ui) {}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::Create() {
  if (m_window) return;
  m_window = m_ui.CreateProgressWindow();
  // The bar only borrows the window that m_window holds, so it must not be used once that window
  // is gone.
  m_progress.m_window = m_window.get();
  m_window->SetTitle(kDefaultCaption);
  m_window->SetLabel("");
}

void CProgressDlg::SetWindowText(const std::string& title) {
  if (m_window) m_window->SetTitle(title);
}

void CProgressDlg::ShowWindow(bool visible) {
  if (!m_window) return;
  if (visible) {
    m_window->Show();
  } else {
    m_window->Hide();
  }
}

void CProgressDlg::SetLabelText(const std::string& text) {
  if (m_window) m_window->SetLabel(text);
}

void CProgressDlg::MoveLabel(int x, int y, int width, int height) {
  if (m_window) m_window->SetLabelGeometry(x, y, width, height);
}

std::unique_ptr<CProgressDlg> CProgressDlg::Open(Ui& ui, const std::string& title) {
  auto dlg = std::make_unique<CProgressDlg>(ui);
  dlg->Create();
  dlg->SetWindowText(title);
  if (dlg->m_window) dlg->m_window->SetCancelable(true);
  dlg->ShowWindow(true);
  dlg->m_progress.SetRange(0, 1000);
  dlg->m_progress.SetPos(0);
  return dlg;
}

// Unless OnOwnThread holds, the call neither draws nor throws. Callers must be ready to unwind
// from here.
void CProgressDlg::Step(int position) {
  if (!OnOwnThread()) return;
  m_progress.SetPos(position);
  m_progress.UpdateWindow();
  if (m_window && m_window->CancelRequested()) throw RunCancelled{};
}

// The tests run left to right, so the window is asked only when it exists and OnOwnThread holds.
bool CProgressDlg::PollCancel() { return m_window && OnOwnThread() && m_window->Poll(); }

bool CProgressDlg::CancelPressed() const { return m_window && OnOwnThread() && m_window->CancelRequested(); }

}  // namespace kauri
