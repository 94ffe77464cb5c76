#include "bench/ReplicateTrees.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "bench/InputItems.h"
#include "hgt/TransferNewick.h"
#include "platform/FileRead.h"

namespace kauri::bench {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
// What ends an item of a Newick text.
bool EndsItem(char c) { return IsBlank(c) || c == '\n' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';'; }

// Whether the line is one Newick text that the transfer reader takes; `text` is that text.
bool IsTree(std::string_view line, std::string_view& text) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  const std::size_t end = line.find(';');
  if (end == std::string_view::npos || end + 1 != line.size()) return false;
  TransferNewickTree tree;
  std::string reason;
  if (ReadNewickText(line, tree, reason) != 0) return false;
  text = line;
  return true;
}

}  // namespace

std::string ReadReplicateTrees(const std::string& path, int species, ReplicateTrees& out) {
  out = ReplicateTrees{};
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "this is a folder, not a file of trees";
  // A FIFO without a writer waits for one here, as any reader of a pipe does.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return "cannot be read";
  // A tree on the species has at most 2n - 1 nodes, each with a name or label, a length and a
  // few marks; leading blanks aside, a longer line is no such tree.
  const std::size_t maxLine = (2 * static_cast<std::size_t>(species < 1 ? 1 : species)) *
                                  (kMaxNameBytes + kMaxItemBytes + 8) + 4096;
  std::string line;
  long long number = 1;
  std::size_t item = 0;  // the length of the item that the line ends in
  // Takes the line read so far.
  const auto take = [&] {
    const bool blank = line.find_first_not_of(" \t\r\f\v") == std::string::npos;
    if (!blank) {
      ++out.lines;
      std::string_view text;
      if (IsTree(line, text)) {
        out.trees.emplace_back(text);
        out.treeLines.push_back(number);
      } else if (++out.notTrees <= static_cast<long long>(kListedLines)) {
        out.notTreeLines.push_back(number);
      }
    }
    line.clear();
    item = 0;
  };
  char block[65536];
  for (bool first = true;; first = false) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    if (got == 0) {
      if (std::ferror(file.get())) return "cannot be read";
      break;
    }
    // A read waits for a full block or the end of the file, so the first holds a mark whole.
    const std::size_t mark = first ? ByteOrderMarkLength(std::string_view(block, got)) : 0;
    for (std::size_t k = mark; k < got; ++k) {
      const char c = block[k];
      if (c == '\n') {
        take();
        ++number;
        continue;
      }
      item = EndsItem(c) ? 0 : item + 1;
      if (item > kMaxItemBytes) {
        const std::size_t start = line.size() + 1 - item;
        line.push_back(c);
        return AtLine(number, "an item is longer than " + std::to_string(kMaxItemBytes) +
                              " bytes: " + Shown(std::string_view(line).substr(start)));
      }
      if (line.size() >= maxLine) {
        return AtLine(number, "the line is longer than a tree on " + std::to_string(species) + " species can be (" +
                              std::to_string(maxLine) + " bytes)");
      }
      line.push_back(c);
    }
  }
  if (!line.empty()) take();
  if (out.trees.empty()) return "no line is a tree (one Newick text a line)";
  return {};
}

std::string LinesLeftOut(const std::string& path, const ReplicateTrees& read) {
  const long long count = read.notTrees;
  if (count == 0) return {};
  return "warning: " + std::to_string(count) + " of the " + std::to_string(read.lines) +
         " lines of the replicate trees \"" + path + "\" " +
         (count == 1 ? "is not a tree and is left out " : "are not trees and are left out ") +
         ListedLines(read.notTreeLines, count);
}

std::string TreesLeftOut(const std::string& path, const ReplicateTrees& read, const std::vector<long long>& foreign) {
  const std::size_t count = foreign.size();
  if (count == 0) return {};
  return "warning: " + std::to_string(count) + " of the " + std::to_string(read.trees.size()) +
         " replicate trees in \"" + path + "\" " +
         (count == 1 ? "does not hold the species' names and is left out "
                     : "do not hold the species' names and are left out ") +
         ListedLines(foreign, static_cast<long long>(count));
}

std::string ListedLines(const std::vector<long long>& lines, long long count) {
  std::string text = count == 1 ? "(line " : "(lines ";
  for (std::size_t k = 0; k < lines.size() && k < kListedLines; ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(lines[k]);
  }
  if (count > static_cast<long long>(std::min(lines.size(), kListedLines))) text += ", ...";
  return text + ")";
}

}  // namespace kauri::bench
