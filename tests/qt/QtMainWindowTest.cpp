#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QThread>
#include <QToolButton>
#include <QWhatsThis>
#include <cstdio>
#include <functional>
#include <fstream>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/KauriCommands.h"
#include "app/MainFrm.h"
#include "platform/RecordingUi.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtUi.h"

#include "QtTestUtil.h"

namespace kauri::qt {
namespace {

// The program as main() puts it together, with a recording Ui in place of the dialogs.
struct Program {
  explicit Program(std::vector<std::string> arguments = {}) {
    window.SetCommandTarget(&frame);
    started = app.InitInstance(window, arguments);
  }
  ~Program() { window.SetCommandTarget(nullptr); }

  QStringList MenuTitles() const {
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    return titles;
  }
  QMenu* Popup(const QString& title) const {
    for (QAction* action : window.menuBar()->actions()) {
      if (action->text() == title) return action->menu();
    }
    return nullptr;
  }

  RecordingUi ui;
  CKauri14App app{ui};
  QtMainWindow window{KauriCommandTable()};
  CMainFrame frame{app, window};
  bool started = false;
};

const QStringList kNoDocumentMenus = {"&File",           "&View",      "&Kauri",  "&Data Format",
                                      "&Sequence Model", "&Alignment", "&Colors", "&Help"};

TEST(QtMainWindow, StartsMaximisedWithTheMenusOfNoDocument) {
  Program p;
  ASSERT_TRUE(p.started);
  EXPECT_TRUE(p.window.isVisible());
  EXPECT_TRUE(p.window.isMaximized());
  EXPECT_EQ(p.window.windowTitle(), "Kauri");
  EXPECT_EQ(p.window.MenuResourceShown(), 128);
  EXPECT_EQ(p.MenuTitles(), kNoDocumentMenus);

  QMenu* methods = p.Popup("&Kauri");
  ASSERT_NE(methods, nullptr);
  QStringList items;
  for (QAction* action : methods->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{"Reconstruct a tree", "Reconstruct a reticulogram",
                                "R&econstruct an HGT reticulogram", "Reconstruct a tree from partial data"}));
  QMenu* hgt = methods->actions()[2]->menu();
  ASSERT_NE(hgt, nullptr);
  EXPECT_EQ(hgt->actions().size(), 2);

  QMenu* colors = p.Popup("&Colors");
  ASSERT_NE(colors, nullptr);
  ASSERT_EQ(colors->actions().size(), 3);
  for (QAction* set : colors->actions()) {
    ASSERT_NE(set->menu(), nullptr) << set->text().toStdString();
    EXPECT_EQ(set->menu()->actions().size(), 8);
  }
}

TEST(QtMainWindow, OpenShowsItsKeyAndPromptsComeFromTheTable) {
  Program p;
  QAction* open = p.window.Action(cmd::kFileOpen);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "&Open...");
  EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  QAction* zoom = p.window.Action(cmd::kZoomIn);
  EXPECT_EQ(zoom->statusTip(), "Enlarge the tree");
  EXPECT_EQ(zoom->toolTip(), "Zoom in");
  EXPECT_EQ(p.window.Action(cmd::kNextPane)->shortcut(), QKeySequence(Qt::Key_F6));
}

TEST(QtMainWindow, ToolbarHoldsItsButtonsInGroups) {
  Program p;
  QToolBar* toolbar = p.window.ToolBar();
  ASSERT_NE(toolbar, nullptr);
  std::vector<CommandId> ids;
  for (QAction* action : toolbar->actions()) {
    if (action->isSeparator()) {
      ids.push_back(0);
      continue;
    }
    for (const CommandInfo& c : KauriCommandTable().commands) {
      if (p.window.Action(c.id) == action) ids.push_back(c.id);
    }
    // A picture of its own, not the plain square of an unknown name.
    EXPECT_NE(action->icon().pixmap(24, 24).toImage(), CommandIcon("").pixmap(24, 24).toImage())
        << action->toolTip().toStdString();
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
  }
  EXPECT_EQ(ids, (std::vector<CommandId>{57601, 32869, 0,     57603, 32868, 57607, 0,     32828,
                                         32829, 32830, 0,     32772, 32774, 32881, 32867, 0,
                                         32896, 0,     32805, 0,     32875, 32876, 32880}));
}

TEST(QtMainWindow, UpdatePassShowsEnablingAndChecks) {
  Program p;
  EXPECT_TRUE(p.window.Action(cmd::kFileOpen)->isEnabled());
  EXPECT_FALSE(p.window.Action(cmd::kReconstructTree)->isEnabled());
  EXPECT_TRUE(p.window.Action(cmd::kAppAbout)->isEnabled());
  EXPECT_TRUE(p.window.Action(cmd::kPhylipFormat)->isChecked());
  EXPECT_TRUE(p.window.Action(cmd::kEdgeColorFirst + 1)->isChecked());

  // A menu choice runs the core command, then the pass moves the checks.
  p.window.Action(cmd::kDataFormatFirst + 1)->trigger();
  EXPECT_EQ(p.app.m_nDataFormat, 1);
  EXPECT_TRUE(p.window.Action(cmd::kDataFormatFirst + 1)->isChecked());
  EXPECT_FALSE(p.window.Action(cmd::kPhylipFormat)->isChecked());
  p.window.Action(cmd::kObjectColorFirst + 5)->trigger();
  EXPECT_EQ(p.app.m_nObjectColor, 5);
  EXPECT_TRUE(p.window.Action(cmd::kObjectColorFirst + 5)->isChecked());
  EXPECT_FALSE(p.window.Action(cmd::kObjectColorFirst)->isChecked());

  // Qt's own toggle of a checkable item does not outlive the pass: the core decides.
  p.window.Action(cmd::kObjectColorFirst + 5)->trigger();
  EXPECT_TRUE(p.window.Action(cmd::kObjectColorFirst + 5)->isChecked());
}

TEST(QtMainWindow, ToolbarAndStatusBarFollowTheirCommands) {
  Program p;
  QAction* toolbar = p.window.Action(cmd::kViewToolbar);
  QAction* statusBar = p.window.Action(cmd::kViewStatusBar);
  EXPECT_TRUE(toolbar->isChecked());
  toolbar->trigger();
  EXPECT_TRUE(p.window.ToolBar()->isHidden());
  EXPECT_FALSE(toolbar->isChecked());
  toolbar->trigger();
  EXPECT_FALSE(p.window.ToolBar()->isHidden());
  EXPECT_TRUE(toolbar->isChecked());

  statusBar->trigger();
  EXPECT_TRUE(p.window.statusBar()->isHidden());
  EXPECT_FALSE(statusBar->isChecked());
  statusBar->trigger();
  EXPECT_FALSE(p.window.statusBar()->isHidden());
}

TEST(QtMainWindow, StatusBarHasTheMessagePaneAndThreeIndicators) {
  Program p;
  QStringList texts;
  for (QLabel* label : p.window.statusBar()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("CAP"));
  EXPECT_TRUE(texts.contains("NUM"));
  EXPECT_TRUE(texts.contains("SCRL"));
  EXPECT_EQ(p.window.MessagePane()->text(), "Ready");

  // A command's prompt covers the pane while the pointer is on it.
  p.window.Action(cmd::kZoomIn)->showStatusText(p.window.ToolBar());
  EXPECT_EQ(p.window.statusBar()->currentMessage(), "Enlarge the tree");
}

TEST(QtMainWindow, MenuBarFollowsTheActiveChildWindow) {
  Program p;
  QMdiSubWindow* report = p.window.AddChildWindow(new QLabel("report"), cmd::kMenuComputation);
  EXPECT_EQ(p.window.MenuResourceShown(), 129);
  EXPECT_EQ(p.MenuTitles(), (QStringList{"&File", "&Edit", "&View", "&Kauri", "&Data Format",
                                         "&Sequence Model", "&Alignment", "&Colors", "&Window", "&Help"}));
  EXPECT_TRUE(p.window.Action(cmd::kWindowCascade)->isEnabled());

  QMdiSubWindow* grid = p.window.AddChildWindow(new QLabel("grid"), cmd::kMenuMatrixGrid);
  EXPECT_EQ(p.window.MenuResourceShown(), 103);
  EXPECT_TRUE(p.MenuTitles().contains("&Window"));
  EXPECT_FALSE(p.MenuTitles().contains("&Edit"));
  EXPECT_EQ(p.window.Action(cmd::kViewToolbar)->text(), "&Toolbar");

  p.window.MdiArea()->setActiveSubWindow(report);
  EXPECT_EQ(p.window.MenuResourceShown(), 129);
  EXPECT_EQ(p.window.Action(cmd::kViewToolbar)->text(), "&Tool Bar");

  // Cascade through the Window menu goes to the MDI area.
  p.window.Action(cmd::kWindowCascade)->trigger();

  report->close();
  grid->close();
  QApplication::processEvents();
  EXPECT_TRUE(p.window.MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(p.window.MenuResourceShown(), 128);
  EXPECT_EQ(p.MenuTitles(), kNoDocumentMenus);
  EXPECT_FALSE(p.window.Action(cmd::kWindowCascade)->isEnabled());
  // The popups of the bars shown before are gone, the actions are not.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(),
            kNoDocumentMenus.size());
  EXPECT_NE(p.window.Action(cmd::kWindowCascade), nullptr);
  EXPECT_EQ(p.window.Action(cmd::kWindowCascade)->text(), "&Cascade");
}

QAction* ActionWithKeys(const QtMainWindow& window, const char* keys) {
  for (QAction* action : window.actions()) {
    if (action->shortcuts().contains(QKeySequence(QString::fromLatin1(keys)))) return action;
  }
  return nullptr;
}

// New windows open inside the workspace at a useful size, cascading; the Window menu lists them
// and activates the one chosen; Ctrl+Tab and Ctrl+F6 step through them in order; Cascade keeps
// their size useful.
TEST(QtMainWindow, ChildWindowsOpenInsideTheWorkspaceAndTheWindowMenuListsThem) {
  Program p;
  p.window.resize(1000, 800);
  QApplication::processEvents();
  const QRect area = p.window.MdiArea()->viewport()->rect();
  ASSERT_GE(area.width(), 400);
  std::vector<QMdiSubWindow*> windows;
  for (int i = 1; i <= 11; ++i) {
    SCOPED_TRACE(i);
    QMdiSubWindow* w = p.window.AddChildWindow(new QLabel("content"), cmd::kMenuComputation);
    w->setWindowTitle(QStringLiteral("Window %1").arg(i));
    windows.push_back(w);
    EXPECT_TRUE(area.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    EXPECT_GE(w->width(), area.width() / 2);
    EXPECT_GE(w->height(), area.height() / 2);
  }
  // Each a step further, until the workspace's end brings the cascade back to the top left.
  EXPECT_GT(windows[1]->y(), windows[0]->y());
  EXPECT_EQ(windows[0]->pos(), QPoint(0, 0));

  QMenu* menu = p.Popup("&Window");
  ASSERT_NE(menu, nullptr);
  p.window.MdiArea()->setActiveSubWindow(windows[2]);
  menu->aboutToShow();
  QStringList texts;
  QAction* second = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    texts << action->text();
    if (action->text() == "&2 Window 2") second = action;
    if (action->isChecked()) {
      EXPECT_EQ(action->text(), "&3 Window 3");
    }
  }
  for (int i = 1; i <= 9; ++i) EXPECT_TRUE(texts.contains(QStringLiteral("&%1 Window %1").arg(i))) << i;
  EXPECT_FALSE(texts.contains("&10 Window 10"));
  EXPECT_TRUE(texts.contains("&More Windows..."));
  ASSERT_NE(second, nullptr);
  second->trigger();
  EXPECT_EQ(p.window.MdiArea()->activeSubWindow(), windows[1]);
  // Shown again, the list is not repeated.
  menu->aboutToShow();
  int listed = 0;
  for (QAction* action : menu->actions()) listed += action->text().startsWith("&1 ") ? 1 : 0;
  EXPECT_EQ(listed, 1);

  QAction* next = ActionWithKeys(p.window, "Ctrl+Tab");
  QAction* nextF6 = ActionWithKeys(p.window, "Ctrl+F6");
  QAction* previous = ActionWithKeys(p.window, "Ctrl+Shift+Tab");
  ASSERT_TRUE(next != nullptr && nextF6 != nullptr && previous != nullptr);
  next->trigger();
  EXPECT_EQ(p.window.MdiArea()->activeSubWindow(), windows[2]);
  nextF6->trigger();
  EXPECT_EQ(p.window.MdiArea()->activeSubWindow(), windows[3]);
  for (int i = 0; i < 4; ++i) previous->trigger();
  EXPECT_EQ(p.window.MdiArea()->activeSubWindow(), windows[10]);  // round the start

  p.window.Action(cmd::kWindowCascade)->trigger();
  for (QMdiSubWindow* w : windows) {
    EXPECT_TRUE(area.contains(w->geometry()));
    EXPECT_GE(w->width(), area.width() / 2);
  }
  EXPECT_EQ(p.window.MdiArea()->activeSubWindow(), windows[10]);
  for (QMdiSubWindow* w : windows) w->close();
}

// The Window menu opened again after the bar changed kind (the popups of the bar before are
// gone by then) lists the windows open now, once, and nothing else; windows closed meanwhile
// drop out of it.
TEST(QtMainWindow, WindowMenuSurvivesEveryChangeOfTheMenuBar) {
  Program p;
  const auto openWindowMenu = [&p]() -> QStringList {
    QMenu* menu = p.Popup("&Window");
    if (menu == nullptr) return {};
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QStringList listed;
    for (QAction* action : menu->actions()) {
      if (action->text().size() > 1 && action->text()[0] == '&' && action->text()[1].isDigit()) listed << action->text();
    }
    menu->hide();
    return listed;
  };
  const auto settle = [] {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  const auto open = [&](const QString& title, int menu) {
    QMdiSubWindow* w = p.window.AddChildWindow(new QLabel(title), menu);
    w->setWindowTitle(title);
    settle();
    return w;
  };
  QMdiSubWindow* result = open("Result", cmd::kMenuComputation);
  EXPECT_EQ(openWindowMenu(), (QStringList{"&1 Result"}));
  QMdiSubWindow* grid = open("Grid", cmd::kMenuMatrixGrid);
  EXPECT_EQ(openWindowMenu(), (QStringList{"&1 Result", "&2 Grid"}));
  // A text window shows the bar without a Window menu.
  QMdiSubWindow* text = open("Text", cmd::kMenuNoDocument);
  EXPECT_EQ(p.Popup("&Window"), nullptr);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (QMdiSubWindow* w : {result, grid, text, result, text, grid}) {
      p.window.MdiArea()->setActiveSubWindow(w);
      settle();
      const QStringList listed = openWindowMenu();
      if (w == text) {
        EXPECT_TRUE(listed.isEmpty());
      } else {
        EXPECT_EQ(listed, (QStringList{"&1 Result", "&2 Grid", "&3 Text"}));
      }
    }
  }
  // Choosing a window of another kind from the open list switches the bar under the menu.
  p.window.MdiArea()->setActiveSubWindow(result);
  settle();
  for (const char* choice : {"&2 Grid", "&1 Result", "&3 Text"}) {
    SCOPED_TRACE(choice);
    QMenu* menu = p.Popup("&Window");
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == choice) chosen = action;
    }
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    menu->hide();
    settle();
  }
  EXPECT_EQ(p.window.MdiArea()->activeSubWindow(), text);
  text->close();
  settle();
  p.window.MdiArea()->setActiveSubWindow(grid);
  settle();
  EXPECT_EQ(openWindowMenu(), (QStringList{"&1 Result", "&2 Grid"}));
  grid->close();
  settle();
  EXPECT_EQ(openWindowMenu(), (QStringList{"&1 Result"}));
  // No window: the bar without a Window menu, then a result again.
  result->close();
  settle();
  EXPECT_EQ(p.window.MenuResourceShown(), 128);
  QMdiSubWindow* again = open("Again", cmd::kMenuComputation);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(openWindowMenu(), (QStringList{"&1 Again"}));
  again->close();
  settle();
}

// The matrix named on the command line opens before the main window shows, while the workspace
// has no size yet: once it has one, that first window gets the cascade's size as later ones do.
TEST(QtMainWindow, TheWindowOpenedAtStartUpGetsTheCascadeSize) {
  const std::string path = ::testing::TempDir() + "startup-matrix.phy";
  {
    std::ofstream out(path);
    out << "3\nAlpha 0 1 2\nBeta 1 0 3\nGamma 2 3 0\n";
  }
  Program p({path});
  ASSERT_TRUE(p.started);
  QApplication::processEvents();
  const QList<QMdiSubWindow*> windows = p.window.MdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 1);
  const QSize area = p.window.MdiArea()->viewport()->size();
  ASSERT_GE(area.width(), 400);
  EXPECT_EQ(windows.front()->geometry(), QRect(QPoint(0, 0), area * 3 / 4));
  // The next window goes on the cascade, a step below and right of it.
  QMdiSubWindow* next = p.window.AddChildWindow(new QLabel("content"), cmd::kMenuComputation);
  EXPECT_EQ(next->size(), area * 3 / 4);
  EXPECT_GT(next->x(), 0);
  for (QMdiSubWindow* w : p.window.MdiArea()->subWindowList()) w->close();
  std::remove(path.c_str());
}

// Shift+F1 enters context help; the commands and the indicators carry the prompt it shows.
TEST(QtMainWindow, ContextHelpShowsThePromptsOfTheCommands) {
  Program p;
  EXPECT_EQ(p.window.Action(cmd::kFileOpen)->whatsThis(),
            "Open a distance matrix, a sequence file or a saved Kauri document");
  EXPECT_EQ(p.window.Action(cmd::kZoomIn)->whatsThis(), "Enlarge the tree");
  QAction* contextHelp = p.window.Action(cmd::kContextHelp);
  ASSERT_NE(contextHelp, nullptr);
  EXPECT_TRUE(contextHelp->isEnabled());
  EXPECT_TRUE(contextHelp->shortcuts().contains(QKeySequence("Shift+F1")));
  contextHelp->trigger();
  EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
  QWhatsThis::leaveWhatsThisMode();
  EXPECT_TRUE(p.window.Action(cmd::kHelpTopics)->isEnabled());
  for (QLabel* label : p.window.statusBar()->findChildren<QLabel*>()) EXPECT_FALSE(label->whatsThis().isEmpty());
}

TEST(QtMainWindow, ExitClosesTheWindow) {
  Program p;
  p.window.Action(cmd::kAppExit)->trigger();
  EXPECT_FALSE(p.window.isVisible());
}

TEST(QtMainWindow, AboutGoesToTheUiButNotWhileAComputationRuns) {
  Program p;
  {
    // While a progress window is up the windows repaint, but no command and no close gets in.
    QtUi qtUi;
    std::unique_ptr<ProgressWindow> progress = qtUi.CreateProgressWindow();
    progress->Show();
    p.window.Action(cmd::kAppAbout)->trigger();
    EXPECT_TRUE(p.ui.AboutBoxes().empty());
    EXPECT_FALSE(p.window.close());
    EXPECT_TRUE(p.window.isVisible());
  }
  p.window.Action(cmd::kAppAbout)->trigger();
  ASSERT_EQ(p.ui.AboutBoxes().size(), 1u);
  EXPECT_EQ(p.ui.AboutBoxes()[0].caption, "About Kauri");
}

// The close box of the main window while a computation that can be cancelled runs asks whether to
// stop it: No leaves the run going, Yes presses Cancel and the window closes once the run is over.
// The progress window stands over the main window without blocking it, so the close box is heard.
TEST(QtMainWindow, ClosingWhileACancellableRunGoesAsksWhetherToStopIt) {
  Program p;
  QtUi qtUi;
  qtUi.SetParentWidget(&p.window);
  std::unique_ptr<ProgressWindow> progress = qtUi.CreateProgressWindow();
  progress->SetCancelable(true);
  progress->Show();
  ASSERT_EQ(dynamic_cast<QtProgressWindow&>(*progress).Dialog()->parentWidget(), &p.window);
  QStringList asked;
  const auto answer = [&](QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [&asked, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      asked << box->text();
      box->button(button)->click();
    });
  };
  // The program's close and the window manager's (its close box) ask alike.
  const std::function<bool()> closes[] = {[&] { return p.window.close(); },
                                          [&] { return CloseAsTheWindowManager(p.window); }};
  for (const std::function<bool()>& close : closes) {
    asked.clear();
    answer(QMessageBox::No);
    EXPECT_FALSE(close());
    EXPECT_EQ(asked, QStringList{QtMainWindow::kStopRunQuestion});
    EXPECT_FALSE(progress->CancelRequested());
    EXPECT_TRUE(p.window.isVisible());
  }

  answer(QMessageBox::Yes);
  EXPECT_FALSE(p.window.close());
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(progress->CancelRequested());
  // Still open while the run unwinds; closed once its window is gone.
  QApplication::processEvents();
  EXPECT_TRUE(p.window.isVisible());
  progress.reset();
  const QDeadlineTimer limit(WaitLimit());
  while (p.window.isVisible() && !limit.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  EXPECT_FALSE(p.window.isVisible()) << "waited " << WaitLimit().count() << " ms for the main window to close";
}

}  // namespace
}  // namespace kauri::qt
