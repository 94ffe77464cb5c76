/*
 * Checks which menu commands are enabled for a given application state, without starting the
 * application or opening a window. Each test builds an EnablingState by hand and compares the
 * answer for a command id with an expected value. A table covers the rules over five basic states,
 * and separate tests cover the recent-file slots, the mapping from a menu to the kind of active
 * window, and the transfer commands. Most checks ask RuleEnables, while the transfer test asks
 * IsEnabled.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandEnabling.h"
#include "app/CommandIds.h"

namespace kauri {
namespace {

using K = ActiveWindowKind;

// Fields not set here, such as recentFileCount, keep their defaults, which is why the table
// expects the first recent-file command to be disabled in all five states.
EnablingState State(bool matrix, bool sequences, K active = K::None) {
  EnablingState s;
  s.matrixListed = matrix;
  s.sequenceFileOpen = sequences;
  s.active = active;
  return s;
}

// The rule each command will follow once its feature is there.
TEST(CommandEnabling, RulesFollowMatricesSequencesAndTheActiveWindow) {
  struct Case {
    CommandId id;
    // The order must match the five checks in the loop below, since the rows are filled by
    // position. For example, false, true, true, false, false means that a listed matrix or an open
    // sequence file enables the command, but an active window alone does not.
    bool none, matrix, sequence, computation, grid;
  };
  // Columns: no matrix and no sequence file; a matrix listed; a sequence file open; a
  // computation document active; a matrix grid active (nothing listed in the last two).
  const Case cases[] = {
      {cmd::kFileOpen, true, true, true, true, true},
      {cmd::kOpenNewickFile, true, true, true, true, true},
      {cmd::kFileClose, false, false, false, true, true},
      {cmd::kFileSave, false, false, false, true, false},
      {cmd::kFileSaveAs, false, false, false, true, false},
      {cmd::kFilePrint, false, false, false, true, false},
      {cmd::kFilePrintSetup, true, true, true, true, true},
      {cmd::kSaveNewick, false, false, false, true, false},
      {cmd::kCopyAsBitmap, false, false, false, true, false},
      {cmd::kZoomIn, false, false, false, true, false},
      {cmd::kReconstructTree, false, true, true, false, false},
      {cmd::kReconstructReticulogram, false, true, false, false, false},
      {cmd::kHgtCompleteTransfer, false, true, true, false, false},
      {cmd::kHgtPartialTransfer, false, true, false, false, false},
      {cmd::kReconstructTreeFromPartialData, false, true, false, false, false},
      {cmd::kHgtTransferType, false, true, true, false, false},
      {cmd::kSequenceModelFirst, false, false, true, false, false},
      {cmd::kSequenceModelLast, false, false, true, false, false},
      {cmd::kMultipleAlignment, true, true, true, true, true},
      {cmd::kDataFormatFirst, true, true, true, true, true},
      {cmd::kPhylipFormat, true, true, true, true, true},
      {cmd::kObjectColorFirst + 2, true, true, true, true, true},
      {cmd::kReticulationColorFirst + 7, true, true, true, true, true},
      {cmd::kWindowCascade, false, false, false, true, true},
      {cmd::kWindowSplit, false, false, false, true, true},
      {cmd::kAppAbout, true, true, true, true, true},
      {cmd::kAppExit, true, true, true, true, true},
      {cmd::kFileRecentFirst, false, false, false, false, false},
      {12345, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // All rows share the same five checks, so the id is what tells which row failed.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RuleEnables(c.id, State(false, false)), c.none);
    EXPECT_EQ(RuleEnables(c.id, State(true, false)), c.matrix);
    EXPECT_EQ(RuleEnables(c.id, State(false, true)), c.sequence);
    EXPECT_EQ(RuleEnables(c.id, State(false, false, K::Computation)), c.computation);
    EXPECT_EQ(RuleEnables(c.id, State(false, false, K::MatrixGrid)), c.grid);
  }
}

TEST(CommandEnabling, RecentFilesFollowTheirCount) {
  EnablingState s;
  // With a count of 2, offsets 0 and 1 are enabled and offset 2 is the first one past the end.
  s.recentFileCount = 2;
  EXPECT_TRUE(RuleEnables(cmd::kFileRecentFirst, s));
  EXPECT_TRUE(RuleEnables(cmd::kFileRecentFirst + 1, s));
  EXPECT_FALSE(RuleEnables(cmd::kFileRecentFirst + 2, s));
}

TEST(CommandEnabling, ATextGridCountsAsAnOpenWindowWithoutSplitter) {
  // The kind is taken from the menu id, so the mapping and the rules are tested together. Refusing
  // the split sets this kind apart from both Computation and MatrixGrid, which allow it in the
  // table.
  const EnablingState s = State(false, false, ActiveWindowKindOfMenu(cmd::kMenuNoDocument));
  EXPECT_TRUE(RuleEnables(cmd::kFileClose, s));
  EXPECT_TRUE(RuleEnables(cmd::kWindowTile, s));
  EXPECT_FALSE(RuleEnables(cmd::kWindowSplit, s));
  EXPECT_FALSE(RuleEnables(cmd::kFileSave, s));
  EXPECT_EQ(ActiveWindowKindOfMenu(0), K::None);
  EXPECT_EQ(ActiveWindowKindOfMenu(cmd::kMenuComputation), K::Computation);
  EXPECT_EQ(ActiveWindowKindOfMenu(cmd::kMenuMatrixGrid), K::MatrixGrid);
}

// The complete-transfer and transfer-type commands run on matrices or sequence files alone.
TEST(CommandEnabling, TransferCommandsNeedAMatrixOrASequenceFile) {
  for (CommandId id : {cmd::kHgtCompleteTransfer, cmd::kHgtTransferType}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(IsEnabled(id, State(false, true, K::Computation)));
    EXPECT_TRUE(IsEnabled(id, State(true, false, K::Computation)));
    // The active computation document is the same in all three checks, so this one shows that it
    // does not enable the command by itself.
    EXPECT_FALSE(IsEnabled(id, State(false, false, K::Computation)));
  }
}

}  // namespace
}  // namespace kauri
