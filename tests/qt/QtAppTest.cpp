/*
 * Starts the whole application on a real Qt main window, with a recording user interface that
 * supplies the file names, and checks what the windows, menus and grids then show. A test writes
 * its input into a Folder, passes the path to a Program as a command line argument and from there
 * on triggers the window's actions. The Folder is declared before the Program, so the program has
 * closed its windows before the files are removed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QFontInfo>
#include <QHeaderView>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/KauriCommands.h"
#include "app/MainFrm.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"
#include "platform/qt/QtGrid.h"
#include "platform/qt/QtMainWindow.h"

namespace kauri::qt {
namespace {

struct Folder {
  Folder() {
    std::random_device seed;
    path = std::filesystem::temp_directory_path() / ("kauri-qt-test-" + std::to_string(seed()));
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    // Without the error code remove_all could throw, and an exception leaving a destructor would
    // end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    // The unnamed stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
  std::filesystem::path path;
};

struct Program {
  explicit Program(std::vector<std::string> arguments) {
    window.SetCommandTarget(&frame);
    // Kept in a field because gtest's ASSERT macros cannot be used in a constructor; each test
    // asserts it right afterwards.
    started = app.InitInstance(window, arguments);
  }
  // The child windows close while the app and the frame still exist. The frame, declared last, is
  // destroyed before the window, so the window has to let go of it here.
  ~Program() {
    window.MdiArea()->closeAllSubWindows();
    window.SetCommandTarget(nullptr);
  }

  RecordingUi ui;
  InMemorySettings settings;
  CKauri14App app{ui, &settings};
  QtMainWindow window{KauriCommandTable()};
  CMainFrame frame{app, window};
  bool started = false;
};

// Each column of a grid is as wide as its widest text (names, numbers of every size, "?") or
// its own width, whichever is more, in every pane: the widths fitting each column to its cells
// gives, measured once for the window.
TEST(QtApp, AMatrixGridFitsEachColumnToItsTextsInEveryPane) {
  Folder folder;
  const int n = 40;
  std::mt19937 rng(3);
  std::string text = std::to_string(n) + "\n";
  for (int i = 1; i <= n; ++i) {
    // Row 1 is named "i1", row 2 "name_1942" and row 4 sixteen W's and a 4; the row number at the
    // end keeps the names distinct.
    text += (i % 4 == 0 ? "WWWWWWWWWWWWWWWW" : i % 4 == 1 ? "i" : "name_" + std::to_string(i * 97));
    text += std::to_string(i) + " ";
    for (int j = 1; j <= n; ++j) {
      // Off the diagonal, a multiple of 23 becomes -99, which the grid shows as "?", any other
      // multiple of 5 becomes a negative whole number, and the rest get a decimal point. The
      // remainder is not padded with zeros, so 1234007 is written 1234.7.
      const int v = static_cast<int>(rng() % 4000000);
      if (i == j) {
        text += "0";
      } else if (v % 23 == 0) {
        text += "-99";
      } else if (v % 5 == 0) {
        text += '-';
        text += std::to_string(v);
      } else {
        text += std::to_string(v / 1000);
        text += '.';
        text += std::to_string(v % 1000);
      }
      text += ' ';
    }
    text += "\n";
  }
  Program p({folder.Write("wide.phy", text)});
  ASSERT_TRUE(p.started);
  ChildFrame* frame = p.window.Frame(p.window.ActiveChildWindow());
  ASSERT_NE(frame, nullptr);
  p.window.Action(cmd::kWindowSplit)->trigger();
  ASSERT_EQ(frame->Panes().size(), 4u);
  const GridSource* grid = p.window.Frame(p.window.ActiveChildWindow())->Model()->Source();
  QTableView reference;
  reference.setModel(frame->Model());
  // A hidden header adds nothing to a column's fitted width, so the reference measures the cells
  // alone, in the pane's own font.
  reference.horizontalHeader()->hide();
  reference.verticalHeader()->hide();
  reference.setWordWrap(false);
  reference.setFont(qobject_cast<QTableView*>(frame->Panes().front())->font());
  const int dpi = reference.logicalDpiX() > 0 ? reference.logicalDpiX() : 96;
  for (QWidget* pane : frame->Panes()) {
    auto* view = qobject_cast<QTableView*>(pane);
    ASSERT_NE(view, nullptr);
    for (int c = 0; c < grid->ColumnCount(); ++c) {
      reference.resizeColumnToContents(c);
      // The grid's own widths count 1440 to the inch: 1000 at 96 dpi gives 66 pixels, the fraction
      // dropped.
      EXPECT_EQ(view->columnWidth(c), std::max(grid->ColumnWidth(c) * dpi / 1440, reference.columnWidth(c)))
          << "column " << c;
    }
  }
}

TEST(QtApp, AMatrixOnTheCommandLineOpensItsGridAndTheMenusFollowTheActiveWindow) {
  Folder folder;
  const std::string matrix = folder.Write("start.phy", "3\nalpha 0 1 2\nbeta 1 0 -99\ngamma 2 -99 0\n");
  const std::string tree = folder.Write("t.new", "(A:1,B:2,C:3);");
  Program p({matrix});
  ASSERT_TRUE(p.started);
  ASSERT_EQ(p.window.MdiArea()->subWindowList().size(), 1);
  QMdiSubWindow* gridWindow = p.window.MdiArea()->currentSubWindow();
  ASSERT_NE(gridWindow, nullptr);
  EXPECT_EQ(gridWindow->windowTitle().toStdString(), matrix);
  EXPECT_EQ(p.window.MenuResourceShown(), cmd::kMenuMatrixGrid);

  ChildFrame* frame = p.window.Frame(p.window.ActiveChildWindow());
  ASSERT_NE(frame, nullptr);
  auto* view = qobject_cast<QTableView*>(frame->Panes().front());
  ASSERT_NE(view, nullptr);
  const QAbstractItemModel* model = view->model();
  // Three rows of data plus one row and one column for the names, so cell (1, 3) is alpha against
  // gamma.
  ASSERT_EQ(model->rowCount(), 4);
  ASSERT_EQ(model->columnCount(), 4);
  EXPECT_EQ(model->index(0, 0).data().toString(), "Dissimilarity D");
  EXPECT_EQ(model->index(0, 2).data().toString(), "beta");
  EXPECT_EQ(model->index(3, 0).data().toString(), "gamma");
  EXPECT_EQ(model->index(1, 3).data().toString(), "2.000000");
  EXPECT_EQ(model->index(2, 3).data().toString(), "?");
  EXPECT_EQ(model->index(2, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignHCenter | Qt::AlignBottom);
  // The method commands work on it at once (their rule holds), and Save is off in a grid.
  EXPECT_FALSE(p.window.Action(cmd::kFileSave)->isEnabled());
  EXPECT_TRUE(p.window.Action(cmd::kFileClose)->isEnabled());

  // Splitting shows four panes; F6 goes round them.
  p.window.Action(cmd::kWindowSplit)->trigger();
  EXPECT_EQ(frame->Panes().size(), 4u);
  p.window.Action(cmd::kWindowSplit)->trigger();
  EXPECT_EQ(frame->Panes().size(), 1u);

  // A Newick tree opens as a computation window with its own menus.
  p.ui.QueueFileName(tree);
  // The command takes the name queued just before, so the queue must be filled first.
  p.window.Action(cmd::kOpenNewickFile)->trigger();
  ASSERT_EQ(p.window.MdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(p.window.MenuResourceShown(), cmd::kMenuComputation);
  QStringList titles;
  for (QAction* action : p.window.menuBar()->actions()) titles << action->text();
  EXPECT_TRUE(titles.contains("&Edit"));

  // A sequence file is listed as text in a fixed-pitch font, so that its sites line up.
  p.ui.QueueFileName(folder.Write("seq.phy", "2 8\nalpha ACGTACGT\nbeta  ACGTTCGT\n"));
  p.window.Action(cmd::kFileOpen)->trigger();
  ChildFrame* text = p.window.Frame(p.window.ActiveChildWindow());
  ASSERT_NE(text, nullptr);
  auto* listing = qobject_cast<QTableView*>(text->Panes().front());
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->model()->index(1, 0).data().toString(), "alpha ACGTACGT");
  EXPECT_TRUE(QFontInfo(listing->font()).fixedPitch()) << QFontInfo(listing->font()).family().toStdString();
  // The grid keeps a proportional font; view was taken before the split and relies on the first
  // pane outliving it.
  EXPECT_FALSE(QFontInfo(view->font()).fixedPitch());
  p.window.MdiArea()->currentSubWindow()->close();
  QCoreApplication::processEvents();

  p.window.MdiArea()->setActiveSubWindow(gridWindow);
  EXPECT_EQ(p.window.MenuResourceShown(), cmd::kMenuMatrixGrid);

  // The close box forgets the grid's document; its matrix stays registered.
  gridWindow->close();
  QCoreApplication::processEvents();
  // Of the grid, the tree and the listing only the tree is left.
  EXPECT_EQ(p.window.MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(p.app.m_pMatrixGridDoc, nullptr);
  EXPECT_EQ(p.app.MatrixNameList.size(), 1u);
  EXPECT_EQ(p.app.Documents().size(), 1u);

  // The recent files: the matrix read at start-up.
  QAction* recent = p.window.Action(cmd::kFileRecentFirst);
  EXPECT_TRUE(recent->isVisible());
  EXPECT_EQ(recent->text().toStdString(), "&1 " + matrix);
  // The tree and the sequence file opened since then have not joined the list.
  EXPECT_FALSE(p.window.Action(cmd::kFileRecentFirst + 1)->isVisible());
}

}  // namespace
}  // namespace kauri::qt
