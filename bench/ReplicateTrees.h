// The replicate gene trees that kauri_transfers validates its transfers on: one Newick text a
// line, read from a file or a pipe a line at a time as the trees are asked for, the byte-order
// marks at its start and at the start of its lines passed over. Every item of a line (a name or a number) is bounded, and so is a line,
// by what a tree on the species can hold; no line is kept once it is read, and the lines that are
// no trees and the trees not on the species are counted, the first few of them listed, so that no
// input costs more memory than its longest line. A control byte (other than blanks and line ends)
// stops the reading at once: an endless stream of bytes is refused as a file of them is.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "hgt/TransferNewick.h"
#include "platform/FileRead.h"

namespace kauri::bench {

// How many line numbers a warning lists.
inline constexpr std::size_t kListedLines = 10;

// What a reader has met so far.
struct ReplicateTreeCounts {
  long long lines = 0;                  // the lines that hold more than blanks
  long long notTrees = 0;               // those lines that are no tree
  std::vector<long long> notTreeLines;  // the numbers of the first kListedLines of them
  std::string firstNotTree;             // "line L: why" for the first of them
  long long trees = 0;                  // the lines that are trees
  long long foreign = 0;                // those trees whose leaves are not the species
  std::vector<long long> foreignLines;  // the numbers of the first kListedLines of them
};

// A line that is a tree.
struct ReplicateTreeLine {
  TransferNewickTree tree;
  bool onSpecies = false;  // its leaves are the species, each once
  long long line = 0;
};

class ReplicateTreeReader {
 public:
  // Opens `path` for a validation on the species `speciesNames`. Returns an empty string, or what
  // is at fault (ReadFault::Reason: a folder, or the system's reason why the file cannot be opened).
  [[nodiscard]] std::string Open(const std::string& path, const std::vector<std::string>& speciesNames);
  // Reads the descriptor `fd` from where it stands instead, taken and closed at the end (nothing
  // when it is -1).
  void Attach(int fd, const std::vector<std::string>& speciesNames);

  // Reads on to the next line that is a tree: one Newick text (blanks may follow its ';') that the
  // transfer reader takes. False at the end of the input or at a fault.
  bool Next(ReplicateTreeLine& out);

  // Why the reading stopped before the end of the input, or found no tree: the line and the item
  // at fault or the first byte that is no text (a control byte), a read that failed ("cannot be read: " and the system's reason; nothing after it is
  // taken), or "no line is a tree" with why the first line is none.
  // Empty while the reading goes on and after a good end.
  [[nodiscard]] const std::string& Fault() const { return fault_; }
  [[nodiscard]] const ReplicateTreeCounts& Counts() const { return counts_; }

 private:
  bool Take(ReplicateTreeLine& out);
  bool Refuse(std::string fault);

  std::unique_ptr<TextStreamBuf> text_;  // the file's bytes, the marks dropped
  std::vector<std::string> species_;
  std::size_t maxLine_ = 0;
  std::array<char, 65536> block_{};
  std::size_t got_ = 0, at_ = 0;
  bool end_ = false, done_ = false;
  std::string line_;
  std::size_t item_ = 0;  // the length of the item that the line ends in
  long long number_ = 1;
  std::string fault_;
  ReplicateTreeCounts counts_;
};

// "warning: K of the L lines of the replicate trees "PATH" are not trees and are left out (lines
// ...)", the first ten lines listed; empty when every line is a tree.
[[nodiscard]] std::string LinesLeftOut(const std::string& path, const ReplicateTreeCounts& counts);

// "warning: K of the T replicate trees in "PATH" do not hold the species' names and are left out
// (lines ...)", the first ten lines listed; empty when there is none.
[[nodiscard]] std::string TreesLeftOut(const std::string& path, const ReplicateTreeCounts& counts);

// "(line L)" or "(lines L1, L2, ...)" for `count` lines, the first ten listed of `lines`.
[[nodiscard]] std::string ListedLines(const std::vector<long long>& lines, long long count);

}  // namespace kauri::bench
