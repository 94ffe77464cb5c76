// The main window over Qt: a QMainWindow with an MDI area, the menu bar, toolbar and key
// accelerators built from the core's command table, and a status bar with the message pane and
// the CAP, NUM and SCRL indicators. Every menu choice and button goes to the core's
// CommandTarget; enabling and check marks come back from it in one update pass.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "platform/Commands.h"
#include "platform/MainWindow.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace kauri::qt {

class QtMainWindow : public QMainWindow, public MainWindow {
 public:
  // The menu resource shown while no child window is open.
  static constexpr int kNoDocumentMenu = 128;
  // Asked when the main window is closed while a computation that can be cancelled runs.
  static constexpr const char* kStopRunQuestion = "A computation is running. Stop it and close Kauri?";

  explicit QtMainWindow(const CommandTable& table, QWidget* parent = nullptr);
  ~QtMainWindow() override;

  // The core side; until it is set every command is disabled.
  void SetCommandTarget(CommandTarget* target);

  // MainWindow
  void SetTitle(const std::string& title) override;
  void ShowMaximized() override;
  void Close() override;
  [[nodiscard]] bool IsToolbarVisible() const override;
  void SetToolbarVisible(bool visible) override;
  [[nodiscard]] bool IsStatusBarVisible() const override;
  void SetStatusBarVisible(bool visible) override;
  void SetStatusMessage(const std::string& text) override;
  [[nodiscard]] int ActiveMenuResource() const override;
  void CascadeWindows() override;
  void TileWindows() override;
  void ArrangeIcons() override;
  int OpenChildWindow(ChildWindowClient& client, const std::string& title) override;
  void SetChildTitle(int window, const std::string& title) override;
  void CloseChildWindow(int window) override;
  [[nodiscard]] int ActiveChildWindow() const override;
  void RefreshChildWindow(int window) override;
  void SplitActiveWindow() override;
  void NextPane(bool backwards) override;
  void SetRecentFiles(const std::vector<std::string>& menuTexts) override;
  void EnterContextHelp() override;

  // Opens `content` in a child window whose menu bar, while it is active, is `menuResource`.
  QMdiSubWindow* AddChildWindow(QWidget* content, int menuResource);
  // The sub-window and the frame of a child window opened for a client, or null.
  [[nodiscard]] QMdiSubWindow* SubWindow(int window) const;
  [[nodiscard]] class ChildFrame* Frame(int window) const;

  // One update pass: asks the core for the state of every command and shows it.
  void UpdateCommands();

  // The child windows in the order they were opened, as the Window menu lists them.
  [[nodiscard]] QList<QMdiSubWindow*> ChildWindows() const;
  // Activates the next (or previous) child window of that order, round the end (Ctrl+Tab and
  // Ctrl+F6, with Shift backwards).
  void ActivateNextWindow(bool backwards);
  // The place and size of a new child window: inside the visible workspace, a cascade step
  // below and right of the last one opened, starting again at the top left when it would not fit.
  [[nodiscard]] QRect NewWindowGeometry();

  // For tests and the update pass.
  [[nodiscard]] QAction* Action(CommandId id) const;
  [[nodiscard]] int MenuResourceShown() const { return shownMenu_; }
  [[nodiscard]] QMdiArea* MdiArea() const { return mdi_; }
  [[nodiscard]] QToolBar* ToolBar() const { return toolbar_; }
  [[nodiscard]] QLabel* MessagePane() const { return message_; }

 protected:
  // No toolbar menu of Qt's own: the toolbar follows command 32804 only.
  QMenu* createPopupMenu() override { return nullptr; }
  // The close box asks the core first; a close the core asked for (Close) does not ask again.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateToolBar();
  void CreateStatusBar();
  void ShowMenu(int resource);
  void AddItems(QMenu* menu, const std::vector<MenuItem>& items);
  void OnActiveWindowChanged();
  void Run(CommandId id);
  void UpdateLockIndicators(const QKeyEvent& key);
  void ApplyRecentFiles();
  // The numbered list of open windows at the end of the Window menu.
  void FillWindowList(QMenu* menu);
  void PlaceNewWindow(QMdiSubWindow* window);
  // Widens a new window whose view draws wider than it shows (a report's long lines), up to the
  // workspace's width, moving it left as far as it must to stay inside.
  void WidenToContent(QMdiSubWindow* window);
  // The windows opened before the workspace had a size (at start-up) go on the cascade once it
  // has one.
  void PlaceEarlyWindows();
  // Whether the workspace has a size of its own yet (not before the window first shows).
  [[nodiscard]] bool WorkspaceKnown() const;
  // The size of a new or cascaded window in a workspace of `area`.
  [[nodiscard]] static QSize UsefulSize(const QSize& area);
  [[nodiscard]] int CascadeStep() const;

  const CommandTable& table_;
  CommandTarget* target_ = nullptr;
  std::map<CommandId, QAction*> actions_;
  QMdiArea* mdi_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* capsLock_ = nullptr;
  QLabel* numLock_ = nullptr;
  QLabel* scrollLock_ = nullptr;
  bool scrollLockOn_ = false;
  int shownMenu_ = 0;
  bool closing_ = false;
  // The close box was pressed while a computation ran: the question is up, or the answer was to
  // stop it and the window closes once it has.
  bool askingToStop_ = false;
  bool closeAfterRun_ = false;
  int lastChild_ = 0;
  std::map<int, QMdiSubWindow*> children_;
  // The cascade position of the next new window, in steps.
  int nextCascade_ = 0;
  // Windows placed before the workspace had a size, kept until the user first acts.
  QList<QPointer<QMdiSubWindow>> earlyWindows_;
  std::vector<std::string> recentFiles_;
  // Commands under way (one may run inside another's event loop), and the popups of the menu bars
  // left while they run, deleted once the last of them is done.
  int commandsRunning_ = 0;
  QList<QPointer<QMenu>> retiredPopups_;
};

}  // namespace kauri::qt
