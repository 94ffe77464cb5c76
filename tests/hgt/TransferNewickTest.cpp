/*
 * Pins down how Newick text and gene matrices are brought into the form the transfer methods use.
 * ReadNewickText turns one string into numbered edges or gives a reason for refusing it, and
 * CopyNextNewick cuts a longer input into such strings, one per call. MatchGeneNames then stands
 * for the step after reading, where gene rows are put in the species order. The number helpers are
 * compared with fixed digits or with the C library's own text conversion.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hgt/TransferNewick.h"
#include "tests/hgt/HgtTestUtil.h"

namespace kauri {
namespace {

TEST(TransferNewick, ReadsTheReductionsNumberingWithTheGroupFirst) {
  TransferNewickTree tree;
  std::string reason;
  ASSERT_EQ(ReadNewickText("(A:1,(B:2,C:3):4,D:5);", tree, reason), 0) << reason;
  EXPECT_EQ(tree.n, 4);
  EXPECT_EQ(tree.names, (std::vector<std::string>{"B", "C", "A", "D"}));
  // The group (B,C) is numbered first: its leaves become 1 and 2 and its vertex 5. A and D follow
  // as 3 and 4 around the top vertex 6. The group's own edge 6-5, of length 4, comes between
  // theirs, as in the text.
  EXPECT_EQ(tree.vertices, (std::vector<std::int32_t>{5, 1, 5, 2, 6, 3, 6, 5, 6, 4}));
  EXPECT_EQ(tree.lengths, (std::vector<double>{2, 3, 1, 4, 5}));
}

TEST(TransferNewick, RefusalsComeInTheOrderOfTheChecks) {
  const std::string name50(50, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::string reason;  // empty: read
  };
  // Texts with two faults fix the order of the checks: "((A:1,B:1,C:1)" lacks both a parenthesis
  // and the semicolon and is refused for the parenthesis, and a '%' is reported before a name of
  // 52 characters. Leading blanks are skipped but a line break is not, even after a comment. A
  // bracketed comment after a number is dropped with any ';' in it, while "x[95]" is still no
  // number.
  const std::vector<Case> cases = {
      {"no length", "(A,B,C);", "Incorrect Newick file format. Edge lengths must be indicated after a ':' characters."},
      {"parentheses before semicolons", "((A:1,B:1,C:1)",
       "Incorrect Newick file format. Number of right parentheses must be equal to number of left parentheses."},
      {"no semicolon", "(A:1,B:1,C:1)", "Incorrect Newick file format. Newick string must be followed by a ';' character."},
      {"two semicolons", "(A:1,B:1,C:1);;",
       "Incorrect Newick file format. Newick string must contain (in the end) only one ';' character."},
      {"a name first", "A:1,(B:1,C:1);", "Incorrect Newick file format. Newick string must begin with a '(' character."},
      {"a line break first", "\n(A:1,B:1,C:1);",
       "Incorrect Newick file format. Newick string must begin with a '(' character."},
      {"a blank first", "  (A:1,B:1,C:1);", ""},
      {"percent before long names", "(A%:1," + name50 + "yy:1,C:1);",
       "Incorrect Newick file format. Newick string cannot contain '%' character."},
      {"name of 50", "(" + name50 + ":1,B:1,C:1);", ""},
      {"name of 51", "(" + name50 + "y:1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 50 characters."},
      // What was found follows on the same line.
      {"rooted", "((A:1,B:1):1,C:1);",
       "Incorrect Newick file format. The tree must be an unrooted binary tree. Found a rooted tree: two subtrees at "
       "the top, where an unrooted tree has three."},
      {"a support value", "((A:1,B:1)95:1,C:1,D:1);",
       "Incorrect Newick file format. The tree must be an unrooted binary tree. Found a label after a closing "
       "parenthesis, \")95\": support values and inner node names are not read."},
      {"four at the top", "(A:1,B:1,C:1,D:1);", "Incorrect Newick file format. The tree must be an unrooted binary tree."},
      {"infinite length", "(A:1,B:inf,C:1);", "Incorrect Newick file format. Edge lengths must be finite numbers."},
      {"length a word", "(A:1,B:x,C:1);", "Incorrect Newick file format. Edge lengths must be finite numbers."},
      {"length with two points", "(A:1,(B:1,C:1.2.3):1,D:1);",
       "Incorrect Newick file format. Edge lengths must be finite numbers."},
      {"empty length", "(A:1,B:,C:1);", "Incorrect Newick file format. Edge lengths must be finite numbers."},
      {"comments after lengths", "(A:0.1[95],B:0.2[&&NHX:S=x;y],C:1);", ""},
      {"comment after a word", "(A:1,B:x[95],C:1);", "Incorrect Newick file format. Edge lengths must be finite numbers."},
      {"a leading comment, then blanks", "[&U]  (A:1,B:1,C:1);", ""},
      {"a leading comment, then a line break", "[&U]\n(A:1,B:1,C:1);",
       "Incorrect Newick file format. Newick string must begin with a '(' character."},
      {"quoted names of 50 without their quotes", "('" + name50 + "':1,'a b':1,'c;d':1);", ""},
      {"a quoted name of 51", "('" + name50 + "y':1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 50 characters."},
      {"a quote not closed", "('A:1,B:1,C:1);",
       "Incorrect Newick file format. A name in quotes must end with a quote on the same line. The quote at line 1, "
       "column 2 is not closed: 'A:1,B:1,C:1);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferNewickTree tree;
    // A count no tree can have, so the refusals below can show that the caller's tree was left
    // untouched.
    tree.n = -7;
    std::string reason;
    const int status = ReadNewickText(c.text, tree, reason);
    if (c.reason.empty()) {
      EXPECT_EQ(status, 0) << reason;
      // Every text that is accepted here must therefore have three leaves.
      EXPECT_EQ(tree.n, 3);
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(reason, c.reason);
      EXPECT_EQ(tree.n, -7);
    }
  }
}

// Quoted names read as the tree reader reads them: the quotes left out, two quotes for one, a blank
// as '_', the marks of the format plain inside.
TEST(TransferNewick, QuotedNamesReadAsNewickWritesThem) {
  TransferNewickTree tree;
  std::string reason;
  // The inner pair again comes first in names and lengths. The ',', ':', parentheses and ';'
  // inside the last name neither split it nor end the tree.
  ASSERT_EQ(ReadNewickText("('Homo sapiens':1,('Pan_troglodytes':2,'O''Brien':3):4,'a,b:(c);':5);", tree, reason), 0)
      << reason;
  EXPECT_EQ(tree.names, (std::vector<std::string>{"Pan_troglodytes", "O'Brien", "Homo_sapiens", "a,b:(c);"}));
  EXPECT_EQ(tree.lengths, (std::vector<double>{2, 3, 1, 4, 5}));
}

TEST(TransferNewick, AFileThatCannotBeOpenedSaysSo) {
  TransferNewickTree tree;
  std::string reason;
  // The status is the same -1 as for a format error; only the reason tells them apart.
  EXPECT_EQ(ReadNewickFile("/nonexistent/folder/tree.new", tree, reason), -1);
  EXPECT_EQ(reason, "\n/nonexistent/folder/tree.new:Open Failed....");
}

TEST(TransferNewick, CopyNextNewickTakesOneStringAtATimeWithoutLineBreaks) {
  // Each call takes its string off the front of this view, so calls must follow one another on the
  // same variable. The "\r\n" between two trees ends up in neither.
  std::string_view input = "(A:1,\nB:1,C:1);\r\n(A:2,B:2,C:2);\n(A:3,B:3";
  std::string text;
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "(A:1,B:1,C:1);");
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "(A:2,B:2,C:2);");
  // The last string lacks its ';': one replicate fewer.
  EXPECT_EQ(CopyNextNewick(input, text), -1);
  // The unfinished text is still handed over with the -1, so a caller has to go by the status and
  // not by whether text is empty.
  EXPECT_EQ(text, "(A:3,B:3");
  EXPECT_TRUE(input.empty());
  EXPECT_EQ(CopyNextNewick(input, text), -1);

  // A ';' in a comment right after a length ends no string; one elsewhere does.
  input = "(A:1[a;b],B:1,C:1);(A[;]:2,B:2,C:2);";
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "(A:1[a;b],B:1,C:1);");
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "(A[;");

  // Nor does one in a quoted name. A quote not closed on its line ends the string there, and the
  // next line gives the next string.
  input = "('A;1':1,'B''s;':1,C:1);\n('A:1,B:1,C:1);\n(A:2,B:2,C:2);\n";
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "('A;1':1,'B''s;':1,C:1);");
  // Cutting succeeds even though the string is malformed; ReadNewickText is what refuses it. One
  // bad line thus costs one string, and the next call starts cleanly on the following line.
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "('A:1,B:1,C:1);");
  TransferNewickTree tree;
  std::string reason;
  EXPECT_EQ(ReadNewickText(text, tree, reason), -1);
  EXPECT_EQ(CopyNextNewick(input, text), 0);
  EXPECT_EQ(text, "(A:2,B:2,C:2);");
}

TEST(TransferNewick, ItoaWritesTheDigitsOfItsRadix) {
  struct Case {
    int value, radix;
    const char* text;
  };
  // Only radix 10 writes a minus sign. Other radices write the 32 bits as unsigned: -255 is 2^32 -
  // 255, which is ffffff01. Radix 1 has no digits to write and gives an empty string.
  const Case cases[] = {{-255, 10, "-255"}, {-255, 16, "ffffff01"}, {255, 16, "ff"}, {0, 10, "0"},
                        {35, 36, "z"},      {5, 2, "101"},           {7, 1, ""},      {-1, 2, "11111111111111111111111111111111"}};
  for (const Case& c : cases) {
    // The longest result is 32 binary digits and the terminating zero, 33 characters.
    char buffer[40];
    EXPECT_STREQ(itoa(c.value, buffer, c.radix), c.text) << c.value << " radix " << c.radix;
  }
}

TEST(TransferNewick, ValuesComeBackAsSixDecimalsOfText) {
  for (double v : {0.1234565, 2.0000004999, -3.25, 1e-7, 123456.7890125, 0.0}) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", v);
    // The comparison is exact because the result must be the very double that printing and reading
    // back gives. 1e-7 becomes 0, and 0.1234565 lies so near a tie that scaling and rounding could
    // end on the other side.
    EXPECT_EQ(RoundedToSixDecimals(v), std::strtod(text, nullptr)) << v;
  }
}

TEST(TransferNewick, MatchGeneNamesPutsTheGeneMatrixInTheSpeciesOrder) {
  const int n = 4;
  SquareDistances G(n + 1);
  // Gene objects in the order c, a, d, b; G[x][y] = 10 * (gene x) + (gene y) off the diagonal.
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y) G[x][y] = x == y ? 0.0 : 10.0 * x + y;
  // Row and column n + 1 belong to an extra object without a name; the reordering must leave them
  // in place.
  for (int x = 1; x <= n; ++x) G[x][n + 1] = G[n + 1][x] = 10000.0;
  std::vector<std::string> genes = {"c", "a", "d", "b"};
  const std::vector<std::string> species = {"a", "b", "c", "d"};
  std::string missing;
  ASSERT_TRUE(MatchGeneNames(G, genes, species, n, missing));
  EXPECT_EQ(genes, species);
  // Species 1 (a) is gene 2 and species 2 (b) is gene 4, so the new G[1][2] is the old G[2][4],
  // 24.
  const int gene[] = {0, 2, 4, 1, 3};  // species i is gene gene[i]
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y)
      EXPECT_EQ(G[x][y], x == y ? 0.0 : 10.0 * gene[x] + gene[y]) << x << "," << y;
  EXPECT_EQ(G[1][n + 1], 10000.0);

  // No gene is called "d", so the match fails, names that species, and leaves both the matrix and
  // the gene names as they were.
  std::vector<std::string> other = {"c", "a", "x", "b"};
  const double before = G[1][2];
  EXPECT_FALSE(MatchGeneNames(G, other, species, n, missing));
  EXPECT_EQ(missing, "d");
  EXPECT_EQ(G[1][2], before);
  EXPECT_EQ(other[2], "x");
}

}  // namespace
}  // namespace kauri
