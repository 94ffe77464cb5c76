#include "app/NewickReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kauri {

namespace {

const char* const kNoLengths =
    "Incorrect Newick file format. Edge lengths must be indicated after a ':' characters.";
const char* const kNotBinary = " This is not a binary tree.\nKauri is only able to display binary trees.";
const char* const kTooLarge = "Input data are too large or not a correct Newick file chosen";
const char* const kBadGroup =
    "Incorrect Newick file format. Every member of a group must be a name or a group followed by ':' and its "
    "length.";
const char* const kNameTooLong = "Incorrect Newick file format. Names of objects must not exceed 20 characters.";
const char* const kBadLength = "Incorrect Newick file format. Edge lengths must be finite numbers.";

constexpr std::size_t kTextPerLeaf = 1000;
constexpr std::size_t kTokenRoom = 1999;
// The names of a matrix file: every tree Kauri writes from a matrix or from sequences reads back.
constexpr std::size_t kNameRoom = 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

}  // namespace

int CountNewickLeaves(std::string_view text) {
  const std::string t = WithoutBlanks(text);
  int n = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ':' && (i == 0 || t[i - 1] != ')')) ++n;
  }
  return n;
}

int ParseNewickText(std::string_view raw, NewickTree& tree, Ui& ui) {
  auto fail = [&](const char* message) {
    ui.ShowMessage(message);
    return 1;
  };
  const auto count = [&](char c) { return std::count(raw.begin(), raw.end(), c); };
  if (count(':') == 0) return fail(kNoLengths);
  if (count('(') != count(')'))
    return fail(
        "Incorrect Newick file format. Number of right parentheses must be equal to number of left parentheses.");
  if (count(';') == 0)
    return fail("Incorrect Newick file format. Newick string must be followed by a ';' character.");
  if (count(';') > 1)
    return fail("Incorrect Newick file format. Newick string must contain (in the end) only one ';' character.");
  const std::size_t first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || raw[first] != '(')
    return fail("Incorrect Newick file format. Newick string must begin with a '(' character.");
  if (count('%') != 0) return fail("Incorrect Newick file format. Newick string cannot contain '%' character.");
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '(' && raw[i] != ',') continue;
    // A group, not a name, follows: its names are checked at their own '(' or ','.
    const std::size_t next = raw.find_first_not_of(" \t\r\n", i + 1);
    if (next != std::string_view::npos && raw[next] == '(') continue;
    std::size_t colon = raw.find(':', i + 1);
    if (colon == std::string_view::npos) colon = raw.size();
    if (colon - i - 1 > 50)
      return fail("Incorrect Newick file format. Names of objects must not exceed 50 characters.");
  }

  const int n = CountNewickLeaves(raw);
  std::string text = WithoutBlanks(raw);
  if (text.size() > kTextPerLeaf * static_cast<std::size_t>(n)) return fail(kTooLarge);
  // An unrooted binary tree has at least three leaves; fewer leave no room for its 2n - 3 edges.
  if (n < 3) return fail(kNotBinary);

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
    if (close == std::string::npos) return fail(kBadGroup);
    head.append(text, rest, close - rest);
    rest = close + 1;
    const std::size_t open = head.rfind('(');
    if (open == std::string::npos) return fail(kBadGroup);
    const int v = ++nextInner;
    if (v > 2 * n - 2) return fail(kNotBinary);
    const std::string_view group = std::string_view(head).substr(open + 1);
    int members = 0;
    std::size_t at = 0;
    while (true) {
      std::size_t end = group.find(',', at);
      if (end == std::string_view::npos) end = group.size();
      const std::string_view member = group.substr(at, end - at);
      const std::size_t colon = member.find(':');
      if (colon == std::string_view::npos || colon == 0) return fail(colon == 0 ? kBadGroup : kNoLengths);
      const std::string token(member.substr(0, colon));
      const std::string length(member.substr(colon + 1));
      if (token.size() > kTokenRoom || length.size() > kTokenRoom) return fail(kTooLarge);
      int vertex = 0;
      if (token[0] == '%') {
        vertex = std::atoi(token.c_str() + 1);
        if (vertex <= n || vertex >= v) return fail(kNotBinary);
      } else {
        if (token.size() > kNameRoom) return fail(kNameTooLong);
        if (nextLeaf >= n) return fail(kNotBinary);
        vertex = ++nextLeaf;
        out.names[static_cast<std::size_t>(vertex - 1)] = token;
      }
      if (static_cast<int>(out.lengths.size()) >= maxEdges) return fail(kNotBinary);
      out.vertices.push_back(vertex);
      out.vertices.push_back(v);
      // Text that is no number reads as 0; a number beyond the doubles ("1e400"), "inf" or "nan"
      // would reach the layout as a length no map can hold.
      const double value = std::strtod(length.c_str(), nullptr);
      if (!std::isfinite(value)) return fail(kBadLength);
      out.lengths.push_back(value);
      ++members;
      if (end == group.size()) break;
      at = end + 1;
    }
    // An unrooted binary tree: two members in every inner group, three in the outermost one.
    if (members != (open == 0 ? 3 : 2)) return fail(kNotBinary);
    head.resize(open);
    head += '%';
    head += std::to_string(v);
  }
  if (static_cast<int>(out.lengths.size()) != maxEdges || nextLeaf != n) return fail(kNotBinary);
  tree = std::move(out);
  return 0;
}

}  // namespace kauri
