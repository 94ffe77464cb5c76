// What the core asks of the program's main window: showing it, its toolbar and status bar, the
// message pane, the arrangement of its child windows, and closing it. The Qt layer implements it
// over a QMainWindow; tests use RecordingMainWindow.
#pragma once

#include <string>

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
};

}  // namespace kauri
