#include "engine/NewickText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kauri {

namespace {

constexpr std::size_t kTextPerLeaf = 1000;
constexpr std::size_t kTokenRoom = 1999;
constexpr std::size_t kNameCheck = 50;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

// The checks on the raw text, in their order.
NewickFault CheckRawText(std::string_view raw, const NewickRules& rules) {
  const auto count = [&](char c) { return std::count(raw.begin(), raw.end(), c); };
  if (count(':') == 0) return NewickFault::kNoLengths;
  if (count('(') != count(')')) return NewickFault::kUnbalanced;
  if (count(';') == 0) return NewickFault::kNoSemicolon;
  if (count(';') > 1) return NewickFault::kSeveralSemicolons;
  const std::size_t first = raw.find_first_not_of(rules.leadingBlanks);
  if (first == std::string_view::npos || raw[first] != '(') return NewickFault::kNoOpening;
  if (count('%') != 0) return NewickFault::kPercent;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '(' && raw[i] != ',') continue;
    // A group or an empty member follows: no name stands here.
    const std::size_t next = raw.find_first_not_of(" \t\r\n", i + 1);
    if (next != std::string_view::npos && (raw[next] == '(' || raw[next] == ',' || raw[next] == ';' || raw[next] == ':'))
      continue;
    std::size_t colon = raw.find(':', i + 1);
    if (colon == std::string_view::npos) colon = raw.size();
    if (colon - i - 1 > kNameCheck) return NewickFault::kNameOver50;
  }
  return NewickFault::kNone;
}

}  // namespace

const char* DescribeNewickFault(NewickFault fault) {
  switch (fault) {
    case NewickFault::kNone:
      return "";
    case NewickFault::kNoLengths:
      return "Incorrect Newick file format. Edge lengths must be indicated after a ':' characters.";
    case NewickFault::kUnbalanced:
      return "Incorrect Newick file format. Number of right parentheses must be equal to number of left parentheses.";
    case NewickFault::kNoSemicolon:
      return "Incorrect Newick file format. Newick string must be followed by a ';' character.";
    case NewickFault::kSeveralSemicolons:
      return "Incorrect Newick file format. Newick string must contain (in the end) only one ';' character.";
    case NewickFault::kNoOpening:
      return "Incorrect Newick file format. Newick string must begin with a '(' character.";
    case NewickFault::kPercent:
      return "Incorrect Newick file format. Newick string cannot contain '%' character.";
    case NewickFault::kNameOver50:
      return "Incorrect Newick file format. Names of objects must not exceed 50 characters.";
    case NewickFault::kTooLarge:
      return "Input data are too large or not a correct Newick file chosen";
    case NewickFault::kBadGroup:
      return "Incorrect Newick file format. Every member of a group must be a name or a group followed by ':' and "
             "its length.";
    case NewickFault::kBadLength:
      return "Incorrect Newick file format. Edge lengths must be finite numbers.";
    case NewickFault::kNameTooLong:
    case NewickFault::kNotBinary:
      return "Incorrect Newick file format. The tree must be an unrooted binary tree.";
  }
  return "";
}

std::size_t NewickLengthComments::SkipAt(std::size_t at) {
  const char c = text_[at];
  if (c == '[' && afterLength_) {
    // The next ']' is looked for once per comment; once there is none, there never is again.
    if (close_ != std::string_view::npos && close_ <= at) close_ = text_.find(']', at + 1);
    // The length goes on after the comment: another one may follow.
    if (close_ != std::string_view::npos) return close_ + 1;
  }
  if (c == ':') {
    afterLength_ = true;
  } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']') {
    afterLength_ = false;
  }
  return at;
}

std::string WithoutLengthComments(std::string_view text) {
  // Most texts hold no bracket at all.
  if (text.find('[') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  NewickLengthComments comments(text);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = comments.SkipAt(at);
    if (next != at) {
      at = next;
      continue;
    }
    out += text[at++];
  }
  return out;
}

namespace {

int CountLeaves(std::string_view text) {
  const std::string t = WithoutBlanks(text);
  int n = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ':' && (i == 0 || t[i - 1] != ')')) ++n;
  }
  return n;
}

}  // namespace

int CountNewickLeaves(std::string_view text) { return CountLeaves(WithoutLengthComments(text)); }

NewickFault ReduceNewick(std::string_view original, const NewickRules& rules, NewickTree& tree) {
  const std::string raw = WithoutLengthComments(original);
  if (const NewickFault fault = CheckRawText(raw, rules); fault != NewickFault::kNone) return fault;
  const int n = CountLeaves(raw);
  std::string text = WithoutBlanks(raw);
  if (text.size() > kTextPerLeaf * static_cast<std::size_t>(n)) return NewickFault::kTooLarge;
  // An unrooted binary tree has at least three leaves; fewer leave no room for its 2n - 3 edges.
  if (n < 3) return NewickFault::kNotBinary;

  const int maxEdges = 2 * n - 3;
  NewickTree out;
  out.n = n;
  out.names.assign(static_cast<std::size_t>(n), std::string());
  int nextLeaf = 0;
  int nextInner = n;
  // The innermost group is the one that the first ')' closes. The text before it holds only
  // groups already reduced, so it is kept in `head` and the rest read on from `rest`: each
  // group is reduced where it lies instead of the whole text being rebuilt.
  std::string head;
  head.reserve(text.size());
  std::size_t rest = 0;
  const auto beginsWithGroup = [&] { return head.empty() ? rest < text.size() && text[rest] == '(' : head[0] == '('; };
  while (beginsWithGroup()) {
    const std::size_t close = text.find(')', rest);
    if (close == std::string::npos) return NewickFault::kBadGroup;
    head.append(text, rest, close - rest);
    rest = close + 1;
    const std::size_t open = head.rfind('(');
    if (open == std::string::npos) return NewickFault::kBadGroup;
    const int v = ++nextInner;
    if (v > 2 * n - 2) return NewickFault::kNotBinary;
    const std::string_view group = std::string_view(head).substr(open + 1);
    int members = 0;
    std::size_t at = 0;
    while (true) {
      std::size_t end = group.find(',', at);
      if (end == std::string_view::npos) end = group.size();
      const std::string_view member = group.substr(at, end - at);
      const std::size_t colon = member.find(':');
      if (colon == std::string_view::npos) return NewickFault::kNoLengths;
      if (colon == 0) return NewickFault::kBadGroup;
      const std::string token(member.substr(0, colon));
      const std::string length(member.substr(colon + 1));
      if (token.size() > kTokenRoom || length.size() > kTokenRoom) return NewickFault::kTooLarge;
      int vertex = 0;
      if (token[0] == '%') {
        vertex = std::atoi(token.c_str() + 1);
        if (vertex <= n || vertex >= v) return NewickFault::kNotBinary;
      } else {
        if (token.size() > rules.nameRoom) return NewickFault::kNameTooLong;
        if (nextLeaf >= n) return NewickFault::kNotBinary;
        vertex = ++nextLeaf;
        out.names[static_cast<std::size_t>(vertex - 1)] = token;
      }
      if (static_cast<int>(out.lengths.size()) >= maxEdges) return NewickFault::kNotBinary;
      out.vertices.push_back(vertex);
      out.vertices.push_back(v);
      // The whole length must be one finite number: text that is none ("x", "1.2.3", "1e", nothing
      // after the ':') would otherwise read as 0 or as its first digits, and a number beyond the
      // doubles ("1e400"), "inf" or "nan" would reach the trees as a length nothing can hold.
      char* stop = nullptr;
      const double value = std::strtod(length.c_str(), &stop);
      if (length.empty() || stop != length.c_str() + length.size() || !std::isfinite(value))
        return NewickFault::kBadLength;
      out.lengths.push_back(value);
      ++members;
      if (end == group.size()) break;
      at = end + 1;
    }
    // An unrooted binary tree: two members in every inner group, three in the outermost one.
    if (members != (open == 0 ? 3 : 2)) return NewickFault::kNotBinary;
    head.resize(open);
    head += '%';
    head += std::to_string(v);
  }
  if (static_cast<int>(out.lengths.size()) != maxEdges || nextLeaf != n) return NewickFault::kNotBinary;
  tree = std::move(out);
  return NewickFault::kNone;
}

}  // namespace kauri
