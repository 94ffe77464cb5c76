// The worked examples of the map elements: ids, moving, dragging, stretching, centring,
// the searches along a line, arrow ends and heads, and what a highlighted element draws.
#include <gtest/gtest.h>

#include <memory>

#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneHGT.h"
#include "map/LigneReseau.h"
#include "map/MapElements.h"
#include "map/MapLine.h"
#include "map/Numero.h"
#include "platform/RecordingSurface.h"

namespace kauri {
namespace {

// Makes an ordinary label: the start also serves as the anchor, and the support flag and annotated
// edge are 0. Branches and lines get only its raw pointer, so the caller must keep the label alive
// while they use it.
std::unique_ptr<CNumero> Label(Point start, Point end, const std::string& text = "5", int vertex = 5, int leaf = 1) {
  return std::make_unique<CNumero>(start, end, text, start, vertex, leaf, 0, 0, 0);
}

TEST(Element, IdsCountFromZeroAndArchiveElementsTakeNone) {
  MapElements::ResetElementIds();
  CLigne first({0, 0}, {1, 1}, nullptr, 1, 2);
  CNumero second({0, 0}, {1, 1}, "x", {0, 0}, 1, 1, 0, 0, 0);
  CLigneReseau third({0, 0}, 1, {1, 1}, 2);
  // The default constructor leaves the counter alone, so four elements take just three ids. Until
  // a record is read into it, this one has the id 0, the same as `first`.
  CLigne loaded;  // what an archive makes
  EXPECT_EQ(first.GetId(), 0);
  EXPECT_EQ(second.GetId(), 1);
  EXPECT_EQ(third.GetId(), 2);
  EXPECT_EQ(g_nNextElementId, 3);
  EXPECT_EQ(loaded.GetId(), 0);
}

TEST(Element, BaseOperationsAndInvalidRect) {
  CLigne line({10, 20}, {30, 5}, nullptr, 1, 2);
  // The line runs upward from y 20 to y 5, yet its bounds are ordered: top 5, bottom 20. The
  // invalid rectangle then adds 5 on each side.
  EXPECT_EQ(line.GetBounds(), (Rect{10, 5, 30, 20}));
  EXPECT_EQ(line.GetInvalidRect(), (Rect{5, 0, 35, 25}));
  // The base class answers with empty results, so a caller can use any element without asking for
  // its kind.
  CElement base;
  EXPECT_EQ(base.ExtendToX({100, 0}), (Size{0, 0}));
  EXPECT_EQ(base.DragBy({0, 0}, {5, 5}, 1, 1, {}, {}), (Rect{}));
  EXPECT_EQ(base.MoveWithLinks({3, 3}), (Rect{}));
}

TEST(Element, CenterLabelPutsTheLabelMiddleOnTheEndPoint) {
  auto label = Label({0, 40}, {10, 60});
  CLigne branch({0, 0}, {0, 100}, label.get(), 1, 5);
  branch.CenterLabel(0);
  // The label is 20 high and the branch ends at y 100, so its top goes to 100 - 10 = 90. Its x
  // stays 0: the label is centred vertically and not sideways.
  EXPECT_EQ(label->GetStartPoint(), (Point{0, 90}));
  EXPECT_EQ(label->GetEndPoint(), (Point{10, 110}));
  // A method out of range is taken as 0; a branch without label is left alone.
  branch.CenterLabel(7);
  EXPECT_EQ(label->GetStartPoint(), (Point{0, 90}));
  CLigne bare({0, 0}, {0, 100}, nullptr, 1, 5);
  bare.CenterLabel(0);
  EXPECT_EQ(bare.GetEndPoint(), (Point{0, 100}));
}

TEST(Element, HierarchicalCenterLabelRestsTheLabelOnTheEndPoint) {
  auto label = Label({0, 40}, {10, 60});
  CDoubleBranche branch({0, 0}, {0, 0}, {0, 100}, label.get(), 1, 5);
  branch.CenterLabel(0);
  // Here the label's bottom lies on the end, so its top is 100 - 20 = 80, where a plain branch
  // would put it at 90.
  EXPECT_EQ(label->GetStartPoint(), (Point{0, 80}));
  EXPECT_EQ(label->GetEndPoint(), (Point{10, 100}));
}

TEST(Ligne, DragTurnsTheBranchAndMovesItsLabelAndSupport) {
  auto label = Label({50, 40}, {60, 50});
  auto support = Label({15, 20}, {35, 30}, "90%", 9);
  CLigne branch({0, 0}, {30, 40}, label.get(), 1, 5);
  branch.SetLinkedElement(support.get());
  // The branch keeps its length of 50 and turns toward (100, 0), so its end moves from (30, 40) to
  // (50, 0). The label follows by the whole step and the support label, which sits on the middle,
  // by half of it.
  branch.DragBy({30, 40}, {100, 0}, 0, 0, {}, {});
  EXPECT_EQ(branch.GetEndPoint(), (Point{50, 0}));
  EXPECT_EQ(label->GetStartPoint(), (Point{70, 0}));  // moved by (20, -40)
  EXPECT_EQ(support->GetStartPoint(), (Point{25, 0}));  // moved by (10, -20)
}

TEST(Ligne, DragWorksInEveryDirectionAndStaysOnItsStart) {
  struct Case {
    Point current;
    Point end;
  };
  // A branch of length 50 from (100, 100), turned toward steep and shallow directions.
  const Case cases[] = {
      {{101, 300}, {100, 150}},  // nearly straight down: walked along y
      {{100, 0}, {100, 50}},     // straight up
      {{0, 100}, {50, 100}},     // left
      {{130, 140}, {130, 140}},  // 3-4-5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current.x << "," << c.current.y);
    CLigne branch({100, 100}, {130, 140}, nullptr, 1, 2);
    branch.DragBy({0, 0}, c.current, 0, 0, {}, {});
    EXPECT_EQ(branch.GetEndPoint(), c.end);
  }
  CLigne branch({100, 100}, {130, 140}, nullptr, 1, 2);
  // A pointer exactly on the start gives no direction to turn to, so the branch must stay as it
  // was and report an empty rectangle.
  EXPECT_EQ(branch.DragBy({0, 0}, {100, 100}, 0, 0, {}, {}), (Rect{}));
  EXPECT_EQ(branch.GetEndPoint(), (Point{130, 140}));
}

TEST(DoubleBranche, ExtendToXStretchesLeafBranchesOnly) {
  auto leafLabel = Label({118, 60}, {130, 76});
  CDoubleBranche leaf({100, 0}, {120, 0}, {120, 50}, leafLabel.get(), 6, 5);
  // The corner and the end are both at x 120 and go to 200. The growth of 80 is returned, and the
  // label moves by it from 118 to 198, keeping its offset from the branch.
  EXPECT_EQ(leaf.ExtendToX({200, 0}), (Size{80, 0}));
  EXPECT_EQ(leaf.GetEndPoint(), (Point{200, 50}));
  EXPECT_EQ(leafLabel->GetStartPoint(), (Point{198, 60}));

  auto innerLabel = Label({118, 60}, {130, 76}, "7", 7, 0);
  CLigne below({120, 60}, {120, 90}, nullptr, 7, 3);
  // This label is marked as no leaf and has a branch below it. Stretching the branch would pull it
  // away from that subtree, so nothing may change and the returned size is zero.
  innerLabel->AddAttached(&below);
  CDoubleBranche inner({100, 0}, {120, 0}, {120, 50}, innerLabel.get(), 6, 7);
  EXPECT_EQ(inner.ExtendToX({200, 0}), (Size{0, 0}));
  EXPECT_EQ(inner.GetEndPoint(), (Point{120, 50}));
}

TEST(DoubleBranche, RootStubStaysOnTheMiddleOfTheFirstSegment) {
  CLigne stub({0, 0}, {0, -30}, nullptr, 0, 9999);
  CDoubleBranche branch({10, 50}, {10, 10}, {40, 10}, nullptr, 7, 8);
  branch.SetRootStub(&stub);
  // Even a move by zero puts the stub in place. The first segment runs from (10, 50) to (10, 10),
  // so its middle is (10, 30); the stub keeps its length of 30 and ends at (10, 0).
  branch.MoveWithLinks({0, 0});
  EXPECT_EQ(stub.GetStartPoint(), (Point{10, 30}));
  EXPECT_EQ(stub.GetEndPoint(), (Point{10, 0}));
  branch.MoveWithLinks({5, 5});
  EXPECT_EQ(stub.GetStartPoint(), (Point{15, 35}));
}

TEST(Branch, DrawsAtTheRoundedScaleAndFiveWideWhenPicked) {
  RecordingSurface surface;
  CLigne line({1, 1}, {3, 3}, nullptr, 1, 2);
  // At scale 1.5 the coordinate 1 becomes 1.5 and is drawn at 1, and 3 becomes 4.5 and is drawn at
  // 4: the fraction is dropped.
  line.Draw(surface, nullptr, kBlack, 0, 1.5);
  auto lines = surface.PrimitivesOf(PrimitiveKind::LineTo);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points[0], (Point{1, 1}));
  EXPECT_EQ(lines[0].points[1], (Point{4, 4}));
  EXPECT_EQ(lines[0].pen.width, 1);

  surface.Clear();
  CDoubleBranche branch({0, 0}, {0, 10}, {20, 10}, nullptr, 1, 2);
  // The second argument is the picked element. Passing the branch itself selects the wide solid
  // pen, and both of its segments must use it.
  branch.Draw(surface, &branch, Color{0, 0, 255}, 1, 1.0);
  lines = surface.PrimitivesOf(PrimitiveKind::LineTo);
  ASSERT_EQ(lines.size(), 2u);
  for (const DrawnPrimitive& p : lines) {
    EXPECT_EQ(p.pen.width, 5);
    EXPECT_EQ(p.pen.style, PenStyle::Solid);
  }
  EXPECT_EQ(surface.CurrentPen().width, 1);  // the previous pen is back
}

TEST(Numero, DragDetachesAtThirtyAndReattaches) {
  auto label = Label({10, 10}, {20, 26});
  // Each step is the x movement and the flag expected after it. The distances from the place add
  // up to 20, 30 and 20, so the label lets go on reaching 30 and is attached again once back below
  // it.
  const int steps[][2] = {{20, 1}, {10, 0}, {-10, 1}};
  for (const auto& step : steps) {
    label->DragBy({}, {}, step[0], 0, {}, {});
    EXPECT_EQ(label->GetAttachedFlag(), step[1]);
  }
  EXPECT_EQ(label->GetStartPoint(), (Point{10, 10}));  // the place stays, only the text moved
  EXPECT_EQ(label->GetShownStartPoint(), (Point{30, 10}));
}

TEST(Numero, MovingWithLinksCarriesTheSubtreeButNotThroughASupportLabel) {
  // Inner label 7 holds branch 7-5, whose label 5 ends a reticulation line.
  auto inner = Label({0, 0}, {10, 16}, "7", 7, 0);
  auto leaf = Label({0, 50}, {10, 66});
  auto other = Label({100, 50}, {110, 66}, "3", 3);
  CLigne branch({0, 10}, {0, 50}, leaf.get(), 7, 5);
  inner->AddAttached(&branch);
  CLigneReseau line({0, 50}, 5, {100, 50}, 3);
  line.SetFirstEnd(leaf.get());
  line.SetSecondEnd(other.get());
  // The line knows its ends through SetFirstEnd and SetSecondEnd, but the leaf finds the line only
  // through AddLink, and a move starts from the label.
  leaf->AddLink(&line);
  inner->MoveWithLinks({5, 0});
  EXPECT_EQ(branch.GetStartPoint(), (Point{5, 10}));
  EXPECT_EQ(leaf->GetStartPoint(), (Point{5, 50}));
  EXPECT_EQ(line.GetStartPoint(), (Point{5, 50}));
  // The second end belongs to a label outside the moved subtree, so the line stretches instead of
  // moving as a whole.
  EXPECT_EQ(line.GetEndPoint(), (Point{100, 50}));

  // The support label gets the same branch attached, yet only the label moves. The branch is still
  // at (5, 10), where the first move left it; going through it would have moved it again.
  auto support = Label({0, 0}, {10, 16}, "80%", 9);
  support->AddAttached(&branch);
  support->MoveWithLinks({5, 0});
  EXPECT_EQ(support->GetStartPoint(), (Point{5, 0}));
  EXPECT_EQ(branch.GetStartPoint(), (Point{5, 10}));
}

TEST(Numero, LinksThatLoopAreMovedOnce) {
  // Only a damaged file links a label to a branch that ends at the same label.
  auto label = Label({0, 0}, {10, 16}, "7", 7, 0);
  CLigne loop({0, 0}, {0, 20}, label.get(), 7, 7);
  label->AddAttached(&loop);
  // The walk goes from label to branch and back to the label. It must recognise the label, or it
  // would recurse without end; a second visit would also show as a start at x 2 instead of 1.
  label->MoveWithLinks({1, 0});
  EXPECT_EQ(label->GetStartPoint(), (Point{1, 0}));
  EXPECT_EQ(loop.GetStartPoint(), (Point{1, 0}));
}

TEST(Numero, OtherAttachedAndSwap) {
  auto label = Label({10, 40}, {30, 55});
  EXPECT_EQ(label->GetOtherAttached(nullptr), nullptr);
  CLigne edge({0, 0}, {1, 1}, nullptr, 5, 1);
  label->AddAttached(&edge);
  EXPECT_EQ(label->GetOtherAttached(nullptr), &edge);
  // With a single branch attached there is no other one to give, so the answer is null, as it is
  // for the empty list above. Passing null excludes nothing.
  EXPECT_EQ(label->GetOtherAttached(&edge), nullptr);

  label->DragBy({}, {}, 7, 7, {}, {});
  // Only the position is exchanged: the start (10, 40) becomes (40, 10), while the text stays 20
  // wide and 15 high. The shown position is reset to the place, so the drag by (7, 7) is dropped.
  label->SwapXY();
  EXPECT_EQ(label->GetStartPoint(), (Point{40, 10}));
  EXPECT_EQ(label->GetEndPoint(), (Point{60, 25}));
  EXPECT_EQ(label->GetShownStartPoint(), (Point{40, 10}));
  EXPECT_EQ(label->GetShownEndPoint(), (Point{60, 25}));
}

TEST(Numero, HighlightedLabelIsTealWithADashedLineToItsPlace) {
  RecordingSurface surface;
  auto label = Label({10, 10}, {20, 26});
  label->DragBy({}, {}, 20, 5, {}, {});
  // Passing the label as the picked element changes its colour and adds the dashed line, which
  // runs from the shown text at (30, 15) back to the place at (10, 10).
  label->Draw(surface, label.get(), kBlack, 0, 1.0);
  auto lines = surface.PrimitivesOf(PrimitiveKind::LineTo);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].pen, (Pen{PenStyle::Dash, 1, kTeal}));
  EXPECT_EQ(lines[0].points[0], (Point{30, 15}));
  EXPECT_EQ(lines[0].points[1], (Point{10, 10}));
  auto texts = surface.PrimitivesOf(PrimitiveKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].textColor, kTeal);
  EXPECT_EQ(texts[0].points[0], (Point{30, 15}));
  EXPECT_EQ(surface.CurrentTextColor(), kBlack);  // restored

  surface.Clear();
  label->Draw(surface, nullptr, Color{0, 0, 255}, 0, 1.0);
  texts = surface.PrimitivesOf(PrimitiveKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].textColor, (Color{0, 0, 255}));
  // The label is still dragged away here, so the missing line shows that the highlight calls for
  // it and not the distance.
  EXPECT_TRUE(surface.PrimitivesOf(PrimitiveKind::LineTo).empty());
}

TEST(MapLine, SearchesAlongTheLine) {
  EXPECT_EQ(CMapLine(0, 0, 100, 0).PointAtDistance({100, 0}, 50), (Point{50, 0}));
  // A line of no length has no direction to search in, so kNoPoint is returned, here and for the
  // scaled search below.
  EXPECT_EQ(CMapLine(5, 5, 5, 5).PointAtDistance({5, 5}, 3), kNoPoint);
  EXPECT_EQ(CMapLine(0, 0, 0, 10).PointAtScaledDistance(0.5, {0, 0}, {0, 10}), (Point{0, 5}));
  EXPECT_EQ(CMapLine(0, 0, 0, 10).PointAtScaledDistance(0.0, {0, 0}, {0, 10}), (Point{0, 0}));
  // The line is 50 long by the 3-4-5 rule, so the fraction 0.5 means 25 along it, which is exactly
  // (20, 15).
  EXPECT_EQ(CMapLine(0, 0, 40, 30).PointAtScaledDistance(0.5, {0, 0}, {40, 30}), (Point{20, 15}));
  EXPECT_EQ(CMapLine(3, 3, 3, 3).PointAtScaledDistance(0.5, {3, 3}, {3, 3}), kNoPoint);
  // A steep line is walked along y: the point lies on it near the fraction asked.
  EXPECT_EQ(CMapLine(100, 0, 101, 100).PointAtScaledDistance(0.5, {100, 0}, {101, 100}), (Point{100, 50}));
}

TEST(LigneReseau, EndRolesAndFollowing) {
  auto a = Label({0, 0}, {10, 16});
  auto b = Label({50, 50}, {60, 66});
  CLigneReseau line({0, 0}, 5, {50, 50}, 6);
  line.SetFirstEnd(a.get());
  line.SetSecondEnd(b.get());
  EXPECT_EQ(line.GetEndRole(a.get()), 500);
  EXPECT_EQ(line.GetEndRole(b.get()), 501);
  EXPECT_EQ(line.GetEndRole(nullptr), 502);
  // Only the end held by the given label moves, here the first one by (3, 4). The bounds must be
  // worked out again from the new ends.
  line.FollowEndElement({3, 4}, a.get());
  EXPECT_EQ(line.GetStartPoint(), (Point{3, 4}));
  EXPECT_EQ(line.GetEndPoint(), (Point{50, 50}));
  EXPECT_EQ(line.GetBounds(), (Rect{3, 4, 50, 50}));
  CLigneReseau loop({0, 0}, 5, {0, 0}, 5);
  loop.SetFirstEnd(a.get());
  loop.SetSecondEnd(a.get());
  // When both ends are the same label, the first end is tested first and decides the role.
  EXPECT_EQ(loop.GetEndRole(a.get()), 500);
}

TEST(LigneHGT, ArrowBetweenTwoBranchesAndItsTexts) {
  CLigne source({0, 0}, {0, 100}, nullptr, 1, 2);
  CLigne target({50, 0}, {50, 100}, nullptr, 3, 4);
  TransferRecord t;
  t.relativeB = 0.5;
  CLigneHGT arrow(&source, &target, t, 3, "87%");
  // The fraction 0.5 places both ends half way along their vertical branches, so the arrow runs
  // level at y 50.
  EXPECT_EQ(arrow.GetStartPoint(), (Point{0, 50}));
  EXPECT_EQ(arrow.GetEndPoint(), (Point{50, 50}));
  EXPECT_EQ(arrow.GetKind(), 101);

  RecordingSurface surface;
  arrow.Draw(surface, nullptr, Color{255, 0, 0}, 1, 1.0);
  auto texts = surface.PrimitivesOf(PrimitiveKind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "3");
  EXPECT_EQ(texts[0].points[0], (Point{10, 45}));
  EXPECT_EQ(texts[1].text, "87%");
  EXPECT_EQ(texts[1].points[0], (Point{20, 45}));
  // The head: tip on the end, 7 wide, 7 / tan 0.5 long.
  auto polygons = surface.PrimitivesOf(PrimitiveKind::Polygon);
  ASSERT_EQ(polygons.size(), 1u);
  // The length 7 / tan 0.5 is about 12.8, so the base is at 50 - 12.8 = 37.2, drawn at 37. Its
  // corners lie 3.5 above and below y 50, at 53.5 and 46.5, and lose their fractions.
  EXPECT_EQ(polygons[0].points, (std::vector<Point>{{50, 50}, {37, 53}, {37, 46}}));
  EXPECT_EQ(polygons[0].brush.color, (Color{255, 0, 0}));
  EXPECT_EQ(surface.PrimitivesOf(PrimitiveKind::LineTo)[0].pen.width, 1);

  surface.Clear();
  arrow.Draw(surface, &arrow, Color{255, 0, 0}, 1, 1.0);
  EXPECT_EQ(surface.PrimitivesOf(PrimitiveKind::LineTo)[0].pen.width, 5);
}

TEST(LigneHGT, EndsOnTheCornerSegmentAndFollowsItsBranch) {
  CDoubleBranche source({0, 0}, {40, 0}, {40, 100}, nullptr, 1, 2);
  CLigne target({100, 0}, {100, 100}, nullptr, 3, 4);
  TransferRecord t;
  t.relativeB = 0.0;
  CLigneHGT arrow(&source, &target, t, 1, "");
  // The fraction 0 is measured on the segment from the corner to the end, so the arrow starts at
  // the corner (40, 0) and not at the branch's own start (0, 0).
  EXPECT_EQ(arrow.GetStartPoint(), (Point{40, 0}));
  EXPECT_EQ(arrow.GetEndPoint(), (Point{100, 0}));
  // Without this registration the branch would not know the arrow, and the end would stay at (100,
  // 0) when the branch moves by (10, 20).
  target.AddTransferArrow(&arrow);
  target.MoveWithLinks({10, 20});
  EXPECT_EQ(arrow.GetEndPoint(), (Point{110, 20}));
}

TEST(LigneHGT, AnArrowWhoseEndsCoincideDrawsNoHeadAndItsNumberAtItsStart) {
  CLigne source({0, 0}, {0, 100}, nullptr, 1, 2);
  TransferRecord t;
  t.relativeB = 0.5;
  // Using one branch as source and target puts both ends at (0, 50). There is no direction for a
  // head, so no polygon may be drawn.
  CLigneHGT arrow(&source, &source, t, 2, "");
  RecordingSurface surface;
  arrow.Draw(surface, nullptr, kBlack, 1, 1.0);
  EXPECT_TRUE(surface.PrimitivesOf(PrimitiveKind::Polygon).empty());
  auto texts = surface.PrimitivesOf(PrimitiveKind::Text);
  // The empty score text draws nothing, so the number is the only text. It stands 5 left of and 5
  // above the start.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].points[0], (Point{-5, 45}));
}

TEST(LigneHGT, AnEndThatCannotBePlacedLeavesTheArrowUndrawn) {
  CLigne far({30000, 0}, {30100, 0}, nullptr, 1, 2);
  CLigne target({0, 0}, {0, 100}, nullptr, 3, 4);
  TransferRecord t;
  t.relativeB = 0.5;
  CLigneHGT arrow(&far, &target, t, 1, "");
  EXPECT_FALSE(arrow.IsPlaced());
  RecordingSurface surface;
  arrow.Draw(surface, nullptr, kBlack, 1, 1.0);
  // Leaving out just the head or the texts would not do: if one end has no place, not even the
  // line may be drawn, since it would run to a point that does not exist.
  EXPECT_TRUE(surface.Primitives().empty());
}

}  // namespace
}  // namespace kauri
