// The tree map layouts: hand-checked coordinates of tiny trees in each map kind, the rules of
// the vertex and support labels and of the reticulation lines, degenerate and malformed trees,
// and invariants over random trees.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <span>
#include <tuple>

#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneReseau.h"
#include "map/MyFunctionsDraw.h"
#include "map/Numero.h"
#include "platform/TextMeasurer.h"
#include "tests/MapSupportLabels.h"

namespace kauri {
namespace {

struct Tree {
  int n = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  void Add(int a, int b, double len) {
    vertices.push_back(a);
    vertices.push_back(b);
    lengths.push_back(len);
  }
  int Edges() const { return static_cast<int>(lengths.size()); }
};

// The star of three leaves around vertex 4.
Tree Star() {
  Tree t;
  t.n = 3;
  t.Add(4, 1, 10);
  t.Add(4, 2, 20);
  t.Add(4, 3, 30);
  return t;
}

// Leaves 1, 2 on 6; 3 on 7; 4, 5 on 8; the path 6-7-8.
Tree Caterpillar() {
  Tree t;
  t.n = 5;
  t.Add(6, 1, 1);
  t.Add(6, 2, 1);
  t.Add(7, 3, 1);
  t.Add(8, 4, 1);
  t.Add(8, 5, 1);
  t.Add(6, 7, 1);
  t.Add(7, 8, 1);
  return t;
}

TreeMapInput Input(const Tree& t, char kind) {
  TreeMapInput in;
  in.edgeVertices = t.vertices;
  in.edgeLengths = t.lengths;
  in.n = t.n;
  in.edgeCount = t.Edges();
  in.mapKind = kind;
  return in;
}

// The input of a tree whose supports are shown, edge k's at index k.
TreeMapInput Validated(const Tree& t, char kind, std::span<const int> supports) {
  TreeMapInput in = Input(t, kind);
  in.validation = true;
  in.supports = supports;
  return in;
}

struct Laid {
  MapElements map;
  bool ok = false;
};

void Lay(Laid& out, const TreeMapInput& in, int W = 232, int H = 232) {
  FixedTextMeasurer measurer(8, 16);
  CMyFunctionsDraw draw;
  out.ok = draw.LayoutTreeMap(measurer, in, W, H, out.map);
}

std::vector<Point> Points(const CElement* e) {
  if (e->GetKind() == kDoubleBrancheKind) {
    return {e->GetStartPoint(), static_cast<const CDoubleBranche*>(e)->GetCorner(), e->GetEndPoint()};
  }
  return {e->GetStartPoint(), e->GetEndPoint()};
}

TEST(Layout, RoundingAndTheLabelGap) {
  const std::pair<double, int> rounding[] = {{3.5, 3}, {-0.5, -1}, {2.49, 2}, {2.51, 3}, {2.5, 2}, {-2.5, -3}};
  for (auto [x, r] : rounding) EXPECT_EQ(CMyFunctionsDraw::RoundToNearest(x), r) << x;
  EXPECT_EQ(CMyFunctionsDraw::LabelGap(600, 400, 10), 8.0);
  EXPECT_EQ(CMyFunctionsDraw::LabelGap(600, 400, 100), 3.0);
  EXPECT_EQ(CMyFunctionsDraw::LabelGap(600, 400, 200), 2.5);
  // 240 * 350 / (350 * 96) = 2.5 exactly, which rounds to 2 and becomes 2.5.
  EXPECT_EQ(CMyFunctionsDraw::LabelGap(350, 350, 96), 2.5);
}

TEST(Layout, HierarchicalStar) {
  Laid laid;
  Lay(laid, Input(Star(), 'H'));
  ASSERT_TRUE(laid.ok);
  const auto& edges = laid.map.EdgeElements();
  ASSERT_EQ(edges.size(), 3u);
  // Vertices 1, 2, 3 in order; the root 4 sits above 2, whose branch drops 7 into a plain line.
  EXPECT_EQ(Points(edges[0]), (std::vector<Point>{{124, 16}, {216, 16}, {216, 75}}));
  EXPECT_EQ(Points(edges[1]), (std::vector<Point>{{116, 17}, {116, 17}, {116, 141}}));
  EXPECT_EQ(Points(edges[2]), (std::vector<Point>{{108, 16}, {16, 16}, {16, 208}}));
  EXPECT_EQ(edges[0]->GetFromVertex(), 4);
  EXPECT_EQ(edges[0]->GetToVertex(), 1);
  const auto& labels = laid.map.LabelElements();
  ASSERT_EQ(labels.size(), 4u);
  const std::pair<int, Point> expected[] = {{4, {113, 9}}, {1, {214, 77}}, {2, {114, 143}}, {3, {14, 210}}};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* label = static_cast<const CNumero*>(labels[i]);
    EXPECT_EQ(label->GetVertex(), expected[i].first);
    EXPECT_EQ(label->GetStartPoint(), expected[i].second);
    EXPECT_EQ(label->GetEndPoint(), (expected[i].second + Size{8, 16}));
  }
  // Linked: each branch carries its leaf's label, the root's label holds the three branches.
  EXPECT_EQ(edges[0]->GetLabel(), labels[1]);
  EXPECT_EQ(static_cast<const CNumero*>(labels[0])->GetAttachedEdges().size(), 3u);
}

TEST(Layout, RadialStar) {
  Laid laid;
  Lay(laid, Input(Star(), 'R'));
  ASSERT_TRUE(laid.ok);
  const auto& edges = laid.map.EdgeElements();
  ASSERT_EQ(edges.size(), 3u);
  // The first edge runs from the root's first child to the root.
  EXPECT_EQ(Points(edges[0]), (std::vector<Point>{{45, 58}, {62, 87}}));
  EXPECT_EQ(edges[0]->GetFromVertex(), 1);
  EXPECT_EQ(edges[0]->GetToVertex(), 4);
  EXPECT_EQ(Points(edges[1]), (std::vector<Point>{{62, 101}, {20, 174}}));
  EXPECT_EQ(Points(edges[2]), (std::vector<Point>{{74, 94}, {208, 94}}));
  EXPECT_EQ(edges[2]->GetFromVertex(), 4);
  const Point labels[] = {{63, 87}, {39, 45}, {14, 175}, {214, 88}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(laid.map.LabelElements()[i]->GetStartPoint(), labels[i]);
}

TEST(Layout, AxialCaterpillar) {
  const Tree t = Caterpillar();
  TreeMapInput in = Input(t, 'A');
  in.proportional = 'N';
  Laid laid;
  Lay(laid, in);
  ASSERT_TRUE(laid.ok);
  struct Edge {
    int from, to;
    Point start, end;
  };
  // The axis 1-6-7-8-4; leaf 3 hangs above it; the ends fan out.
  const Edge expected[] = {
      {7, 3, {116, 111}, {116, 148}}, {7, 6, {108, 103}, {70, 103}}, {6, 1, {55, 107}, {23, 125}},
      {6, 2, {55, 99}, {23, 80}},     {7, 8, {124, 103}, {162, 103}}, {8, 4, {177, 99}, {209, 80}},
      {8, 5, {177, 107}, {209, 125}},
  };
  const auto& edges = laid.map.EdgeElements();
  ASSERT_EQ(edges.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(edges[i]->GetFromVertex(), expected[i].from);
    EXPECT_EQ(edges[i]->GetToVertex(), expected[i].to);
    EXPECT_EQ(edges[i]->GetStartPoint(), expected[i].start);
    EXPECT_EQ(edges[i]->GetEndPoint(), expected[i].end);
  }
  const Point labels[] = {{14, 123}, {14, 70}, {114, 150}, {214, 70}, {214, 123}, {59, 96}, {113, 96}, {167, 96}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(static_cast<const CNumero*>(laid.map.LabelElements()[i])->GetVertex(), static_cast<int>(i) + 1);
    EXPECT_EQ(laid.map.LabelElements()[i]->GetStartPoint(), labels[i]);
  }
}

TEST(Layout, WithoutProportionalLengthsEveryEdgeIsOne) {
  Tree a = Caterpillar(), b = Caterpillar();
  for (std::size_t i = 0; i < b.lengths.size(); ++i) b.lengths[i] = 0.1 * static_cast<double>(i + 3);
  for (char kind : {'H', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    TreeMapInput ia = Input(a, kind), ib = Input(b, kind);
    ia.proportional = ib.proportional = 'N';
    Laid la, lb;
    Lay(la, ia);
    Lay(lb, ib);
    ASSERT_EQ(la.map.EdgeElements().size(), lb.map.EdgeElements().size());
    for (std::size_t i = 0; i < la.map.EdgeElements().size(); ++i) {
      EXPECT_EQ(Points(la.map.EdgeElements()[i]), Points(lb.map.EdgeElements()[i]));
    }
  }
}

TEST(Layout, HiddenInnerLabelsRemoveTheGapsOfHierarchicalMaps) {
  const Tree star = Star();
  TreeMapInput in = Input(star, 'H');
  in.internalLabels = 'N';
  Laid laid;
  Lay(laid, in);
  const auto& edges = laid.map.EdgeElements();
  // No gap: each branch starts at the root's y and ends at its leaf.
  EXPECT_EQ(Points(edges[0]), (std::vector<Point>{{116, 16}, {216, 16}, {216, 83}}));
  EXPECT_EQ(Points(edges[1]), (std::vector<Point>{{116, 16}, {116, 16}, {116, 149}}));
  auto* root = static_cast<const CNumero*>(laid.map.LabelElements()[0]);
  EXPECT_EQ(root->GetText(), "");
  EXPECT_EQ(root->IsLeaf(), 0);
  EXPECT_EQ(root->GetStartPoint(), root->GetEndPoint());
}

TEST(Layout, SupportLabelsOfInnerEdges) {
  // Two cherries (1, 2) on 5 and (3, 4) on 6; the inner edge 5-6 has support 87.
  Tree t;
  t.n = 4;
  t.Add(5, 1, 1);
  t.Add(5, 2, 1);
  t.Add(6, 3, 1);
  t.Add(6, 4, 1);
  t.Add(5, 6, 1);
  const int supports[] = {0, 10, 20, 30, 40, 87};
  for (char kind : {'H', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    const TreeMapInput in = Validated(t, kind, supports);
    Laid laid;
    Lay(laid, in);
    const auto& labels = laid.map.LabelElements();
    ASSERT_EQ(labels.size(), 7u);  // the support label, then one per vertex
    auto* support = static_cast<const CNumero*>(labels[0]);
    EXPECT_EQ(support->GetText(), "87%");
    EXPECT_EQ(support->GetVertex(), 7);
    EXPECT_EQ(support->GetSupportFlag(), 1);
    EXPECT_EQ(support->GetEdgeFrom(), 5);
    EXPECT_EQ(support->GetEdgeTo(), 6);
    // Linked to its edge, which carries it.
    const CElement* edge = support->GetEdge();
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->GetLinkedElement(), support);
    if (kind == 'H') {
      auto* branch = static_cast<const CDoubleBranche*>(edge);
      const Point c = branch->GetCorner();
      const Point expected = c.x < branch->GetStartPoint().x ? Point{c.x - 15, c.y + 3} : Point{c.x - 10, c.y + 3};
      EXPECT_EQ(support->GetStartPoint(), expected);
    }
  }
}

// Every inner edge carries its support label in every map kind, the hierarchical branch that hangs
// straight below its parent included (the root stands over its nearest child): beside that
// branch, halfway down where the branch leaves room, and over no other label; turned on its side
// (a vertical map) it stays so. The tree of a bootstrapped Neighbor Joining run on 8 sequences
// (the root 13 over its child 14), with that branch long and short, and the shape of the NJ tree
// of examples/sequences.phy (the root 7 over its child 6).
TEST(Layout, EveryInnerEdgeCarriesItsSupport) {
  struct Case {
    const char* what;
    Tree tree;
    std::vector<int> supports;  // edge k's at index k
    int parent, child;          // the branch straight below its parent
    bool roomy;                 // long enough to hold the label between the vertices' labels
  };
  const auto eight = [](double straight) {
    Tree t;
    t.n = 8;
    for (const auto& [a, b] : {std::pair{9, 2}, {10, 3}, {11, 10}, {10, 4}, {12, 5}, {13, 12}, {12, 6}, {14, 7},
                              {9, 1}, {9, 11}, {11, 13}, {13, 14}, {14, 8}}) {
      t.Add(a, b, a == 13 && b == 14 ? straight : 1);
    }
    return t;
  };
  Tree five;
  five.n = 5;
  for (const auto& [a, b, length] : {std::tuple{6, 2, 0.05}, {7, 3, 0.1}, {8, 4, 0.04}, {6, 1, 0.06},
                                     {6, 7, 0.03}, {7, 8, 0.07}, {8, 5, 0.05}}) {
    five.Add(a, b, length);
  }
  const std::vector<int> eightSupports = {0, 0, 0, 56, 0, 0, 100, 0, 0, 0, 61, 99, 97, 0};
  const Case cases[] = {
      {"8 sequences", eight(1), eightSupports, 13, 14, true},
      {"8 sequences, the straight branch short", eight(0.3), eightSupports, 13, 14, false},
      {"the shape of examples/sequences.phy", five, {0, 100, 100, 100, 100, 100, 99, 100}, 7, 6, true},
  };
  for (const Case& c : cases) {
    std::multiset<std::string> listed;
    for (int k = 1; k <= c.tree.Edges(); ++k) {
      if (c.tree.vertices[2 * k - 2] > c.tree.n && c.tree.vertices[2 * k - 1] > c.tree.n)
        listed.insert(std::to_string(c.supports[static_cast<std::size_t>(k)]) + "%");
    }
    for (const char kind : {'H', 'V', 'A', 'R'}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << kind);
      TreeMapInput in = Validated(c.tree, kind == 'V' ? 'H' : kind, c.supports);
      in.turned = kind == 'V';
      Laid laid;
      Lay(laid, in, 600, 400);
      ASSERT_TRUE(laid.ok);
      // As the document turns a vertical map.
      if (kind == 'V') {
        laid.map.SwapMapAxes();
        laid.map.CenterEdgeLabels(0);
      }
      // Every support beside its branch; the one of the straight branch over no other label (the
      // others stand where they always stood, on short branches over a vertex's label at times).
      std::multiset<std::string> shown;
      const CElement* straight = nullptr;
      const CNumero* straightLabel = nullptr;
      for (const maptests::ShownSupport& s : maptests::ShownSupports(laid.map)) {
        SCOPED_TRACE(s.text);
        shown.insert(s.text);
        EXPECT_LE(maptests::BoxToBranch(s.box, *s.branch), 20);
        if (s.low == std::min(c.parent, c.child) && s.high == std::max(c.parent, c.child)) {
          straight = s.branch;
          straightLabel = static_cast<const CNumero*>(s.branch->GetLinkedElement());
          if (kind == 'H' || kind == 'V') {
            EXPECT_EQ(maptests::SupportLabelFaults(laid.map, s), std::vector<std::string>{});
          }
        }
      }
      EXPECT_EQ(shown, listed);
      if (kind != 'H' && kind != 'V') continue;
      ASSERT_NE(straightLabel, nullptr);
      const auto* branch = static_cast<const CDoubleBranche*>(straight);
      const Point top = branch->GetCorner(), bottom = branch->GetEndPoint();
      const Rect box = maptests::ShownBox(*straightLabel);
      // On the right of the branch (below it, turned), within its length: at 5 from it, or past
      // the vertices' labels where the branch is too short to hold it between them.
      if (kind == 'H') {
        EXPECT_LT(std::abs(branch->GetStartPoint().x - bottom.x), 8);  // straight below its parent
        EXPECT_GE(box.left, bottom.x + 5);
        EXPECT_GE(box.top, top.y);
        EXPECT_LE(box.bottom, bottom.y);
      } else {
        EXPECT_LT(std::abs(branch->GetStartPoint().y - bottom.y), 8);
        EXPECT_GE(box.top, bottom.y + 5);
        EXPECT_GE(box.left, top.x);
        EXPECT_LE(box.right, bottom.x);
      }
      // A long branch holds it halfway down, 5 from it.
      if (c.roomy) {
        const bool h = kind == 'H';
        EXPECT_EQ(h ? box.left : box.top, (h ? bottom.x : bottom.y) + 5);
        EXPECT_LE(std::abs((h ? box.top + box.bottom - top.y - bottom.y : box.left + box.right - top.x - bottom.x)), 2);
      }
    }
  }
}

TEST(Layout, ReRootingKeepsEveryEdgeLength) {
  const Tree t = Caterpillar();
  std::vector<int> first(8), second(8);
  std::vector<double> lengths(8);
  for (int k = 1; k <= 7; ++k) {
    first[static_cast<std::size_t>(k)] = t.vertices[2 * static_cast<std::size_t>(k) - 2];
    second[static_cast<std::size_t>(k)] = t.vertices[2 * static_cast<std::size_t>(k) - 1];
    lengths[static_cast<std::size_t>(k)] = 1.0 + k;
  }
  for (int requested : {0, 1, 3, 8}) {
    SCOPED_TRACE(requested);
    std::vector<double> l = lengths;
    std::vector<int> parent(9), firstChild(9), nextSibling(9);
    int root = 0;
    CMyFunctionsDraw draw;
    ASSERT_TRUE(draw.BuildRootedTree(requested, root, first, second, l, parent, firstChild, nextSibling, 5));
    EXPECT_EQ(root, requested == 0 ? 7 : requested);
    EXPECT_EQ(parent[static_cast<std::size_t>(root)], 0);
    EXPECT_EQ(l[static_cast<std::size_t>(root)], 0.0);
    std::map<std::pair<int, int>, double> byEdge;
    for (int v = 1; v <= 8; ++v) {
      const int p = parent[static_cast<std::size_t>(v)];
      if (p != 0) byEdge[{std::min(v, p), std::max(v, p)}] = l[static_cast<std::size_t>(v)];
    }
    for (int k = 1; k <= 7; ++k) {
      const int a = first[static_cast<std::size_t>(k)], b = second[static_cast<std::size_t>(k)];
      EXPECT_EQ((byEdge[{std::min(a, b), std::max(a, b)}]), 1.0 + k);
    }
  }
}

TEST(Layout, VertexLabelRules) {
  Tree t = Caterpillar();
  const std::string named[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
  const std::string numbered[] = {"1", "Beta", "Gamma", "Delta", "Epsilon"};
  const std::string digits[] = {"01", "2b", "3c", "4d", "5e"};
  struct Case {
    const char* what;
    std::span<const std::string> names;
    bool printing;
    std::string text;  // leaf 4's text
    Point start;
  };
  // Leaf 4 fits at (216, 75.8) on screen.
  const Case cases[] = {
      {"names", named, false, "Delta", {216 - 2 - 9, 70}},
      {"first name 1", numbered, false, "4", {214, 70}},
      {"all digits", digits, false, "4", {214, 70}},
      {"printer", named, true, "Delta", {216 - 14 - 9, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeMapInput in = Input(t, 'A');
    in.proportional = 'N';
    in.leafNames = true;
    in.names = c.names;
    in.printing = c.printing;
    FixedTextMeasurer measurer(2, 16);  // narrow, so that the names fit inside W - 12
    MapElements map;
    CMyFunctionsDraw draw;
    ASSERT_TRUE(draw.LayoutTreeMap(measurer, in, 232, 232, map));
    auto* leaf = static_cast<const CNumero*>(map.LabelElements()[3]);
    EXPECT_EQ(leaf->GetText(), c.text);
    EXPECT_EQ(leaf->GetStartPoint(), c.start);
  }
  // A name too long for the width is pulled back inside W - 12.
  TreeMapInput in = Input(t, 'A');
  in.proportional = 'N';
  in.leafNames = true;
  in.names = named;
  FixedTextMeasurer wide(8, 16);
  MapElements map;
  CMyFunctionsDraw draw;
  ASSERT_TRUE(draw.LayoutTreeMap(wide, in, 232, 232, map));
  EXPECT_EQ(map.LabelElements()[3]->GetStartPoint().x, 232 - 12 - 8 * 5);
  // Inner labels of small trees: 3 left of vertices below 10.
  EXPECT_EQ(map.LabelElements()[6]->GetStartPoint(), (Point{113, 96}));
}

TEST(Layout, ReticulationLinesAreShortenedAtBothEnds) {
  Tree t = Caterpillar();
  t.Add(1, 4, 0.5);  // from 4 (its second vertex) to 1
  t.Add(6, 7, 0.5);  // too short to shorten
  TreeMapInput in = Input(t, 'A');
  in.proportional = 'N';
  in.runMode = 1;
  Laid laid;
  Lay(laid, in);
  const auto& lines = laid.map.ReticulationElements();
  ASSERT_EQ(lines.size(), 2u);
  // 4 at (216, 75.8), 1 at (16, 129.4): going left and down, each x moves 4.5 inward (211.5
  // rounds to 211).
  EXPECT_EQ(lines[0]->GetFromVertex(), 4);
  EXPECT_EQ(lines[0]->GetToVertex(), 1);
  const double slope = (129.39754563597273 - 75.80765044998518) / (16.000142205272084 - 216.0);
  EXPECT_EQ(lines[0]->GetStartPoint(), (Point{211, CMyFunctionsDraw::RoundToNearest(75.80765044998518 - 4.5 * slope)}));
  EXPECT_EQ(lines[0]->GetEndPoint().x, CMyFunctionsDraw::RoundToNearest(16.000142205272084 + 4.5));
  // 7 is 53.6 from 6 along x: shortened too; its ends hang on the two labels.
  auto* line = static_cast<const CLigneReseau*>(lines[1]);
  EXPECT_EQ(line->GetStartPoint().x, CMyFunctionsDraw::RoundToNearest(116.00003555123632 - 4.5));
  EXPECT_EQ(static_cast<const CNumero*>(line->GetFirstEnd())->GetVertex(), 7);
  EXPECT_EQ(static_cast<const CNumero*>(line->GetSecondEnd())->GetVertex(), 6);

  // Another map letter gives the reticulation lines alone.
  in.mapKind = 'X';
  Laid other;
  Lay(other, in);
  EXPECT_TRUE(other.map.EdgeElements().empty());
  EXPECT_TRUE(other.map.LabelElements().empty());
  EXPECT_EQ(other.map.ReticulationElements().size(), 2u);
}

TEST(Layout, DegenerateAndMalformedTrees) {
  Tree two;
  two.n = 2;
  two.Add(1, 2, 3.0);
  Tree flat = Caterpillar();
  for (double& l : flat.lengths) l = 0.0;
  for (char kind : {'H', 'A', 'R'}) {
    SCOPED_TRACE(kind);
    Laid a;
    Lay(a, Input(two, kind));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.map.EdgeElements().size(), 1u);
    EXPECT_EQ(a.map.LabelElements().size(), 2u);
    Laid b;
    Lay(b, Input(flat, kind));
    EXPECT_TRUE(b.ok);
    for (const CElement* e : b.map.EdgeElements()) {
      EXPECT_GT(e->GetStartPoint().x, 0);
      EXPECT_LT(e->GetStartPoint().x, 232);
    }
  }
  Tree cycle;
  cycle.n = 3;
  cycle.Add(4, 1, 1);
  cycle.Add(1, 2, 1);
  cycle.Add(2, 4, 1);
  Tree outOfRange = Star();
  outOfRange.vertices[1] = 9;
  Tree shortList = Star();
  shortList.lengths.pop_back();
  for (const Tree* t : {&cycle, &outOfRange, &shortList}) {
    for (char kind : {'H', 'A', 'R'}) {
      TreeMapInput in = Input(*t, kind);
      in.edgeCount = 3;
      Laid laid;
      Lay(laid, in);
      EXPECT_FALSE(laid.ok);
      EXPECT_TRUE(laid.map.Empty());
    }
  }
}

// Lengths whose sums leave the doubles make no map in any kind, and say why; the largest
// lengths whose sums stay finite are still drawn inside the window.
TEST(Layout, TreesTooLargeToDrawAreRefused) {
  struct Case {
    const char* what;
    std::vector<double> lengths;  // of the star's edges to 1, 2, 3
    int root;
    std::string refusedIn;  // the map kinds that cannot draw it
  };
  const Case cases[] = {
      {"two huge lengths in a row", {9e307, 9e307, 1}, 1, "H"},
      {"huge lengths either way", {1, 1.5e308, -1.5e308}, 0, "HA"},
      {"three of the largest lengths", {1.7e308, 1.7e308, 1.7e308}, 1, "HAR"},
      {"huge lengths side by side", {9e307, 9e307, 1}, 0, ""},
      {"the largest double", {1.7e308, 1, 1}, 0, ""},
  };
  for (const Case& c : cases) {
    for (char kind : {'H', 'A', 'R'}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << kind);
      const bool drawn = c.refusedIn.find(kind) == std::string::npos;
      Tree t = Star();
      t.lengths = c.lengths;
      TreeMapInput in = Input(t, kind);
      in.root = c.root;
      FixedTextMeasurer measurer(8, 16);
      CMyFunctionsDraw draw;
      MapElements map;
      const bool ok = draw.LayoutTreeMap(measurer, in, 232, 232, map);
      EXPECT_EQ(ok, drawn);
      EXPECT_EQ(draw.TooLargeToDraw(), !drawn);
      if (!drawn) continue;
      for (const CElement* e : map.EdgeElements()) {
        for (Point p : Points(e)) {
          EXPECT_GE(p.x, 0);
          EXPECT_LE(p.x, 232);
          EXPECT_GE(p.y, 0);
          EXPECT_LE(p.y, 232);
        }
      }
    }
  }
  // A tree that is no tree is not "too large".
  Tree cycle = Star();
  cycle.vertices = {4, 1, 1, 2, 2, 4};
  CMyFunctionsDraw draw;
  MapElements map;
  FixedTextMeasurer measurer(8, 16);
  EXPECT_FALSE(draw.LayoutTreeMap(measurer, Input(cycle, 'H'), 232, 232, map));
  EXPECT_FALSE(draw.TooLargeToDraw());
}

// A random unrooted binary tree: each new leaf splits a random edge.
Tree RandomTree(int n, std::mt19937& rng, bool negative) {
  Tree t;
  t.n = n;
  std::vector<std::pair<int, int>> edges = {{n + 1, 1}, {n + 1, 2}, {n + 1, 3}};
  for (int k = 4; k <= n; ++k) {
    const int u = n + k - 2;
    auto& e = edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(rng)];
    const std::pair<int, int> old = e;
    e = {old.first, u};
    edges.push_back({u, old.second});
    edges.push_back({u, k});
  }
  std::uniform_real_distribution<double> len(negative ? -0.2 : 0.0, 3.0);
  for (auto [a, b] : edges) t.Add(a, b, len(rng));
  return t;
}

TEST(Layout, RandomTreesKeepTheirInvariants) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 3 + trial % 40;
    Tree t = RandomTree(n, rng, trial % 3 == 0);
    t.Add(1, n, 0.5);  // one reticulation
    for (char kind : {'H', 'A', 'R'}) {
      for (char labels : {'O', 'N'}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind << " labels " << labels);
        TreeMapInput in = Input(t, kind);
        in.internalLabels = labels;
        in.runMode = 1;
        in.root = trial % 4 == 0 ? 1 : 0;
        const int W = 400 + 20 * (trial % 5), H = 300 + 30 * (trial % 7);
        Laid laid;
        Lay(laid, in, W, H);
        ASSERT_TRUE(laid.ok);
        EXPECT_EQ(laid.map.EdgeElements().size(), static_cast<std::size_t>(2 * n - 3));
        EXPECT_EQ(laid.map.ReticulationElements().size(), 1u);
        std::multiset<int> leaves;
        for (const CElement* e : laid.map.LabelElements()) {
          auto* label = static_cast<const CNumero*>(e);
          if (label->GetVertex() <= n) leaves.insert(label->GetVertex());
          EXPECT_GE(label->GetStartPoint().x, -8);
          EXPECT_LE(label->GetStartPoint().x, W);
        }
        EXPECT_EQ(leaves.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(std::set<int>(leaves.begin(), leaves.end()).size(), static_cast<std::size_t>(n));
        for (const CElement* e : laid.map.EdgeElements()) {
          for (Point p : Points(e)) {
            EXPECT_GE(p.x, 8);
            EXPECT_LE(p.x, W - 8);
            EXPECT_GE(p.y, 8);
            EXPECT_LE(p.y, H - 8);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kauri
