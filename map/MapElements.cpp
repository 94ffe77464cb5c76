/*
 * Holds a map's elements as four lists of raw pointers beside one owning vector, and runs the
 * whole-map operations over them. Elements are added or loaded first; RelinkElements then rebuilds
 * the pointers between them from their vertex numbers. The fitting methods measure through GetMaxX
 * and its siblings, work out a scale or a shift, and move everything through OffsetElements.
 * Saving and loading walk the lists in one fixed order.
 */
#include "map/MapElements.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneHGT.h"
#include "map/LigneReseau.h"
#include "map/Numero.h"

namespace kauri {
namespace {

// The minimum searches start from this value and return it when the lists are empty, so the
// fitting methods test for empty lists before they compute with an extent.
constexpr int kEmptyMinimum = 1073741824;

// An edge's two vertices in either order.
std::int64_t PairKey(int a, int b) {
  // The smaller vertex fills the high 32 bits and the larger the low ones, so PairKey(7, 3) and
  // PairKey(3, 7) both give 3 * 2^32 + 7. The cast to unsigned keeps a negative hi from spreading
  // its sign bits over lo.
  const int lo = std::min(a, b), hi = std::max(a, b);
  return (static_cast<std::int64_t>(lo) << 32) | static_cast<std::uint32_t>(hi);
}

// Truncation toward zero of a scaled extent, kept within int.
int ScaledExtent(double scale, int extent) {
  const double v = std::trunc(scale * extent);
  // The negated test also catches NaN, for which every comparison is false; it must not reach the
  // cast at the end, which is undefined for it.
  if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

Color ColorFromIndex(int index) {
  static constexpr Color kTable[8] = {{0, 0, 0},     {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                      {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
  return index >= 0 && index < 8 ? kTable[index] : kTable[0];
}

bool MapElements::Empty() const {
  return m_edgeElements.empty() && m_labelElements.empty() && m_reticulationElements.empty() &&
         m_transferElements.empty();
}

// Ownership goes to m_owned and the list gets the raw pointer, so a list entry stays valid until
// m_owned is cleared. A null element is dropped and leaves no entry.
CElement* MapElements::Own(std::unique_ptr<CElement> element, CElementList& list) {
  if (!element) return nullptr;
  CElement* raw = element.get();
  m_owned.push_back(std::move(element));
  list.push_back(raw);
  return raw;
}

CElement* MapElements::AddEdgeElement(std::unique_ptr<CElement> element, char mapKind) {
  // A refused element is destroyed with the parameter when this returns, so pointers a caller kept
  // to it are dead.
  if (mapKind == 'A' && (!element || element->GetFromVertex() == 0 || element->GetToVertex() == 0)) return nullptr;
  return Own(std::move(element), m_edgeElements);
}

CElement* MapElements::AddLabelElement(std::unique_ptr<CElement> element) { return Own(std::move(element), m_labelElements); }

CElement* MapElements::AddReticulationElement(std::unique_ptr<CElement> element) {
  return Own(std::move(element), m_reticulationElements);
}

CElement* MapElements::AddTransferElement(std::unique_ptr<CElement> element) {
  return Own(std::move(element), m_transferElements);
}

void MapElements::DeleteAllElements() {
  m_edgeElements.clear();
  m_labelElements.clear();
  m_reticulationElements.clear();
  m_transferElements.clear();
  // The owners go last, so that at no moment does a list point at a freed element.
  m_owned.clear();
}

// Every search of the lists takes the first match in list order; the lookups below are built
// once so that relinking stays linear in the size of the map.
void MapElements::RelinkElements(int /*unused*/, const RelinkOptions& options) {
  std::unordered_map<int, CNumero*> firstLabelOfVertex;
  std::unordered_map<int, std::vector<CNumero*>> labelsOfVertex;
  std::unordered_map<std::int64_t, CNumero*> firstLabelOfEdge;
  for (CElement* e : m_labelElements) {
    auto* label = dynamic_cast<CNumero*>(e);
    if (label == nullptr) continue;
    // try_emplace leaves an existing entry alone, which is what makes the first label in list
    // order win.
    firstLabelOfVertex.try_emplace(label->GetVertex(), label);
    labelsOfVertex[label->GetVertex()].push_back(label);
    firstLabelOfEdge.try_emplace(PairKey(label->GetEdgeFrom(), label->GetEdgeTo()), label);
  }

  // 1. Each edge and the label of its to-vertex; its support label.
  std::unordered_map<int, std::vector<CElement*>> edgesFromVertex;
  for (CElement* edge : m_edgeElements) {
    // Collected here for step 2, which therefore has to run after this loop.
    edgesFromVertex[edge->GetFromVertex()].push_back(edge);
    if (auto it = firstLabelOfVertex.find(edge->GetToVertex()); it != firstLabelOfVertex.end()) {
      CNumero* label = it->second;
      edge->SetLabelLink(label);
      edge->SetLabelId(label->GetId());
      label->SetEdgeLink(edge);
      label->SetEdgeId(edge->GetId());
      label->SetLinked(1);
    }
    if (options.validation) {
      // The support label is found by both vertices of the edge, in either order, while the label
      // linked above is found by the to-vertex alone.
      if (auto it = firstLabelOfEdge.find(PairKey(edge->GetFromVertex(), edge->GetToVertex()));
          it != firstLabelOfEdge.end()) {
        CNumero* label = it->second;
        label->SetEdgeLink(edge);
        label->SetEdgeId(edge->GetId());
        label->SetLinked(1);
        edge->SetLinkedElement(label);
      }
    }
  }

  // 2. Inner-vertex labels and the root's label hold the edges below them.
  for (CElement* e : m_labelElements) {
    auto* label = dynamic_cast<CNumero*>(e);
    // Leaf labels are passed over, but a root that is itself a leaf still has edges leaving it and
    // must hold them.
    if (label == nullptr || (label->IsLeaf() != 0 && label->GetVertex() != options.root)) continue;
    // Ids that a stored record brought are replaced by those of the edges attached now.
    if (label->GetAttachedEdges().empty()) label->ClearAttachedIds();
    auto it = edgesFromVertex.find(label->GetVertex());
    if (it == edgesFromVertex.end()) continue;
    for (CElement* edge : it->second) {
      label->AddAttached(edge);
      label->AddAttachedId(edge->GetId());
      edge->SetEdgeLink(label);
      edge->SetEdgeId(label->GetId());
    }
  }

  // 3. Reticulation lines and the labels at their ends.
  for (CElement* e : m_reticulationElements) {
    auto* line = dynamic_cast<CLigneReseau*>(e);
    if (line == nullptr) continue;
    if (auto it = labelsOfVertex.find(line->GetFromVertex()); it != labelsOfVertex.end()) {
      // Each label at the vertex gets the line, but the line has a single pointer per end, so with
      // several labels the last one in list order stays as its end.
      for (CNumero* label : it->second) {
        label->AddLink(line);
        line->SetFirstEnd(label);
      }
    }
    if (auto it = labelsOfVertex.find(line->GetToVertex()); it != labelsOfVertex.end()) {
      for (CNumero* label : it->second) {
        label->AddLink(line);
        line->SetSecondEnd(label);
      }
    }
  }

  // 4. Transfer arrows and their two branches.
  if (!m_transferElements.empty()) {
    // Positions are stored instead of pointers because the attaching order below compares them.
    std::unordered_map<std::int64_t, std::size_t> firstEdgeOfPair;
    for (std::size_t i = 0; i < m_edgeElements.size(); ++i) {
      firstEdgeOfPair.try_emplace(PairKey(m_edgeElements[i]->GetFromVertex(), m_edgeElements[i]->GetToVertex()), i);
    }
    for (CElement* e : m_transferElements) {
      auto* arrow = dynamic_cast<CLigneHGT*>(e);
      if (arrow == nullptr) continue;
      const TransferRecord t = arrow->GetTransfer();
      auto source = firstEdgeOfPair.find(PairKey(t.edgeB1, t.edgeB2));
      auto target = firstEdgeOfPair.find(PairKey(t.edgeA1, t.edgeA2));
      const bool hasSource = source != firstEdgeOfPair.end(), hasTarget = target != firstEdgeOfPair.end();
      // Attached in the order in which a walk of the edges meets them.
      auto attachSource = [&] {
        CElement* edge = m_edgeElements[source->second];
        arrow->SetSourceElement(edge);
        edge->AddTransferArrow(arrow);
      };
      auto attachTarget = [&] {
        CElement* edge = m_edgeElements[target->second];
        arrow->SetTargetElement(edge);
        edge->AddTransferArrow(arrow);
      };
      // With the source at position 5 and the target at position 2, the target is attached first;
      // when both are the same edge, the source is. An arrow with only one of its branches on the
      // map still gets that one.
      if (hasSource && (!hasTarget || source->second <= target->second)) {
        attachSource();
        if (hasTarget) attachTarget();
      } else if (hasTarget) {
        attachTarget();
        if (hasSource) attachSource();
      }
    }
  }

  // 5. The "ROOT" stub goes back to its hierarchical branch.
  if (options.documentKind == 8 && (options.mapKind == 'H' || options.mapKind == 'V')) {
    CElement* stub = nullptr;
    CElement* carrier = nullptr;
    // The stub is known by its vertex pair and its carrier by the HasRootStub flag. The first of
    // each is taken, and nothing is linked unless both are found.
    for (CElement* edge : m_edgeElements) {
      if (stub == nullptr && edge->GetFromVertex() == kRootStubFromVertex && edge->GetToVertex() == kRootVertex) stub = edge;
      if (carrier == nullptr && edge->HasRootStub() == 1) carrier = edge;
    }
    if (stub != nullptr && carrier != nullptr) carrier->SetRootStub(stub);
  }
}

void MapElements::OffsetElements(int dx, int dy) {
  for (const CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements, &m_transferElements}) {
    for (CElement* e : *list) e->OffsetPoints(dx, dy);
  }
}

void MapElements::SwapMapAxes() {
  for (const CElementList* list : {&m_labelElements, &m_edgeElements, &m_reticulationElements, &m_transferElements}) {
    for (CElement* e : *list) e->SwapXY();
  }
  for (CElement* edge : m_edgeElements) {
    if (edge->GetKind() != kLigneKind) continue;
    // Both links are tried since either may lead to a leaf label; a null link passes through
    // dynamic_cast as null and is skipped.
    for (CElement* linked : {edge->GetLabel(), edge->GetEdge()}) {
      auto* label = dynamic_cast<CNumero*>(linked);
      if (label != nullptr && label->IsLeaf() == 1) {
        // The shift is 16 units left per character of the text, so a five-character name moves by
        // 80.
        label->OffsetBy({-16 * static_cast<int>(label->GetText().size()), 0});
      }
    }
  }
}

void MapElements::AlignLeaves() {
  // Measured once before the loop, so every branch is extended to the same x even if extending one
  // changes the map's extent.
  const int x = GetMaxX();
  for (CElement* edge : m_edgeElements) {
    if (edge->GetKind() == kDoubleBrancheKind) edge->ExtendToX({x, 0});
  }
}

void MapElements::ReturnNamesToLeaves(int n) {
  for (CElement* e : m_labelElements) {
    auto* label = dynamic_cast<CNumero*>(e);
    if (label == nullptr || label->IsLeaf() != 1 || label->GetSupportFlag() != 0) continue;
    if (label->GetVertex() < 1 || label->GetVertex() > n) continue;
    // A name starts 9 left of its place; one pulled inward starts further left.
    const int shift = label->GetAnchor().x - 9 - label->GetStartPoint().x;
    if (shift > 0) label->OffsetBy({shift, 0});
  }
}

void MapElements::CenterEdgeLabels(int method) {
  for (CElement* edge : m_edgeElements) edge->CenterLabel(method);
}

int MapElements::GetMaxX() const {
  // Starting from 0 means that a map lying wholly left of the origin also reports 0, which
  // FitToWindow takes as no usable extent. Transfer arrows are not measured here or in the three
  // methods below.
  int v = 0;
  for (const CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements}) {
    for (const CElement* e : *list) v = std::max(v, e->GetInvalidRect().right);
  }
  return v;
}

int MapElements::GetMaxY() const {
  int v = 0;
  for (const CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements}) {
    for (const CElement* e : *list) v = std::max(v, e->GetInvalidRect().bottom);
  }
  return v;
}

int MapElements::GetMinX() const {
  // There is no floor at 0 here: a map reaching left of the origin reports a negative value, which
  // the fitting methods turn into a shift to the right.
  int v = kEmptyMinimum;
  for (const CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements}) {
    for (const CElement* e : *list) v = std::min(v, e->GetInvalidRect().left);
  }
  return v;
}

int MapElements::GetMinY() const {
  int v = kEmptyMinimum;
  for (const CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements}) {
    for (const CElement* e : *list) v = std::min(v, e->GetInvalidRect().top);
  }
  return v;
}

void MapElements::CenterMap(int W, int H, double fitScale) {
  // A map with nothing measurable has no centre.
  if (m_edgeElements.empty() && m_labelElements.empty() && m_reticulationElements.empty()) return;
  // Held in 64 bits because ScaledExtent can return either limit of int, and the sums below would
  // then overflow it.
  const std::int64_t XM = ScaledExtent(fitScale, GetMaxX()), YM = ScaledExtent(fitScale, GetMaxY());
  const std::int64_t Xm = ScaledExtent(fitScale, GetMinX()), Ym = ScaledExtent(fitScale, GetMinY());
  // At scale 1, with W = 800 and a map from x 100 to 500, this is (800 + 100 - 500 - 30) / 2 + 15
  // - 100 = 100. The map then spans 200 to 600, with 200 free on each side.
  const std::int64_t dx = (W + Xm - XM - 30) / 2 + 15 - Xm;
  const std::int64_t dy = (H + Ym - YM - 30) / 2 + 15 - Ym;
  OffsetElements(ClampToInt(dx), ClampToInt(dy));
}

void MapElements::FitToWindow(int W, int H, double zoom, double& fitScale) {
  if (m_edgeElements.empty() && m_labelElements.empty() && m_reticulationElements.empty()) return;
  const int maxX = GetMaxX(), maxY = GetMaxY();
  // A map whose extents do not reach past the origin gives no scale; the last one is kept.
  if (maxX > 0 && maxY > 0) {
    // The side with less spare room sets the scale. For a window of 630 x 630 and largest extents
    // of 500 and 300, the spare room is 100 against 300, so the width decides and the scale is 600
    // / 500 = 1.2.
    if (W - 30 - maxX < H - 30 - maxY) {
      fitScale = static_cast<double>(W - 30) / maxX;
    } else {
      fitScale = static_cast<double>(H - 30) / maxY;
    }
  }
  const double s = fitScale + zoom;
  const double mx = s * GetMinX(), my = s * GetMinY();
  if (mx <= 15 || my <= 15) {
    // A scaled left edge at 10 gives 15 - 10 + 1 = 6, and an axis already past 15 gives 0. The
    // upper bound of 1e9 keeps the cast within int.
    const int hx = mx <= 15 ? static_cast<int>(std::clamp(15.0 - mx + 1.0, 0.0, 1e9)) : 0;
    const int hy = my <= 15 ? static_cast<int>(std::clamp(15.0 - my + 1.0, 0.0, 1e9)) : 0;
    OffsetElements(hx, hy);
  }
  // Measures the map again, so it must follow the shift above. The zoom counts in the margin test
  // only; centring uses the fit scale alone.
  CenterMap(W, H, fitScale);
}

void MapElements::FitExtentToWindow(int W, int H, double zoom, double& fitScale) {
  if (m_edgeElements.empty() && m_labelElements.empty() && m_reticulationElements.empty()) return;
  // Taken as doubles so that the differences of extreme coordinates cannot overflow int.
  const double minX = GetMinX(), minY = GetMinY();
  const double w = GetMaxX() - minX, h = GetMaxY() - minY;
  const double roomX = W - 30.0, roomY = H - 30.0;
  if (roomX <= 0 || roomY <= 0 || (w <= 0 && h <= 0)) return;
  // The drawn scale is fit + zoom: the fit is what makes the map fill the room at no zoom.
  const double fill = std::min(w > 0 ? roomX / w : roomY / h, h > 0 ? roomY / h : roomX / w);
  if (!std::isfinite(fill) || fill <= 0) return;
  fitScale = fill;
  const double s = fitScale + zoom;
  // A negative zoom can cancel the fit, leaving no scale to divide by. The new fitScale is kept
  // then, but the map is not moved.
  if (!(s > 0)) return;
  // Stored units that put the map's box in the middle of the window at s.
  const double dx = std::round((W - s * w) / (2 * s) - minX);
  const double dy = std::round((H - s * h) / (2 * s) - minY);
  constexpr double kLimit = 1 << 28;
  OffsetElements(static_cast<int>(std::clamp(dx, -kLimit, kLimit)), static_cast<int>(std::clamp(dy, -kLimit, kLimit)));
}

void MapElements::AddTransferArrows(const TransferArrowOptions& options) {
  std::unordered_map<std::int64_t, CElement*> firstEdgeOfPair;
  for (CElement* edge : m_edgeElements) {
    firstEdgeOfPair.try_emplace(PairKey(edge->GetFromVertex(), edge->GetToVertex()), edge);
  }
  const int records = static_cast<int>(options.transfers.size());
  // Bounded by both K and the span's size, so a K larger than the records supplied reads nothing
  // past the end.
  for (int r = 0; r < options.K && r < records; ++r) {
    const TransferRecord& t = options.transfers[static_cast<std::size_t>(r)];
    auto b = firstEdgeOfPair.find(PairKey(t.edgeB1, t.edgeB2));
    auto a = firstEdgeOfPair.find(PairKey(t.edgeA1, t.edgeA2));
    if (b == firstEdgeOfPair.end() || a == firstEdgeOfPair.end()) continue;
    if (options.shownTransfer != -1 && r != options.shownTransfer) continue;
    std::string score;
    if (options.hgtValidation != 0 && r + 1 < records) {
      // The support shown on arrow r is read from record r + 1: with K = 3, the last arrow (r = 2)
      // takes it from record 3. When there is no such record the text stays empty.
      score = std::to_string(options.transfers[static_cast<std::size_t>(r) + 1].support) + "%";
    }
    // The number comes from the record's position, so records skipped above leave gaps and do not
    // renumber the later arrows.
    AddTransferElement(std::make_unique<CLigneHGT>(b->second, a->second, t, r + 1, score));
  }
}

void MapElements::AddRootLabel(char mapKind, int rootEdgeA, int rootEdgeB) {
  if (mapKind != 'H' && mapKind != 'V') return;
  CDoubleBranche* branch = nullptr;
  for (CElement* edge : m_edgeElements) {
    if (edge->GetKind() != kDoubleBrancheKind) continue;
    const int a = edge->GetFromVertex(), b = edge->GetToVertex();
    if ((a == rootEdgeA && b == rootEdgeB) || (a == rootEdgeB && b == rootEdgeA)) {
      // The cast relies on the kind test at the top of the loop.
      branch = static_cast<CDoubleBranche*>(edge);
      break;
    }
  }
  if (branch == nullptr) return;
  const Point c = branch->GetCorner();
  const Point p = branch->GetStartPoint();
  // For a corner at (100, 200) and a start point at (60, 300), the stub runs from (80, 200) up to
  // (80, 170). The label's box goes from (65, 150) to (110, 170), so its bottom edge meets the
  // stub's top.
  const Point s1{std::abs((c.x + p.x) / 2), c.y};
  const Point s2{s1.x, s1.y - 30};
  const Point q{s2.x - 15, s2.y - 20};
  auto label = std::make_unique<CNumero>(q, q + Size{45, 20}, "ROOT", q, kRootVertex, 1, 0, 0, 0);
  auto stub = std::make_unique<CLigne>(s1, s2, label.get(), kRootStubFromVertex, kRootVertex);
  // Pointers and ids are exchanged while both unique_ptrs still hold their objects; after the
  // moves below, get() would give null.
  stub->SetLabelId(label->GetId());
  label->SetEdgeLink(stub.get());
  label->SetEdgeId(stub->GetId());
  label->SetLinked(1);
  CElement* stubRaw = AddEdgeElement(std::move(stub), mapKind);
  AddLabelElement(std::move(label));
  branch->SetRootStub(stubRaw);
}

void MapElements::DrawElements(Surface& surface, const MapDrawOptions& o) const {
  for (CElement* e : m_edgeElements) e->Draw(surface, o.picked, o.edgeColor, 0, o.scale);
  // Any other letter draws no labels at all.
  if (o.internalLabels == 'O' || o.internalLabels == 'N') {
    for (CElement* e : m_labelElements) {
      if (o.internalLabels == 'N') {
        auto* label = dynamic_cast<CNumero*>(e);
        if (label == nullptr || label->IsLeaf() != 1) continue;
      }
      e->Draw(surface, o.picked, o.objectColor, 0, o.scale);
    }
  }
  if (o.runMode != 0) {
    for (CElement* e : m_reticulationElements) e->Draw(surface, o.picked, o.reticulationColor, o.printing ? 2 : 1, o.scale);
  }
  for (CElement* e : m_transferElements) e->Draw(surface, o.picked, o.reticulationColor, 1, o.scale);
}

void MapElements::StoreLists(Archive& ar) {
  // Nothing written here names a list, so this order must stay the same as the one in LoadLists.
  for (const CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements, &m_transferElements}) {
    ar.WriteCount(list->size());
    for (CElement* e : *list) ar.WriteObject(e);
  }
}

void MapElements::ReadList(Archive& ar, CElementList& list) {
  const std::size_t count = ar.ReadCount();
  for (std::size_t i = 0; i < count; ++i) {
    // Taken before the read, so that the error reports where the unwanted object begins.
    const std::size_t at = ar.Position();
    ArchiveObject* object = ar.ReadObject();
    if (object == nullptr) continue;  // a null entry holds nothing to draw or link
    auto* element = dynamic_cast<CElement*>(object);
    if (element == nullptr) throw ArchiveError("An element list holds an object that is no map element", at);
    list.push_back(element);
  }
}

bool MapElements::LoadLists(Archive& ar, std::string& error) {
  DeleteAllElements();
  ResetElementIds();
  RegisterElementClasses(ar);
  bool ok = true;
  try {
    for (CElementList* list : {&m_edgeElements, &m_labelElements, &m_reticulationElements, &m_transferElements}) {
      ReadList(ar, *list);
    }
  } catch (const ArchiveError& e) {
    error = e.what();
    ok = false;
  }
  // Done after a failure too: the lists may already point at objects the archive created, and
  // taking those over keeps the entries valid once the archive is gone.
  for (std::unique_ptr<ArchiveObject>& object : ar.TakeCreatedObjects()) m_owned.push_back(std::move(object));
  return ok;
}

}  // namespace kauri
