/*
 * Decides from a snapshot of the program state whether a command is available. RuleEnables tests
 * the id ranges first, then the view commands, then the single ids, and the first match settles
 * the answer. The functions keep no state, so the result depends on the arguments alone.
 */
#include "app/CommandEnabling.h"

#include "app/CommandIds.h"

namespace kauri {

using namespace cmd;

ActiveWindowKind ActiveWindowKindOfMenu(int menuResource) {
  switch (menuResource) {
    case kMenuComputation:
      return ActiveWindowKind::Computation;
    case kMenuMatrixGrid:
      return ActiveWindowKind::MatrixGrid;
    // Text grids use the same menu as the empty frame, so this value alone cannot tell the two
    // apart.
    case kMenuNoDocument:
      return ActiveWindowKind::TextGrid;
    default:
      return ActiveWindowKind::None;
  }
}

namespace {

// Both ends are included.
bool InRange(CommandId id, CommandId first, CommandId last) { return id >= first && id <= last; }

}  // namespace

bool RuleEnables(CommandId id, const EnablingState& s) {
  const bool anyWindow = s.active != ActiveWindowKind::None;
  const bool computation = s.active == ActiveWindowKind::Computation;
  // Computation documents and matrix grids sit in a splitter frame.
  const bool splitFrame = computation || s.active == ActiveWindowKind::MatrixGrid;
  const bool matrix = s.matrixListed;
  const bool sequences = s.sequenceFileOpen;

  if (InRange(id, kDataFormatFirst, kDataFormatLast) || id == kPhylipFormat) return true;
  if (InRange(id, kSequenceModelFirst, kSequenceModelLast)) return sequences;
  // One test spans the object, edge and reticulation colors, 32776 to 32799, which relies on the
  // three blocks of eight being adjacent.
  if (InRange(id, kObjectColorFirst, kReticulationColorFirst + kColorCount - 1)) return true;
  // With 3 recent files, 57616 to 57618 are enabled and 57619 is not, since its offset 3 is not
  // below 3.
  if (InRange(id, kFileRecentFirst, kFileRecentLast)) return id - kFileRecentFirst < s.recentFileCount;
  // The active view narrows these further.
  if (IsViewCommand(id)) return computation;

  switch (id) {
    case kFileOpen:
    case kOpenNewickFile:
    case kFilePrintSetup:
    case kAppExit:
    case kViewToolbar:
    case kViewStatusBar:
    case kMultipleAlignment:
    case kHelpTopics:
    case kContextHelp:
    case kAppAbout:
      return true;
    case kFileClose:
    case kWindowCascade:
    case kWindowTile:
    case kWindowArrange:
      return anyWindow;
    case kFileSave:
    case kFileSaveAs:
      return computation;
    case kWindowSplit:
    case kNextPane:
    case kPrevPane:
      return splitFrame;
    case kReconstructTree:
    case kHgtCompleteTransfer:
    case kHgtTransferType:
      // These accept either kind of input, while the group below needs a matrix.
      return matrix || sequences;
    case kReconstructReticulogram:
    case kHgtPartialTransfer:
    case kReconstructTreeFromPartialData:
      return matrix;
    // A new command stays disabled until it gets a case or a range above.
    default:
      return false;
  }
}

bool IsViewCommand(CommandId id) {
  switch (id) {
    case kFilePrint:
    case kFilePrintPreview:
    case kSaveNewick:
    case kCopyAsBitmap:
    case kCopyAsMetafile:
    case kCopyAsText:
    case kRedrawMap:
    case kResetMap:
    case kZoomIn:
    case kZoomOut:
      return true;
    default:
      return false;
  }
}

}  // namespace kauri
