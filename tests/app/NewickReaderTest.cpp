/*
 * Checks how Newick text becomes a numbered, unrooted binary tree, or a single message when it is
 * refused. Tables of texts go through ExpectParsed, which runs ParseNewickText on a recording ui
 * and compares names, edges, lengths or the message. A second, deliberately simple reader,
 * ReduceLiterally, rebuilds the text after each group and serves as the reference for thousands of
 * random trees, some of them damaged. Both readers must number alike: leaves in the order their
 * groups are reduced, then inner vertices from n + 1 up.
 */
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

// Messages are compared whole, so the leading blank and the line break count. Lines on what was
// found are appended to this text.
const char* const kNotBinary = " This is not a binary tree.\nKauri is only able to display binary trees.";
const std::string kInnerLabel95 = std::string(kNotBinary) +
                                  "\nFound a label after a closing parenthesis, \")95\": support values and inner node "
                                  "names are not read.";
const char* const kRootedLine = "\nFound a rooted tree: two subtrees at the top, where an unrooted tree has three.";
const char* const kBadLength = "Incorrect Newick file format. Edge lengths must be finite numbers.";

// One row of a table. The trailing fields default to empty so that a row can stop early; an empty
// vertices or lengths list means it is not checked.
struct Case {
  const char* what;
  std::string text;
  std::string message;  // empty: accepted
  std::vector<std::string> names = {};
  // Edges as pairs, child then parent, with lengths in the same edge order. For
  // ((A:1,B:1):2,C:1,D:1) the leaves are 1 to 4, the inner group is 5 and the top 6, giving 1-5,
  // 2-5, 5-6, 3-6, 4-6.
  std::vector<std::int32_t> vertices = {};
  std::vector<double> lengths = {};
};

// Parses the case's text: an accepted tree has the case's names first (all of them when the case
// lists them all), vertices and lengths where given, and 2n - 3 edges; a refused one shows the
// case's message alone and fills nothing.
void ExpectParsed(const Case& c) {
  SCOPED_TRACE(c.what);
  RecordingUi ui;
  NewickTree tree;
  const int status = ParseNewickText(c.text, tree, ui);
  if (c.message.empty()) {
    ASSERT_EQ(status, 0) << (ui.Messages().empty() ? "" : ui.Messages()[0].text);
    EXPECT_TRUE(ui.Messages().empty());
    // Must stop the test here, because the next line builds a range as long as the case's list
    // from the start of the tree's names.
    ASSERT_GE(tree.names.size(), c.names.size());
    EXPECT_EQ(std::vector<std::string>(tree.names.begin(), tree.names.begin() + c.names.size()), c.names);
    if (!c.vertices.empty()) {
      EXPECT_EQ(tree.vertices, c.vertices);
    }
    if (!c.lengths.empty()) {
      EXPECT_EQ(tree.lengths, c.lengths);
    }
    // An unrooted binary tree with n leaves has 2n - 3 edges: 3 for three leaves, 5 for four.
    EXPECT_EQ(static_cast<int>(tree.lengths.size()), 2 * tree.n - 3);
    return;
  }
  EXPECT_EQ(status, 1);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, c.message);
  EXPECT_EQ(tree.n, 0);
}

// (((..(T1:1,T2:1):1,T3:1):1..),T[n-1]:1,Tn:1); whose first n - 2 '(' stand side by side.
std::string Caterpillar(int n) {
  // Needs n of at least 3; a smaller n would make the cast count wrap to a huge length. For n = 4
  // the result is ((T1:1,T2:1):1,T3:1,T4:1);
  std::string text(static_cast<std::size_t>(n - 2), '(');
  text += "T1:1";
  for (int i = 2; i <= n - 2; ++i) text += ",T" + std::to_string(i) + ":1):1";
  return text + ",T" + std::to_string(n - 1) + ":1,T" + std::to_string(n) + ":1);";
}
// Plain ascending order is right because the innermost group holds T1 and T2 and each group around
// it adds the next name.
std::vector<std::string> Caterpillar63Names() {
  std::vector<std::string> names;
  for (int i = 1; i <= 63; ++i) names.push_back('T' + std::to_string(i));
  return names;
}

TEST(ParseNewickText, GoodTreesGetTheirNumberingAndBadOnesTheirMessage) {
  // With one more character this makes a name of 51, which gets the message about 50 characters;
  // names of 21 to 50 get the one about 20.
  const std::string name50(50, 'x');
  // In the row "inner group reduced first" the leaves B and C become 1 and 2 although A stands
  // before them, because their group closes first. The caterpillar row puts 61 parentheses side by
  // side, more than the 50 characters a name may have, and they must not be taken for a name.
  // Lengths are checked one by one: two of 9e307 are accepted although their sum exceeds the
  // largest double, while 1e400 is refused.
  const std::vector<Case> cases = {
      {"three leaves", "(A:1,B:2,C:3);", "", {"A", "B", "C"}, {1, 4, 2, 4, 3, 4}, {1, 2, 3}},
      {"inner group first", "((A:1,B:1):2,C:1,D:1);\n", "", {"A", "B", "C", "D"}, {1, 5, 2, 5, 5, 6, 3, 6, 4, 6},
       {1, 1, 2, 1, 1}},
      {"inner group reduced first", "(A:1,(B:1,C:1):1,D:1);", "", {"B", "C", "A", "D"},
       {1, 5, 2, 5, 3, 6, 5, 6, 4, 6}, {1, 1, 1, 1, 1}},
      {"blanks and CRLF", " ( A : 0.5 ,\r\n B:1.5, C:2 ) ;\r\n", "", {"A", "B", "C"}, {1, 4, 2, 4, 3, 4},
       {0.5, 1.5, 2}},
      {"rooted", "((A:1,B:1):1,C:1);", kNotBinary + std::string(kRootedLine)},
      {"inner label", "((A:1,B:1)95:1,C:1,D:1);", kInnerLabel95},
      {"three in an inner group, two at the top", "((A:1,B:1,C:1):1,D:1);", kNotBinary + std::string(kRootedLine)},
      {"one-member group", "((A:1):1,B:1,C:1,D:1);", kNotBinary},
      {"two leaves", "(A:1,B:1);", kNotBinary + std::string(kRootedLine)},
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
  for (const Case& c : cases) ExpectParsed(c);
}

// Names in quotes, as other programs write them (one quotes every name that holds a '_'): the
// quotes are no part of the name, two quotes stand for one, a blank is the '_' it is written as
// without quotes, and the marks of the format are plain inside. A leading comment is passed over.
TEST(ParseNewickText, QuotedNamesReadAsNewickWritesThem) {
  const std::string openQuote =
      "Incorrect Newick file format. A name in quotes must end with a quote on the same line.";
  const std::vector<Case> cases = {
      {"a blank and an underscore", "(('Homo sapiens':0.1,'Pan_troglodytes':0.2):0.05,Gorilla:0.3,Pan:0.1);", "",
       {"Homo_sapiens", "Pan_troglodytes", "Gorilla", "Pan"}, {1, 5, 2, 5, 5, 6, 3, 6, 4, 6},
       {0.1, 0.2, 0.05, 0.3, 0.1}},
      {"two quotes for one", "('O''Brien':1,'''':1,C:1);", "", {"O'Brien", "'", "C"}},
      {"a quote inside a plain name stays", "(O'Brien:1,B':1,C:1);", "", {"O'Brien", "B'", "C"}},
      {"the marks of the format inside", "('a,b:(c);[d]%e':1,'(x)':1,C:1);", "", {"a,b:(c);[d]%e", "(x)", "C"}},
      {"blanks around, a tab inside", "( 'A B' :1,\t'C\tD':1 , E:1);", "", {"A_B", "C_D", "E"}},
      {"twenty characters without the quotes", "('abcdefghij klmnopqrs':1,B:1,C:1);", "",
       {"abcdefghij_klmnopqrs"}},
      {"a length and its comment after a quoted name", "('A':1[it's],B:2,C:3);", "", {"A", "B", "C"}, {}, {1, 2, 3}},
      {"a quoted name then more", "('A'x:1,B:1,C:1);", "", {"Ax", "B", "C"}},
      {"leading comments", "[&R] [&U]\n((A:1,B:1):1,C:1,D:1);", "", {"A", "B", "C", "D"}},
      {"a leading comment with a quote", "[it's (a) tree;]((A:1,B:1):1,C:1,D:1);", "", {"A", "B", "C", "D"}},
      {"twenty-one characters without the quotes", "('abcdefghij klmnopqrst':1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 20 characters."},
      {"fifty-one characters without the quotes", "('" + std::string(51, 'x') + "':1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 50 characters."},
      {"an empty quoted name", "('':1,B:1,C:1);",
       "Incorrect Newick file format. Every member of a group must be a name or a group followed by ':' and its "
       "length."},
      {"a quote not closed", "(A:1,\r\n('Homo sapiens:0.1,B:1):1,C:1);",
       openQuote + "\nThe quote at line 2, column 2 is not closed: 'Homo sapiens:0.1,B:..."},
      {"a quote closed on the next line only", "('Homo\nsapiens':1,B:1,C:1);",
       openQuote + "\nThe quote at line 1, column 2 is not closed: 'Homo"},
      {"a comment not closed is no comment", "[&R ((A:1,B:1):1,C:1,D:1);",
       "Incorrect Newick file format. Newick string must begin with a '(' character."},
      {"a percent outside quotes", "('A%':1,B%:1,C:1);",
       "Incorrect Newick file format. Newick string cannot contain '%' character."},
  };
  for (const Case& c : cases) ExpectParsed(c);

}

// A tree refused as not binary gets a line on what was found: a label after a closing parenthesis
// (support values and inner node names, which are not read), or two subtrees at the top.
TEST(ParseNewickText, ATreeThatIsNotBinarySaysWhatWasFound) {
  // Both pieces surround the label as found. Just the first label in the text is named, and a long
  // one is cut to 20 characters followed by dots.
  const std::string label = "\nFound a label after a closing parenthesis, \"";
  const std::string notRead = "\": support values and inner node names are not read.";
  const struct {
    const char* what;
    const char* text;
    std::string found;  // what follows the refusal
  } cases[] = {
      {"a support value", "((A:1,B:1)95:1,C:1,D:1);", label + ")95" + notRead},
      {"supports as common tools write them", "(A:0.1,B:0.2,((C:0.3,D:0.4)1.000:0.5,E:0.6)0.85:0.7);",
       label + ")1.000" + notRead},
      {"an inner node name in quotes", "((A:1,B:1)'node one':1,C:1,D:1);", label + ")node_one" + notRead},
      {"a long inner node name", "((A:1,B:1)abcdefghijklmnopqrstuvwxyz:1,C:1,D:1);",
       label + ")abcdefghijklmnopqrst..." + notRead},
      {"a label on the top group with a length", "(A:1,B:1,C:1)root:0;", label + ")root" + notRead},
      {"rooted", "((A:1,B:1):1,(C:1,D:1):1);", kRootedLine},
      {"rooted, with a comment first", "[&R] ((A:1,B:1):1,(C:1,D:1):1);", kRootedLine},
      {"rooted, with supports", "((A:1,B:1)90:1,C:1);", label + ")90" + notRead + kRootedLine},
      // Nothing else to say: four subtrees at the top (a name on the top group is read past).
      {"four at the top", "(A:1,B:1,C:1,D:1);", ""},
      {"four at the top, a name on the top group", "(A:1,B:1,C:1,D:1)root;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingUi ui;
    NewickTree tree;
    EXPECT_EQ(ParseNewickText(c.text, tree, ui), 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    // Compared whole, so an empty found text demands the bare refusal. When a label and a rooted
    // top are both present, the label line comes first.
    EXPECT_EQ(ui.Messages()[0].text, kNotBinary + c.found);
  }
  // A name on the top group without a length is read past, as before.
  RecordingUi ui;
  NewickTree tree;
  // The top group has three members here, so the name after it is the one thing that could have
  // caused a refusal.
  EXPECT_EQ(ParseNewickText("(A:1,B:1,(C:1,D:1):1)root;", tree, ui), 0);
}

// The reduction written literally: the whole text is rebuilt after each group. Only for trees
// that pass the file checks; returns the tree or the message.
struct Reduced {
  NewickTree tree;
  // Empty means accepted, as in Case; otherwise the tree is left empty.
  std::string message;
};
// Replaces the leftmost innermost group by "%" and its vertex number until no group is left. For
// four leaves, ((A:1,B:1):2,C:1,D:1); becomes (%5:2,C:1,D:1); and then %6; which no longer starts
// with a parenthesis and ends the loop. Rebuilding the text each time is slow but easy to check by
// eye.
Reduced ReduceLiterally(const std::string& raw) {
  Reduced r;
  std::string text;
  // Dropping blanks everywhere is enough because the generated texts hold no quoted names or
  // comments.
  for (char c : raw) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
  }
  const int n = CountNewickLeaves(raw);
  if (n < 3) return {{}, kNotBinary};
  NewickTree& t = r.tree;
  t.n = n;
  t.names.assign(static_cast<std::size_t>(n), "");
  // Leaves take 1 to n and inner vertices follow from n + 1; both counters are raised before use.
  int leaf = 0, inner = n;
  const auto fail = [](const std::string& m) { return Reduced{{}, m}; };
  const std::string badGroup =
      "Incorrect Newick file format. Every member of a group must be a name or a group followed by ':' and its "
      "length.";
  while (!text.empty() && text[0] == '(') {
    const std::size_t close = text.find(')');
    if (close == std::string::npos) return fail(badGroup);
    // The last opening parenthesis before the first closing one bounds a group with no other group
    // inside.
    const std::size_t open = text.rfind('(', close);
    if (open == std::string::npos) return fail(badGroup);
    const int v = ++inner;
    // n leaves and n - 2 inner vertices make 2n - 2 in all, so a higher number means too many
    // groups.
    if (v > 2 * n - 2) return fail(kNotBinary);
    // The added comma lets the loop below find the last member in the same way as the others.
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
      // The mark cannot be confused with a name, since the reader refuses '%' in plain names.
      if (token[0] == '%') {
        vertex = std::atoi(token.c_str() + 1);
        // Just groups already reduced are valid here. This also catches labels: in
        // ((A:1,B:1)95:1,C:1,D:1); five leaves are counted, the inner group becomes 6, and the
        // label sticks to it as %695, which is not below the current 7.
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
      // An empty length needs its own test, because strtod then stops at the terminating zero and
      // looks as if it had read everything. The second test refuses trailing text, the third
      // infinity and nan.
      if (length.empty() || *stop != '\0' || !std::isfinite(value)) return fail(kBadLength);
      t.lengths.push_back(value);
      ++members;
    }
    // A group that starts at position 0 is the top one and joins three subtrees; a group inside
    // joins two.
    if (members != (open == 0 ? 3 : 2)) return fail(kNotBinary);
    text = text.substr(0, open) + "%" + std::to_string(v) + text.substr(close + 1);
  }
  if (static_cast<int>(t.lengths.size()) != 2 * n - 3 || leaf != n) return fail(kNotBinary);
  return r;
}

// Random unrooted binary trees, some of them damaged, read the same as by the literal reduction.
TEST(ParseNewickText, ReadsAsTheLiteralReduction) {
  // The fixed seed and the plain remainder in pick give the same trees on each run and platform,
  // so a failing trial can be repeated.
  std::mt19937 random(7);
  const auto pick = [&](int k) { return static_cast<int>(random() % static_cast<unsigned>(k)); };
  int accepted = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // Join random pairs until three subtrees are left.
    std::vector<std::string> parts;
    // The first 2900 trees have 3 to 14 leaves and the last 100 have 3 to 402, so long texts are
    // covered without slowing the whole run.
    const int n = 3 + pick(trial < 2900 ? 12 : 400);
    for (int i = 0; i < n; ++i) parts.push_back('L' + std::to_string(i) + ':' + std::to_string(pick(100)) + ".5");
    while (parts.size() > 3) {
      const int a = pick(static_cast<int>(parts.size()));
      std::string first = parts[static_cast<std::size_t>(a)];
      parts.erase(parts.begin() + a);
      // Drawn after the first subtree has been removed, so a subtree is not joined to itself.
      const int b = pick(static_cast<int>(parts.size()));
      // About one join in twenty gets a support value, which makes the tree one that must be
      // refused.
      const std::string label = pick(20) == 0 ? "95" : "";
      std::string& second = parts[static_cast<std::size_t>(b)];
      second = "(" + first + "," + second + ")" + label + ":0." + std::to_string(pick(10));
    }
    std::string text = "(" + parts[0] + "," + parts[1] + "," + parts[2] + ");";
    // A third of them damaged: a character dropped, doubled or swapped with its neighbour.
    if (trial % 3 == 0) {
      // The position runs from 1 to size - 2, so the swap with the next character stays inside the
      // text.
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
      // The literal reduction does not make these checks on the whole text, so its answer cannot
      // be compared for such texts.
      if (m.find("parentheses") != std::string::npos || m.find("';'") != std::string::npos ||
          m.find("must begin") != std::string::npos || m.find("50 characters") != std::string::npos) {
        continue;
      }
    }
    // From here the reference decides what is expected: the same tree in full, or the same
    // message.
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
      // A tree that is not binary gets a line more on what was found.
      const std::string& m = ui.Messages()[0].text;
      if (expected.message == kNotBinary && m.size() > expected.message.size()) {
        // The 7 extra characters are the line break, "Found" and a blank. What follows is not
        // compared, because the reference does not work it out.
        EXPECT_EQ(m.substr(0, expected.message.size() + 7), expected.message + "\nFound ");
      } else {
        EXPECT_EQ(m, expected.message);
      }
    }
  }
  // Guards against a run that proves nothing because nearly every text was refused; 2000 of the
  // 3000 texts are left undamaged.
  EXPECT_GT(accepted, 1000);
}

TEST(CountNewickLeaves, CountsTheColonsThatDoNotFollowAGroup) {
  EXPECT_EQ(CountNewickLeaves("((A:1,B:1):2,C:1,D:1);"), 4);
  // The colon behind 95 follows a digit and not the parenthesis, so it counts as a leaf and the
  // result is 5 for a tree with four names. Text without lengths has no colons and gives 0.
  EXPECT_EQ(CountNewickLeaves("((A:1,B:1)95:1,C:1,D:1);"), 5);
  EXPECT_EQ(CountNewickLeaves("(A,B);"), 0);
}

}  // namespace
}  // namespace kauri
