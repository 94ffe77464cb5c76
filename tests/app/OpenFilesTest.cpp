/*
 * Drives a started application from outside and checks what opening, listing, converting and
 * saving files leaves behind. Each test builds a StartedApp of its own; where input files are
 * needed they go into a TempFolder first, so paths are real and lists start empty. Actions run
 * through s.FileOpen, frame commands or direct calls on s.app, and the results are read from the
 * application's lists and documents, the window's children and the messages recorded by s.ui.
 * Answers to dialogs are queued before the command that asks for them, in the order it asks; with
 * nothing queued the dialog counts as cancelled. Messages are often compared as a whole list, so a
 * surplus message fails a test as much as a wrong one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "app/CommandIds.h"
#include "app/FormCalcDistView.h"
#include "app/FormKauriView.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;

// A square matrix in Phylip form: the count, then one named row per object. It is symmetric with a
// zero diagonal, with a-b = 1, a-c = 2 and b-c = 3, so the reader's checks on row length and
// diagonal pass.
const char* const kPhylip3 = "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n";

// MatrixNameList grows with each reading while m_registry is keyed so that the same path shares
// one entry. After two readings there are two names and two windows, but a registry of size 1.
TEST(Registry, ReadingAFileTwiceListsItTwiceAndKeepsOneEntry) {
  TempFolder folder;
  const std::string path = folder.Write("m.phy", kPhylip3);
  StartedApp s;
  EXPECT_EQ(s.app.ReadDistanceMatrix(path), 1);
  EXPECT_EQ(s.app.ReadDistanceMatrix(path), 1);
  EXPECT_EQ(s.app.MatrixNameList, (std::vector<std::string>{path, path}));
  EXPECT_EQ(s.app.m_registry.size(), 1u);
  EXPECT_EQ(s.app.m_strLastOpened, CKauri14App::DisplayName(path));
  EXPECT_EQ(s.window.Children().size(), 2u);
  ASSERT_NE(s.app.MatrixByName(path), nullptr);
  // Names are counted from zero here, so index 2 is the third object, c.
  EXPECT_EQ((*s.app.ObjectNamesByName(CKauri14App::DisplayName(path)))[2], "c");
}

// The two paths differ only in the folder letter and so have equal length. Display names are
// padded to that length, which makes them identical; only the full path can tell the matrices
// apart.
TEST(Registry, TwoFilesOfOneDisplayNameAreKeptApart) {
  TempFolder folder;
  const std::string first = folder.Write("a/m.phy", kPhylip3);
  const std::string second = folder.Write("b/m.phy", "2\nx 0 7\ny 7 0\n");
  StartedApp s;
  ASSERT_EQ(s.app.ReadDistanceMatrix(first), 1);
  ASSERT_EQ(s.app.ReadDistanceMatrix(second), 1);
  const std::vector<std::string> shown = s.app.MatrixDisplayNames();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(shown[0].substr(0, 5), "m.phy");
  EXPECT_EQ(shown[0].size(), first.size());  // blanks up to the path's length
  // Element 0 holds the number of objects, 3 for the first file and 2 for the second, which proves
  // that each path leads to its own matrix.
  EXPECT_EQ(s.app.MatrixByName(first)->at(0), 3);
  EXPECT_EQ(s.app.MatrixByName(second)->at(0), 2);
}

// No layout command is run, so the starting layout applies. A first line with two numbers (5 100)
// means sequences, one number (3) means a matrix, and 0 7 is refused as neither.
TEST(FileOpen, ThePhylipDecisionBetweenSequencesAndMatrices) {
  struct Case {
    const char* what;
    std::string text;
    int matrices, sequenceFiles;
    std::string message;  // "%s" stands for the path
  };
  const Case cases[] = {
      {"sequences", "5 100\nx ACGT\n", 0, 1, ""},
      {"matrix", kPhylip3, 1, 0, ""},
      {"count 0 and 7", "0 7\n", 0, 0, "The file %s is not in the Phylip format."},
      {"no numbers", "hello\n", 0, 0,
       "Bad file format. Check the Data Format menu or use an appropriate command to open a Newick file."},
      // Begins as a saved document but holds no version tag.
      {"saved document", "\x2A\xFB\x01\x02", 0, 0, "Bad file format"},
  };
  // The application is rebuilt for each case, so the expected counts are totals and not
  // differences from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.Write("f.txt", c.text);
    StartedApp s;
    s.FileOpen(path);
    EXPECT_EQ(s.app.MatrixNameList.size(), static_cast<std::size_t>(c.matrices));
    EXPECT_EQ(s.app.SequenceFileList.count, c.sequenceFiles);
    std::string message = c.message;
    // Only the first placeholder is replaced, and its two characters give way to the whole path.
    // Messages without one pass through unchanged.
    if (const std::size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
    if (message.empty()) {
      EXPECT_TRUE(s.ui.Messages().empty());
      ASSERT_EQ(s.window.Children().size(), 1u);
      EXPECT_EQ(s.window.Children()[0].title, path);
      // A sequence file also opens a window titled with its path, yet the menu stays the one for
      // no document; only the matrix switches to the grid menu.
      EXPECT_EQ(s.window.ActiveMenuResource(), c.sequenceFiles != 0 ? cmd::kMenuNoDocument : cmd::kMenuMatrixGrid);
    } else {
      ASSERT_EQ(s.ui.Messages().size(), 1u);
      EXPECT_EQ(s.ui.Messages()[0].text, message);
      EXPECT_TRUE(s.window.Children().empty());
    }
  }
}

TEST(FileOpen, OtherLayoutsGoStraightToTheReaderAndCancelDoesNothing) {
  TempFolder folder;
  const std::string path = folder.Write("low.txt", "5 100\n");  // two numbers: a lower triangle of n = 2
  StartedApp s;
  // The layout is chosen before opening because it decides how the text is read. In the starting
  // layout, 5 100 would announce sequences; here it becomes a matrix and the sequence list stays
  // empty.
  s.frame.RunCommand(cmd::kDataFormatFirst);
  s.FileOpen(path);
  ASSERT_EQ(s.app.MatrixNameList.size(), 1u);
  EXPECT_EQ(s.app.SequenceFileList.count, 0);
  // This one dialog belongs to the s.FileOpen above, which shows that the helper goes through the
  // file dialog and not around it.
  ASSERT_EQ(s.ui.FileDialogs().size(), 1u);
  EXPECT_EQ(s.ui.FileDialogs()[0].request.filter, "All files (*.*)|*.*||");
  EXPECT_EQ(s.ui.FileDialogs()[0].request.defaultExtension, ".*");
  s.frame.RunCommand(cmd::kFileOpen);  // no answer queued: cancelled
  EXPECT_EQ(s.app.MatrixNameList.size(), 1u);
  EXPECT_TRUE(s.ui.Messages().empty());
}

TEST(FileOpen, SequenceFilesAreKeptOnceAndAtMostFifty) {
  TempFolder folder;
  StartedApp s;
  const std::string first = folder.Write("s0.phy", "2 4\na ACGT\nb ACGA\n");
  s.FileOpen(first);
  // The second opening of the same path is refused with a message and takes no slot, so the loop
  // below still needs 49 more files to reach 50.
  s.FileOpen(first);
  ASSERT_EQ(s.ui.Messages().size(), 1u);
  EXPECT_EQ(s.ui.Messages()[0].text, "The file " + first + " is already open.");
  for (int i = 1; i < 50; ++i) {
    std::string name = std::to_string(i);
    name += ".phy";
    s.FileOpen(folder.Write(name, "2 4\na ACGT\nb ACGA\n"));
  }
  EXPECT_EQ(s.app.SequenceFileList.count, 50);
  // current is an index from zero: the fiftieth file sits at 49, while count is 50.
  EXPECT_EQ(s.app.SequenceFileList.current, 49);
  // The file is written to disk even though the application refuses it, and is opened again below
  // once there is room.
  s.FileOpen(folder.Write("s50.phy", "2 4\na ACGT\nb ACGA\n"));
  EXPECT_EQ(s.app.SequenceFileList.count, 50);
  EXPECT_EQ(s.ui.Messages().back().text, "You reached the maximum number of open files (50) !");
  // A freed slot is taken again.
  s.app.SequenceFileList.paths[7].clear();
  // A slot is free when its path is empty, whatever count says. Clearing entry 7 leaves count at
  // 50, and the new file fills that gap without raising it or moving the others.
  s.FileOpen(folder.Path("s50.phy"));
  EXPECT_EQ(s.app.SequenceFileList.current, 7);
  EXPECT_EQ(s.app.SequenceFileList.count, 50);
  EXPECT_EQ(s.app.m_strLastOpened, folder.Path("s50.phy"));
}

TEST(OpenDocumentFile, AMissingFileIsReportedOnce) {
  StartedApp s;
  // Besides returning false, the call must report the missing file itself; comparing the full list
  // below rules out a second message from another layer.
  EXPECT_FALSE(s.app.OpenDocumentFile("/no/such/file.phy"));
  EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{"File /no/such/file.phy was not found"}));
}

// The bytes of a literal, zero bytes included, without its terminator.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N includes the terminator, hence N - 1. The length is passed explicitly because building from
  // the pointer alone would stop at the first zero byte: a literal a, zero, b has N = 4 and yields
  // 3 bytes.
  return std::string(text, N - 1);
}

// Every refused file gets one message, the one that fits what is wrong with it: a file that is no
// matrix at all (bytes, a tree, prose) is a bad format; a file that begins as the layout does gets
// the reader's own message.
TEST(FileOpen, ARefusedFileGetsOneMessageThatFitsIt) {
  const char* const kBadFormat =
      "Bad file format. Check the Data Format menu or use an appropriate command to open a Newick file.";
  // One character over the limit of 20, the shortest name that must be refused.
  const std::string longName = "abcdefghijklmnopqrstu";  // 21 characters
  struct Case {
    const char* what;
    // Offsets from kDataFormatFirst select the other layouts. The cases show that the first is a
    // triangle of bare numbers, and that + 3 is a triangle with a name at the head of each row.
    CommandId layout;  // the Data Format command chosen first
    std::string bytes;
    std::string message;
  };
  // The first five cases share the bad-format message; the rest look enough like their layout to
  // get a specific one. In the last case 8 numbers stand where a 3 by 3 square needs 9. The first
  // literal is split after \x7f because a hexadecimal escape takes in all hex digits that follow,
  // and the E of ELF is one.
  const std::vector<Case> cases = {
      {"program bytes", cmd::kPhylipFormat,
       Bytes("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0 \x10\0\0"), kBadFormat},
      {"image bytes", cmd::kPhylipFormat, Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"), kBadFormat},
      {"bytes that begin with digits", cmd::kDataFormatFirst, Bytes("12 3\0\x05\x07 4 5"), kBadFormat},
      {"a Newick tree", cmd::kPhylipFormat, "((A:0.1,B:0.2):0.3,C:0.1,D:0.2);\n", kBadFormat},
      {"prose with long words", cmd::kDataFormatFirst + 4, "Phylogenetically-speaking, nothing here\n", kBadFormat},
      {"a long name", cmd::kPhylipFormat, "2\n" + longName + " 0 1\nb 1 0\n",
       "Names of objects must not exceed 20 characters"},
      {"a late long name", cmd::kDataFormatFirst + 3, "a\nb 1\n" + longName + " 2 3\n",
       "Names of objects must not exceed 20 characters"},
      {"a letter among the numbers", cmd::kPhylipFormat, "3\na 0 1 2\nb 1 0 x\nc 2 3 0\n", "Incorrect data file"},
      {"a value beyond the doubles", cmd::kPhylipFormat, "3\na 0 1 2\nb 1 0 1e400\nc 2 3 0\n",
       "Incorrect data file"},
      {"a letter in a triangle", cmd::kDataFormatFirst, "1 x 3\n", "Incorrect data file"},
      {"a short row", cmd::kPhylipFormat, "3\na 0 1\nb 1 0 3\nc 2 3 0\n", "Number of data in row 1 is different of 3"},
      {"a diagonal", cmd::kPhylipFormat, "2\na 0 1\nb 1 5\n",
       "Incorrect data file or format specified.\n    D[2][2] is not equal to 0."},
      {"a count that is no number", cmd::kPhylipFormat, "-x\na 0 1\nb 1 0\n", "It is not a correct PHYLIP file format"},
      {"too few numbers", cmd::kDataFormatFirst + 1, "0 1 2\n1 0 3\n2 3\n",
       "Incorrect data file or format specified. Check the Data Format menu."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.Write("bad.dat", c.bytes);
    StartedApp s;
    // The layout must be set before the file is opened, since the same bytes can fail for
    // different reasons under different layouts.
    s.frame.RunCommand(c.layout);
    s.FileOpen(path);
    EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{c.message}));
    // A refusal has to leave no trace: neither a registered name nor an empty window may remain
    // from a reading that broke off halfway.
    EXPECT_TRUE(s.app.MatrixNameList.empty());
    EXPECT_TRUE(s.window.Children().empty());
  }
}

TEST(StartUp, AMatrixOnTheCommandLineOpensInItsGridAndStaysRegistered) {
  TempFolder folder;
  const std::string path = folder.Write("start.phy", kPhylip3);
  StartedApp s({path});
  EXPECT_TRUE(s.started);
  EXPECT_EQ(s.app.MatrixNameList, (std::vector<std::string>{path}));
  ASSERT_EQ(s.window.Children().size(), 1u);
  EXPECT_EQ(s.window.ActiveMenuResource(), cmd::kMenuMatrixGrid);
  // The window kind is passed in by hand, so this tests the rule for a grid window without relying
  // on which window the frame considers active.
  EXPECT_TRUE(RuleEnables(cmd::kReconstructTree, s.app.Enabling(ActiveWindowKind::MatrixGrid)));
  // It went to the recent files under the program's key.
  EXPECT_EQ(s.settings.Key(), "Orvane");
  EXPECT_EQ(s.settings.Read("Recent File List", "File1"), std::optional<std::string>(path));
  // The menu text is the position with an ampersand before the digit, which makes it the access
  // key, followed by the path.
  EXPECT_EQ(s.window.RecentFiles(), (std::vector<std::string>{"&1 " + path}));
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kFileRecentFirst).enabled);
  // The list holds one file, so the command for the second position has nothing to open and is
  // disabled.
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileRecentFirst + 1).enabled);
}

TEST(RecentFiles, ReopenAFileAndForgetOneThatIsGone) {
  TempFolder folder;
  const std::string path = folder.Write("r.phy", kPhylip3);
  StartedApp s;
  s.FileOpen(path);
  ASSERT_EQ(s.app.RecentFiles().Count(), 1);
  s.frame.RunCommand(cmd::kFileRecentFirst);
  // Reopening reads the file again and adds its name a second time, as any repeated reading does.
  EXPECT_EQ(s.app.MatrixNameList.size(), 2u);
  std::filesystem::remove(path);
  // The entry is dropped only when opening it fails: the file was removed from disk, but the list
  // learns of that here.
  s.frame.RunCommand(cmd::kFileRecentFirst);
  EXPECT_EQ(s.app.RecentFiles().Count(), 0);
  EXPECT_EQ(s.ui.MessageTexts().back(), "File " + path + " was not found");
}

// A file named relative to the folder the program started in is listed by its absolute path: it
// reopens from the list after the current folder changed, and naming it again does not list it twice.
TEST(RecentFiles, ARelativePathIsListedAbsoluteAndOnce) {
  TempFolder folder;
  const std::string path = folder.Write("data/r.phy", kPhylip3);
  // The current folder belongs to the whole process, so it is remembered here and put back at the
  // end; otherwise later tests would start inside a temporary folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  // This comes before the application starts because r.phy on its command line is resolved against
  // the current folder.
  std::filesystem::current_path(folder.Path("data"));
  {
    StartedApp s({"r.phy"});
    ASSERT_EQ(s.app.MatrixNameList.size(), 1u);
    EXPECT_EQ(s.app.RecentFiles().Paths(), (std::vector<std::string>{path}));
    s.FileOpen(path);
    // The dots are resolved before paths are compared, so this spelling matches the entry already
    // in the list.
    s.FileOpen("../data/./r.phy");
    EXPECT_EQ(s.app.RecentFiles().Paths(), (std::vector<std::string>{path}));
    // From the parent folder a bare r.phy would not be found, so the command below succeeds only
    // if the absolute path was stored.
    std::filesystem::current_path(folder.Path("."));
    s.frame.RunCommand(cmd::kFileRecentFirst);
    // Four readings: the command line, the two s.FileOpen calls and the recent file. The name list
    // counts each one, while the recent list keeps a single entry.
    EXPECT_EQ(s.app.MatrixNameList.size(), 4u);
    EXPECT_EQ(s.app.RecentFiles().Paths(), (std::vector<std::string>{path}));
    EXPECT_EQ(s.settings.Read("Recent File List", "File1"), std::optional<std::string>(path));
  }
  std::filesystem::current_path(previous);
}

// A folder, a FIFO without a writer, a device or a file that cannot be read, named where a file
// is read, gets the reader's message that it cannot be opened with what the path names or why it
// cannot be read on its next line, through every way of opening, at once and nothing more.
TEST(OpenDocumentFile, WhatIsNotARegularFileIsRefusedAsUnopenable) {
  TempFolder folder;
  const std::string fifo = folder.Path("pipe");
  // Opening a FIFO for reading normally waits until a writer appears, so code that opens before
  // checking the kind would hang the test. Mode 0600 gives the owner access, so the refusal is not
  // a matter of permissions.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Target {
    const char* what;
    std::string path;
    // The second line of the expected message. The first three reasons name the kind of object;
    // the fourth is the system's text for a read that failed on a file that did open.
    std::string reason;
  };
  std::filesystem::create_directory(folder.Path("sub"));
  // The memory of the process, read from its start, where nothing is mapped: a regular file
  // whose read fails.
  const Target targets[] = {{"folder", folder.Path("sub"), "Is a directory."},
                            {"fifo", fifo, "Is a FIFO, not a regular file."},
                            {"device", "/dev/zero", "Is a device, not a regular file."},
                            {"unreadable", "/proc/self/mem", "Input/output error."}};
  for (const Target& target : targets) {
    SCOPED_TRACE(target.what);
    const std::string& path = target.path;
    const std::string notFound = "File " + path + " was not found\n" + target.reason;
    {
      StartedApp s({path});
      // A bad path on the command line does not stop the program: it starts, reports the file and
      // shows no window.
      EXPECT_TRUE(s.started);
      EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{notFound}));
      EXPECT_TRUE(s.window.Children().empty());
    }
    {
      StartedApp s;
      // The wording depends on the way in. This call, in the starting layout, yields the message
      // that the path cannot be open; the same call after choosing a matrix layout, and the Newick
      // command, both say it was not found. The reason on the next line is the same in all three.
      s.FileOpen(path);
      s.frame.RunCommand(cmd::kDataFormatFirst);
      s.FileOpen(path);
      s.ui.QueueFileName(path);
      s.frame.RunCommand(cmd::kOpenNewickFile);
      EXPECT_EQ(s.ui.MessageTexts(),
                (std::vector<std::string>{path + " cannot be open.\n" + target.reason, notFound, notFound}));
      EXPECT_TRUE(s.window.Children().empty());
      // Files enter the recent list only after they open, so three failed attempts leave it empty.
      EXPECT_EQ(s.app.RecentFiles().Count(), 0);
    }
  }
  // A recent file that has become a folder or a FIFO is refused and leaves the list.
  for (const bool asFifo : {false, true}) {
    SCOPED_TRACE(asFifo);
    const std::string path = folder.Write("recent.phy", kPhylip3);
    StartedApp s;
    // The path must still be a regular file at this point so that it gets into the recent list; it
    // is swapped for a folder or FIFO afterwards.
    s.FileOpen(path);
    ASSERT_EQ(s.app.RecentFiles().Count(), 1);
    std::filesystem::remove(path);
    if (asFifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    s.frame.RunCommand(cmd::kFileRecentFirst);
    EXPECT_EQ(s.ui.MessageTexts().back(), "File " + path + " was not found\n" +
                                              (asFifo ? "Is a FIFO, not a regular file." : "Is a directory."));
    EXPECT_EQ(s.app.RecentFiles().Count(), 0);
    // The window left is the one from the first, successful opening; the refused reopening neither
    // closes it nor adds another.
    EXPECT_EQ(s.window.Children().size(), 1u);
    // Clears the name for the next round, where a regular file is written to the same path. An
    // empty folder can be removed by this call too.
    std::filesystem::remove(path);
  }
}

TEST(CommandEnabling, WhatTheListsOfTheApplicationEnable) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::string file;
    // One column per command checked below. A sequence file enables the model commands and also
    // tree, complete transfer and transfer type, but not the reticulogram, partial data or partial
    // transfer; a matrix enables all of these except the models.
    bool tree, reticulogram, partial, complete, partialTransfer, transferType, model;
  };
  const Case cases[] = {
      {"nothing open", "", false, false, false, false, false, false, false},
      {"one matrix", kPhylip3, true, true, true, true, true, true, false},
      {"one sequence file", "2 4\na ACGT\nb ACGA\n", true, false, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartedApp s;
    // An empty text means no file is opened at all, which gives the state just after starting.
    if (!c.file.empty()) s.FileOpen(folder.Write(std::string(c.what) + ".phy", c.file));
    // The state is taken after the file is opened, because it reflects the lists and the active
    // window at the time of the call.
    const EnablingState state = s.app.Enabling(s.frame.ActiveWindow());
    EXPECT_EQ(RuleEnables(cmd::kReconstructTree, state), c.tree);
    EXPECT_EQ(RuleEnables(cmd::kReconstructReticulogram, state), c.reticulogram);
    EXPECT_EQ(RuleEnables(cmd::kReconstructTreeFromPartialData, state), c.partial);
    EXPECT_EQ(RuleEnables(cmd::kHgtCompleteTransfer, state), c.complete);
    EXPECT_EQ(RuleEnables(cmd::kHgtPartialTransfer, state), c.partialTransfer);
    EXPECT_EQ(RuleEnables(cmd::kHgtTransferType, state), c.transferType);
    for (CommandId id = cmd::kSequenceModelFirst; id <= cmd::kSequenceModelLast; ++id)
      EXPECT_EQ(RuleEnables(id, state), c.model);
    // Always there, whatever is open.
    for (CommandId id : {cmd::kFileOpen, cmd::kOpenNewickFile, cmd::kPhylipFormat, cmd::kAppAbout})
      EXPECT_TRUE(s.frame.QueryCommand(id).enabled) << id;
    // The transfer commands follow their rules.
    EXPECT_EQ(s.frame.QueryCommand(cmd::kHgtPartialTransfer).enabled, c.partialTransfer);
    // The rules were checked directly above; here the same answers must come through the frame,
    // which is what menus ask.
    EXPECT_EQ(s.frame.QueryCommand(cmd::kHgtCompleteTransfer).enabled, c.complete);
    EXPECT_EQ(s.frame.QueryCommand(cmd::kHgtTransferType).enabled, c.transferType);
  }
}

TEST(MatrixGrid, CellsWidthsAndAlignmentsOfAThreeObjectMatrix) {
  TempFolder folder;
  StartedApp s;
  // The value -99 marks a missing distance and is shown as a question mark. The value -99.5 is
  // there to show that only -99 itself counts as missing, not whatever lies below it.
  s.FileOpen(folder.Write("g.phy", "3\na 0 -99 2\nb -99 0 -99.5\nc 2 -99.5 0\n"));
  ASSERT_EQ(s.window.Children().size(), 1u);
  const GridSource* grid = s.window.Children()[0].client->Grid();
  ASSERT_NE(grid, nullptr);
  // Three objects plus one fixed row and one fixed column for the names make 4 by 4, so object i
  // sits at index i counted from 1.
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->ColumnCount(), 4);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->FixedColumns(), 1);
  const std::vector<std::vector<std::string>> cells = {
      {"Dissimilarity D", "a", "b", "c"},
      {"a", "0.000000", "?", "2.000000"},
      {"b", "?", "0.000000", "-99.500000"},
      {"c", "2.000000", "-99.500000", "0.000000"},
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid->CellText(r, c), cells[r][c]) << r << "," << c;
  EXPECT_EQ(grid->Alignment(0, 0), CellAlignment::RightBottom);
  EXPECT_EQ(grid->Alignment(2, 0), CellAlignment::RightBottom);
  // Missing values are centred, while the ordinary number at (1, 3) keeps the default alignment.
  // Both halves of the symmetric pair are checked.
  EXPECT_EQ(grid->Alignment(1, 2), CellAlignment::CenterBottom);
  EXPECT_EQ(grid->Alignment(2, 1), CellAlignment::CenterBottom);
  EXPECT_EQ(grid->Alignment(1, 3), CellAlignment::Default);
  // The cast drops the fraction: a column width of 101 would give 121 for the name column, not
  // 121.2 or 122.
  EXPECT_EQ(grid->ColumnWidth(0), static_cast<int>(1.2 * grid->ColumnWidth(1)));
  // A grid saves nothing.
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileSave).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileSaveAs).enabled);
}

TEST(MatrixGrid, ThreeHundredObjectsInAGridThreeHundredAndOneAsText) {
  TempFolder folder;
  for (int n : {300, 301}) {
    SCOPED_TRACE(n);
    std::string text;
    // A triangle without its diagonal has n(n-1)/2 values: 44850 for 300 objects and 45150 for
    // 301. The file states no count, so the reader has to derive n from the number of values.
    for (int i = 0; i < n * (n - 1) / 2; ++i) text += "1 ";
    StartedApp s;
    s.frame.RunCommand(cmd::kDataFormatFirst);
    s.FileOpen(folder.Write("big" + std::to_string(n) + ".txt", text));
    ASSERT_EQ(s.window.Children().size(), 1u);
    if (n == 300) {
      EXPECT_EQ(s.window.ActiveMenuResource(), cmd::kMenuMatrixGrid);
      EXPECT_NE(s.app.m_pMatrixGridDoc, nullptr);
    } else {
      EXPECT_EQ(s.window.ActiveMenuResource(), cmd::kMenuComputation);
      ASSERT_NE(s.app.m_pResultDoc, nullptr);
      // Above 300 objects the matrix goes to the result document, marked by its own kind and
      // holding the object count and data path.
      EXPECT_EQ(s.app.m_pResultDoc->m_nKind, kKindLargeMatrix);
      EXPECT_EQ(s.app.m_pResultDoc->m_nObjects, 301);
      EXPECT_EQ(s.app.m_pResultDoc->m_strDataPath, folder.Path("big301.txt"));
      EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileSave).enabled);
      // Listed as text by its window's view, not in a grid.
      EXPECT_EQ(s.app.m_pResultDoc->Grid(), nullptr);
      EXPECT_NE(s.app.m_pResultDoc->ActiveView(), nullptr);
    }
  }
}

TEST(TextGrid, LinesInPiecesOfNinetyNineAndAnUnreadableFile) {
  TempFolder folder;
  StartedApp s;
  CFormCalcDistView view;
  // One file covers the cases of splitting: a tab becomes a blank, the carriage return is dropped,
  // 150 characters break into 99 and 51, and a last line without a line end still counts. That
  // makes four rows from three lines.
  view.OnInitialUpdate(folder.Write("t.txt", "one\ttwo\r\n" + std::string(150, 'x') + "\nlast"), s.ui);
  ASSERT_EQ(view.RowCount(), 4);
  EXPECT_EQ(view.CellText(0, 0), "one two");
  EXPECT_EQ(view.CellText(1, 0), std::string(99, 'x'));
  EXPECT_EQ(view.CellText(2, 0), std::string(51, 'x'));
  EXPECT_EQ(view.CellText(3, 0), "last");
  EXPECT_EQ(view.ColumnWidth(0), 15000);
  EXPECT_EQ(view.Alignment(0, 0), CellAlignment::LeftCenter);

  CFormCalcDistView missing;
  missing.OnInitialUpdate(folder.Path("none.txt"), s.ui);
  EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{folder.Path("none.txt") + " cannot be open."}));
  // A file that cannot be read still leaves a grid of 3 rows, so the row count is no sign that
  // reading succeeded.
  EXPECT_EQ(missing.RowCount(), 3);
}

TEST(OpenNewickFile, OpensATreeMapOrShowsTheParsersMessage) {
  TempFolder folder;
  StartedApp s;
  // The outermost group has three branches, so the tree is unrooted: four leaves give 2 * 4 - 3 =
  // 5 edges, namely A, B, C, D and the inner one of length 2.
  const std::string path = folder.Write("t.new", "((A:1,B:1):2,C:1,D:1);\n");
  s.ui.QueueFileName(path);
  s.frame.RunCommand(cmd::kOpenNewickFile);
  ASSERT_EQ(s.ui.FileDialogs().size(), 1u);
  EXPECT_EQ(s.ui.FileDialogs()[0].request.defaultExtension, ".new");
  // The extensions other programs give their trees, and any file.
  const std::vector<FileFilter> offered = ParseFileFilter(s.ui.FileDialogs()[0].request.filter);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].label, "Newick files (*.new;*.nwk;*.tre;*.tree)");
  EXPECT_EQ(offered[0].pattern, "*.new;*.nwk;*.tre;*.tree");
  EXPECT_EQ(offered[1].label, "All files (*.*)");
  EXPECT_EQ(offered[1].pattern, "*.*");
  ASSERT_NE(s.app.m_pMapDoc, nullptr);
  const CKauri14Doc& doc = *s.app.m_pMapDoc;
  EXPECT_EQ(doc.m_nKind, kKindTreeMap);
  EXPECT_EQ(doc.m_nObjects, 4);
  EXPECT_EQ(doc.m_nEdges, 5);
  EXPECT_EQ(doc.m_nDataFormat, kNamesSquare);
  EXPECT_EQ(doc.m_strInputFile, path);
  EXPECT_EQ((*doc.m_pNames)[2], "C");
  EXPECT_EQ(doc.GetTitle(), "Tree from the Newick file: " + path);
  // A Newick file gives a map document directly and registers no matrix.
  EXPECT_TRUE(s.app.MatrixNameList.empty());

  s.ui.QueueFileName(folder.Write("bad.new", "(A:1,B:1);;"));
  s.frame.RunCommand(cmd::kOpenNewickFile);
  s.ui.QueueFileName(folder.Path("none.new"));
  s.frame.RunCommand(cmd::kOpenNewickFile);
  EXPECT_EQ(s.ui.MessageTexts(),
            (std::vector<std::string>{
                "Incorrect Newick file format. Newick string must contain (in the end) only one ';' character.",
                "File " + folder.Path("none.new") + " was not found"}));
  // Only the first tree's window is open: neither the file with two semicolons nor the missing one
  // may add a window or close the existing one.
  EXPECT_EQ(s.window.Children().size(), 1u);
}

// A tree whose names are quoted, as other programs write them, opens with the names; its map
// saved as a Newick file and as a Kauri document opens again with the same names.
TEST(OpenNewickFile, QuotedNamesComeBackFromEverySavedForm) {
  TempFolder folder;
  StartedApp s;
  // The leading bracket is a comment the parser has to skip. Inside quotes a doubled quote stands
  // for one, and brackets and commas belong to the name instead of the tree's structure.
  const char* const tree = "[&U] (('Homo sapiens':0.1,'Pan_troglodytes':0.2):0.05,'O''Brien':0.3,'x(1), y':0.1);\n";
  s.ui.QueueFileName(folder.Write("quoted.tree", tree));
  s.frame.RunCommand(cmd::kOpenNewickFile);
  // The text after << is evaluated only when the assertion fails, and then there is at least one
  // message, so front() is not called on an empty list.
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  ASSERT_NE(s.app.m_pMapDoc, nullptr);
  CKauri14Doc& doc = *s.app.m_pMapDoc;
  // Blanks become underscores on reading, so a saved name contains no blank; the other characters
  // are kept, and the apostrophe appears once.
  const std::vector<std::string> names = {"Homo_sapiens", "Pan_troglodytes", "O'Brien", "x(1),_y"};
  EXPECT_EQ(*doc.m_pNames, names);
  // Works on a copy, so the documents keep their order. It is used for the Newick round trip,
  // where leaves may come back in another order; the Kauri document is compared unsorted because
  // it must keep the order too.
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  s.window.Paint(doc.Window());
  const std::string newick = folder.Path("back.nwk");
  s.ui.QueueFileName(newick);
  s.frame.RunCommand(cmd::kSaveNewick);
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  const std::string kri = folder.Path("back.kri");
  ASSERT_TRUE(s.app.SaveDocument(doc, kri));

  s.ui.QueueFileName(newick);
  s.frame.RunCommand(cmd::kOpenNewickFile);
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  // m_pMapDoc now points to the newly opened document, which ensures that the names compared next
  // come from the saved file and not from the map still in memory.
  ASSERT_NE(s.app.m_pMapDoc, &doc);
  EXPECT_EQ(sorted(*s.app.m_pMapDoc->m_pNames), sorted(names));

  ASSERT_TRUE(s.app.OpenDocumentFile(kri));
  // The newest document is at the back of the list. The cast gives null for another type, which
  // the assertion below catches before the pointer is used.
  const auto* reopened = dynamic_cast<const CKauri14Doc*>(s.app.Documents().back().get());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(*reopened->m_pNames, names);
}

TEST(Windows, ClosingAWindowForgetsItsDocumentButNotItsMatrix) {
  TempFolder folder;
  StartedApp s;
  s.FileOpen(folder.Write("w.phy", kPhylip3));
  ASSERT_EQ(s.window.Children().size(), 1u);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kFileClose).enabled);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kWindowSplit).enabled);
  s.frame.RunCommand(cmd::kWindowSplit);
  s.frame.RunCommand(cmd::kPrevPane);
  EXPECT_EQ(s.window.Splits(), 1);
  EXPECT_EQ(s.window.PreviousPanes(), 1);
  s.frame.RunCommand(cmd::kFileClose);
  EXPECT_TRUE(s.window.Children().empty());
  EXPECT_TRUE(s.app.Documents().empty());
  EXPECT_EQ(s.app.m_pMatrixGridDoc, nullptr);
  // The matrix belongs to the application and not to its window: closing the window clears the
  // document pointer and list, but the matrix stays registered for later commands.
  EXPECT_EQ(s.app.MatrixNameList.size(), 1u);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileClose).enabled);
}

TEST(SequenceModel, TheCommandComputesWritesAndOpensTheDistanceMatrix) {
  TempFolder folder;
  StartedApp s;
  s.FileOpen(folder.Write("three.phy", "3 10\na ACGTACGTAC\nb ACGTACGTAA\nc ACGTACGAAA\n"));
  ASSERT_EQ(s.app.SequenceFileList.count, 1);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kSequenceModelFirst).enabled);
  const std::string target = folder.Path("three-distances.txt");
  // The command asks twice, first in its options dialog and then for the file to write, so both
  // answers must be waiting before it runs.
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.ui.QueueFileName(target);
  s.frame.RunCommand(cmd::kSequenceModelFirst);  // uncorrected distances
  EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  ASSERT_EQ(s.ui.Dialogs().size(), 1u);
  EXPECT_EQ(s.ui.Dialogs()[0].result, DialogResult::Ok);
  // The written file is read back as a matrix and registered.
  ASSERT_EQ(s.app.MatrixNameList, (std::vector<std::string>{target}));
  const RegisteredMatrix* read = s.app.FindMatrix(target);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->n, 3);
  const PackedDistances& d = *read->matrix;
  // Uncorrected distance is the share of differing sites: a and b differ in 1 of 10 (0.1), a and c
  // in 2 (0.2), b and c in 1 (0.1). PackedIndex counts objects from 1, and the tolerance allows
  // for digits lost when the values pass through a text file.
  EXPECT_NEAR(d[PackedIndex(1, 2, 3)], 0.1, 1e-5);
  EXPECT_NEAR(d[PackedIndex(1, 3, 3)], 0.2, 1e-5);
  EXPECT_NEAR(d[PackedIndex(2, 3, 3)], 0.1, 1e-5);

  // Cancelling the dialog computes nothing.
  s.frame.RunCommand(cmd::kSequenceModelFirst + 1);
  EXPECT_EQ(s.app.MatrixNameList.size(), 1u);
}

// Sequence files allow names of 20 characters: the distance file written from them opens in its
// grid, a tree runs on it, and its Newick file opens again, every name whole.
TEST(SequenceModel, NamesOfTwentyCharactersSurviveEveryFileKauriWrites) {
  const std::vector<std::string> names = {"Agathis_australis_NZ", "Wollemia_nobilis_NSW", "Araucaria_araucana_C",
                                          "Podocarpus_totara_NZ"};
  TempFolder folder;
  StartedApp s;
  std::string sequences = "4 12\n";
  // Each sequence differs from the one before it at one further site, so pairs differ at 1 to 3 of
  // 12 sites. No distance is zero, and the largest share, 0.25, is well below the 0.75 at which
  // the Jukes-Cantor formula has no value.
  const char* const sites[] = {"ACGTACGTACGT", "ACGTACGTACGA", "ACGTACGAACGA", "ACGAACGAACGA"};
  for (int i = 0; i < 4; ++i) sequences += names[i] + " " + sites[i] + "\n";
  s.FileOpen(folder.Write("twenty.phy", sequences));
  const std::string distances = folder.Path("twenty-distances.txt");
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.ui.QueueFileName(distances);
  s.frame.RunCommand(cmd::kSequenceModelFirst + 1);  // Jukes-Cantor
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  const RegisteredMatrix* read = s.app.FindMatrix(distances);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*read->names, names);
  ASSERT_NE(s.app.m_pMatrixGridDoc, nullptr);
  // The sequence file's window came first, so the grid is in the last child.
  const GridSource* grid = s.window.Children().back().client->Grid();
  ASSERT_NE(grid, nullptr);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(grid->CellText(0, i), names[i - 1]);
    EXPECT_EQ(grid->CellText(i, 0), names[i - 1]);
  }

  s.ui.QueueDialog(RecordingUi::PressOk());
  s.frame.RunCommand(cmd::kReconstructTree);
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  ASSERT_NE(s.app.m_pMapDoc, nullptr);
  // rfind limited to position 0 tests for a prefix. The blank after the file name belongs to the
  // padding of the display name, whose length depends on the temporary path, so the rest is not
  // compared.
  EXPECT_EQ(s.app.m_pMapDoc->m_strInputFile.rfind("twenty-distances.txt ", 0), 0u);  // the matrix's display name
  EXPECT_EQ(*s.app.m_pMapDoc->m_pNames, names);
  s.window.Paint(s.app.m_pMapDoc->Window());
  const std::string newick = folder.Path("twenty.new");
  s.ui.QueueFileName(newick);
  s.frame.RunCommand(cmd::kSaveNewick);
  // The same path is queued a second time because the first answer was used up by the save
  // command.
  s.ui.QueueFileName(newick);
  s.frame.RunCommand(cmd::kOpenNewickFile);
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.MessageTexts().front();
  ASSERT_NE(s.app.m_pMapDoc, nullptr);
  // Confirms that the current map is the one read from the Newick file; otherwise the names below
  // would be compared with the map they came from.
  EXPECT_EQ(s.app.m_pMapDoc->m_strInputFile, newick);
  std::vector<std::string> reread = *s.app.m_pMapDoc->m_pNames;
  std::sort(reread.begin(), reread.end());
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(reread, sorted);
}

}  // namespace
}  // namespace kauri
