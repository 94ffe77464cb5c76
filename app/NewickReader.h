// The Newick tree reader: an unrooted binary tree with a length on every edge becomes an edge
// list with its leaf names. Vertices are numbered in the order in which the innermost groups are
// reduced: leaves 1 to n as their names are met, inner vertices from n + 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ui.h"

namespace kauri {

struct NewickTree {
  int n = 0;
  std::vector<std::string> names;      // leaf i at index i - 1
  std::vector<std::int32_t> vertices;  // edge k joins entries 2k-2 (member) and 2k-1 (its group)
  std::vector<double> lengths;         // edge k at entry k - 1
};

// The number of leaves of a Newick text: the ':' that do not follow a ')'.
[[nodiscard]] int CountNewickLeaves(std::string_view text);

// Parses the file's text. Returns 0 and fills `tree`, or 1 after showing the message of the
// first check that fails.
[[nodiscard]] int ParseNewickText(std::string_view text, NewickTree& tree, Ui& ui);

}  // namespace kauri
