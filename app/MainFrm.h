// The main frame's share of the commands: it runs the toolbar, status bar, window and exit
// commands on the main window and hands every other command to the application object. The
// platform reaches all commands through it.
#pragma once

#include "app/Kauri14.h"
#include "platform/Commands.h"
#include "platform/MainWindow.h"

namespace kauri {

class CMainFrame : public CommandTarget {
 public:
  CMainFrame(CKauri14App& app, MainWindow& window) : m_app(app), m_window(window) {}

  void RunCommand(CommandId id) override;
  [[nodiscard]] CommandState QueryCommand(CommandId id) override;
  // Every modified result is offered for saving first.
  [[nodiscard]] bool QueryExit() override;

  // Shows the toolbar when it is hidden and hides it when it is shown.
  void OnViewToolbar();
  void OnViewStatusBar();

  [[nodiscard]] ActiveWindowKind ActiveWindow() const;

 private:
  CKauri14App& m_app;
  MainWindow& m_window;
};

}  // namespace kauri
