/*
 * Hands compute requests to a result document inside an application started on recording windows,
 * then reads the document's public fields. A report request runs a computation and leaves edge
 * arrays, tree distances, statistics and a status; a map request stores what it is given and runs
 * nothing. The matrices are small enough to work out the expected numbers by hand. The last tests
 * cover the start-up flag that new documents wait for and the colour commands, which act on the
 * active document and leave the application's defaults alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AppTestUtil.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"

namespace kauri {
namespace {

using testing::StartedApp;

// The additive metric of the tree ((1:1,2:2):1,(3:1,4:2)).
SharedMatrix AdditiveFour() {
  // Each entry is the path length between two leaves: 2 to 4 is 2 + 1 + 2 = 5. As the sums are
  // exact, the right tree leaves no residual and its edges total 1 + 2 + 1 + 1 + 2 = 7.
  auto d = std::make_shared<PackedDistances>(MakePacked(4));
  (*d)[PackedIndex(1, 2, 4)] = 3;
  (*d)[PackedIndex(1, 3, 4)] = 3;
  (*d)[PackedIndex(1, 4, 4)] = 4;
  (*d)[PackedIndex(2, 3, 4)] = 4;
  (*d)[PackedIndex(2, 4, 4)] = 5;
  (*d)[PackedIndex(3, 4, 4)] = 3;
  return d;
}

ComputeRequest TreeRequest(SharedMatrix d, int n, int method) {
  ComputeRequest r;
  r.kind = kKindTreeReport;
  r.outputChoice = "S+T";
  r.method = method;
  r.mwOption = 1;
  r.weightMode = 1;
  r.distances = std::move(d);
  r.n = n;
  r.names = std::make_shared<const ObjectNames>(ObjectNames{"a", "b", "c", "d"});
  r.inputFile = "four.txt";
  return r;
}

TEST(Kauri14Doc, AKindOneRunOfNeighborJoiningKeepsItsTreeAndStatistics) {
  StartedApp s;
  CKauri14Doc* report = s.app.NewDocument<CKauri14Doc>();
  ComputeRequest r = TreeRequest(AdditiveFour(), 4, 2);
  r.edgeCount = 99;  // replaced by 2n - 3
  report->SetComputation(r);
  EXPECT_EQ(report->m_nStatus, 1);
  EXPECT_EQ(report->m_nEdges, 5);
  EXPECT_EQ(report->m_bRedrawPending, 1);
  ASSERT_TRUE(report->m_pTreeDistances.has_value());
  EXPECT_NEAR(report->m_stats.leastSquares, 0.0, 1e-9);
  EXPECT_NEAR(report->m_stats.totalLength, 7.0, 1e-9);
  EXPECT_NEAR((*report->m_pTreeDistances)[PackedIndex(2, 4, 4)], 5.0, 1e-9);
  ASSERT_TRUE(report->m_pEdgeVertices && report->m_pEdgeLengths);
  // Every leaf hangs from one pendant edge of its own length.
  const double pendant[] = {0, 1, 2, 1, 2};
  int pendantEdges = 0;
  for (int k = 0; k < 5; ++k) {
    for (int end = 0; end < 2; ++end) {
      // Edge k keeps its ends at 2k and 2k + 1, so edge 3 reads slots 6 and 7. Vertices 1 to 4 are
      // the leaves; the 0 at the front of `pendant` lets a vertex number index it directly.
      const int v = (*report->m_pEdgeVertices)[static_cast<std::size_t>(2 * k + end)];
      if (v >= 1 && v <= 4) {
        EXPECT_NEAR((*report->m_pEdgeLengths)[static_cast<std::size_t>(k)], pendant[v], 1e-9);
        ++pendantEdges;
      }
    }
  }
  // Without this count the loop would also pass if no edge touched a leaf.
  EXPECT_EQ(pendantEdges, 4);
  // The progress dialog came and went.
  EXPECT_GE(s.ui.ProgressWindowsCreated(), 1);
  EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);

  // Its map: kind 2 on the same edge arrays, nothing run.
  CKauri14Doc* map = s.app.NewDocument<CKauri14Doc>();
  ComputeRequest m = r;
  m.kind = kKindTreeMap;
  m.edgeVertices = report->m_pEdgeVertices;
  m.edgeLengths = report->m_pEdgeLengths;
  // A tree map also gets 2n - 3 = 5 edges, so the 3 given here does not survive.
  m.edgeCount = 3;
  map->SetComputation(m);
  EXPECT_EQ(map->m_nEdges, 5);
  // Compares pointers: the map shares the report's array and does not hold an equal copy.
  EXPECT_EQ(map->m_pEdgeVertices, report->m_pEdgeVertices);
  EXPECT_FALSE(map->m_pTreeDistances.has_value());
  EXPECT_EQ(map->m_nStatus, 1);
}

TEST(Kauri14Doc, AKindFiveRunBuildsATreeFromAMatrixWithAMissingValue) {
  StartedApp s;
  // A fresh copy, because one entry is overwritten below.
  auto d = std::make_shared<PackedDistances>(*AdditiveFour());
  (*d)[PackedIndex(2, 4, 4)] = kMissingDistance;
  CKauri14Doc* report = s.app.NewDocument<CKauri14Doc>();
  ComputeRequest r = TreeRequest(d, 4, 3);  // additive estimation + NJ
  r.kind = kKindPartialReport;
  report->SetComputation(r);
  ASSERT_EQ(report->m_nStatus, 1) << (s.ui.Messages().empty() ? "" : s.ui.Messages()[0].text);
  EXPECT_EQ(report->m_nEdges, 5);
  // The known pairs fit exactly and the missing one is estimated from the tree.
  EXPECT_NEAR(report->m_stats.leastSquares, 0.0, 1e-9);
  // The other five pairs settle the value. The sums d(1,2) + d(3,4) = 6 and d(1,4) + d(2,3) = 8
  // differ, and in a tree the two largest of the three sums are equal, so 3 + d(2,4) = 8 gives 5.
  EXPECT_NEAR((*report->m_pTreeDistances)[PackedIndex(2, 4, 4)], 5.0, 1e-6);
}

TEST(Kauri14Doc, AKindThreeRunKeepsTheEdgeCountTheEngineWrote) {
  StartedApp s;
  // Five objects that no tree fits exactly.
  auto d = std::make_shared<PackedDistances>(MakePacked(5));
  const double values[] = {4, 6, 7, 8, 5, 6, 7, 3, 5, 4};
  // Five objects make 5 * 4 / 2 = 10 pairs, stored from index 1 on.
  for (std::size_t k = 0; k < 10; ++k) (*d)[k + 1] = values[k];
  CKauri14Doc* report = s.app.NewDocument<CKauri14Doc>();
  ComputeRequest r = TreeRequest(d, 5, 2);
  r.kind = kKindReticulogramReport;
  r.runMode = 1;
  r.criterion = 2;  // stop after K reticulations
  r.K = 2;
  r.edgeCount = 7;
  report->SetComputation(r);
  ASSERT_EQ(report->m_nStatus, 1) << (s.ui.Messages().empty() ? "" : s.ui.Messages()[0].text);
  // The tree has 2 * 5 - 3 = 7 edges and K = 2 allows at most two more.
  EXPECT_GE(report->m_nEdges, 7);
  EXPECT_LE(report->m_nEdges, 9);
  EXPECT_TRUE(report->m_pReticulationLS.has_value());
  EXPECT_TRUE(report->m_pReticulationQ.has_value());
}

TEST(Kauri14Doc, RequestValuesAreStoredAsGiven) {
  StartedApp s;
  struct Case {
    int kind;
    int edgeCount;
    int optimization;
    int edgesKept;
    const char* level;
  };
  // With n = 5 the tree, transfer and partial maps end with 7 edges whether they were given 11 or
  // 2; only the reticulogram map keeps its 11.
  const Case cases[] = {
      {kKindTreeMap, 11, 0, 7, "NONE"},         {kKindReticulogramMap, 11, 1, 11, "LOW"},
      {kKindTransferMap, 11, 3, 7, "MEDIUM"},   {kKindPartialMap, 2, 5, 7, "HIGH"},
      {kKindTreeMap, 11, 2, 7, ""},              {kKindTreeMap, 11, 4, 7, ""},
  };
  for (const Case& c : cases) {
    // The level fills the last two digits, so a failure names its row.
    SCOPED_TRACE(c.kind * 100 + c.optimization);
    CKauri14Doc doc(s.app);
    ComputeRequest r;
    r.kind = c.kind;
    r.n = 5;
    r.edgeCount = c.edgeCount;
    r.optimizationLevel = c.optimization;
    r.mapKind = 'R';
    r.root = 3;
    r.edgeColor = 6;
    doc.SetComputation(r);
    EXPECT_EQ(doc.m_nEdges, c.edgesKept);
    EXPECT_EQ(doc.m_strOptimizationLevel, c.level);
    EXPECT_EQ(doc.m_cMapKind, 'R');
    EXPECT_EQ(doc.m_nRoot, 3);
    EXPECT_EQ(doc.m_nEdgeColor, 6);
    EXPECT_EQ(doc.m_nStatus, 1);
  }
}

TEST(Kauri14Doc, AFailedRunSetsTheStatusAndFreesItsResults) {
  StartedApp s;
  CKauri14Doc doc(s.app);
  auto one = std::make_shared<PackedDistances>(MakePacked(1));
  // A single object has no pair to build a tree from, so this run fails.
  ComputeRequest r = TreeRequest(one, 1, 2);
  doc.SetComputation(r);
  EXPECT_EQ(doc.m_nStatus, -1);
  EXPECT_FALSE(doc.m_pTreeDistances.has_value());
  EXPECT_EQ(doc.m_pEdgeVertices, nullptr);
  EXPECT_EQ(s.ui.Messages().size(), 1u);
}

TEST(Kauri14Doc, NewDocumentsAreRefusedUntilStartUpHasFinished) {
  RecordingUi ui;
  CKauri14App app(ui);
  CKauri14Doc doc(app);
  EXPECT_FALSE(doc.OnNewDocument());
  // Set by hand here; InitInstance sets it in a normal start.
  app.m_bStarted = 1;
  EXPECT_TRUE(doc.OnNewDocument());
}

TEST(Kauri14Doc, ColourCommandsOfTheActiveDocumentRecolourItAloneAndShowItsOwnChecks) {
  StartedApp s;
  CKauri14Doc* map = s.app.NewDocument<CKauri14Doc>();
  ComputeRequest r = TreeRequest(AdditiveFour(), 4, 2);
  r.kind = kKindTreeMap;
  r.edgeColor = 1;
  r.objectColor = 0;
  map->SetComputation(r);
  map->SetTitle("Tree1");
  map->CreateFrame(s.window);
  const int refreshes = s.window.Find(map->Window())->refreshes;
  // Cleared so that the 1 expected below can only come from the command.
  map->m_bRedrawPending = 0;

  s.frame.RunCommand(cmd::kObjectColorFirst + 2);  // Green
  EXPECT_EQ(map->m_nObjectColor, 2);
  EXPECT_EQ(s.app.m_nObjectColor, 0);
  EXPECT_EQ(map->m_bRedrawPending, 1);
  EXPECT_EQ(s.window.Find(map->Window())->refreshes, refreshes + 1);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kObjectColorFirst + 2).checked);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kObjectColorFirst).checked);

  // A reticulation colour on a tree map changes the value without a redraw.
  map->m_bRedrawPending = 0;
  s.frame.RunCommand(cmd::kReticulationColorFirst + 3);
  EXPECT_EQ(map->m_nReticulationColor, 3);
  EXPECT_EQ(map->m_bRedrawPending, 0);
  EXPECT_EQ(s.app.m_nReticulationColor, 4);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kSaveNewick).enabled == false);

  // With the window gone the defaults show again.
  ASSERT_TRUE(s.window.CloseByUser(map->Window()));
  // The map's own colour was 2; the check now comes from the application's 0.
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kObjectColorFirst).checked);
  // The document left the list with its window, so `map` must not be used from here on.
  EXPECT_TRUE(s.app.Documents().empty());
}

}  // namespace
}  // namespace kauri
