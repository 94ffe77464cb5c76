#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/NewickReader.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

const char* const kNotBinary = " This is not a binary tree.\nKauri is only able to display binary trees.";

struct Case {
  const char* what;
  std::string text;
  std::string message;  // empty: accepted
  std::vector<std::string> names = {};
  std::vector<std::int32_t> vertices = {};
  std::vector<double> lengths = {};
};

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
      {"length not a number", "(A:x,B:2,C:3);", "", {"A", "B", "C"}, {1, 4, 2, 4, 3, 4}, {0, 2, 3}},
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
      {"name of 20", "(abcdefghijklmnopqrst:1,B:1,C:1);",
       "Incorrect Newick file format. Names of objects must not exceed 19 characters."},
      {"name of 19", "(abcdefghijklmnopqrs:1,B:1,C:1);", "", {"abcdefghijklmnopqrs", "B", "C"}},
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

TEST(CountNewickLeaves, CountsTheColonsThatDoNotFollowAGroup) {
  EXPECT_EQ(CountNewickLeaves("((A:1,B:1):2,C:1,D:1);"), 4);
  EXPECT_EQ(CountNewickLeaves("((A:1,B:1)95:1,C:1,D:1);"), 5);
  EXPECT_EQ(CountNewickLeaves("(A,B);"), 0);
}

}  // namespace
}  // namespace kauri
