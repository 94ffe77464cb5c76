// The document's operations on its element lists: adding, relinking, turning, aligning,
// measuring, centring, the transfer arrows and the "ROOT" label, and the painting of the lists.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneHGT.h"
#include "map/LigneReseau.h"
#include "map/MapElements.h"
#include "map/Numero.h"
#include "platform/RecordingSurface.h"

namespace kauri {
namespace {

// The label's text is the vertex number, and its box is 8 wide per digit and 16 high, so vertex 1
// placed at (38, 52) gets a box ending at (46, 68). The map takes over the object; the returned
// pointer is only a handle for the checks.
CNumero* AddLabel(MapElements& map, int vertex, int leaf, Point at = {0, 0}) {
  const std::string text = std::to_string(vertex);
  return static_cast<CNumero*>(map.AddLabelElement(
      std::make_unique<CNumero>(at, at + Size{8 * static_cast<int>(text.size()), 16}, text, at, vertex, leaf, 0, 0, 0)));
}

// The corner takes its x from the end and its y from the start: a branch from (0, 0) to (40, 50)
// bends at (40, 0). The corner is what distinguishes the two segments when the map is turned or
// its leaves are aligned.
CElement* AddBranch(MapElements& map, int from, int to, Point start = {0, 0}, Point end = {0, 10}) {
  return map.AddEdgeElement(std::make_unique<CDoubleBranche>(start, Point{end.x, start.y}, end, nullptr, from, to), 'H');
}

// The same edge 0-3 is refused with kind 'A' and accepted with kind 'H', so the kind decides and
// not the vertex alone. A refusal, like a null element, gives back nullptr and leaves the list as
// it was: two of the four calls add an edge.
TEST(MapElements, AxialMapsKeepNoEdgeWithVertexZero) {
  MapElements map;
  EXPECT_EQ(map.AddEdgeElement(std::make_unique<CLigne>(Point{}, Point{1, 1}, nullptr, 0, 3), 'A'), nullptr);
  EXPECT_EQ(map.AddEdgeElement(nullptr, 'A'), nullptr);
  EXPECT_NE(map.AddEdgeElement(std::make_unique<CLigne>(Point{}, Point{1, 1}, nullptr, 4, 3), 'A'), nullptr);
  EXPECT_NE(map.AddEdgeElement(std::make_unique<CLigne>(Point{}, Point{1, 1}, nullptr, 0, 3), 'H'), nullptr);
  EXPECT_EQ(map.EdgeElements().size(), 2u);
}

TEST(MapElements, RelinkingTiesEdgesLabelsAndLines) {
  // Root 1 is a leaf with inner vertex 5 below it, which holds 2 and 3; a reticulation from
  // 2 to 7, a vertex without label.
  MapElements map;
  CElement* e15 = AddBranch(map, 1, 5);
  CElement* e52 = AddBranch(map, 5, 2);
  CElement* e53 = AddBranch(map, 5, 3);
  // The support text names its edge by the two vertices 1 and 5 near the end of its arguments. It
  // fits e15, so the null link checked below comes from the validation being off and not from a
  // missing partner.
  map.AddLabelElement(std::make_unique<CNumero>(Point{}, Point{24, 16}, "80%", Point{}, 9, 1, 1, 5, 1));
  CNumero* l1 = AddLabel(map, 1, 1);
  CNumero* l5 = AddLabel(map, 5, 0);
  CNumero* l2 = AddLabel(map, 2, 1);
  CNumero* l3 = AddLabel(map, 3, 1);
  auto* line = static_cast<CLigneReseau*>(
      map.AddReticulationElement(std::make_unique<CLigneReseau>(Point{}, 2, Point{5, 5}, 7)));

  // Relinking builds a chain away from the root: an edge points to the label of its far vertex,
  // that label points back to the edge, and the edges that start at the vertex hang on its label.
  // Here that runs e15, l5, then e52 and e53, ending in l2 and l3.
  map.RelinkElements(1, RelinkOptions{2, 'H', 1, false});
  EXPECT_EQ(e15->GetLabel(), l5);
  EXPECT_EQ(e15->GetLabelId(), l5->GetId());
  EXPECT_EQ(l5->GetEdge(), e15);
  EXPECT_EQ(e52->GetEdge(), l5);
  EXPECT_EQ(l5->GetAttachedEdges(), (CElementList{e52, e53}));
  EXPECT_EQ(l1->GetAttachedEdges(), (CElementList{e15}));  // the leaf root holds its edge
  EXPECT_TRUE(l2->GetAttachedEdges().empty());
  EXPECT_EQ(e53->GetLabel(), l3);
  EXPECT_EQ(e15->GetLinkedElement(), nullptr);  // no supports without validation
  EXPECT_EQ(line->GetFirstEnd(), l2);
  // No label was added for vertex 7, so that end stays null while the end at vertex 2 is still
  // tied.
  EXPECT_EQ(line->GetSecondEnd(), nullptr);
  EXPECT_EQ(l2->GetAttachedLines().size(), 1u);

  MapElements validated;
  CElement* edge = AddBranch(validated, 1, 5);
  auto* sup = static_cast<CNumero*>(validated.AddLabelElement(
      std::make_unique<CNumero>(Point{}, Point{24, 16}, "80%", Point{}, 7, 1, 1, 5, 1)));
  // With the last option true, the support text 1-5 and the edge 1-5 point at each other and the
  // text is marked as linked.
  validated.RelinkElements(1, RelinkOptions{2, 'H', 0, true});
  EXPECT_EQ(edge->GetLinkedElement(), sup);
  EXPECT_EQ(sup->GetEdge(), edge);
  EXPECT_EQ(sup->GetLinked(), 1);
}

TEST(MapElements, ExtentsCentringAndOffsets) {
  MapElements empty;
  EXPECT_EQ(empty.GetMaxX(), 0);
  // With no element to measure, the minimum stays at its starting value of 2^30 and the maximum at
  // 0. A caller has to expect a minimum greater than the maximum here.
  EXPECT_EQ(empty.GetMinX(), 1073741824);
  empty.CenterMap(600, 400, 3.0);  // nothing to centre, nothing overflows
  double scale = 1.0;
  empty.FitToWindow(600, 400, 0.0, scale);
  EXPECT_EQ(scale, 1.0);

  MapElements map;
  AddBranch(map, 5, 1, {100, 50}, {300, 150});
  // The extents include a margin of 5 on each side: x runs from 100 - 5 to 300 + 5, y from 50 - 5
  // to 150 + 5.
  EXPECT_EQ(map.GetMinX(), 95);
  EXPECT_EQ(map.GetMaxX(), 305);
  EXPECT_EQ(map.GetMinY(), 45);
  EXPECT_EQ(map.GetMaxY(), 155);
  map.CenterMap(600, 400, 1.0);
  // dx = (600 + 95 - 305 - 30) / 2 + 15 - 95 = 100; dy = (400 + 45 - 155 - 30) / 2 + 15 - 45 = 100
  EXPECT_EQ(map.EdgeElements()[0]->GetStartPoint(), (Point{200, 150}));

  // A map that is a single point still fits.
  MapElements point;
  point.AddLabelElement(std::make_unique<CNumero>(Point{0, 0}, Point{0, 0}, "", Point{0, 0}, 4, 0, 0, 0, 0));
  scale = 1.0;
  // The scale goes in and comes out through the same variable, so repeated passes build on one
  // another. A width and height of zero must not turn it into zero, infinity or NaN along the way.
  for (int pass = 0; pass < 4; ++pass) point.FitToWindow(600, 400, 0.0, scale);
  EXPECT_TRUE(std::isfinite(scale));
  EXPECT_GT(scale, 0.0);
}

TEST(MapElements, AlignLeavesAndSwapAxes) {
  MapElements map;
  AddBranch(map, 5, 1, {0, 0}, {40, 50});
  AddBranch(map, 5, 2, {0, 0}, {120, 30});
  CNumero* l1 = AddLabel(map, 1, 1, {38, 52});
  AddLabel(map, 2, 1, {118, 32});
  AddLabel(map, 5, 0, {0, -20});
  map.RelinkElements(1, RelinkOptions{2, 'H', 5, false});
  // Turned on its side as the view turns a 'V' map, then aligned: the leaves' horizontal
  // segments reach the map's largest x.
  map.SwapMapAxes();
  auto* b0 = static_cast<CDoubleBranche*>(map.EdgeElements()[0]);
  EXPECT_EQ(b0->GetCorner(), (Point{0, 40}));
  EXPECT_EQ(b0->GetEndPoint(), (Point{50, 40}));
  EXPECT_EQ(l1->GetStartPoint(), (Point{52, 38}));
  const int maxX = map.GetMaxX();
  // The label of leaf 1 sets this extent, not a branch: turned, it starts at x 52, keeps its width
  // of 8 and so ends at 60, and the margin of 5 makes 65. The longer branch only reaches x 50.
  EXPECT_EQ(maxX, 65);
  map.AlignLeaves();
  EXPECT_EQ(b0->GetEndPoint(), (Point{65, 40}));
  EXPECT_EQ(b0->GetCorner(), (Point{0, 40}));
  EXPECT_EQ(map.EdgeElements()[1]->GetEndPoint(), (Point{65, 120}));
  // The label travels with its leaf: the branch end went from 50 to 65, so the label start goes
  // from 52 to 67 and the gap of 2 between them stays.
  EXPECT_EQ(l1->GetStartPoint(), (Point{67, 38}));
}

TEST(MapElements, TransferArrowsFollowTheShownRecordAndTheSupports) {
  MapElements map;
  AddBranch(map, 6, 1, {0, 0}, {0, 100});
  AddBranch(map, 6, 2, {50, 0}, {50, 100});
  AddBranch(map, 7, 3, {80, 0}, {80, 100});
  // Three transfers need four records, because a transfer's support is read from the record after
  // its own. Record 3 therefore names no edges and only carries the support of transfer 2.
  std::vector<TransferRecord> records(4);
  // The vertices of an edge may come in either order: 1, 6 finds the branch that was added as 6-1.
  auto set = [&](int r, int a1, int a2, int b1, int b2, int support) {
    records[static_cast<std::size_t>(r)].edgeA1 = a1;
    records[static_cast<std::size_t>(r)].edgeA2 = a2;
    records[static_cast<std::size_t>(r)].edgeB1 = b1;
    records[static_cast<std::size_t>(r)].edgeB2 = b2;
    records[static_cast<std::size_t>(r)].support = support;
    records[static_cast<std::size_t>(r)].relativeB = 0.5;
  };
  set(0, 1, 6, 6, 2, 0);
  set(1, 3, 7, 1, 6, 87);
  set(2, 9, 8, 1, 6, 55);  // edge 8-9 is not on the map
  set(3, 0, 0, 0, 0, 40);

  struct Case {
    // -1 asks for the arrows of all transfers, any other value for that one record alone. Record 2
    // gives no arrow in either case, since one of its edges cannot be found.
    int shown;
    int validation;
    // One text per expected arrow, so the size is also the expected count. Transfer 0 shows 87%
    // from record 1 and transfer 1 shows 55% from record 2; without validation the texts are
    // empty.
    std::vector<std::string> scores;
  };
  const Case cases[] = {
      {-1, 0, {"", ""}},
      {-1, 1, {"87%", "55%"}},
      {1, 1, {"55%"}},
      {2, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shown << " " << c.validation);
    // A fresh map for each case keeps the arrows of one case out of the count of the next.
    MapElements copy;
    for (CElement* e : map.EdgeElements()) {
      copy.AddEdgeElement(std::make_unique<CDoubleBranche>(e->GetStartPoint(), Point{e->GetEndPoint().x, 0},
                                                           e->GetEndPoint(), nullptr, e->GetFromVertex(),
                                                           e->GetToVertex()),
                          'H');
    }
    copy.AddTransferArrows(TransferArrowOptions{records, 3, c.shown, c.validation});
    ASSERT_EQ(copy.TransferElements().size(), c.scores.size());
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      EXPECT_EQ(static_cast<CLigneHGT*>(copy.TransferElements()[i])->GetScoreText(), c.scores[i]);
    }
  }
  map.AddTransferArrows(TransferArrowOptions{records, 3, -1, 0});
  auto* first = static_cast<CLigneHGT*>(map.TransferElements()[0]);
  // The arrow runs from the record's B edge to its A edge: record 0 has A = 1-6 and B = 6-2, so it
  // starts on branch 6-2 and points at 6-1. Its number is the record index plus one.
  EXPECT_EQ(first->GetSourceElement(), map.EdgeElements()[1]);
  EXPECT_EQ(first->GetTargetElement(), map.EdgeElements()[0]);
  EXPECT_EQ(first->GetNumberText(), "1");
  map.RelinkElements(1, RelinkOptions{8, 'H', 0, false});
  EXPECT_EQ(map.EdgeElements()[1]->GetAttachedArrows().size(), 1u);
  // An arrow is attached at both of its ends. Branch 6-1 is the target of the first arrow and the
  // source of the second, which makes two, and relinking does not count them twice.
  EXPECT_EQ(map.EdgeElements()[0]->GetAttachedArrows().size(), 2u);
}

TEST(MapElements, RootLabelSitsOnAStubAboveTheRootBranch) {
  // The edge 7-8 is on the map in both rounds, so it is the kind that keeps the label away.
  for (char kind : {'A', 'R'}) {
    MapElements map;
    map.AddEdgeElement(std::make_unique<CLigne>(Point{0, 0}, Point{10, 10}, nullptr, 7, 8), kind);
    map.AddRootLabel(kind, 7, 8);
    EXPECT_TRUE(map.LabelElements().empty());
  }
  MapElements map;
  AddBranch(map, 8, 7, {100, 200}, {20, 250});  // start (100, 200), corner (20, 200)
  map.AddRootLabel('H', 1, 2);  // not on the map
  EXPECT_TRUE(map.LabelElements().empty());
  map.AddRootLabel('H', 7, 8);
  ASSERT_EQ(map.EdgeElements().size(), 2u);
  ASSERT_EQ(map.LabelElements().size(), 1u);
  CElement* stub = map.EdgeElements()[1];
  auto* label = static_cast<CNumero*>(map.LabelElements()[0]);
  // The stub rises 30 from the middle of the branch's horizontal segment, at x = (100 + 20) / 2 =
  // 60. The label is 45 by 20, begins 15 left of the stub and rests on its top at y 170.
  EXPECT_EQ(stub->GetStartPoint(), (Point{60, 200}));
  EXPECT_EQ(stub->GetEndPoint(), (Point{60, 170}));
  EXPECT_EQ(label->GetStartPoint(), (Point{45, 150}));
  EXPECT_EQ(label->GetEndPoint(), (Point{90, 170}));
  EXPECT_EQ(label->GetText(), "ROOT");
  EXPECT_EQ(stub->GetLabel(), label);
  EXPECT_EQ(label->GetEdge(), stub);
  EXPECT_EQ(map.EdgeElements()[0]->GetRootStub(), stub);

  // Turned on its side, the label stands 64 further left than the plain swap puts it.
  map.SwapMapAxes();
  EXPECT_EQ(label->GetStartPoint(), (Point{150 - 64, 45}));
  // After a load the stub goes back to its branch through the relinking.
  map.EdgeElements()[0]->SetRootStub(nullptr);
  map.RelinkElements(2, RelinkOptions{8, 'V', 0, false});
  EXPECT_EQ(map.EdgeElements()[0]->GetRootStub(), stub);
}

TEST(MapElements, DrawsEachListInItsColourAndStyle) {
  MapElements map;
  CElement* edge = AddBranch(map, 5, 1, {0, 0}, {10, 10});
  AddLabel(map, 1, 1);
  AddLabel(map, 5, 0);
  map.AddReticulationElement(std::make_unique<CLigneReseau>(Point{0, 0}, 1, Point{9, 9}, 5));
  struct Case {
    // 'O' draws the text of inner vertex 5 as well as that of leaf 1; 'N' leaves only the leaf's.
    char internalLabels;
    // With 0 the reticulation is not drawn, so its pen style in that row is never compared.
    int runMode;
    bool printing;
    std::size_t texts;
    std::size_t lines;  // two for the branch, one per reticulation
    PenStyle reticulation;
  };
  const Case cases[] = {
      {'O', 0, false, 2, 2, PenStyle::Dash},
      {'N', 1, false, 1, 3, PenStyle::Dash},
      {'O', 1, true, 2, 3, PenStyle::Dot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.internalLabels);
    RecordingSurface surface;
    MapDrawOptions o;
    o.picked = edge;
    o.internalLabels = c.internalLabels;
    o.runMode = c.runMode;
    o.printing = c.printing;
    o.edgeColor = ColorFromIndex(1);
    o.objectColor = ColorFromIndex(0);
    o.reticulationColor = ColorFromIndex(4);
    map.DrawElements(surface, o);
    auto lines = surface.PrimitivesOf(PrimitiveKind::LineTo);
    ASSERT_EQ(lines.size(), c.lines);
    // The branch is the picked element, which is why its pen is 5 wide; the colour is still the
    // edge colour.
    EXPECT_EQ(lines[0].pen, (Pen{PenStyle::Solid, 5, Color{0, 0, 255}}));
    if (c.lines == 3) {
      EXPECT_EQ(lines[2].pen, (Pen{c.reticulation, 1, Color{255, 0, 0}}));
    }
    EXPECT_EQ(surface.PrimitivesOf(PrimitiveKind::Text).size(), c.texts);
  }
}

}  // namespace
}  // namespace kauri
