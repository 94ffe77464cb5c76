/*
 * Drives the application object through its main frame, with a recording window and a recording UI
 * in place of real ones. Most tests start the application, run commands by id and then compare
 * three things: the application's fields, what the window or UI recorded, and the enabled and
 * checked state the frame reports for a command. That state follows the application and the window
 * as they are when asked, so a test may change either directly and query again. Two tests build
 * the application without starting it, to see its defaults and its handlers alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/KauriCommands.h"
#include "app/MainFrm.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

// The application started on a recording window, as the program starts it.
struct Started {
  // The body runs after every member is built, so the frame already exists when InitInstance is
  // called; its result replaces the false that `started` begins with.
  explicit Started(std::vector<std::string> arguments = {}) { started = app.InitInstance(window, arguments); }

  // The order of these members matters: `app` is built from `ui`, and `frame` from `app` and
  // `window`, so each must be declared after what it takes. Destruction runs the other way, the
  // frame first.
  RecordingUi ui;
  RecordingMainWindow window;
  CKauri14App app{ui};
  CMainFrame frame{app, window};
  bool started = false;

  // The checked ids among `first` .. `first + count - 1`.
  std::vector<CommandId> Checked(CommandId first, int count) {
    // Ids come out in ascending order, so a caller can compare the result with a literal list; an
    // empty list means that nothing in the range is checked.
    std::vector<CommandId> ids;
    for (CommandId id = first; id < first + count; ++id) {
      if (frame.QueryCommand(id).checked) ids.push_back(id);
    }
    return ids;
  }
};

TEST(Kauri14App, ConstructsWithTheDefaultColorsAndPhylip) {
  RecordingUi ui;
  const CKauri14App app(ui);
  EXPECT_EQ(app.m_nObjectColor, 0);
  EXPECT_EQ(app.m_nEdgeColor, 1);
  EXPECT_EQ(app.m_nReticulationColor, 4);
  // Formats 0 to 5 are offsets from kDataFormatFirst; 6 stands for the Phylip command, whose id
  // lies outside that range.
  EXPECT_EQ(app.m_nDataFormat, 6);
  EXPECT_EQ(app.m_bStarted, 0);
}

TEST(Kauri14App, StartUpShowsTheWindowMaximisedAndMarksTheStart) {
  Started s;
  EXPECT_TRUE(s.started);
  EXPECT_EQ(s.app.m_bStarted, 1);
  EXPECT_TRUE(s.window.Shown());
  EXPECT_EQ(s.window.ShowCalls(), 1);
  EXPECT_EQ(s.window.Title(), "Kauri");
  EXPECT_EQ(s.window.StatusMessage(), "");
  EXPECT_TRUE(s.ui.Messages().empty());
}

TEST(Kauri14App, AMissingFileOnTheCommandLineIsReportedAndStartUpGoesOn) {
  // Only the first argument is taken as a file: a single message is expected below, so the second
  // is neither opened nor reported.
  Started s({"/no/such/sample.phy", "ignored"});
  EXPECT_TRUE(s.started);
  EXPECT_EQ(s.app.m_bStarted, 1);
  EXPECT_TRUE(s.window.Shown());
  EXPECT_TRUE(s.app.MatrixNameList.empty());
  EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{"File /no/such/sample.phy was not found"}));
}

TEST(Kauri14App, StartStateEnablesOnlyTheCommandsThatWork) {
  Started s;
  struct Case {
    CommandId id;
    bool enabled;
    bool checked;
  };
  // No child window is open, so commands that act on a document, such as save, print, zoom and
  // copy, are disabled. The checked colours are the constructor's defaults as offsets from the
  // first id of their set: object 0, edge 1, reticulation 4.
  const Case cases[] = {
      {cmd::kAppExit, true, false},
      {cmd::kAppAbout, true, false},
      {cmd::kViewToolbar, true, true},
      {cmd::kViewStatusBar, true, true},
      {cmd::kPhylipFormat, true, true},
      {cmd::kDataFormatFirst, true, false},
      {cmd::kObjectColorFirst, true, true},            // Black
      {cmd::kEdgeColorFirst + 1, true, true},          // Blue
      {cmd::kReticulationColorFirst + 4, true, true},  // Red
      {cmd::kReticulationColorFirst, true, false},
      {cmd::kFileOpen, true, false},
      {cmd::kOpenNewickFile, true, false},
      {cmd::kFileSave, false, false},
      {cmd::kFilePrint, false, false},
      {cmd::kFilePrintSetup, true, false},
      {cmd::kFileClose, false, false},
      {cmd::kCopyAsBitmap, false, false},
      {cmd::kRedrawMap, false, false},
      {cmd::kZoomIn, false, false},
      {cmd::kResetMap, false, false},
      {cmd::kReconstructTree, false, false},
      {cmd::kHgtTransferType, false, false},
      {cmd::kSequenceModelFirst, false, false},
      {cmd::kMultipleAlignment, true, false},
      {cmd::kHelpTopics, true, false},
      {cmd::kContextHelp, true, false},
      {cmd::kWindowCascade, false, false},
      {cmd::kFileRecentFirst, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CommandState state = s.frame.QueryCommand(c.id);
    EXPECT_EQ(state.enabled, c.enabled);
    EXPECT_EQ(state.checked, c.checked);
  }
  // Every command of the table answers, and each colour set and the formats check exactly one.
  for (const CommandInfo& c : KauriCommandTable().commands) (void)s.frame.QueryCommand(c.id);
  // The three colour sets lie one after the other, eight ids each, so 24 ids hold three checks.
  EXPECT_EQ(s.Checked(cmd::kObjectColorFirst, 24).size(), 3u);
  // Phylip is counted apart because its id is not among the six; the sum is 1 whichever format is
  // chosen.
  EXPECT_EQ(s.Checked(cmd::kDataFormatFirst, 6).size() + s.Checked(cmd::kPhylipFormat, 1).size(), 1u);
}

TEST(Kauri14App, ColorCommandsMoveTheCheckWithinTheirOwnSet) {
  Started s;
  s.frame.RunCommand(cmd::kObjectColorFirst + 2);  // Green
  EXPECT_EQ(s.app.m_nObjectColor, 2);
  // 32778 is the first object colour, 32776, plus 2. The edge colours follow from 32784 and the
  // reticulation colours from 32792.
  EXPECT_EQ(s.Checked(cmd::kObjectColorFirst, 8), (std::vector<CommandId>{32778}));
  s.frame.RunCommand(cmd::kEdgeColorFirst + 7);  // White
  EXPECT_EQ(s.app.m_nEdgeColor, 7);
  EXPECT_EQ(s.Checked(cmd::kEdgeColorFirst, 8), (std::vector<CommandId>{32791}));
  s.frame.RunCommand(cmd::kReticulationColorFirst);  // Black
  EXPECT_EQ(s.app.m_nReticulationColor, 0);
  EXPECT_EQ(s.Checked(cmd::kReticulationColorFirst, 8), (std::vector<CommandId>{32792}));
  // The other sets kept their choice.
  EXPECT_EQ(s.Checked(cmd::kObjectColorFirst, 8), (std::vector<CommandId>{32778}));
  EXPECT_EQ(s.Checked(cmd::kEdgeColorFirst, 8), (std::vector<CommandId>{32791}));
}

TEST(Kauri14App, DataFormatCommandsSetTheLayoutAndMoveTheCheck) {
  Started s;
  for (CommandId id = cmd::kDataFormatFirst; id <= cmd::kDataFormatLast; ++id) {
    SCOPED_TRACE(id);
    s.frame.RunCommand(id);
    // The field holds the offset from the first id: the third command stores 2.
    EXPECT_EQ(s.app.m_nDataFormat, id - cmd::kDataFormatFirst);
    EXPECT_EQ(s.Checked(cmd::kDataFormatFirst, 6), (std::vector<CommandId>{id}));
    EXPECT_FALSE(s.frame.QueryCommand(cmd::kPhylipFormat).checked);
  }
  s.frame.RunCommand(cmd::kPhylipFormat);
  EXPECT_EQ(s.app.m_nDataFormat, 6);
  EXPECT_TRUE(s.Checked(cmd::kDataFormatFirst, 6).empty());
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kPhylipFormat).checked);
}

TEST(Kauri14App, HandlersIgnoreIdsOutsideTheirRange) {
  RecordingUi ui;
  CKauri14App app(ui);
  // The handlers are called directly, without the frame choosing the right one by id. Taken as an
  // offset, this id would give 32784 - 32776 = 8, one past the last colour, 7.
  app.OnObjectColor(cmd::kEdgeColorFirst);
  app.OnEdgeColor(cmd::kObjectColorFirst);
  // The first id after the set, whose last is kReticulationColorFirst + 7.
  app.OnReticulationColor(cmd::kReticulationColorFirst + 8);
  app.OnDataFormat(cmd::kPhylipFormat);
  EXPECT_EQ(app.m_nObjectColor, 0);
  EXPECT_EQ(app.m_nEdgeColor, 1);
  EXPECT_EQ(app.m_nReticulationColor, 4);
  EXPECT_EQ(app.m_nDataFormat, 6);
}

TEST(Kauri14App, ToolbarAndStatusBarTogglesFollowTheWindow) {
  Started s;
  s.frame.RunCommand(cmd::kViewToolbar);
  EXPECT_FALSE(s.window.IsToolbarVisible());
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kViewToolbar).checked);
  // Hiding the bar must not disable the command, or the user could not bring it back.
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kViewToolbar).enabled);
  s.frame.RunCommand(cmd::kViewToolbar);
  EXPECT_TRUE(s.window.IsToolbarVisible());
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kViewToolbar).checked);

  s.frame.RunCommand(cmd::kViewStatusBar);
  EXPECT_FALSE(s.window.IsStatusBarVisible());
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kViewStatusBar).checked);
  // Each toggle acts on its own bar: the toolbar stays as it was.
  EXPECT_TRUE(s.window.IsToolbarVisible());
  // Hidden by other means, the toolbar reads unchecked.
  s.window.SetToolbarVisible(false);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kViewToolbar).checked);
}

TEST(Kauri14App, AboutShowsTheProgramsNameAndVersion) {
  Started s;
  s.frame.RunCommand(cmd::kAppAbout);
  ASSERT_EQ(s.ui.AboutBoxes().size(), 1u);
  EXPECT_EQ(s.ui.AboutBoxes()[0].caption, "About Kauri");
  EXPECT_EQ(s.ui.AboutBoxes()[0].text, "Kauri Version 0.1");
}

// Help Topics shows the guide that ships with the program: its sections are there and every link
// within the page has its anchor. Context help goes to the main window.
TEST(Kauri14App, HelpTopicsShowsTheUserGuideAndContextHelpGoesToTheWindow) {
  Started s;
  s.frame.RunCommand(cmd::kHelpTopics);
  // Asserted, not just expected, because the next lines index the list.
  ASSERT_EQ(s.ui.Helps().size(), 1u);
  EXPECT_EQ(s.ui.Helps()[0].first, "Kauri Help");
  // A reference into the recorded list, so all reading of the page comes before the next command
  // is run.
  const std::string& html = s.ui.Helps()[0].second;
  for (const char* section : {"Getting started", "Files and formats", "Reconstruct a tree", "Reconstruct a reticulogram",
                              "Reconstruct a tree from partial data", "Sequence models", "Result windows",
                              "Saving your work"}) {
    EXPECT_NE(html.find(section), std::string::npos) << section;
  }
  std::size_t links = 0;
  // Searching again from at + 1 steps past the link just handled, so the loop ends at the last
  // one.
  for (std::size_t at = html.find("href=\"#"); at != std::string::npos; at = html.find("href=\"#", at + 1)) {
    // The text searched for is 7 characters long, so the anchor starts at + 7 and runs to the
    // closing quote: from href="#files" it takes files.
    const std::size_t start = at + 7;
    const std::string anchor = html.substr(start, html.find('"', start) - start);
    EXPECT_NE(html.find("name=\"" + anchor + "\""), std::string::npos) << "#" << anchor;
    ++links;
  }
  // Guards the loop above, which would pass without checking anything if the page had no links.
  EXPECT_GT(links, 20u);
  // What a saved Newick file holds: lengths that read back as they were, no longer two decimals.
  EXPECT_NE(html.find("every length in the shortest decimal form that reads back as the very same"), std::string::npos);
  EXPECT_EQ(html.find("two decimals"), std::string::npos);

  s.frame.RunCommand(cmd::kContextHelp);
  EXPECT_EQ(s.window.ContextHelps(), 1);
}

TEST(Kauri14App, ExitClosesTheWindowAndDisabledCommandsDoNothing) {
  Started s;
  s.frame.RunCommand(cmd::kFileSave);
  s.frame.RunCommand(cmd::kWindowCascade);  // no child window
  s.frame.RunCommand(99999);
  // None of the three commands left a trace: no cascade, no message, and the window still open.
  EXPECT_EQ(s.window.Cascades(), 0);
  EXPECT_FALSE(s.window.Closed());
  EXPECT_TRUE(s.ui.Messages().empty());
  s.frame.RunCommand(cmd::kAppExit);
  EXPECT_TRUE(s.window.Closed());
}

TEST(Kauri14App, WindowCommandsNeedAChildWindow) {
  Started s;
  // Sets the menu resource alone, without opening a document; the frame tells the kind of the
  // active window from it.
  s.window.SetActiveMenuResource(cmd::kMenuComputation);
  EXPECT_EQ(s.frame.ActiveWindow(), ActiveWindowKind::Computation);
  s.frame.RunCommand(cmd::kWindowCascade);
  s.frame.RunCommand(cmd::kWindowTile);
  s.frame.RunCommand(cmd::kWindowArrange);
  s.frame.RunCommand(cmd::kWindowSplit);
  EXPECT_EQ(s.window.Cascades(), 1);
  EXPECT_EQ(s.window.Tiles(), 1);
  EXPECT_EQ(s.window.Arranges(), 1);
  EXPECT_EQ(s.window.Splits(), 1);
  // Save follows the computation menu; the view commands need a view.
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kFileSave).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kZoomIn).enabled);
  // Print Setup works with or without a document.
  s.frame.RunCommand(cmd::kFilePrintSetup);
  EXPECT_EQ(s.ui.PrintSetups(), 1);
}

TEST(Kauri14App, EnablingStateReflectsTheListsOfTheApplication) {
  Started s;
  EXPECT_FALSE(s.app.Enabling(ActiveWindowKind::None).matrixListed);
  EXPECT_FALSE(s.app.Enabling(ActiveWindowKind::None).sequenceFileOpen);
  // The lists are filled directly, without opening files. The sequence list keeps a count beside
  // its paths, so both are set together.
  s.app.MatrixNameList.push_back("sample.phy");
  s.app.SequenceFileList.paths.push_back("/data/seq.phy");
  s.app.SequenceFileList.count = 1;
  // The state is worked out at each call, so it sees the entries added since the calls above. The
  // window kind is the caller's argument and is handed back in `active`; no such window is open
  // here.
  const EnablingState state = s.app.Enabling(ActiveWindowKind::MatrixGrid);
  EXPECT_TRUE(state.matrixListed);
  EXPECT_TRUE(state.sequenceFileOpen);
  EXPECT_EQ(state.active, ActiveWindowKind::MatrixGrid);
}

}  // namespace
}  // namespace kauri
