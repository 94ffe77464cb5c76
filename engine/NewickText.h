// The Newick reduction that the application's tree reader and the transfer methods' reader of
// replicate gene trees share: the checks on the raw text in their order, then the innermost groups
// reduced one by one into an edge list. Vertices are numbered in the order of the reduction: leaves
// 1 to n as their names are met, inner vertices from n + 1. Each caller turns the first failed
// check into its own message. Names in single quotes are read as Newick writes them, and
// NewickLabel writes a name, NewickLength a length, so that they read back the same.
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
  kOpenQuote,          // a quote that opens a name is not closed on its line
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

// What a Newick text holds at a position, for the reduction: a character it reads, a name in
// quotes, or a comment it passes over.
enum class NewickSpanKind {
  kPlain,       // one character
  kQuotedName,  // a quote that opens a name, up to the quote that closes it
  kOpenQuote,   // the same, not closed on its line: up to the line's end
  kComment,     // brackets it passes over, both included
};
struct NewickSpan {
  NewickSpanKind kind = NewickSpanKind::kPlain;
  std::size_t end = 0;  // one past the span's last character
};

// Walks a Newick text from its start, span after span:
// - a quote opens a name where a name may begin (at the start, or after '(', ')', ',' or ';',
//   blanks aside); inside, two quotes in a row stand for one and every other character is plain.
//   A quote anywhere else is a part of the name it stands in ("O'Brien").
// - a comment is a '[' right after a length, followed only by the length's characters and blanks
//   (or another such comment), as extended Newick files write them ("C:0.4[&&NHX:S=x]",
//   "A:0.1[95]"), or a '[' before the first '(' ("[&R] "), up to the next ']'. A '[' that no ']'
//   closes opens none; any other bracket is read as the text it is.
class NewickScanner {
 public:
  explicit NewickScanner(std::string_view text) : text_(text) {}
  // The span that starts at `at`: called first for 0, then for each span's end.
  [[nodiscard]] NewickSpan Next(std::size_t at);

 private:
  std::string_view text_;
  bool afterLength_ = false;
  bool nameMayBegin_ = true;
  bool beforeTree_ = true;
  std::size_t close_ = 0;  // the next ']' at or after the last comment's '['
};

// A name in quotes as it reads: the quotes left out, two quotes in a row as one, a blank or a tab
// as '_' (the unquoted form of a blank). `quoted` is the span, opening quote first.
[[nodiscard]] std::string QuotedName(std::string_view quoted);

// A name as a Newick text writes it so that it reads back the same: its blanks as '_' (as they
// read back), then unchanged when it holds none of the characters a Newick text gives a meaning to
// (( ) [ ] , : ; ' %), else in quotes, each quote doubled.
[[nodiscard]] std::string NewickLabel(const std::string& name);

// A length as a Newick text writes it so that it reads back as the same double: the shortest
// decimal form that does ("0.1", "1234.567", "1e-07", "-0"), as std::to_chars gives it.
[[nodiscard]] std::string NewickLength(double length);

// The number of leaves of a Newick text: the ':' that do not follow a ')', blanks, quoted names
// and the comments left out.
[[nodiscard]] int CountNewickLeaves(std::string_view text);

// The message of a refusal in the words of the checks, for a caller that keeps them; kNotBinary and
// kNameTooLong are the callers' own.
[[nodiscard]] const char* DescribeNewickFault(NewickFault fault);

// Checks and reduces `text`, its comments left out. kNone fills `tree` with an unrooted binary tree
// (2n - 3 edges, a length on every edge); any other fault leaves it as it was. For kOpenQuote and
// kNotBinary, `found` (when given) receives what was found, a line for each thing: the quote not
// closed and where; a label after a closing parenthesis, or a rooted tree (empty when neither).
[[nodiscard]] NewickFault ReduceNewick(std::string_view text, const NewickRules& rules, NewickTree& tree,
                                       std::string* found = nullptr);

}  // namespace kauri
