#include "engine/NewickText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kauri {

namespace {

constexpr std::size_t kTextPerLeaf = 1000;
constexpr std::size_t kTokenRoom = 1999;
constexpr std::size_t kNameCheck = 50;

// How much of a label or of a name not closed a message shows.
constexpr std::size_t kShown = 20;

bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!IsBlankOrLineEnd(c)) out += c;
  }
  return out;
}

// A text as the checks and the reduction read it: each quoted name replaced by the mark "%'k'",
// k its index among the names (a '%' stands nowhere else in a text that passes the checks), the
// comments left out, blanks kept.
struct CookedText {
  std::string plain;
  std::vector<std::string> names;
  bool percent = false;                          // a '%' outside the quoted names and comments
  std::size_t openQuote = std::string_view::npos;  // where the first quote not closed opens
};

CookedText Cook(std::string_view text) {
  CookedText out;
  // Most texts hold no quote and no bracket at all.
  if (text.find_first_of("'[") == std::string_view::npos) {
    out.plain = std::string(text);
    out.percent = text.find('%') != std::string_view::npos;
    return out;
  }
  out.plain.reserve(text.size());
  NewickScanner scanner(text);
  for (std::size_t at = 0; at < text.size();) {
    const NewickSpan span = scanner.Next(at);
    switch (span.kind) {
      case NewickSpanKind::kPlain:
        if (text[at] == '%') out.percent = true;
        out.plain += text[at];
        break;
      case NewickSpanKind::kComment:
        break;
      case NewickSpanKind::kOpenQuote:
        if (out.openQuote == std::string_view::npos) out.openQuote = at;
        [[fallthrough]];
      case NewickSpanKind::kQuotedName:
        out.plain += "%'" + std::to_string(out.names.size()) + "'";
        out.names.push_back(QuotedName(text.substr(at, span.end - at)));
        break;
    }
    at = span.end;
  }
  return out;
}

// A part of the plain text with its marks replaced by the names they stand for.
std::string Decoded(std::string_view part, const std::vector<std::string>& names) {
  if (part.find("%'") == std::string_view::npos) return std::string(part);
  std::string out;
  for (std::size_t i = 0; i < part.size();) {
    if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '\'') {
      const std::size_t close = part.find('\'', i + 2);
      const std::string index = close == std::string_view::npos ? "" : std::string(part.substr(i + 2, close - i - 2));
      const std::size_t k = index.empty() ? names.size() : std::strtoul(index.c_str(), nullptr, 10);
      if (k < names.size()) {
        out += names[k];
        i = close + 1;
        continue;
      }
    }
    out += part[i++];
  }
  return out;
}

// `text` cut to what a message shows.
std::string Shown(std::string_view text) {
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

// Where the quote at `at` stands and the text it opens, up to its line's end.
std::string OpenQuoteFound(std::string_view text, std::size_t at) {
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) {
    // A CR LF pair ends one line.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  std::size_t end = at + 1;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  return "The quote at line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) +
         " is not closed: " + Shown(text.substr(at, end - at));
}

// What makes a text that is refused as not binary no unrooted binary tree, in the blank-free
// plain text: a label after a closing parenthesis that the reduction counts (one inside the
// outermost group, or one after it followed by a length), and two subtrees at the top.
std::string NotBinaryFound(std::string_view text, const std::vector<std::string>& names) {
  std::string label;
  bool labelFound = false;
  int depth = 0, topMembers = 1;
  bool topClosed = false;
  for (std::size_t i = 0; i < text.size() && !topClosed; ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ',' && depth == 1) {
      ++topMembers;
    } else if (c == ')') {
      topClosed = --depth == 0;
      std::size_t end = i + 1;
      while (end < text.size() && std::string_view("(),:;").find(text[end]) == std::string_view::npos) ++end;
      const bool counted = !topClosed || (end < text.size() && text[end] == ':');
      if (!labelFound && end > i + 1 && counted) {
        labelFound = true;
        label = Decoded(text.substr(i + 1, end - i - 1), names);
      }
    }
  }
  std::string found;
  if (labelFound) {
    found = "Found a label after a closing parenthesis, \")" + Shown(label) +
            "\": support values and inner node names are not read.";
  }
  if (topClosed && topMembers == 2) {
    if (!found.empty()) found += '\n';
    found += "Found a rooted tree: two subtrees at the top, where an unrooted tree has three.";
  }
  return found;
}

// The checks on the raw text, in their order.
NewickFault CheckRawText(const CookedText& cooked, const NewickRules& rules) {
  if (cooked.openQuote != std::string_view::npos) return NewickFault::kOpenQuote;
  const std::string_view raw = cooked.plain;
  const auto count = [&](char c) { return std::count(raw.begin(), raw.end(), c); };
  if (count(':') == 0) return NewickFault::kNoLengths;
  if (count('(') != count(')')) return NewickFault::kUnbalanced;
  if (count(';') == 0) return NewickFault::kNoSemicolon;
  if (count(';') > 1) return NewickFault::kSeveralSemicolons;
  const std::size_t first = raw.find_first_not_of(rules.leadingBlanks);
  if (first == std::string_view::npos || raw[first] != '(') return NewickFault::kNoOpening;
  if (cooked.percent) return NewickFault::kPercent;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '(' && raw[i] != ',') continue;
    // A group or an empty member follows: no name stands here.
    const std::size_t next = raw.find_first_not_of(" \t\r\n", i + 1);
    if (next != std::string_view::npos && (raw[next] == '(' || raw[next] == ',' || raw[next] == ';' || raw[next] == ':'))
      continue;
    std::size_t colon = raw.find(':', i + 1);
    if (colon == std::string_view::npos) colon = raw.size();
    // A quoted name counts without its quotes.
    const std::string_view name = raw.substr(i + 1, colon - i - 1);
    const std::size_t size =
        name.find("%'") == std::string_view::npos ? name.size() : Decoded(name, cooked.names).size();
    if (size > kNameCheck) return NewickFault::kNameOver50;
  }
  return NewickFault::kNone;
}

}  // namespace

const char* DescribeNewickFault(NewickFault fault) {
  switch (fault) {
    case NewickFault::kNone:
      return "";
    case NewickFault::kOpenQuote:
      return "Incorrect Newick file format. A name in quotes must end with a quote on the same line.";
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

NewickSpan NewickScanner::Next(std::size_t at) {
  const char c = text_[at];
  if (c == '\'' && nameMayBegin_) {
    nameMayBegin_ = afterLength_ = beforeTree_ = false;
    std::size_t i = at + 1;
    for (; i < text_.size() && !IsLineEnd(text_[i]); ++i) {
      if (text_[i] != '\'') continue;
      if (i + 1 < text_.size() && text_[i + 1] == '\'') {
        ++i;
        continue;
      }
      return {NewickSpanKind::kQuotedName, i + 1};
    }
    return {NewickSpanKind::kOpenQuote, i};
  }
  if (c == '[' && (afterLength_ || beforeTree_)) {
    // The next ']' is looked for once per comment; once there is none, there never is again.
    if (close_ != std::string_view::npos && close_ <= at) close_ = text_.find(']', at + 1);
    // A length goes on after its comment, and the text before the tree: another one may follow.
    if (close_ != std::string_view::npos) return {NewickSpanKind::kComment, close_ + 1};
  }
  if (!IsBlankOrLineEnd(c)) {
    beforeTree_ = false;
    nameMayBegin_ = c == '(' || c == ')' || c == ',' || c == ';';
    if (c == ':') {
      afterLength_ = true;
    } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']') {
      afterLength_ = false;
    }
  }
  return {NewickSpanKind::kPlain, at + 1};
}

std::string QuotedName(std::string_view quoted) {
  std::string name;
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\'') {
      if (i + 1 >= quoted.size() || quoted[i + 1] != '\'') break;
      ++i;
    }
    name += c == ' ' || c == '\t' ? '_' : c;
  }
  return name;
}

std::string NewickLabel(const std::string& name) {
  std::string label = name;
  // A blank's unquoted form, which the quoted one reads as too.
  std::replace_if(label.begin(), label.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
  if (label.find_first_of("()[],:;'%") == std::string::npos) return label;
  std::string quoted = "'";
  for (char c : label) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string NewickLength(double length) {
  char text[64];  // room for any double's shortest form (at most 24 characters)
  return std::string(text, std::to_chars(text, text + sizeof text, length).ptr);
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

int CountNewickLeaves(std::string_view text) { return CountLeaves(Cook(text).plain); }

NewickFault ReduceNewick(std::string_view original, const NewickRules& rules, NewickTree& tree, std::string* found) {
  const CookedText cooked = Cook(original);
  if (const NewickFault fault = CheckRawText(cooked, rules); fault != NewickFault::kNone) {
    if (fault == NewickFault::kOpenQuote && found != nullptr) *found = OpenQuoteFound(original, cooked.openQuote);
    return fault;
  }
  const std::string& raw = cooked.plain;
  const int n = CountLeaves(raw);
  const std::string text = WithoutBlanks(raw);
  if (text.size() > kTextPerLeaf * static_cast<std::size_t>(n)) return NewickFault::kTooLarge;
  const auto notBinary = [&] {
    if (found != nullptr) *found = NotBinaryFound(text, cooked.names);
    return NewickFault::kNotBinary;
  };
  // An unrooted binary tree has at least three leaves; fewer leave no room for its 2n - 3 edges.
  if (n < 3) return notBinary();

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
    if (v > 2 * n - 2) return notBinary();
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
      // A group is "%v"; "%'k'" marks a quoted name.
      if (token[0] == '%' && (token.size() < 2 || token[1] != '\'')) {
        vertex = std::atoi(token.c_str() + 1);
        if (vertex <= n || vertex >= v) return notBinary();
      } else {
        std::string name = Decoded(token, cooked.names);
        // Only a quoted name can be empty ('').
        if (name.empty()) return NewickFault::kBadGroup;
        if (name.size() > rules.nameRoom) return NewickFault::kNameTooLong;
        if (nextLeaf >= n) return notBinary();
        vertex = ++nextLeaf;
        out.names[static_cast<std::size_t>(vertex - 1)] = std::move(name);
      }
      if (static_cast<int>(out.lengths.size()) >= maxEdges) return notBinary();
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
    if (members != (open == 0 ? 3 : 2)) return notBinary();
    head.resize(open);
    head += '%';
    head += std::to_string(v);
  }
  if (static_cast<int>(out.lengths.size()) != maxEdges || nextLeaf != n) return notBinary();
  tree = std::move(out);
  return NewickFault::kNone;
}

}  // namespace kauri
