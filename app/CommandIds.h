// The command numbers of the program's menus, toolbar and keys.
#pragma once

#include "platform/Commands.h"

namespace kauri::cmd {

// File
inline constexpr CommandId kFileOpen = 57601;
inline constexpr CommandId kFileClose = 57602;
inline constexpr CommandId kFileSave = 57603;
inline constexpr CommandId kFileSaveAs = 57604;
inline constexpr CommandId kFilePrintSetup = 57606;
inline constexpr CommandId kFilePrint = 57607;
inline constexpr CommandId kFilePrintPreview = 57609;
inline constexpr CommandId kFileRecentFirst = 57616;  // 16 recent files, 57616 to 57631
inline constexpr CommandId kFileRecentLast = 57631;
inline constexpr CommandId kOpenNewickFile = 32869;
inline constexpr CommandId kSaveNewick = 32868;
inline constexpr CommandId kAppExit = 57665;

// Edit: copies of the active view
inline constexpr CommandId kCopyAsBitmap = 32828;
inline constexpr CommandId kCopyAsMetafile = 32829;
inline constexpr CommandId kCopyAsText = 32830;

// View
inline constexpr CommandId kViewToolbar = 32804;
inline constexpr CommandId kViewStatusBar = 59393;
inline constexpr CommandId kRedrawMap = 32805;
inline constexpr CommandId kZoomIn = 32875;
inline constexpr CommandId kZoomOut = 32876;
inline constexpr CommandId kResetMap = 32880;

// Methods
inline constexpr CommandId kReconstructTree = 32772;
inline constexpr CommandId kReconstructReticulogram = 32774;
inline constexpr CommandId kHgtCompleteTransfer = 32898;
inline constexpr CommandId kHgtPartialTransfer = 32899;
inline constexpr CommandId kReconstructTreeFromPartialData = 32867;
inline constexpr CommandId kHgtTransferType = 32881;  // toolbar only

// Data Format: 32817 to 32822 are the layouts 0 to 5, 32877 is PHYLIP (6)
inline constexpr CommandId kDataFormatFirst = 32817;
inline constexpr CommandId kDataFormatLast = 32822;
inline constexpr CommandId kPhylipFormat = 32877;

// Sequence Model: 32887 Uncorrected distances to 32895 F84
inline constexpr CommandId kSequenceModelFirst = 32887;
inline constexpr CommandId kSequenceModelLast = 32895;

inline constexpr CommandId kMultipleAlignment = 32896;

// Colors: eight consecutive ids from each base, in ColorIndex order
inline constexpr CommandId kObjectColorFirst = 32776;
inline constexpr CommandId kEdgeColorFirst = 32784;
inline constexpr CommandId kReticulationColorFirst = 32792;
inline constexpr int kColorCount = 8;

// Window
inline constexpr CommandId kWindowArrange = 57649;
inline constexpr CommandId kWindowCascade = 57650;
inline constexpr CommandId kWindowTile = 57651;
inline constexpr CommandId kWindowSplit = 57653;
inline constexpr CommandId kNextPane = 57680;  // F6
inline constexpr CommandId kPrevPane = 57681;  // Shift+F6

// Help
inline constexpr CommandId kHelpTopics = 57667;
inline constexpr CommandId kContextHelp = 57669;  // Shift+F1
inline constexpr CommandId kAppAbout = 57664;

// The menu resources: no document open (and text grids), computation documents, matrix grids.
inline constexpr int kMenuNoDocument = 128;
inline constexpr int kMenuComputation = 129;
inline constexpr int kMenuMatrixGrid = 103;

}  // namespace kauri::cmd
