// The Newick text of a computed tree: the rooting by peeling, the child order, the lengths, the
// objects that a root on an object would lose, and edge lists that are no tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/NewickText.h"
#include "map/NewickWriter.h"
#include "tests/NewickLengths.h"

namespace kauri {
namespace {

struct Edge {
  std::int32_t a, b;
  double length;
};

std::optional<std::string> Text(int n, const std::vector<Edge>& edges, const std::vector<std::string>& names,
                                 std::string& error) {
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  for (const Edge& e : edges) {
    vertices.push_back(e.a);
    vertices.push_back(e.b);
    lengths.push_back(e.length);
  }
  return NewickTreeText(n, vertices, lengths, names, error);
}

const std::vector<std::string> kAtoE = {"A", "B", "C", "D", "E"};

TEST(NewickWriter, WritesTreesRootedWhereThePeelingEnds) {
  struct Case {
    const char* label;
    int n;
    std::vector<Edge> edges;
    std::vector<std::string> names;
    std::string expected;
  };
  const Case cases[] = {
      {"four objects, root 6", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {5, 6, 0.5}}, kAtoE,
       "(C:0.3,D:0.4,(A:0.1,B:0.2):0.5);\n"},
      {"four objects, inner edge first", 4, {{5, 6, 0.5}, {5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}}, kAtoE,
       "(C:0.3,D:0.4,(A:0.1,B:0.2):0.5);\n"},
      {"five objects, root 8",
       5,
       {{6, 1, 0.1}, {6, 2, 0.2}, {7, 3, 0.3}, {8, 4, 0.4}, {8, 5, 0.5}, {6, 7, 0.6}, {7, 8, 0.7}},
       kAtoE,
       "(D:0.4,E:0.5,(C:0.3,(A:0.1,B:0.2):0.6):0.7);\n"},
      // Extra edges after the tree's 2n - 3 are reticulations and are not written.
      {"reticulogram", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {5, 6, 0.5}, {1, 3, 9.9}, {2, 6, 8.8}},
       kAtoE, "(C:0.3,D:0.4,(A:0.1,B:0.2):0.5);\n"},
      {"negative lengths keep their sign; no digit is lost", 4,
       {{5, 1, -0.051}, {5, 2, -0.001}, {6, 3, 0.005}, {6, 4, 1234.567}, {5, 6, 0.0}}, kAtoE,
       "(C:0.005,D:1234.567,(A:-0.051,B:-0.001):0);\n"},
      {"short lengths in exponent form, the others with every digit they need", 4,
       {{5, 1, 1e-7}, {5, 2, 0.00004}, {6, 3, 0.1 + 0.2}, {6, 4, 1.0 / 3}, {5, 6, 1e3}}, kAtoE,
       "(C:0.30000000000000004,D:0.3333333333333333,(A:1e-07,B:4e-05):1000);\n"},
      {"names as stored (a blank as the _ it reads as), long and numbered", 4,
       {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {5, 6, 0.5}},
       {"abcdefghijklmnopqrs", "2", "x_y", "Homo sapiens"},
       "(x_y:0.3,Homo_sapiens:0.4,(abcdefghijklmnopqrs:0.1,2:0.2):0.5);\n"},
      // The inner vertex named first: the peeling ends on object C; C is written beside A and B.
      {"three objects, inner vertex first", 3, {{4, 1, 0.1}, {4, 2, 0.2}, {4, 3, 0.3}}, kAtoE,
       "(A:0.1,B:0.2,C:0.3);\n"},
      {"three objects, object first", 3, {{1, 4, 0.1}, {2, 4, 0.2}, {3, 4, 0.3}}, kAtoE, "(A:0.1,B:0.2,C:0.3);\n"},
      {"three objects, last edge first", 3, {{4, 3, 0.3}, {4, 1, 0.1}, {4, 2, 0.2}}, kAtoE,
       "(A:0.1,B:0.2,C:0.3);\n"},
      {"two objects", 2, {{1, 2, 0.4}}, kAtoE, "(A:0.4,B:0);\n"},
      {"two objects, edge reversed", 2, {{2, 1, 0.4}}, kAtoE, "(A:0.4,B:0);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error = "stale";
    const auto text = Text(c.n, c.edges, c.names, error);
    ASSERT_TRUE(text.has_value()) << error;
    EXPECT_EQ(*text, c.expected);
    EXPECT_EQ(error, "");
  }
}

// Every length reads back as the same double, from 1e-7 to 1e3, in trees of every shape.
TEST(NewickWriter, LengthsReadBackToTheBit) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const testing::LengthTree t = testing::WideLengthTree(12, seed);
    std::string error;
    const auto text = NewickTreeText(t.n, t.vertices, t.lengths, t.names, error);
    ASSERT_TRUE(text.has_value()) << error;
    NewickTree back;
    ASSERT_EQ(ReduceNewick(*text, NewickRules{}, back), NewickFault::kNone) << *text;
    EXPECT_EQ(testing::LengthsBySplit(back.n, back.vertices, back.lengths, back.names), testing::LengthsBySplit(t))
        << *text;
  }
}

// A name that holds a character a Newick text gives a meaning to is written in quotes, each quote
// doubled, and reads back the same; a blank is written as the '_' it reads back as; other names
// are written as they are.
TEST(NewickWriter, QuotesTheNamesThatNeedItSoThatTheyReadBack) {
  const std::vector<Edge> edges = {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {5, 6, 0.5}};
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string expected;
    std::vector<std::string> readBack;
  };
  const Case cases[] = {
      {"plain names", {"A_1", "x-y", "A.1", "B|2"}, "(A.1:0.3,B|2:0.4,(A_1:0.1,x-y:0.2):0.5);\n",
       {"A_1", "x-y", "A.1", "B|2"}},
      {"a quote inside", {"O'Brien", "b", "c", "d"}, "(c:0.3,d:0.4,('O''Brien':0.1,b:0.2):0.5);\n",
       {"O'Brien", "b", "c", "d"}},
      {"a quote first", {"'a", "b", "c", "d"}, "(c:0.3,d:0.4,('''a':0.1,b:0.2):0.5);\n", {"'a", "b", "c", "d"}},
      {"the marks of the format", {"a(1)", "b,c", "d:e;f", "[g]%h"},
       "('d:e;f':0.3,'[g]%h':0.4,('a(1)':0.1,'b,c':0.2):0.5);\n", {"a(1)", "b,c", "d:e;f", "[g]%h"}},
      {"a blank, a quote and a comma", {"Homo sapiens", "it's, here", "C", "D"},
       "(C:0.3,D:0.4,(Homo_sapiens:0.1,'it''s,_here':0.2):0.5);\n", {"Homo_sapiens", "it's,_here", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    const auto text = Text(4, edges, c.names, error);
    ASSERT_TRUE(text.has_value()) << error;
    EXPECT_EQ(*text, c.expected);
    NewickTree tree;
    ASSERT_EQ(ReduceNewick(*text, NewickRules{}, tree), NewickFault::kNone) << *text;
    std::vector<std::string> read = tree.names, expected = c.readBack;
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
  }
}

// Every edge is written exactly once whatever order the edges of a caterpillar are stored in and
// whichever end comes first, though the root moves with the order.
TEST(NewickWriter, WritesEveryObjectOnceInEveryEdgeOrder) {
  const int n = 5;
  std::vector<Edge> edges = {{6, 1, 0.1}, {6, 2, 0.2}, {6, 7, 0.6}, {7, 3, 0.3}, {7, 8, 0.7}, {8, 4, 0.4}, {8, 5, 0.5}};
  std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
  int trees = 0;
  do {
    std::vector<Edge> stored;
    for (int k : order) {
      Edge e = edges[static_cast<std::size_t>(k)];
      if ((k + trees) % 2 == 0) std::swap(e.a, e.b);  // both end orders appear
      stored.push_back(e);
    }
    std::string error;
    const auto text = Text(n, stored, kAtoE, error);
    ASSERT_TRUE(text.has_value()) << error;
    // Each edge once, with its length: the five objects' and the two inner ones.
    for (const std::string written : {"A:0.1", "B:0.2", "C:0.3", "D:0.4", "E:0.5", "):0.6", "):0.7"}) {
      ASSERT_NE(text->find(written), std::string::npos) << *text;
      ASSERT_EQ(text->find(written, text->find(written) + 1), std::string::npos) << *text;
    }
    int depth = 0, groups = 0;
    for (char ch : *text) {
      if (ch == '(') ++depth, ++groups;
      if (ch == ')') --depth;
      ASSERT_GE(depth, 0) << *text;
    }
    EXPECT_EQ(depth, 0) << *text;
    EXPECT_EQ(groups, 3) << *text;  // an unrooted tree of five objects: the top group and two more
    ++trees;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(trees, 5040);
}

TEST(NewickWriter, RefusesEdgeListsThatAreNoTree) {
  const std::vector<Edge> good = {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {5, 6, 0.5}};
  struct Case {
    const char* label;
    int n;
    std::vector<Edge> edges;
    std::size_t names;
  };
  const Case cases[] = {
      {"no objects", 0, {}, 0},
      {"one object", 1, {}, 1},
      {"negative count", -3, {}, 0},
      {"too few edges", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}}, 4},
      {"too few names", 4, good, 3},
      {"vertex zero", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 0, 0.4}, {5, 6, 0.5}}, 4},
      {"vertex beyond 2n - 2", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {5, 7, 0.5}}, 4},
      {"negative vertex", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {-5, 6, 0.5}}, 4},
      {"loop", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {6, 6, 0.5}}, 4},
      {"an object twice, another on no edge", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 3, 0.4}, {5, 6, 0.5}}, 4},
      {"object on two edges", 4, {{5, 1, 0.1}, {5, 2, 0.2}, {6, 3, 0.3}, {6, 4, 0.4}, {1, 6, 0.5}}, 4},
      {"inner vertex on no edge", 5,
       {{6, 1, 0.1}, {6, 2, 0.1}, {6, 3, 0.1}, {7, 4, 0.1}, {7, 5, 0.1}, {6, 7, 0.1}, {6, 7, 0.1}}, 5},
      {"inner vertex as a leaf", 5,
       {{6, 1, 0.1}, {6, 2, 0.1}, {6, 3, 0.1}, {7, 4, 0.1}, {7, 5, 0.1}, {6, 7, 0.1}, {7, 8, 0.1}}, 5},
      // Objects and degrees fit, but the inner vertices form a cycle beside a part that peels to its end.
      {"cycle beside a finished part", 6,
       {{7, 1, 0.1}, {7, 2, 0.1}, {8, 3, 0.1}, {9, 4, 0.1}, {10, 5, 0.1}, {10, 6, 0.1}, {8, 9, 0.1}, {9, 10, 0.1},
        {10, 8, 0.1}},
       6},
      {"two inner vertices joined twice", 5,
       {{6, 1, 0.1}, {6, 2, 0.1}, {6, 3, 0.1}, {7, 4, 0.1}, {7, 5, 0.1}, {7, 8, 0.1}, {8, 7, 0.1}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> names(kAtoE.begin(), kAtoE.end());
    names.resize(c.names, "Z");
    std::string error;
    const auto text = Text(c.n, c.edges, names, error);
    EXPECT_FALSE(text.has_value()) << *text;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kauri
