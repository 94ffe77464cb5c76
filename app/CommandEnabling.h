// When each command is enabled. Two questions make the answer: is the command's feature built
// in this version of the program, and does the command's rule allow it in the present state (a
// matrix listed, a sequence file open, the kind of the active window).
#pragma once

#include "platform/Commands.h"

namespace kauri {

// The kind of the active child window, from its menu resource.
enum class ActiveWindowKind {
  None,         // no child window
  Computation,  // a report or map document (menu 129)
  MatrixGrid,   // a matrix grid (menu 103)
  TextGrid,     // a text grid (menu 128)
};

[[nodiscard]] ActiveWindowKind ActiveWindowKindOfMenu(int menuResource);

// What the enabling rules look at.
struct EnablingState {
  bool matrixListed = false;      // MatrixNameList is not empty
  bool sequenceFileOpen = false;  // the SequenceFileList count is not 0
  int recentFileCount = 0;
  ActiveWindowKind active = ActiveWindowKind::None;
};

// The rule that enables each command. Commands that the active view enables for itself get here
// the rule "a computation document is active"; the view narrows it. Unknown commands are disabled.
[[nodiscard]] bool RuleEnables(CommandId id, const EnablingState& state);

// The commands that a result window's view takes (zoom, reset, redraw, the copies, printing and
// the Newick export): without an active view they are disabled.
[[nodiscard]] bool IsViewCommand(CommandId id);

// Whether the command is enabled in `state`.
[[nodiscard]] inline bool IsEnabled(CommandId id, const EnablingState& state) { return RuleEnables(id, state); }

}  // namespace kauri
