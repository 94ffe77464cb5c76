// Element records through the archive: every class round-trips, a support label written inline
// in its branch is referred back from the label list, link records do not grow from save to
// save, and records of older files without the link fields still read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneHGT.h"
#include "map/LigneReseau.h"
#include "map/MapElements.h"
#include "map/Numero.h"

namespace kauri {
namespace {

// The id counter and the setting for link fields are static state shared by all elements, so the
// fixture sets both before a test and puts the setting back after it.
class ElementRecord : public testing::Test {
 protected:
  void SetUp() override {
    MapElements::ResetElementIds();
    MapElements::SetLoadingLinks();
  }
  void TearDown() override { MapElements::SetLoadingLinks(); }

  // A small map of every kind of element, linked as a layout leaves it.
  void Build(MapElements& map) {
    // The tests address elements by position, so the order of these calls matters. Edge 0 is
    // branch 5-4 and edge 1 is 5-1; label 0 is the support text of 5-4, and labels 1 to 3 belong
    // to vertices 5, 4 and 1.
    map.AddEdgeElement(std::make_unique<CDoubleBranche>(Point{10, 10}, Point{40, 10}, Point{40, 60}, nullptr, 5, 4), 'H');
    map.AddEdgeElement(std::make_unique<CLigne>(Point{10, 10}, Point{10, 60}, nullptr, 5, 1), 'H');
    map.AddLabelElement(std::make_unique<CNumero>(Point{20, 0}, Point{44, 16}, "90%", Point{20, 0}, 9, 1, 1, 5, 4));
    map.AddLabelElement(std::make_unique<CNumero>(Point{4, 3}, Point{12, 19}, "5", Point{4, 3}, 5, 0, 0, 0, 0));
    map.AddLabelElement(std::make_unique<CNumero>(Point{38, 62}, Point{46, 78}, "4", Point{38, 62}, 4, 1, 0, 0, 0));
    map.AddLabelElement(std::make_unique<CNumero>(Point{8, 62}, Point{16, 78}, "1", Point{8, 62}, 1, 1, 0, 0, 0));
    map.AddReticulationElement(std::make_unique<CLigneReseau>(Point{40, 62}, 4, Point{10, 62}, 1));
    // Relinking works on what is already in the lists, so it comes after the edges, the labels and
    // the reticulation line.
    map.RelinkElements(1, RelinkOptions{2, 'H', 5, true});
    // The numeric fields get different non-zero values where they can, so that fields swapped or
    // dropped by the record show up after loading.
    TransferRecord t;
    t.edgeA1 = 5;
    t.edgeA2 = 1;
    t.edgeB1 = 4;
    t.edgeB2 = 5;
    t.leastSquares = 1.25;
    t.criterion = 2.5;
    t.relativeB = 0.5;
    // The arrow takes its two branches from the edge list, so they have to be added first. It
    // points from branch 5-4 to branch 5-1.
    map.AddTransferElement(std::make_unique<CLigneHGT>(map.EdgeElements()[0], map.EdgeElements()[1], t, 1, "77%"));
  }

  static std::vector<std::uint8_t> Store(MapElements& map) {
    Archive ar = Archive::ForStoring();
    map.StoreLists(ar);
    // The bytes are returned by value, since the archive ends with this function.
    return ar.Bytes();
  }
};

TEST_F(ElementRecord, EveryClassRoundTrips) {
  MapElements map;
  Build(map);
  map.EdgeElements()[0]->DragBy({}, {}, 0, 0, {}, {});
  // Dragging shifts only the shown text: its start goes from (4, 3) to (7, 1) while the label's
  // place stays. The record must therefore carry both positions, and the loaded label is checked
  // for (7, 1) below.
  static_cast<CNumero*>(map.LabelElements()[1])->DragBy({}, {}, 3, -2, {}, {});
  const auto bytes = Store(map);

  MapElements loaded;
  Archive in = Archive::ForLoading(bytes);
  std::string error;
  ASSERT_TRUE(loaded.LoadLists(in, error)) << error;
  EXPECT_TRUE(in.AtEnd());
  // The sizes are asserted, not merely expected, because the code below indexes the loaded lists
  // by position and by the sizes of the stored ones.
  ASSERT_EQ(loaded.EdgeElements().size(), 2u);
  ASSERT_EQ(loaded.LabelElements().size(), 4u);
  ASSERT_EQ(loaded.ReticulationElements().size(), 1u);
  ASSERT_EQ(loaded.TransferElements().size(), 1u);
  // Row 0 is the stored map and row 1 the loaded one, with the four lists in the same column
  // order, so one loop can compare them pair by pair.
  const CElementList* lists[2][4] = {
      {&map.EdgeElements(), &map.LabelElements(), &map.ReticulationElements(), &map.TransferElements()},
      {&loaded.EdgeElements(), &loaded.LabelElements(), &loaded.ReticulationElements(), &loaded.TransferElements()}};
  for (int l = 0; l < 4; ++l) {
    for (std::size_t i = 0; i < lists[0][l]->size(); ++i) {
      const CElement* a = (*lists[0][l])[i];
      const CElement* b = (*lists[1][l])[i];
      SCOPED_TRACE(a->ArchiveClassName());
      // The class is compared by name because the lists hold base pointers. The static casts
      // further down rely on the loaded elements having the classes that were stored.
      EXPECT_STREQ(a->ArchiveClassName(), b->ArchiveClassName());
      EXPECT_EQ(a->GetId(), b->GetId());
      EXPECT_EQ(a->GetBounds(), b->GetBounds());
      EXPECT_EQ(a->GetStartPoint(), b->GetStartPoint());
      EXPECT_EQ(a->GetEndPoint(), b->GetEndPoint());
      EXPECT_EQ(a->GetFromVertex(), b->GetFromVertex());
      EXPECT_EQ(a->GetToVertex(), b->GetToVertex());
      EXPECT_EQ(a->GetLabelId(), b->GetLabelId());
      EXPECT_EQ(a->GetEdgeId(), b->GetEdgeId());
      EXPECT_EQ(a->HasRootStub(), b->HasRootStub());
      EXPECT_EQ(a->GetLinkRecords(), b->GetLinkRecords());
    }
  }
  auto* branch = static_cast<CDoubleBranche*>(loaded.EdgeElements()[0]);
  EXPECT_EQ(branch->GetCorner(), (Point{40, 10}));
  auto* label = static_cast<CNumero*>(loaded.LabelElements()[1]);
  EXPECT_EQ(label->GetText(), "5");
  EXPECT_EQ(label->GetShownStartPoint(), (Point{7, 1}));
  EXPECT_EQ(label->GetVertex(), 5);
  EXPECT_EQ(label->IsLeaf(), 0);
  // Attached branches are compared by id, since the pointers of the two maps differ by nature.
  EXPECT_EQ(label->GetAttachedIds(), static_cast<CNumero*>(map.LabelElements()[1])->GetAttachedIds());
  // Not stored: the anchor, the support flag and the annotated edge.
  auto* support = static_cast<CNumero*>(loaded.LabelElements()[0]);
  EXPECT_EQ(support->GetEdgeFrom(), 0);
  EXPECT_EQ(support->GetSupportFlag(), 0);
  auto* arrow = static_cast<CLigneHGT*>(loaded.TransferElements()[0]);
  EXPECT_EQ(arrow->GetNumberText(), "1");
  EXPECT_EQ(arrow->GetScoreText(), "77%");
  const TransferRecord t = arrow->GetTransfer();
  EXPECT_EQ((std::vector<int>{t.edgeA1, t.edgeA2, t.edgeB1, t.edgeB2}), (std::vector<int>{5, 1, 4, 5}));
  EXPECT_EQ(t.leastSquares, 1.25);
  EXPECT_EQ(t.criterion, 2.5);
  EXPECT_EQ(t.relativeB, 0.5);
  // The first reticulation end is label 4: its record carries the line with role 500.
  EXPECT_EQ(loaded.LabelElements()[2]->GetLinkRecords(),
            (std::vector<ElementLinkRecord>{{map.ReticulationElements()[0]->GetId(), 500}}));
  // The elements made in Build had moved the counter on from 0, so this also shows that the
  // counter is back at 0 once the map is loaded.
  EXPECT_EQ(g_nNextElementId, 0);  // loading makes no new ids
}

TEST_F(ElementRecord, ASupportLabelIsWrittenInItsBranchAndReferredBackFromTheLabels) {
  MapElements map;
  Build(map);
  // The rest of the test means something only if the branch held its support label when it was
  // stored.
  ASSERT_EQ(map.EdgeElements()[0]->GetLinkedElement(), map.LabelElements()[0]);
  MapElements loaded;
  Archive in = Archive::ForLoading(Store(map));
  std::string error;
  ASSERT_TRUE(loaded.LoadLists(in, error)) << error;
  // The edge list is stored before the labels, so the label's body lies inside the branch record
  // and the label list holds just a reference to it. Comparing pointers proves that no second copy
  // was made.
  EXPECT_EQ(loaded.EdgeElements()[0]->GetLinkedElement(), loaded.LabelElements()[0]);
  // A loaded support label has no annotated edge: the branch's stored link is what keeps it.
  loaded.RelinkElements(2, RelinkOptions{2, 'H', 5, true});
  EXPECT_EQ(loaded.EdgeElements()[0]->GetLinkedElement(), loaded.LabelElements()[0]);
  // The branch must carry the label through the restored link: moving by (0, 10) takes the label's
  // start from (20, 0) to (20, 10).
  loaded.EdgeElements()[0]->MoveWithLinks({0, 10});
  EXPECT_EQ(loaded.LabelElements()[0]->GetStartPoint(), (Point{20, 10}));
  auto* inner = static_cast<CNumero*>(loaded.LabelElements()[1]);
  // Vertex 5 has the branches 5-4 and 5-1, so two ids is right. The ids come from the file, and
  // the relinking above must not add the same branches a second time.
  EXPECT_EQ(inner->GetAttachedIds().size(), 2u);  // the loaded ids are not doubled
}

TEST_F(ElementRecord, LinkRecordsDescribeTheLinesOfEachSave) {
  CNumero label({0, 0}, {8, 16}, "4", {0, 0}, 4, 1, 0, 0, 0);
  EXPECT_EQ(label.GetLinkRecords().size(), 0u);
  Archive first = Archive::ForStoring();
  label.Serialize(first);
  // id, bounds, points, vertices, ids, mark, root stub: 15 int32; the null linked element;
  // the count 00 00.
  ASSERT_GE(first.Bytes().size(), 64u);
  EXPECT_EQ(first.Bytes()[60], 0);
  EXPECT_EQ(first.Bytes()[61], 0);
  EXPECT_EQ(first.Bytes()[62], 0);
  EXPECT_EQ(first.Bytes()[63], 0);

  CLigneReseau line({0, 0}, 4, {50, 0}, 2);
  // The link has to be made on both sides: the label must know the line to write a record for it,
  // and the line must know the label as its first end to give the role 500.
  line.SetFirstEnd(&label);
  label.AddLink(&line);
  // The second save must give the same single record. If a save appended to the records already
  // there, the second pass would find two.
  for (int save = 0; save < 2; ++save) {
    Archive ar = Archive::ForStoring();
    label.Serialize(ar);
    EXPECT_EQ(label.GetLinkRecords(), (std::vector<ElementLinkRecord>{{line.GetId(), 500}}));
  }
}

TEST_F(ElementRecord, OlderRecordsHaveNoLinkedElementNorScoreText) {
  MapElements map;
  Build(map);
  // From here on, records are read without the linked element and the score text. The setting is
  // static and would leak into later tests if TearDown did not restore it.
  MapElements::ClearLoadingLinks();
  // The older form: written here without the fields, as the older versions wrote it.
  Archive old = Archive::ForStoring();
  // Value 0 is the id and values 1 to 4 are the bounds, so value 5 is the x of the start point.
  // That is why the loaded line starts at (100, 0).
  for (int i = 0; i < 15; ++i) old.WriteInt32(i == 5 ? 100 : 0);
  old.WriteCount(0);
  {
    Archive in = Archive::ForLoading(old.Bytes());
    CLigne line;
    line.Serialize(in);
    // The record is 60 bytes of numbers and 2 of count. Being exactly at the end shows that the
    // reader did not look for a linked element between them.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(line.GetStartPoint(), (Point{100, 0}));
    EXPECT_EQ(line.GetLinkedElement(), nullptr);
  }
  Archive arrowBytes = Archive::ForStoring();
  for (int i = 0; i < 15; ++i) arrowBytes.WriteInt32(0);
  arrowBytes.WriteCount(0);
  // After the common part an arrow record has four edge vertices, nine doubles and the number
  // text. It stops there, so the score text must stay empty instead of being read past the end.
  for (int i = 0; i < 4; ++i) arrowBytes.WriteInt32(i + 1);
  for (int i = 0; i < 9; ++i) arrowBytes.WriteDouble(0.0);
  arrowBytes.WriteString("3");
  Archive in = Archive::ForLoading(arrowBytes.Bytes());
  CLigneHGT arrow;
  arrow.Serialize(in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(arrow.GetNumberText(), "3");
  EXPECT_EQ(arrow.GetScoreText(), "");
}

TEST_F(ElementRecord, AFileThatEndsEarlyKeepsWhatWasRead) {
  MapElements map;
  Build(map);
  auto bytes = Store(map);
  // Half of the bytes still holds the whole edge list, which is stored first, so the cut falls
  // later and both edges must survive the failed load.
  bytes.resize(bytes.size() / 2);
  MapElements loaded;
  Archive in = Archive::ForLoading(bytes);
  std::string error;
  EXPECT_FALSE(loaded.LoadLists(in, error));
  EXPECT_NE(error.find("ends"), std::string::npos);
  EXPECT_EQ(loaded.EdgeElements().size(), 2u);
  // Relinking must cope with lists that are only partly filled, where a branch or label may lack
  // its partners.
  loaded.RelinkElements(2, RelinkOptions{});
  loaded.OffsetElements(1, 1);  // whatever was read is owned and usable
}

// Coordinates beyond the limit are refused when read, whichever record holds them; those at the
// limit load, and a shift of any size keeps them within it.
TEST_F(ElementRecord, CoordinatesBeyondTheLimitAreRefusedAndShiftsStopAtIt) {
  constexpr int L = kCoordinateLimit;
  struct Case {
    const char* what;
    std::function<void(MapElements&, int)> add;
  };
  // Each case puts the value in a different place: an end point, the corner that only a double
  // branch has, and a label's start. Two of them negate it, so the lower limit is tested as well
  // as the upper one.
  const Case cases[] = {
      {"line end",
       [](MapElements& m, int v) {
         m.AddEdgeElement(std::make_unique<CLigne>(Point{0, 0}, Point{v, 5}, nullptr, 2, 1), 'A');
       }},
      {"branch corner",
       [](MapElements& m, int v) {
         m.AddEdgeElement(std::make_unique<CDoubleBranche>(Point{0, 0}, Point{5, -v}, Point{5, 5}, nullptr, 2, 1), 'H');
       }},
      {"label",
       [](MapElements& m, int v) {
         m.AddLabelElement(std::make_unique<CNumero>(Point{-v, 0}, Point{8, 16}, "1", Point{-v, 0}, 1, 1, 0, 0, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One step past the limit must be refused and the limit itself accepted, which pins the
    // comparison down from both sides.
    for (const int v : {L + 1, L}) {
      MapElements map;
      c.add(map, v);
      const auto bytes = Store(map);
      MapElements loaded;
      Archive in = Archive::ForLoading(bytes);
      std::string error;
      if (v > L) {
        EXPECT_FALSE(loaded.LoadLists(in, error));
        EXPECT_NE(error.find("coordinate"), std::string::npos) << error;
        continue;
      }
      ASSERT_TRUE(loaded.LoadLists(in, error)) << error;
      // The second shift starts from where the first one left the elements, so they go from one
      // limit toward the other. Adding shifts of this size without limiting them would overflow
      // int.
      for (const int shift : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        loaded.OffsetElements(shift, shift);
        CElementList all = loaded.EdgeElements();
        // The cases above add only edges and labels, so these two lists cover everything that was
        // loaded.
        all.insert(all.end(), loaded.LabelElements().begin(), loaded.LabelElements().end());
        for (const CElement* e : all) {
          for (const Point p : {e->GetStartPoint(), e->GetEndPoint()}) {
            EXPECT_LE(std::abs(p.x), L);
            EXPECT_LE(std::abs(p.y), L);
          }
          // The invalid rectangle is larger than the bounds by a margin. An overflow in adding it
          // could turn the rectangle inside out, with its left past its right.
          const Rect r = e->GetInvalidRect();
          EXPECT_LE(r.left, r.right);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kauri
