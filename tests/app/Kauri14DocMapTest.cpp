// A map document builds its elements from its edge list when its view asks for a new layout:
// every map kind from one small tree, the links made after the layout, the supports, the
// reticulation lines and transfer arrows, the drawing on a recording surface, and the
// documents that have no map to make.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "AppTestUtil.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "map/DoubleBranche.h"
#include "map/LigneHGT.h"
#include "map/LigneReseau.h"
#include "map/Numero.h"
#include "platform/RecordingSurface.h"
#include "platform/TextMeasurer.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;

constexpr Rect kClient{0, 0, 600, 400};

// Leaves Agathis 1, Wollemia 2, Pinus 3, Taxus 4, Araucaria 5 as the reader numbers them.
const char* const kFive = "((Agathis:0.05,Wollemia:0.06):0.03,Araucaria:0.09,(Pinus:0.12,Taxus:0.11):0.04);";

// The map document that File > Open a Newick Tree File makes of `text`.
CKauri14Doc* OpenNewick(StartedApp& s, const TempFolder& folder, const char* text) {
  s.ui.QueueFileName(folder.Write("tree.new", text));
  s.frame.RunCommand(cmd::kOpenNewickFile);
  return s.app.m_pMapDoc;
}

using Pair = std::pair<int, int>;

Pair Ordered(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

std::set<Pair> TreeEdges(const CKauri14Doc& doc) {
  std::set<Pair> edges;
  for (int k = 0; k < 2 * doc.m_nObjects - 3; ++k) {
    edges.insert(Ordered((*doc.m_pEdgeVertices)[2 * static_cast<std::size_t>(k)],
                         (*doc.m_pEdgeVertices)[2 * static_cast<std::size_t>(k) + 1]));
  }
  return edges;
}

const CNumero* AsLabel(const CElement* e) { return dynamic_cast<const CNumero*>(e); }

// The vertex labels by vertex (support labels left out).
std::map<int, const CNumero*> VertexLabels(const CKauri14Doc& doc) {
  std::map<int, const CNumero*> labels;
  for (const CElement* e : doc.Elements().LabelElements()) {
    const CNumero* label = AsLabel(e);
    if (label != nullptr && label->GetSupportFlag() == 0) labels.emplace(label->GetVertex(), label);
  }
  return labels;
}

// The texts drawn on the surface and how often each was drawn.
std::map<std::string, int> DrawnTexts(const RecordingSurface& surface) {
  std::map<std::string, int> texts;
  for (const DrawnPrimitive& p : surface.PrimitivesOf(PrimitiveKind::Text)) ++texts[p.text];
  return texts;
}

TEST(Kauri14DocMap, EveryMapKindLaysTheTreeOutAsLinkedElementsInsideTheWindow) {
  struct Case {
    char mapKind;
    char proportional;
    int branchKind;  // of every edge element
  };
  const Case cases[] = {
      {'H', 'O', kDoubleBrancheKind}, {'V', 'O', kDoubleBrancheKind}, {'V', 'N', kDoubleBrancheKind},
      {'A', 'O', kLigneKind},         {'R', 'O', kLigneKind},         {'R', 'N', kLigneKind},
  };
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = OpenNewick(s, folder, kFive);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindTreeMap);
  const std::set<Pair> tree = TreeEdges(*doc);
  const ObjectNames& names = *doc->m_pNames;
  FixedTextMeasurer measurer;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.mapKind) + c.proportional);
    // What the redraw dialog leaves behind when the options change.
    doc->m_cMapKind = c.mapKind;
    doc->m_cProportional = c.proportional;
    doc->m_bNewLayout = 1;
    doc->m_dZoom = -0.3;
    ASSERT_TRUE(doc->LayOutMap(measurer, kClient));
    EXPECT_EQ(doc->m_bNewLayout, 0);
    EXPECT_EQ(doc->m_bElementsStored, 1);
    EXPECT_EQ(doc->m_dZoom, 0.0);
    EXPECT_EQ(doc->m_ptLayoutSize, (Point{600, 400}));

    // One branch per tree edge, one label per vertex, leaves by their names.
    const CElementList& edges = doc->Elements().EdgeElements();
    std::set<Pair> drawn;
    for (const CElement* e : edges) {
      EXPECT_EQ(e->GetKind(), c.branchKind);
      drawn.insert(Ordered(e->GetFromVertex(), e->GetToVertex()));
    }
    EXPECT_EQ(edges.size(), tree.size());
    EXPECT_EQ(drawn, tree);
    const std::map<int, const CNumero*> labels = VertexLabels(*doc);
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(doc->Elements().LabelElements().size(), 8u);
    for (const auto& [v, label] : labels) {
      EXPECT_EQ(label->GetText(), v <= 5 ? names[static_cast<std::size_t>(v) - 1] : std::to_string(v)) << v;
    }

    // Linked: each branch and the label at its lower end both ways; each inner label (and the
    // root's, a leaf here) holds the branches hanging from it.
    for (CElement* e : edges) {
      const CNumero* label = labels.at(e->GetToVertex());
      EXPECT_EQ(e->GetLabel(), label);
      EXPECT_EQ(label->GetLinked(), 1);
    }
    for (const auto& [v, label] : labels) {
      if (v <= 5 && v != doc->m_nRoot) {
        EXPECT_TRUE(label->GetAttachedEdges().empty()) << v;
        continue;
      }
      CElementList below;
      for (CElement* e : edges) {
        if (e->GetFromVertex() == v) below.push_back(e);
      }
      EXPECT_EQ(label->GetAttachedEdges(), below) << v;
      for (CElement* e : below) EXPECT_EQ(e->GetEdge(), label) << v;
    }

    // Fitted: at the fit scale the map stands inside the window with a margin and fills it in
    // one direction.
    const double f = doc->m_dFitScale;
    EXPECT_GE(f * doc->GetMinX(), 10.0);
    EXPECT_GE(f * doc->GetMinY(), 10.0);
    EXPECT_LE(f * doc->GetMaxX(), 600.0 - 10.0);
    EXPECT_LE(f * doc->GetMaxY(), 400.0 - 10.0);
    EXPECT_GE(std::max(f * doc->GetMaxX() / 600.0, f * doc->GetMaxY() / 400.0), 0.9);

    // The root (leaf 1) stands above the other leaves in 'H', left of them in 'V'; a vertical
    // map without proportional lengths has its leaves on one line.
    const CNumero* root = labels.at(doc->m_nRoot);
    for (int v = 2; v <= 5; ++v) {
      const CNumero* leaf = labels.at(v);
      if (c.mapKind == 'H') {
        EXPECT_LT(root->GetStartPoint().y, leaf->GetStartPoint().y) << v;
      }
      if (c.mapKind == 'V') {
        EXPECT_LT(root->GetStartPoint().x, leaf->GetStartPoint().x) << v;
      }
      if (c.mapKind == 'V' && c.proportional == 'N') {
        EXPECT_EQ(leaf->GetStartPoint().x, labels.at(2)->GetStartPoint().x) << v;
      }
    }
  }
}

TEST(Kauri14DocMap, ANewickTreeAndANeighborJoiningMapDrawEveryLeafNameOnce) {
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* newick = OpenNewick(s, folder, kFive);
  ASSERT_NE(newick, nullptr);

  // A tree report by Neighbor Joining with supports, and its map on the same edge arrays.
  auto d = std::make_shared<PackedDistances>(MakePacked(4));
  const double metric[] = {3, 3, 4, 4, 5, 3};  // ((a:1,b:2):1,(c:1,d:2))
  for (std::size_t k = 0; k < 6; ++k) (*d)[k + 1] = metric[k];
  ComputeRequest r;
  r.kind = kKindTreeReport;
  r.outputChoice = "S+T";
  r.method = 2;
  r.distances = d;
  r.n = 4;
  r.names = std::make_shared<const ObjectNames>(ObjectNames{"alpha", "beta", "gamma", "delta"});
  r.mapKind = 'R';
  r.proportional = 'O';
  r.validation = 1;
  r.replicates = 100;
  r.supports = std::make_shared<const std::vector<int>>(std::vector<int>{0, 51, 52, 53, 54, 55});
  CKauri14Doc* report = s.app.NewDocument<CKauri14Doc>();
  report->SetComputation(r);
  ASSERT_EQ(report->m_nStatus, 1);
  EXPECT_FALSE(report->LayOutMap(FixedTextMeasurer(), kClient));  // a report has no map
  ComputeRequest m = r;
  m.kind = kKindTreeMap;
  m.edgeVertices = report->m_pEdgeVertices;
  m.edgeLengths = report->m_pEdgeLengths;
  CKauri14Doc* nj = s.app.NewDocument<CKauri14Doc>();
  nj->SetComputation(m);
  // The one inner edge carries the support of its place in the edge list.
  int inner = 0;
  for (int k = 1; k <= 5; ++k) {
    if ((*nj->m_pEdgeVertices)[2 * static_cast<std::size_t>(k) - 2] > 4 &&
        (*nj->m_pEdgeVertices)[2 * static_cast<std::size_t>(k) - 1] > 4) {
      inner = k;
    }
  }
  ASSERT_NE(inner, 0);
  const std::string support = std::to_string(50 + inner) + "%";

  struct Case {
    const char* what;
    CKauri14Doc* doc;
    std::vector<std::string> leaves;
    std::vector<std::string> others;  // texts drawn once besides the leaves
    std::size_t labels;
  };
  const Case cases[] = {
      {"Newick", newick, {"Agathis", "Wollemia", "Pinus", "Taxus", "Araucaria"}, {"6", "7", "8"}, 8},
      {"Neighbor Joining", nj, {"alpha", "beta", "gamma", "delta"}, {"5", "6", support}, 7},
  };
  FixedTextMeasurer measurer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKauri14Doc& doc = *c.doc;
    for (int layout = 0; layout < 2; ++layout) {
      // The first paint, then a new size of the window: the map is made again, not added to.
      doc.m_bNewLayout = 1;
      ASSERT_TRUE(doc.LayOutMap(measurer, layout == 0 ? kClient : Rect{0, 0, 500, 700}));
      EXPECT_EQ(doc.Elements().EdgeElements().size(), 2u * doc.m_nObjects - 3);
      EXPECT_EQ(doc.Elements().LabelElements().size(), c.labels);
    }
    RecordingSurface surface({500, 700});
    doc.DrawElements(surface, doc.m_dFitScale + doc.m_dZoom);
    std::map<std::string, int> expected;
    for (const std::string& t : c.leaves) expected[t] = 1;
    for (const std::string& t : c.others) expected[t] = 1;
    EXPECT_EQ(DrawnTexts(surface), expected);
    for (const DrawnPrimitive& p : surface.PrimitivesOf(PrimitiveKind::LineTo)) {
      EXPECT_EQ(p.pen.color, (Color{0, 0, 255}));  // the edge colour, Blue
      for (const Point& q : p.points) {
        EXPECT_TRUE(q.x >= 0 && q.x <= 500 && q.y >= 0 && q.y <= 700) << q.x << "," << q.y;
      }
    }
    EXPECT_GE(surface.PrimitivesOf(PrimitiveKind::LineTo).size(), 2u * doc.m_nObjects - 3);
  }

  // The support label is the inner branch's own, both ways.
  const CElement* innerBranch = nullptr;
  for (const CElement* e : nj->Elements().EdgeElements()) {
    if (e->GetFromVertex() > 4 && e->GetToVertex() > 4) innerBranch = e;
  }
  ASSERT_NE(innerBranch, nullptr);
  const CNumero* label = AsLabel(innerBranch->GetLinkedElement());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), support);
  EXPECT_EQ(label->GetSupportFlag(), 1);
  EXPECT_EQ(label->GetEdge(), innerBranch);

  // With internal labels off only the leaves are drawn.
  nj->m_cInternalLabels = 'N';
  nj->m_bNewLayout = 1;
  ASSERT_TRUE(nj->LayOutMap(measurer, kClient));
  RecordingSurface leavesOnly;
  nj->DrawElements(leavesOnly, nj->m_dFitScale);
  EXPECT_EQ(DrawnTexts(leavesOnly),
            (std::map<std::string, int>{{"alpha", 1}, {"beta", 1}, {"gamma", 1}, {"delta", 1}, {support, 1}}));
}

// Leaves 1, 2 on 5; 3, 4 on 6; the inner edge 5-6.
ComputeRequest FourLeafMap(int kind) {
  ComputeRequest r;
  r.kind = kind;
  r.outputChoice = "Tree";
  r.mapKind = 'H';
  r.proportional = 'N';
  r.n = 4;
  r.edgeVertices = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{1, 5, 2, 5, 5, 6, 3, 6, 4, 6});
  r.edgeLengths = std::make_shared<std::vector<double>>(std::vector<double>{1, 1, 1, 1, 1});
  r.edgeCount = 5;
  r.names = std::make_shared<const ObjectNames>(ObjectNames{"a", "b", "c", "d"});
  return r;
}

TEST(Kauri14DocMap, AReticulogramMapLinksItsLineAndATransferMapItsArrowAndRoot) {
  StartedApp s;
  FixedTextMeasurer measurer;

  // Kind 4: the tree and one reticulation between leaves 1 and 3, drawn dashed in red.
  ComputeRequest ret = FourLeafMap(kKindReticulogramMap);
  ret.edgeVertices->insert(ret.edgeVertices->end(), {1, 3});
  ret.edgeLengths->push_back(0.5);
  ret.edgeCount = 6;
  ret.runMode = 1;
  CKauri14Doc* reticulogram = s.app.NewDocument<CKauri14Doc>();
  reticulogram->SetComputation(ret);
  ASSERT_EQ(reticulogram->m_nEdges, 6);
  ASSERT_TRUE(reticulogram->LayOutMap(measurer, kClient));
  const std::map<int, const CNumero*> labels = VertexLabels(*reticulogram);
  ASSERT_EQ(reticulogram->Elements().ReticulationElements().size(), 1u);
  const auto* line = dynamic_cast<const CLigneReseau*>(reticulogram->Elements().ReticulationElements()[0]);
  ASSERT_NE(line, nullptr);
  // The line starts at the edge's second vertex.
  EXPECT_EQ(line->GetFromVertex(), 3);
  EXPECT_EQ(line->GetToVertex(), 1);
  EXPECT_EQ(line->GetFirstEnd(), labels.at(3));
  EXPECT_EQ(line->GetSecondEnd(), labels.at(1));
  RecordingSurface surface;
  reticulogram->DrawElements(surface, reticulogram->m_dFitScale);
  int dashedRed = 0;
  for (const DrawnPrimitive& p : surface.PrimitivesOf(PrimitiveKind::LineTo)) {
    dashedRed += p.pen.style == PenStyle::Dash && p.pen.color == Color{255, 0, 0} ? 1 : 0;
  }
  EXPECT_EQ(dashedRed, 1);

  // Kind 8: a transfer from branch 1-5 to branch 3-6 with its support, on a tree rooted on 5-6;
  // a validated run still shows no supports of the tree's edges on this map.
  struct Case {
    char mapKind;
    bool rootLabel;
  };
  for (const Case& c : {Case{'H', true}, Case{'V', true}, Case{'A', false}, Case{'R', false}}) {
    SCOPED_TRACE(std::string(1, c.mapKind));
    ComputeRequest t = FourLeafMap(kKindTransferMap);
    t.mapKind = c.mapKind;
    t.root = 5;
    t.K = 1;
    t.validation = 1;
    t.supports = std::make_shared<const std::vector<int>>(std::vector<int>{0, 90, 90, 90, 90, 90});
    t.hgtValidation = 1;
    t.transfers = std::make_shared<std::vector<TransferRecord>>(2);
    (*t.transfers)[0].edgeA1 = 6;
    (*t.transfers)[0].edgeA2 = 3;
    (*t.transfers)[0].edgeB1 = 1;
    (*t.transfers)[0].edgeB2 = 5;
    (*t.transfers)[0].relativeB = 0.5;
    (*t.transfers)[1].support = 87;
    CKauri14Doc* transfer = s.app.NewDocument<CKauri14Doc>();
    transfer->SetComputation(t);
    transfer->m_nRootEdgeA = 5;
    transfer->m_nRootEdgeB = 6;
    ASSERT_TRUE(transfer->LayOutMap(measurer, kClient));

    const MapElements& map = transfer->Elements();
    ASSERT_EQ(map.TransferElements().size(), 1u);
    const auto* arrow = dynamic_cast<const CLigneHGT*>(map.TransferElements()[0]);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetScoreText(), "87%");
    ASSERT_NE(arrow->GetSourceElement(), nullptr);
    ASSERT_NE(arrow->GetTargetElement(), nullptr);
    EXPECT_EQ(Ordered(arrow->GetSourceElement()->GetFromVertex(), arrow->GetSourceElement()->GetToVertex()),
              (Pair{1, 5}));
    EXPECT_EQ(Ordered(arrow->GetTargetElement()->GetFromVertex(), arrow->GetTargetElement()->GetToVertex()),
              (Pair{3, 6}));
    // Linked once: the arrow on each of its branches, every branch once under its label.
    EXPECT_EQ(arrow->GetSourceElement()->GetAttachedArrows().size(), 1u);
    EXPECT_EQ(arrow->GetTargetElement()->GetAttachedArrows().size(), 1u);
    for (const CElement* e : map.LabelElements()) {
      const CElementList& held = AsLabel(e)->GetAttachedEdges();
      EXPECT_EQ(std::set<const CElement*>(held.begin(), held.end()).size(), held.size());
    }

    const CNumero* root = nullptr;
    int supports = 0;
    for (const CElement* e : map.LabelElements()) {
      const CNumero* label = AsLabel(e);
      if (label->GetVertex() == kRootVertex) root = label;
      supports += label->GetSupportFlag();
    }
    EXPECT_EQ(supports, 0);
    EXPECT_EQ(root != nullptr, c.rootLabel);
    EXPECT_EQ(map.EdgeElements().size(), c.rootLabel ? 6u : 5u);
    if (root != nullptr) {
      EXPECT_EQ(root->GetText(), "ROOT");
      const CElement* stub = root->GetEdge();
      ASSERT_NE(stub, nullptr);
      EXPECT_EQ(stub->GetToVertex(), kRootVertex);
      const CElement* carrier = nullptr;
      for (const CElement* e : map.EdgeElements()) {
        if (Ordered(e->GetFromVertex(), e->GetToVertex()) == Pair{5, 6}) carrier = e;
      }
      ASSERT_NE(carrier, nullptr);
      EXPECT_EQ(carrier->GetRootStub(), stub);
    }
  }
}

TEST(Kauri14DocMap, ADocumentWithoutATreeMakesNoMapAndDoesNotTryAgain) {
  StartedApp s;
  FixedTextMeasurer measurer;
  struct Case {
    const char* what;
    std::vector<std::int32_t> vertices;
    bool arrays = true;
  };
  const Case cases[] = {
      {"a cycle and a lone vertex", {1, 5, 5, 6, 6, 1, 3, 6, 2, 5}},
      {"a vertex out of range", {1, 5, 2, 5, 5, 6, 3, 6, 4, 9}},
      {"an edge too few", {1, 5, 2, 5, 5, 6, 3, 6}},
      {"no edge arrays", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComputeRequest r = FourLeafMap(kKindTreeMap);
    *r.edgeVertices = c.vertices;
    if (!c.arrays) {
      r.edgeVertices.reset();
      r.edgeLengths.reset();
    }
    CKauri14Doc* doc = s.app.NewDocument<CKauri14Doc>();
    doc->SetComputation(r);
    EXPECT_FALSE(doc->LayOutMap(measurer, kClient));
    EXPECT_TRUE(doc->Elements().Empty());
    EXPECT_EQ(doc->m_bNewLayout, 0);
    RecordingSurface surface;
    doc->DrawElements(surface, doc->m_dFitScale);
    EXPECT_TRUE(surface.Primitives().empty());
  }
}

// (a:9e307,b:9e307,c:1); is rooted at a, so b lies 1.8e308 below it: past the doubles. Its
// window says why it shows no map, in every map kind, and tries again at each new size; a tree
// of the same lengths drawn from another root has its map.
TEST(Kauri14DocMap, ATreeTooLargeToDrawShowsWhyInPlaceOfItsMap) {
  TempFolder folder;
  StartedApp s;
  for (char kind : {'H', 'V'}) {
    SCOPED_TRACE(kind);
    CKauri14Doc* doc = OpenNewick(s, folder, "(a:9e307,b:9e307,c:1);");
    ASSERT_NE(doc, nullptr);
    doc->m_cMapKind = kind;
    for (int paint = 0; paint < 2; ++paint) {
      const std::unique_ptr<RecordingSurface> surface = s.window.Paint(doc->Window());
      EXPECT_TRUE(doc->Elements().Empty());
      EXPECT_EQ(doc->m_bMapTooLarge, 1);
      EXPECT_EQ(DrawnTexts(*surface), (std::map<std::string, int>{{kTreeTooLargeToDraw, 1}}));
      EXPECT_TRUE(surface->PrimitivesOf(PrimitiveKind::LineTo).empty());
      doc->m_bNewLayout = 1;  // as a change of size asks
    }
  }
  for (char kind : {'A', 'R'}) {
    SCOPED_TRACE(kind);
    CKauri14Doc* doc = OpenNewick(s, folder, "(a:9e307,b:9e307,c:1);");
    ASSERT_NE(doc, nullptr);
    doc->m_cMapKind = kind;
    const std::unique_ptr<RecordingSurface> surface = s.window.Paint(doc->Window());
    EXPECT_EQ(doc->m_bMapTooLarge, 0);
    EXPECT_EQ(DrawnTexts(*surface).count(kTreeTooLargeToDraw), 0u);
    EXPECT_EQ(DrawnTexts(*surface).count("b"), 1u);
  }
  EXPECT_TRUE(s.ui.Messages().empty());
}

}  // namespace
}  // namespace kauri
