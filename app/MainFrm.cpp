/*
 * Splits commands between the main window and the application. RunCommand first asks QueryCommand,
 * which takes the state from the application for the active window's kind, and a disabled command
 * ends there. Commands without a case of their own go on to the application.
 */
#include "app/MainFrm.h"

#include "app/CommandIds.h"

namespace kauri {

using namespace cmd;

ActiveWindowKind CMainFrame::ActiveWindow() const {
  return ActiveWindowKindOfMenu(m_window.ActiveMenuResource());
}

CommandState CMainFrame::QueryCommand(CommandId id) {
  CommandState state = m_app.OnUpdateCommand(id, ActiveWindow());
  // Only the window knows whether its bars show, so the check marks replace what the application
  // answered.
  if (id == kViewToolbar) state.checked = m_window.IsToolbarVisible();
  if (id == kViewStatusBar) state.checked = m_window.IsStatusBarVisible();
  return state;
}

void CMainFrame::RunCommand(CommandId id) {
  // Keys and scripted calls can reach a command whose item is greyed.
  if (!QueryCommand(id).enabled) return;
  switch (id) {
    case kViewToolbar:
      OnViewToolbar();
      break;
    case kViewStatusBar:
      OnViewStatusBar();
      break;
    case kWindowCascade:
      m_window.CascadeWindows();
      break;
    case kWindowTile:
      m_window.TileWindows();
      break;
    case kWindowArrange:
      m_window.ArrangeIcons();
      break;
    case kWindowSplit:
      m_window.SplitActiveWindow();
      break;
    case kNextPane:
    case kPrevPane:
      m_window.NextPane(id == kPrevPane);
      break;
    case kAppExit:
      // The window closes only if SaveAllModified returns true; otherwise the program goes on.
      if (QueryExit()) m_window.Close();
      break;
    case kContextHelp:
      m_window.EnterContextHelp();
      break;
    default:
      m_app.OnCommand(id);
      break;
  }
}

bool CMainFrame::QueryExit() { return m_app.SaveAllModified(); }

// The visibility is read from the window each time, so no copy here can fall out of step.
void CMainFrame::OnViewToolbar() { m_window.SetToolbarVisible(!m_window.IsToolbarVisible()); }

void CMainFrame::OnViewStatusBar() { m_window.SetStatusBarVisible(!m_window.IsStatusBarVisible()); }

}  // namespace kauri
