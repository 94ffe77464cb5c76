/*
 * Turns Newick text into edge lists and brings a gene matrix into species order. CopyNextNewick
 * cuts one string at a time from a longer text, and ReadNewickText parses such a string, also for
 * ReadNewickFile. The number conversions at the end stand apart from the trees.
 */
#include "hgt/TransferNewick.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "engine/NewickText.h"
#include "platform/FileRead.h"

namespace kauri {

int CopyNextNewick(std::string_view& input, std::string& text) {
  text.clear();
  const auto copy = [&](char c) {
    if (c != '\n' && c != '\r') text += c;
  };
  // A ';' in a quoted name or a comment ends no string: they are copied whole. A quote not closed
  // on its line ends the string there, so that it takes no later line; the reader refuses it.
  NewickScanner scanner(input);
  // `input` moves only on return, so positions stay valid throughout. From "(a,b);" and "(c,d);"
  // on two lines, the first call leaves the line break at the front and the second drops it.
  for (std::size_t at = 0; at < input.size();) {
    if (const NewickSpan span = scanner.Next(at); span.kind != NewickSpanKind::kPlain) {
      for (; at < span.end; ++at) copy(input[at]);
      if (span.kind == NewickSpanKind::kOpenQuote && at < input.size()) {
        input.remove_prefix(at);
        return 0;
      }
      continue;
    }
    const char c = input[at++];
    copy(c);
    if (c == ';') {
      input.remove_prefix(at);
      return 0;
    }
  }
  input.remove_prefix(input.size());
  return -1;
}

int ReadNewickText(std::string_view text, TransferNewickTree& tree, std::string& reason) {
  NewickRules rules;
  rules.leadingBlanks = " ";
  NewickTree reduced;
  std::string found;
  const NewickFault fault = ReduceNewick(text, rules, reduced, &found);
  if (fault != NewickFault::kNone) {
    reason = DescribeNewickFault(fault);
    // The reason stands on one line.
    if (!found.empty()) reason += ' ' + found;
    for (char& c : reason)
      if (c == '\n') c = ' ';
    return -1;
  }
  TransferNewickTree out;
  out.n = reduced.n;
  out.vertices.resize(reduced.vertices.size());
  // Each pair is swapped to put the group's vertex first: 3, 7 becomes 7, 3.
  for (std::size_t k = 0; k + 1 < reduced.vertices.size(); k += 2) {
    out.vertices[k] = reduced.vertices[k + 1];
    out.vertices[k + 1] = reduced.vertices[k];
  }
  out.lengths = std::move(reduced.lengths);
  out.names = std::move(reduced.names);
  tree = std::move(out);
  return 0;
}

int ReadNewickFile(const std::string& path, TransferNewickTree& tree, std::string& reason) {
  ReadFault fault;
  const std::optional<std::string> text = ReadRegularTextFile(path, &fault);
  if (!text) {
    reason = WithReadFault("\n" + path + ":Open Failed....", fault);
    return -1;
  }
  return ReadNewickText(*text, tree, reason);
}

bool MatchGeneNames(SquareDistances& G, std::vector<std::string>& geneNames,
                    const std::vector<std::string>& speciesNames, int n, std::string& missing) {
  std::vector<int> gene(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const std::string& name = static_cast<std::size_t>(i) <= speciesNames.size() ? speciesNames[i - 1] : std::string();
    // There is no break, so a later gene of the same name replaces an earlier one. All names are
    // resolved before G is touched.
    for (int l = 1; l <= n && static_cast<std::size_t>(l) <= geneNames.size(); ++l) {
      if (geneNames[l - 1] == name) gene[i] = l;
    }
    if (gene[i] == 0) {
      missing = name;
      return false;
    }
  }
  // The reordering reads cells it has already overwritten unless it works from a copy. With genes
  // B, A and species A, B, G[1][2] takes old[2][1].
  SquareDistances old(n);
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y) old[x][y] = G[x][y];
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y) G[x][y] = old[gene[x]][gene[y]];
  // speciesNames must hold at least n names here.
  geneNames.assign(speciesNames.begin(), speciesNames.begin() + n);
  return true;
}

double RoundedToSixDecimals(double value) {
  // The longest finite double needs 309 digits, a sign, a point and six decimals, so 400
  // characters suffice. 0.1234567 comes back as 0.123457.
  char text[400];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  double back = value;
  std::from_chars(text, written.ptr, back);
  return back;
}

char* itoa(int value, char* buffer, int radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  const bool negative = radix == 10 && value < 0;
  // Negating as unsigned also works for the smallest int, whose positive counterpart does not fit
  // an int.
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char digits[34];
  int count = 0;
  // Digits come out lowest first and are reversed below; running once before the test makes 0 give
  // "0".
  do {
    const unsigned d = magnitude % static_cast<unsigned>(radix);
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  int at = 0;
  if (negative) buffer[at++] = '-';
  while (count > 0) buffer[at++] = digits[--count];
  buffer[at] = '\0';
  return buffer;
}

}  // namespace kauri
