// What the core asks of the program's main window: showing it, its toolbar and status bar, the
// message pane, the arrangement of its child windows, and closing it. The Qt layer implements it
// over a QMainWindow; tests use RecordingMainWindow.
#pragma once

#include <string>
#include <vector>

#include "platform/ChildWindow.h"

namespace kauri {

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void ShowMaximized() = 0;
  // Asks the window to close; the program ends once it has closed.
  virtual void Close() = 0;

  [[nodiscard]] virtual bool IsToolbarVisible() const = 0;
  virtual void SetToolbarVisible(bool visible) = 0;
  [[nodiscard]] virtual bool IsStatusBarVisible() const = 0;
  virtual void SetStatusBarVisible(bool visible) = 0;

  // The text that the message pane shows while no command prompt covers it.
  virtual void SetStatusMessage(const std::string& text) = 0;

  // The menu resource of the active child window, or 0 when no child window is open.
  [[nodiscard]] virtual int ActiveMenuResource() const = 0;

  virtual void CascadeWindows() = 0;
  virtual void TileWindows() = 0;
  // Lines up the minimised child windows along the bottom of the client area.
  virtual void ArrangeIcons() = 0;

  // Opens a child window for `client`, makes it active and returns its id (never 0). The client
  // must outlive the window; it hears of the window's end through OnWindowClosed.
  virtual int OpenChildWindow(ChildWindowClient& client, const std::string& title) = 0;
  virtual void SetChildTitle(int window, const std::string& title) = 0;
  // Closes the window without asking; the client hears OnWindowClosed.
  virtual void CloseChildWindow(int window) = 0;
  // The active child window's id, 0 when none is open.
  [[nodiscard]] virtual int ActiveChildWindow() const = 0;
  // The view of the window asks to be painted again; grids re-read their cells.
  virtual void RefreshChildWindow(int window) = 0;

  // Splits the active window's client area into 2 x 2 panes, or joins them again; moves the
  // focus to the next (or previous) pane.
  virtual void SplitActiveWindow() = 0;
  virtual void NextPane(bool backwards) = 0;

  // Context help: the next click on a command (menu item, toolbar button) or a control shows its
  // prompt instead of running it.
  virtual void EnterContextHelp() {}

  // The menu texts of the recent-file items 57616, 57617..., already numbered ("&1 path").
  virtual void SetRecentFiles(const std::vector<std::string>& menuTexts) = 0;
};

}  // namespace kauri
