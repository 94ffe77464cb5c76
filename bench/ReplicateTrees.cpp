#include "bench/ReplicateTrees.h"

#include <algorithm>
#include <ios>
#include <memory>
#include <string_view>

#include "bench/InputItems.h"
#include "engine/NewickText.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferValidation.h"
#include "platform/FileRead.h"

namespace kauri::bench {
namespace {

// The white space of a line, its line feed apart.
bool IsWhiteSpaceWithinLine(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
// What ends an item of a Newick text.
bool EndsItem(char c) {
  return IsWhiteSpaceWithinLine(c) || c == '\n' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';';
}
// A control byte that no text holds (a blank or a line end is text): the bytes of a binary file.
bool IsBinary(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && !IsWhiteSpaceWithinLine(c) && c != '\n') || u == 0x7F;
}

// Where the first ';' of a Newick text stands, one in a quoted name or a comment left out.
std::size_t FirstSemicolon(std::string_view text) {
  NewickScanner scanner(text);
  for (std::size_t at = 0; at < text.size();) {
    const NewickSpan span = scanner.Next(at);
    if (span.kind == NewickSpanKind::kPlain && text[at] == ';') return at;
    at = span.end;
  }
  return std::string_view::npos;
}

// Whether the line is one Newick text that the transfer reader takes, read into `tree`; otherwise,
// when `why` is given, why it is none.
bool IsTree(std::string_view line, TransferNewickTree& tree, std::string* why) {
  while (!line.empty() && IsWhiteSpaceWithinLine(line.back())) line.remove_suffix(1);
  const std::size_t end = FirstSemicolon(line);
  std::string reason;
  if (end == std::string_view::npos || end + 1 != line.size()) {
    if (why != nullptr)
      *why = ReadNewickText(line, tree, reason) != 0 ? reason : "more follows the line's first ';', which ends its tree";
    return false;
  }
  if (ReadNewickText(line, tree, reason) != 0) {
    if (why != nullptr) *why = reason;
    return false;
  }
  return true;
}

}  // namespace

std::string ReplicateTreeReader::Open(const std::string& path, const std::vector<std::string>& speciesNames) {
  // A FIFO without a writer waits for one here, as any reader of a pipe does.
  ReadFault fault;
  const int fd = OpenForReading(path, 0, fault);
  Attach(fd, speciesNames);
  if (fd >= 0) return {};
  return fault.Reason();
}

void ReplicateTreeReader::Attach(int fd, const std::vector<std::string>& speciesNames) {
  text_.reset();
  species_ = speciesNames;
  got_ = at_ = item_ = 0;
  end_ = false;
  done_ = fd < 0;
  line_.clear();
  number_ = 1;
  fault_.clear();
  counts_ = ReplicateTreeCounts{};
  const std::size_t species = std::max<std::size_t>(speciesNames.size(), 1);
  // A tree on the species has at most 2n - 1 nodes, each with a name or label, a length and a
  // few marks; leading blanks aside, a longer line is no such tree.
  maxLine_ = 2 * species * (kMaxNameBytes + kMaxItemBytes + 8) + 4096;
  if (fd >= 0) text_ = std::make_unique<TextStreamBuf>(fd, true);
}

bool ReplicateTreeReader::Refuse(std::string fault) {
  fault_ = std::move(fault);
  done_ = true;
  line_.clear();
  return false;
}

// Takes the line read so far: true when it is a tree.
bool ReplicateTreeReader::Take(ReplicateTreeLine& out) {
  const bool blank = line_.find_first_not_of(" \t\r\f\v") == std::string::npos;
  bool tree = false;
  if (!blank) {
    ++counts_.lines;
    std::string why;
    if (IsTree(line_, out.tree, counts_.notTrees == 0 ? &why : nullptr)) {
      tree = true;
      ++counts_.trees;
      out.line = number_;
      out.onSpecies = ReplicateOnSpecies(out.tree, species_);
      if (!out.onSpecies && ++counts_.foreign <= static_cast<long long>(kListedLines))
        counts_.foreignLines.push_back(number_);
    } else {
      if (counts_.notTrees == 0) counts_.firstNotTree = AtLine(number_, why);
      if (++counts_.notTrees <= static_cast<long long>(kListedLines)) counts_.notTreeLines.push_back(number_);
    }
  }
  line_.clear();
  item_ = 0;
  return tree;
}

bool ReplicateTreeReader::Next(ReplicateTreeLine& out) {
  while (!done_) {
    if (at_ == got_) {
      if (end_) {
        done_ = true;
        if (!line_.empty() && Take(out)) return true;
        if (counts_.trees == 0) {
          fault_ = "no line is a tree (one Newick text a line)";
          if (counts_.notTrees > 0) fault_ += "; " + counts_.firstNotTree;
        }
        return false;
      }
      try {
        got_ = text_->Take(block_.data(), block_.size());
      } catch (const std::ios_base::failure&) {
        got_ = 0;  // Failed() tells it
      }
      at_ = 0;
      if (got_ == 0) {
        if (text_->Failed()) return Refuse(CannotBeRead(text_->ErrorNumber()));
        end_ = true;
      }
      continue;
    }
    const char c = block_[at_++];
    if (c == '\n') {
      const bool tree = Take(out);
      ++number_;
      if (tree) return true;
      continue;
    }
    // A file of bytes is refused at its first byte that is no text, whether it ends or not.
    if (IsBinary(c)) {
      return Refuse(AtLine(number_, "a byte that is no text (" + Shown(std::string_view(&c, 1)) +
                                        "): a file of trees holds Newick texts only"));
    }
    item_ = EndsItem(c) ? 0 : item_ + 1;
    if (item_ > kMaxItemBytes) {
      const std::size_t start = line_.size() + 1 - item_;
      line_.push_back(c);
      return Refuse(AtLine(number_, "an item is longer than " + std::to_string(kMaxItemBytes) +
                                        " bytes: " + Shown(std::string_view(line_).substr(start))));
    }
    if (line_.size() >= maxLine_) {
      return Refuse(AtLine(number_, "the line is longer than a tree on " + std::to_string(species_.size()) +
                                        " species can be (" + std::to_string(maxLine_) + " bytes)"));
    }
    line_.push_back(c);
  }
  return false;
}

std::string LinesLeftOut(const std::string& path, const ReplicateTreeCounts& counts) {
  const long long count = counts.notTrees;
  if (count == 0) return {};
  return "warning: " + std::to_string(count) + " of the " + std::to_string(counts.lines) +
         " lines of the replicate trees \"" + path + "\" " +
         (count == 1 ? "is not a tree and is left out " : "are not trees and are left out ") +
         ListedLines(counts.notTreeLines, count);
}

std::string TreesLeftOut(const std::string& path, const ReplicateTreeCounts& counts) {
  const long long count = counts.foreign;
  if (count == 0) return {};
  return "warning: " + std::to_string(count) + " of the " + std::to_string(counts.trees) +
         " replicate trees in \"" + path + "\" " +
         (count == 1 ? "does not hold the species' names and is left out "
                     : "do not hold the species' names and are left out ") +
         ListedLines(counts.foreignLines, count);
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
