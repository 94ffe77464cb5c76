// The replicate gene trees that kauri_transfers validates its transfers on: one Newick text a
// line, read from a file or a pipe, a byte-order mark at its start passed over. Every item of a
// line (a name or a number) is bounded, and so is a line, by what a tree on the species can hold,
// and lines that are no trees are counted, the first few of them listed, so that beyond the trees
// kept no input costs more memory.
#pragma once

#include <string>
#include <vector>

namespace kauri::bench {

struct ReplicateTrees {
  std::vector<std::string> trees;   // the lines that are trees, in their order, without line ends
  std::vector<long long> treeLines;  // the number of the line of each tree
  long long lines = 0;               // the lines that hold more than blanks
  long long notTrees = 0;            // those lines that are no tree
  std::vector<long long> notTreeLines;  // the numbers of the first kListedLines of them
};

// How many line numbers a warning lists.
inline constexpr std::size_t kListedLines = 10;

// Reads `path` into `out` for a validation on `species` species. A line is a tree when it holds
// one Newick text (blanks may follow its ';') that the transfer reader takes. Returns an empty
// string when at least one line is a tree, otherwise a message: the line and the item at fault,
// a folder, a file that cannot be read, or "no line is a tree".
[[nodiscard]] std::string ReadReplicateTrees(const std::string& path, int species, ReplicateTrees& out);

// "warning: K of the L lines of the replicate trees "PATH" are not trees and are left out (lines
// ...)", the first ten lines listed; empty when every line is a tree.
[[nodiscard]] std::string LinesLeftOut(const std::string& path, const ReplicateTrees& read);

// "warning: K of the T replicate trees in "PATH" do not hold the species' names and are left out
// (lines ...)" for the trees read whose leaves are not the species, at the lines `foreign`; the
// first ten lines listed; empty when there is none.
[[nodiscard]] std::string TreesLeftOut(const std::string& path, const ReplicateTrees& read,
                                       const std::vector<long long>& foreign);

// "(line L)" or "(lines L1, L2, ...)" for `count` lines, the first ten listed of `lines`.
[[nodiscard]] std::string ListedLines(const std::vector<long long>& lines, long long count);

}  // namespace kauri::bench
