// The Newick tree reader of the application: an unrooted binary tree with a length on every edge
// becomes an edge list with its leaf names (engine/NewickText does the reduction), each refusal
// shown in a message box, with a line on what was found where it helps (a quote not closed; a
// label after a closing parenthesis or a rooted tree for a tree that is not binary). Names of more
// than 20 characters, more than a matrix file holds, are refused; a quoted name counts without its
// quotes.
#pragma once

#include <string_view>

#include "engine/NewickText.h"
#include "platform/Ui.h"

namespace kauri {

// Parses the file's text. Returns 0 and fills `tree`, or 1 after showing the message of the
// first check that fails.
[[nodiscard]] int ParseNewickText(std::string_view text, NewickTree& tree, Ui& ui);

}  // namespace kauri
