#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/NewickReader.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

const char* const kNotBinary = " This is not a binary tree.\nKauri is only able to display binary trees.";
const char* const kBadLength = "Incorrect Newick file format. Edge lengths must be finite numbers.";

struct Case {
  const char* what;
  std::string text;
  std::string message;  // empty: accepted
  std::vector<std::string> names = {};
  std::vector<std::int32_t> vertices = {};
  std::vector<double> lengths = {};
};

// (((..(T1:1,T2:1):1,T3:1):1..),T[n-1]:1,Tn:1); whose first n - 2 '(' stand side by side.
std::string Caterpillar(int n) {
  std::string text(static_cast<std::size_t>(n - 2), '(');
  text += "T1:1";
  for (int i = 2; i <= n - 2; ++i) text += ",T" + std::to_string(i) + ":1):1";
  return text + ",T" + std::to_string(n - 1) + ":1,T" + std::to_string(n) + ":1);";
}
std::vector<std::string> Caterpillar63Names() {
  std::vector<std::string> names;
  for (int i = 1; i <= 63; ++i) names.push_back('T' + std::to_string(i));
  return names;
}

TEST(ParseNewickText, GoodTreesGetTheirNumberingAndBadOnesTheirMessage) {
  const std::string name50(50, 'x');
  const std::vector<Case> cases = {
      {"three leaves", "(A:1,B:2,C:3);", "", {"A", "B", "C"}, {1, 4, 2, 4, 3, 4}, {1, 2, 3}},
      {"inner group first", "((A:1,B:1):2,C:1,D:1);\n", "", {"A", "B", "C", "D"}, {1, 5, 2, 5, 5, 6, 3, 6, 4, 6},
       {1, 1, 2, 1, 1}},
      {"inner group reduced first", "(A:1,(B:1,C:1):1,D:1);", "", {"B", "C", "A", "D"},
       {1, 5, 2, 5, 3, 6, 5, 6, 4, 6}, {1, 1, 1, 1, 1}},
      {"blanks and CRLF", " ( A : 0.5 ,\r\n B:1.5, C:2 ) ;\r\n", "", {"A", "B", "C"}, {1, 4, 2, 4, 3, 4},
       {0.5, 1.5, 2}},
      {"rooted", "((A:1,B:1):1,C:1);", kNotBinary},
      {"inner label", "((A:1,B:1)95:1,C:1,D:1);", kNotBinary},
      {"three in an inner group", "((A:1,B:1,C:1):1,D:1);", kNotBinary},
      {"one-member group", "((A:1):1,B:1,C:1,D:1);", kNotBinary},
      {"two leaves", "(A:1,B:1);", kNotBinary},
      {"member without a length", "(A:1,B,C:1,D:1);",
       "Incorrect Newick file format. Edge lengths must be indicated after a ':' characters."},
      {"no lengths", "(A,B,C);", "Incorrect Newick file format. Edge lengths must be indicated after a ':' characters."},
      {"parentheses", "((A:1,B:1,C:1);",
       "Incorrect Newick file format. Number of right parentheses must be equal to number of left parentheses."},
      {"no semicolon", "(A:1,B:1,C:1)",
       "Incorrect Newick file format. Newick string must be followed by a ';' character."},
      {"two semicolons", "(A:1,B:1,C:1);;",
       "Incorrect Newick file format. Newick string must contain (in the end) only one ';' character."},
      {"no opening parenthesis", "A:1,(B:1,C:1);",
       "Incorrect Newick file format. Newick string must begin with a '(' character."},
      {"percent", "(A%:1,B:1,C:1);", "Incorrect Newick file format. Newick string cannot contain '%' character."},
      {"name of 51", "(" + name50 + "y:1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 50 characters."},
      {"name of 51 inside groups", "(A:1,(B:1, ( " + name50 + "y:1,C:1):1):1,D:1);",
       "Incorrect Newick file format. Names of objects must not exceed 50 characters."},
      {"groups opened 60 deep", Caterpillar(63), "", Caterpillar63Names()},
      {"name of 21", "(abcdefghijklmnopqrstu:1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 20 characters."},
      {"name of 20", "(abcdefghijklmnopqrst:1,B:1,C:1);", "", {"abcdefghijklmnopqrst", "B", "C"}},
      {"length beyond the doubles", "(a:9e307,b:1e400,c:1);", kBadLength},
      {"infinite length", "(a:1,(b:inf,c:1):1,d:1);", kBadLength},
      {"length not a number, spelt nan", "(a:1,b:1,c:-nan);", kBadLength},
      // Lengths that are no number at all, or a number followed by more text.
      {"length a word", "((A:0.1,B:0.2):0.3,C:x,D:0.2);", kBadLength},
      {"length with two points", "(A:1.2.3,B:2,C:3);", kBadLength},
      {"length with an empty exponent", "(A:1,B:1e,C:3);", kBadLength},
      {"empty length", "(A:1,B:2,C:);", kBadLength},
      {"empty length of a group", "(A:1,(B:1,C:1):,D:1);", kBadLength},
      // A bracketed comment right after a length (support values, extended Newick's NHX tags) is
      // skipped, whatever it holds; the length before it must still be a number.
      {"length with a comment", "(A:1,B:2[95],C:3);", "", {"A", "B", "C"}, {}, {1, 2, 3}},
      {"NHX comments after lengths", "(A:0.1,(B:0.2,C:0.4[&&NHX:S=x]):0.3[&&NHX:D=N:B=95],D:0.5[&&NHX:S=y]);", "",
       {"B", "C", "A", "D"}, {1, 5, 2, 5, 3, 6, 5, 6, 4, 6}, {0.2, 0.4, 0.1, 0.3, 0.5}},
      {"comment after blanks, over a line break", "(A:0.1 [95],B:2\r\n[a\nb],C:3);", "", {"A", "B", "C"}, {},
       {0.1, 2, 3}},
      {"comment holding the marks of the format", "(A:1[a,b);c%(d:e],B:2,C:3);", "", {"A", "B", "C"}, {}, {1, 2, 3}},
      {"two comments in a row", "(A:1[a][b],B:2,C:3);", "", {"A", "B", "C"}, {}, {1, 2, 3}},
      {"comment after a word", "(A:x[95],B:2,C:3);", kBadLength},
      {"comment instead of a length", "(A:[95],B:2,C:3);", kBadLength},
      {"comment followed by more text", "(A:1[95]x,B:2,C:3);", kBadLength},
      {"comment never closed", "(A:1[95,B:2,C:3);", kBadLength},
      // Elsewhere a bracket is read as before: a part of a name.
      {"brackets in a name", "(A[x]:1,B:2,C:3);", "", {"A[x]", "B", "C"}, {}, {1, 2, 3}},
      {"lengths in every form of a number", "(A:-1,B:+2.5e-1,C:.5);", "", {"A", "B", "C"}, {}, {-1, 0.25, 0.5}},
      {"largest lengths are numbers", "(a:9e307,b:9e307,c:1);", "", {"a", "b", "c"}, {}, {9e307, 9e307, 1}},
      {"empty member", "(:1,B:1,C:1);",
       "Incorrect Newick file format. Every member of a group must be a name or a group followed by ':' and its "
       "length."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingUi ui;
    NewickTree tree;
    const int status = ParseNewickText(c.text, tree, ui);
    if (c.message.empty()) {
      ASSERT_EQ(status, 0) << (ui.Messages().empty() ? "" : ui.Messages()[0].text);
      EXPECT_TRUE(ui.Messages().empty());
      EXPECT_EQ(tree.names, c.names);
      if (!c.vertices.empty()) {
        EXPECT_EQ(tree.vertices, c.vertices);
      }
      if (!c.lengths.empty()) {
        EXPECT_EQ(tree.lengths, c.lengths);
      }
      EXPECT_EQ(static_cast<int>(tree.lengths.size()), 2 * tree.n - 3);
      continue;
    }
    EXPECT_EQ(status, 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, c.message);
    EXPECT_EQ(tree.n, 0);
  }
}

// The reduction written literally: the whole text is rebuilt after each group. Only for trees
// that pass the file checks; returns the tree or the message.
struct Reduced {
  NewickTree tree;
  std::string message;
};
Reduced ReduceLiterally(const std::string& raw) {
  Reduced r;
  std::string text;
  for (char c : raw) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
  }
  const int n = CountNewickLeaves(raw);
  if (n < 3) return {{}, kNotBinary};
  NewickTree& t = r.tree;
  t.n = n;
  t.names.assign(static_cast<std::size_t>(n), "");
  int leaf = 0, inner = n;
  const auto fail = [](const std::string& m) { return Reduced{{}, m}; };
  const std::string badGroup =
      "Incorrect Newick file format. Every member of a group must be a name or a group followed by ':' and its "
      "length.";
  while (!text.empty() && text[0] == '(') {
    const std::size_t close = text.find(')');
    if (close == std::string::npos) return fail(badGroup);
    const std::size_t open = text.rfind('(', close);
    if (open == std::string::npos) return fail(badGroup);
    const int v = ++inner;
    if (v > 2 * n - 2) return fail(kNotBinary);
    std::string group = text.substr(open + 1, close - open - 1) + ",";
    int members = 0;
    for (std::size_t at = 0, end; (end = group.find(',', at)) != std::string::npos; at = end + 1) {
      const std::string member = group.substr(at, end - at);
      const std::size_t colon = member.find(':');
      if (colon == std::string::npos)
        return fail("Incorrect Newick file format. Edge lengths must be indicated after a ':' characters.");
      if (colon == 0) return fail(badGroup);
      const std::string token = member.substr(0, colon);
      int vertex = 0;
      if (token[0] == '%') {
        vertex = std::atoi(token.c_str() + 1);
        if (vertex <= n || vertex >= v) return fail(kNotBinary);
      } else {
        if (token.size() > 20) {
          return fail("Incorrect Newick file format. Names of objects must not exceed 20 characters.");
        }
        if (leaf >= n) return fail(kNotBinary);
        vertex = ++leaf;
        t.names[static_cast<std::size_t>(vertex - 1)] = token;
      }
      if (static_cast<int>(t.lengths.size()) >= 2 * n - 3) return fail(kNotBinary);
      t.vertices.insert(t.vertices.end(), {vertex, v});
      const std::string length = member.substr(colon + 1);
      char* stop = nullptr;
      const double value = std::strtod(length.c_str(), &stop);
      if (length.empty() || *stop != '\0' || !std::isfinite(value)) return fail(kBadLength);
      t.lengths.push_back(value);
      ++members;
    }
    if (members != (open == 0 ? 3 : 2)) return fail(kNotBinary);
    text = text.substr(0, open) + "%" + std::to_string(v) + text.substr(close + 1);
  }
  if (static_cast<int>(t.lengths.size()) != 2 * n - 3 || leaf != n) return fail(kNotBinary);
  return r;
}

// Random unrooted binary trees, some of them damaged, read the same as by the literal reduction.
TEST(ParseNewickText, ReadsAsTheLiteralReduction) {
  std::mt19937 random(7);
  const auto pick = [&](int k) { return static_cast<int>(random() % static_cast<unsigned>(k)); };
  int accepted = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // Join random pairs until three subtrees are left.
    std::vector<std::string> parts;
    const int n = 3 + pick(trial < 2900 ? 12 : 400);
    for (int i = 0; i < n; ++i) parts.push_back('L' + std::to_string(i) + ':' + std::to_string(pick(100)) + ".5");
    while (parts.size() > 3) {
      const int a = pick(static_cast<int>(parts.size()));
      std::string first = parts[static_cast<std::size_t>(a)];
      parts.erase(parts.begin() + a);
      const int b = pick(static_cast<int>(parts.size()));
      const std::string label = pick(20) == 0 ? "95" : "";
      std::string& second = parts[static_cast<std::size_t>(b)];
      second = "(" + first + "," + second + ")" + label + ":0." + std::to_string(pick(10));
    }
    std::string text = "(" + parts[0] + "," + parts[1] + "," + parts[2] + ");";
    // A third of them damaged: a character dropped, doubled or swapped with its neighbour.
    if (trial % 3 == 0) {
      const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size()) - 2)) + 1;
      switch (pick(3)) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, text[at]); break;
        default: std::swap(text[at], text[at + 1]); break;
      }
    }
    SCOPED_TRACE(text);
    RecordingUi ui;
    NewickTree tree;
    const int status = ParseNewickText(text, tree, ui);
    // Refused by the checks on the whole file, before any reduction.
    if (status != 0 && ui.Messages().size() == 1) {
      const std::string& m = ui.Messages()[0].text;
      if (m.find("parentheses") != std::string::npos || m.find("';'") != std::string::npos ||
          m.find("must begin") != std::string::npos || m.find("50 characters") != std::string::npos) {
        continue;
      }
    }
    const Reduced expected = ReduceLiterally(text);
    if (expected.message.empty()) {
      ASSERT_EQ(status, 0) << ui.Messages()[0].text;
      EXPECT_EQ(tree.names, expected.tree.names);
      EXPECT_EQ(tree.vertices, expected.tree.vertices);
      EXPECT_EQ(tree.lengths, expected.tree.lengths);
      ++accepted;
    } else {
      ASSERT_EQ(status, 1);
      ASSERT_EQ(ui.Messages().size(), 1u);
      EXPECT_EQ(ui.Messages()[0].text, expected.message);
    }
  }
  EXPECT_GT(accepted, 1000);
}

TEST(CountNewickLeaves, CountsTheColonsThatDoNotFollowAGroup) {
  EXPECT_EQ(CountNewickLeaves("((A:1,B:1):2,C:1,D:1);"), 4);
  EXPECT_EQ(CountNewickLeaves("((A:1,B:1)95:1,C:1,D:1);"), 5);
  EXPECT_EQ(CountNewickLeaves("(A,B);"), 0);
}

}  // namespace
}  // namespace kauri
