// The Newick reduction that the application's tree reader and the transfer methods' reader of
// replicate gene trees share: the checks on the raw text in their order, then the innermost groups
// reduced one by one into an edge list. Vertices are numbered in the order of the reduction: leaves
// 1 to n as their names are met, inner vertices from n + 1. Each caller turns the first failed
// check into its own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kauri {

// What refused a text, in the order of the checks.
enum class NewickFault {
  kNone,
  kNoLengths,          // no ':' at all, or a member without one
  kUnbalanced,         // not as many ')' as '('
  kNoSemicolon,
  kSeveralSemicolons,
  kNoOpening,          // the first character after the leading blanks is not '('
  kPercent,            // a '%' anywhere
  kNameOver50,         // a name of more than 50 characters
  kTooLarge,           // more than 1000 characters per leaf, or a token of more than 1999
  kBadGroup,           // a member that is neither a name nor a group before its ':'
  kNameTooLong,        // a name longer than the caller's room
  kBadLength,          // a length that is not one finite number ("x", "1.2.3", empty, "inf", "1e400")
  kNotBinary,          // not an unrooted binary tree
};

struct NewickRules {
  // The characters that may stand before the first '('.
  std::string_view leadingBlanks = " \t\r\n";
  // The longest leaf name the caller keeps (the check refuses more than 50 in any case).
  std::size_t nameRoom = 50;
};

struct NewickTree {
  int n = 0;
  std::vector<std::string> names;      // leaf i at index i - 1
  std::vector<std::int32_t> vertices;  // edge k joins entries 2k-2 (member) and 2k-1 (its group)
  std::vector<double> lengths;         // edge k at entry k - 1
};

// Finds the comments that stand right after a length, as extended Newick files write them
// ("C:0.4[&&NHX:S=x]", "A:0.1[95]"): a '[' after a ':' followed only by the length's characters
// and blanks (or by another such comment), up to the next ']'. A '[' that no ']' closes opens none.
// The reduction skips them; any other bracket is read as the text it is.
class NewickLengthComments {
 public:
  explicit NewickLengthComments(std::string_view text) : text_(text) {}
  // Called for each position of the text in order (a skipped comment's positions are passed
  // over): one past the ']' of the comment that opens at `at`, or `at` when none opens there.
  [[nodiscard]] std::size_t SkipAt(std::size_t at);

 private:
  std::string_view text_;
  bool afterLength_ = false;
  std::size_t close_ = 0;  // the next ']' at or after the last comment's '['
};

// The text without its comments right after a length.
[[nodiscard]] std::string WithoutLengthComments(std::string_view text);

// The number of leaves of a Newick text: the ':' that do not follow a ')', blanks and the comments
// after lengths left out.
[[nodiscard]] int CountNewickLeaves(std::string_view text);

// The message of a refusal in the words of the checks, for a caller that keeps them; kNotBinary and
// kNameTooLong are the callers' own.
[[nodiscard]] const char* DescribeNewickFault(NewickFault fault);

// Checks and reduces `text`, its comments after lengths left out. kNone fills `tree` with an
// unrooted binary tree (2n - 3 edges, a length on every edge); any other fault leaves it as it was.
[[nodiscard]] NewickFault ReduceNewick(std::string_view text, const NewickRules& rules, NewickTree& tree);

}  // namespace kauri
