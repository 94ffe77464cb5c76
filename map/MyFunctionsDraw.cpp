/*
 * Turns a tree given as numbered edges into the edge, label and reticulation elements of a map.
 * LayoutTreeMap passes the input to LayOutElements, which checks it, roots the tree, derives
 * degrees and a preorder, and hands over to one of three layouts. Each layout computes raw
 * coordinates, has FitCoordinates scale them to the drawing area, and only then adds elements. The
 * steps share a TreeMapWork whose vectors are indexed by vertex number from 1, with 0 meaning no
 * vertex, so they must run in that order. Vertices 1 to n are the leaves and n + 1 to 2n - 2 the
 * inner ones.
 */
#include "map/MyFunctionsDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/DataForms.h"
#include "map/DoubleBranche.h"
#include "map/Ligne.h"
#include "map/LigneReseau.h"
#include "map/Numero.h"

namespace kauri {
namespace {

// The layouts' own value of pi.
constexpr double kPi = 3.14159;

// One key for both directions of an edge: (7, 3) and (3, 7) both give 3 in the upper half and 7 in
// the lower. The cast to unsigned keeps a negative hi from spreading its sign bits over the upper
// half.
std::int64_t PairKey(int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  return (static_cast<std::int64_t>(lo) << 32) | static_cast<std::uint32_t>(hi);
}

int Trunc(double v) { return TruncateCoordinate(v); }

// The largest fitted coordinate: a drawing area beyond it is refused, so that the elements made
// from the coordinates stay well inside the elements' own limit.
constexpr double kFittedLimit = kCoordinateLimit / 4;

// Steps down as the leaves grow more numerous. The value 15, reached only for n up to 10, is also
// the one InnerLabelStart tests for, so the two change together.
int LabelFontHeight(int n) {
  if (n <= 10) return 15;
  if (n <= 30) return 14;
  if (n <= 45) return 13;
  if (n <= 60) return 12;
  if (n <= 90) return 11;
  if (n <= 150) return 10;
  return 9;
}

// Where the label of the inner vertex v at (x, y) starts, its font `height` high on the screen.
Point InnerLabelStart(const TreeMapInput& in, int height, double x, double y, int v) {
  // A printed label ignores both the font height and the number of digits. On screen the offset
  // centres the number roughly: at height 15 a one-digit number moves left by 3 and a longer one
  // by 6, while smaller fonts use 4.5 for all.
  if (in.printing) return {RoundToNearest(x - 20), RoundToNearest(y - 17)};
  const int px = height < 15 ? RoundToNearest(x - 4.5) : v < 10 ? RoundToNearest(x - 3) : RoundToNearest(x - 6);
  return {px, RoundToNearest(y - 7)};
}

// The children of v in child-list order.
template <typename F>
void ForEachChild(const TreeMapWork& w, int v, F f) {
  // The sibling link is read after f returns, so f must not relink the child it is given.
  for (int c = w.firstChild[static_cast<std::size_t>(v)]; c != 0; c = w.nextSibling[static_cast<std::size_t>(c)]) f(c);
}

}  // namespace

// The namespace qualifier is needed: an unqualified call would find this member itself and recurse
// without end.
int CMyFunctionsDraw::RoundToNearest(double x) { return kauri::RoundToNearest(x); }

// The distance kept between a vertex and the end of its edge, leaving room for the number. It
// shrinks as n grows and is rounded before it is clamped to 2.5 to 8: in an 800 by 600 area n = 10
// gives 41 and so 8, n = 100 gives 4, and n = 200 gives 2 and so 2.5. n must not be 0.
double CMyFunctionsDraw::LabelGap(int W, int H, int n) {
  const double m = std::min(W, H);
  double g = RoundToNearest(240.0 * m / (350.0 * n));
  if (g > 8.0) g = 8.0;
  if (g < 2.5) g = 2.5;
  return g;
}

// Takes right and bottom as the size of the area, less 15 units each; the left and top of the
// rectangle play no part.
bool CMyFunctionsDraw::DrawTree(const TextMeasurer& measurer, Rect client, const TreeMapInput& in, MapElements& doc) {
  return LayoutTreeMap(measurer, in, client.right - 15, client.bottom - 15, doc);
}

// Relinking comes last on both paths, after everything has been added, and also runs when the
// layout fails. The result tells only whether the layout succeeded.
bool CMyFunctionsDraw::LayoutTreeMap(const TextMeasurer& measurer, const TreeMapInput& in, int W, int H,
                                     MapElements& doc) {
  if (in.transfers == nullptr) {
    const bool ok = LayOutElements(measurer, in, W, H, doc);
    doc.RelinkElements(1, RelinkOptions{in.documentKind, in.mapKind, in.root, in.validation});
    return ok;
  }
  // A transfer map shows no supports. Clearing validation in a copy leaves the caller's input
  // alone and keeps LayOutElements from collecting edge pairs, so that AddSupportLabel returns at
  // once.
  TreeMapInput tree = in;
  tree.validation = false;
  const bool ok = LayOutElements(measurer, tree, W, H, doc);
  if (ok) {
    // Arrows and root label are added only over a finished layout, and before the relinking below
    // so that it covers them too.
    doc.AddTransferArrows(*in.transfers);
    doc.AddRootLabel(in.mapKind, in.rootEdgeA, in.rootEdgeB);
  }
  doc.RelinkElements(1, RelinkOptions{in.documentKind, in.mapKind, in.root, false});
  return ok;
}

// Peels the tree from its leaves inward: each pass takes the edges with an end that has one edge
// left, and that end becomes the child. With edges 1-5, 2-5, 5-6, 3-6, 4-6 the first pass hangs 1
// and 2 under 5 and 3 and 4 under 6; the second hangs 5 under 6, which becomes the root. On entry
// lengths is indexed by edge, on success by child vertex, holding the length of the edge to its
// parent. Returns false on a bad vertex number, a loop or a cycle.
bool CMyFunctionsDraw::BuildRootedTree(int requestedRoot, int& root, const std::vector<int>& first,
                                       const std::vector<int>& second, std::vector<double>& lengths,
                                       std::vector<int>& parent, std::vector<int>& firstChild,
                                       std::vector<int>& nextSibling, int n) {
  const int edges = 2 * n - 3, vertices = 2 * n - 2;
  // count holds the edges not yet taken at each vertex, removed those taken during the current
  // pass.
  std::vector<int> count(static_cast<std::size_t>(vertices) + 1, 0), removed(count.size(), 0);
  std::vector<char> taken(static_cast<std::size_t>(edges) + 1, 0);
  // The lengths by edge are copied first because the vector is cleared and refilled by vertex
  // below. Edges without a given length get 0.
  std::vector<double> edgeLength(lengths.begin(), lengths.end());
  edgeLength.resize(std::max(edgeLength.size(), static_cast<std::size_t>(edges) + 1), 0.0);
  std::vector<int> lastChild(count.size(), 0);
  // Room for every vertex, whatever the caller gave.
  for (std::vector<int>* a : {&parent, &firstChild, &nextSibling}) {
    if (a->size() < count.size()) a->resize(count.size());
  }
  if (lengths.size() < count.size()) lengths.resize(count.size());
  // Entry 0 is unused, so edge number `edges` needs a vector of at least edges + 1 entries.
  if (first.size() <= static_cast<std::size_t>(edges) || second.size() <= static_cast<std::size_t>(edges)) return false;
  std::fill(parent.begin(), parent.end(), 0);
  std::fill(firstChild.begin(), firstChild.end(), 0);
  std::fill(nextSibling.begin(), nextSibling.end(), 0);
  std::fill(lengths.begin(), lengths.end(), 0.0);
  for (int k = 1; k <= edges; ++k) {
    const int a = first[static_cast<std::size_t>(k)], b = second[static_cast<std::size_t>(k)];
    if (a < 1 || a > vertices || b < 1 || b > vertices || a == b) return false;
    ++count[static_cast<std::size_t>(a)];
    ++count[static_cast<std::size_t>(b)];
  }
  // Counts edge ends, not edges: every edge taken lowers it by two, and the loop ends when none is
  // left.
  long remainder = 2L * edges;
  int lastParent = 0;
  while (remainder > 0) {
    bool progress = false;
    for (int k = 1; k <= edges; ++k) {
      if (taken[static_cast<std::size_t>(k)]) continue;
      const int a = first[static_cast<std::size_t>(k)], b = second[static_cast<std::size_t>(k)];
      int child = 0, par = 0;
      if (count[static_cast<std::size_t>(a)] == 1) {
        child = a;
        par = b;
      } else if (count[static_cast<std::size_t>(b)] == 1) {
        child = b;
        par = a;
      } else {
        continue;
      }
      taken[static_cast<std::size_t>(k)] = 1;
      progress = true;
      parent[static_cast<std::size_t>(child)] = par;
      lengths[static_cast<std::size_t>(child)] = edgeLength[static_cast<std::size_t>(k)];
      // lastChild lets a child join the end of the list without walking it, so siblings stand in
      // the order their edges were taken.
      if (firstChild[static_cast<std::size_t>(par)] == 0) {
        firstChild[static_cast<std::size_t>(par)] = child;
      } else {
        nextSibling[static_cast<std::size_t>(lastChild[static_cast<std::size_t>(par)])] = child;
      }
      lastChild[static_cast<std::size_t>(par)] = child;
      ++removed[static_cast<std::size_t>(a)];
      ++removed[static_cast<std::size_t>(b)];
      lastParent = par;
    }
    // The edges of a cycle never come down to a leaf: not a tree.
    if (!progress) return false;
    for (int v = 1; v <= vertices; ++v) {
      // The counts change only between passes, so that one pass strips one layer of leaves.
      // Lowering them at once would let a pass eat along a chain in edge order, and the root would
      // no longer come out in the middle of the tree.
      count[static_cast<std::size_t>(v)] -= removed[static_cast<std::size_t>(v)];
      remainder -= removed[static_cast<std::size_t>(v)];
      removed[static_cast<std::size_t>(v)] = 0;
    }
  }
  // The last pass meets either a star or a single edge, so the parent of the last edge taken is
  // the one vertex left without a parent.
  root = lastParent;
  // A request of 0 or beyond the last vertex keeps the root found by peeling.
  if (requestedRoot > 0 && requestedRoot <= vertices && requestedRoot != root) {
    // Reroot works on a TreeMapWork, so the four vectors are moved in and back out without
    // copying. It reads no other field.
    TreeMapWork w;
    w.parent = std::move(parent);
    w.firstChild = std::move(firstChild);
    w.nextSibling = std::move(nextSibling);
    w.lengths = std::move(lengths);
    Reroot(requestedRoot, w);
    parent = std::move(w.parent);
    firstChild = std::move(w.firstChild);
    nextSibling = std::move(w.nextSibling);
    lengths = std::move(w.lengths);
    root = requestedRoot;
  }
  return true;
}

// Turns the path from the new root up to the old one around; every edge keeps its length.
void CMyFunctionsDraw::Reroot(int newRoot, TreeMapWork& w) {
  auto at = [](std::vector<int>& a, int i) -> int& { return a[static_cast<std::size_t>(i)]; };
  // c climbs from the new root to the old one, previous is the vertex that becomes its parent, and
  // edgeLength is the length of the edge between c and its old parent. As lengths are stored at
  // the child, each moves up one vertex: with 5 under 6 under 2 and 5 as the new root, 6 takes the
  // length 5 had and 2 the one 6 had.
  int c = newRoot, previous = 0;
  double edgeLength = w.lengths[static_cast<std::size_t>(c)];
  for (;;) {
    const int p = at(w.parent, c);
    at(w.parent, c) = previous;
    // Tested only after the parent has been rewritten, so that the old root also gets its new
    // parent before the walk ends.
    if (p == 0) break;
    // p joins the end of c's children.
    if (at(w.firstChild, c) == 0) {
      at(w.firstChild, c) = p;
    } else {
      int last = at(w.firstChild, c);
      while (at(w.nextSibling, last) != 0) last = at(w.nextSibling, last);
      at(w.nextSibling, last) = p;
    }
    // p's own sibling link still belongs to its parent's list; it is cut when p leaves that
    // list on the next turn (the old root has none).
    // c leaves p's children.
    if (at(w.firstChild, p) == c) {
      at(w.firstChild, p) = at(w.nextSibling, c);
    } else {
      int q = at(w.firstChild, p);
      while (q != 0 && at(w.nextSibling, q) != c) q = at(w.nextSibling, q);
      if (q != 0) at(w.nextSibling, q) = at(w.nextSibling, c);
    }
    // Must follow the unlinking above, which still reads this link to close the gap in p's list.
    at(w.nextSibling, c) = 0;
    // Saved before it is overwritten, since the next turn has to hand it to the vertex above p.
    const double next = w.lengths[static_cast<std::size_t>(p)];
    w.lengths[static_cast<std::size_t>(p)] = edgeLength;
    edgeLength = next;
    previous = c;
    c = p;
  }
  // No edge leads up from the new root, and its former length has already passed to its old
  // parent.
  w.lengths[static_cast<std::size_t>(newRoot)] = 0.0;
}

// The entries p + 1 to e are the vertices still to be expanded; their children are appended, so
// every parent stands before its children. The caller puts the starting vertices there: p = -1, e
// = 0 for one at index 0, or p = 0, e = 1 for one at index 1. On return e is the last entry used
// and p is e + 1, so p must be set again before another call.
void CMyFunctionsDraw::ListBreadthFirst(int& p, int& e, const std::vector<int>& firstChild,
                                        const std::vector<int>& nextSibling, std::vector<int>& list) {
  while (p + 1 <= e) {
    ++p;
    const int v = list[static_cast<std::size_t>(p)];
    for (int c = firstChild[static_cast<std::size_t>(v)]; c != 0; c = nextSibling[static_cast<std::size_t>(c)]) {
      ++e;
      if (static_cast<std::size_t>(e) >= list.size()) list.resize(static_cast<std::size_t>(e) + 1);
      list[static_cast<std::size_t>(e)] = c;
    }
  }
  p = e + 1;
}

// Moves the centre of the vertices' bounding box to the centre of the area and divides by a scale
// that leaves 16 units on each side. For W = 832 and a spread of 1600 the divisor is 2, and the
// outermost vertices land at 16 and 816. On false the vectors may already be partly converted, so
// the caller must not draw from them.
bool CMyFunctionsDraw::FitCoordinates(char mapKind, std::vector<double>& x, std::vector<double>& y,
                                      std::vector<double>& lengths, int W, int H, int n) {
  const int vertices = 2 * n - 2;
  if (!(std::abs(static_cast<double>(W)) <= kFittedLimit && std::abs(static_cast<double>(H)) <= kFittedLimit)) return false;
  // The box starts at the origin, from which the layouts grow their coordinates, and so always
  // contains it.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int v = 1; v <= vertices; ++v) {
    const double xv = x[static_cast<std::size_t>(v)], yv = y[static_cast<std::size_t>(v)];
    // Lengths whose sums leave the doubles: no scale brings such a map into the window.
    if (!std::isfinite(xv) || !std::isfinite(yv)) return false;
    minX = std::min(minX, xv);
    maxX = std::max(maxX, xv);
    minY = std::min(minY, yv);
    maxY = std::max(maxY, yv);
  }
  // Two finite ends can still lie too far apart for a double, so the differences are tested as
  // well.
  if (!std::isfinite(maxX - minX) || !std::isfinite(maxY - minY)) return false;
  const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  // A drawing area smaller than its margins still gets a positive scale.
  const double width = std::max(W - 32, 1), height = std::max(H - 32, 1);
  double fx = (maxX - minX) / width, fy = (maxY - minY) / height;
  // Kinds other than 'H' take the larger divisor on both axes, which preserves angles; the radial
  // layout relies on this when it shortens edges by the angles computed before fitting. The
  // hierarchical map stretches each axis on its own to fill the area.
  if (mapKind != 'H') fx = fy = std::max(fx, fy);
  // An axis along which the vertices do not spread keeps unit scale, which centres it.
  if (!(fx > 0) || !std::isfinite(fx)) fx = 1.0;
  if (!(fy > 0) || !std::isfinite(fy)) fy = 1.0;
  for (int v = 1; v <= vertices; ++v) {
    const auto i = static_cast<std::size_t>(v);
    x[i] = (x[i] - cx) / fx + W * 0.5;
    y[i] = (y[i] - cy) / fy + H * 0.5;
    lengths[i] = lengths[i] / fx;
    // Written as a negated comparison so that a NaN is refused as well.
    if (!(std::fabs(x[i]) <= kFittedLimit && std::fabs(y[i]) <= kFittedLimit)) return false;
  }
  return true;
}

// Returns false both for unusable input and for a map that cannot be fitted; m_bTooLarge is set
// only in the second case. Since each layout fits before it adds anything, no element has been
// added by then.
bool CMyFunctionsDraw::LayOutElements(const TextMeasurer& measurer, const TreeMapInput& in, int W, int H,
                                      MapElements& doc) {
  m_bTooLarge = false;
  const int n = in.n;
  if (n < 2) return false;
  const int edges = 2 * n - 3, vertices = 2 * n - 2;
  // Edges beyond the first 2n - 3 are reticulations, so edgeCount may be larger but not smaller.
  // The first test also keeps a negative edgeCount from reaching the cast in the second.
  if (in.edgeCount < edges || in.edgeVertices.size() < 2 * static_cast<std::size_t>(in.edgeCount) ||
      in.edgeLengths.size() < static_cast<std::size_t>(edges)) {
    return false;
  }
  const auto size = static_cast<std::size_t>(vertices) + 1;
  TreeMapWork w;
  std::vector<int> first(static_cast<std::size_t>(edges) + 1, 0), second(first.size(), 0);
  w.lengths.assign(std::max(size, first.size()), 0.0);
  // 1. The tree edges; without proportional lengths every edge is of length 1.
  for (int k = 1; k <= edges; ++k) {
    // Both ends of edge k lie side by side in a list counted from 0: edge 1 at 0 and 1, edge 3 at
    // 4 and 5.
    const int a = in.edgeVertices[2 * static_cast<std::size_t>(k) - 2];
    const int b = in.edgeVertices[2 * static_cast<std::size_t>(k) - 1];
    if (a < 1 || a > vertices || b < 1 || b > vertices || a == b) return false;
    first[static_cast<std::size_t>(k)] = a;
    second[static_cast<std::size_t>(k)] = b;
    const double len = in.edgeLengths[static_cast<std::size_t>(k) - 1];
    // A length that is not finite becomes 0, while negative ones are kept; the axial layout allows
    // for them.
    w.lengths[static_cast<std::size_t>(k)] = in.proportional != 'O' ? 1.0 : (std::isfinite(len) ? len : 0.0);
  }
  // 2. Root.
  w.parent.assign(size, 0);
  w.firstChild.assign(size, 0);
  w.nextSibling.assign(size, 0);
  if (!BuildRootedTree(in.root, w.root, first, second, w.lengths, w.parent, w.firstChild, w.nextSibling, n)) return false;
  w.lengths.resize(size);
  const int r = w.root;
  // 3. Degrees in the unrooted tree.
  w.degrees.assign(size, 1.0);
  w.degrees[0] = 0.0;
  for (int v = 1; v <= vertices; ++v) {
    const int p = w.parent[static_cast<std::size_t>(v)];
    if (p != 0) w.degrees[static_cast<std::size_t>(p)] += 1.0;
  }
  w.degrees[static_cast<std::size_t>(r)] -= 1.0;
  // 4. Preorder, children in the order of their lists.
  w.preorder.assign(static_cast<std::size_t>(vertices), 0);
  std::size_t count = 0;
  w.preorder[count++] = r;
  // A walk without a stack: down to the first child where there is one, otherwise up until an
  // ancestor has a next sibling. Coming back to the root ends it. The layouts read the list
  // forwards to meet parents first and backwards to meet children first.
  for (int v = r;;) {
    if (w.firstChild[static_cast<std::size_t>(v)] != 0) {
      v = w.firstChild[static_cast<std::size_t>(v)];
    } else {
      while (v != r && w.nextSibling[static_cast<std::size_t>(v)] == 0) v = w.parent[static_cast<std::size_t>(v)];
      if (v == r) break;
      v = w.nextSibling[static_cast<std::size_t>(v)];
    }
    if (count >= w.preorder.size()) return false;
    w.preorder[count++] = v;
  }
  // Every vertex hangs from the root, or the edges were a forest.
  if (count != w.preorder.size()) return false;
  // 5. The label gap.
  const double g = LabelGap(W, H, n);

  w.angles.assign(size, 0.0);
  w.x.assign(size, 0.0);
  w.y.assign(size, 0.0);
  // Vertex labels carry the numbers 1 to 2n - 2, so the supports are numbered from the next one
  // on.
  w.nextSupport = 2 * n - 1;
  if (in.validation) {
    // The first 4n - 6 entries are the ends of the 2n - 3 tree edges, so reticulations are left
    // out. Where a pair occurs twice, try_emplace keeps the first position.
    for (std::size_t k = 0; k + 1 < in.edgeVertices.size() && k < 4 * static_cast<std::size_t>(n) - 6; k += 2) {
      w.firstPairOfEdge.try_emplace(PairKey(in.edgeVertices[k], in.edgeVertices[k + 1]), static_cast<int>(k));
    }
  }

  // 6. The layout of the map kind, ending with the vertex labels.
  bool fitted = true;
  // Any other kind adds no edges or vertex labels, and still counts as fitted.
  switch (in.mapKind) {
    case 'R':
      fitted = LayOutRadial(measurer, in, w, g, W, H, doc);
      break;
    case 'H':
      fitted = LayOutHierarchical(measurer, in, w, g, W, H, doc);
      break;
    case 'A':
      fitted = LayOutAxial(measurer, in, w, g, W, H, doc);
      break;
    default:
      break;
  }
  if (!fitted) {
    m_bTooLarge = true;
    return false;
  }
  // 7. Reticulations.
  if (in.runMode != 0) CreateReticulationLines(in, w, doc);
  return true;
}

void CMyFunctionsDraw::AddSupportLabel(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, int from, int to,
                                       Point P, MapElements& doc) {
  // The place is fixed beforehand here, so the measured size is ignored.
  AddSupportLabel(m, in, w, from, to, [P](Size) { return P; }, doc);
}

void CMyFunctionsDraw::AddSupportLabel(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, int from, int to,
                                       const std::function<Point(Size)>& place, MapElements& doc) {
  // Supports belong to edges between two inner vertices; an edge that ends in a leaf gets none.
  if (!in.validation || from <= in.n || to <= in.n) return;
  auto it = w.firstPairOfEdge.find(PairKey(from, to));
  if (it == w.firstPairOfEdge.end()) return;
  const int k = it->second;
  // The supports are counted from 1 like the edges: a pair found at position 4 is edge 3 and takes
  // supports[3]. A list that is too short leaves the edge without a label.
  const auto index = static_cast<std::size_t>(k / 2 + 1);
  if (index >= in.supports.size()) return;
  const std::string text = std::to_string(in.supports[index]) + "%";
  // Measured before the place is asked for, because a placing function may need the size to keep
  // clear of other labels.
  const Size extent = m.TextExtent(in.labelFont, text);
  const Point P = place(extent);
  doc.AddLabelElement(std::make_unique<CNumero>(P, P + extent, text, P, w.nextSupport++, 1, 1,
                                                in.edgeVertices[static_cast<std::size_t>(k)],
                                                in.edgeVertices[static_cast<std::size_t>(k) + 1]));
}

// Spreads the leaves evenly around a full turn and points each inner vertex in the mean direction
// of its children. Vertices are then placed outward from the root, each at its own angle and
// length from its parent. A root of degree 1 counts as a leaf for the step but takes no angle,
// which leaves one step empty.
bool CMyFunctionsDraw::LayOutRadial(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, double g, int W,
                                    int H, MapElements& doc) {
  const int n = in.n, vertices = 2 * n - 2;
  const int last = static_cast<int>(w.preorder.size()) - 1;
  auto at = [](std::vector<double>& a, int i) -> double& { return a[static_cast<std::size_t>(i)]; };
  int leaves = 0;
  for (int v = 1; v <= vertices; ++v) leaves += w.degrees[static_cast<std::size_t>(v)] == 1.0 ? 1 : 0;
  const double step = 2 * kPi / std::max(leaves, 1);
  int k = 0;
  // Going backwards, a vertex has gathered the angles of all its children before it is reached, so
  // one division gives their mean: children at 0 and 90 degrees give 45. It then adds its own
  // angle to its parent's sum.
  for (int i = last; i >= 1; --i) {
    const int v = w.preorder[static_cast<std::size_t>(i)];
    const double d = at(w.degrees, v);
    if (d <= 1.0) {
      at(w.angles, v) = k++ * step;
    } else {
      at(w.angles, v) /= d - 1.0;
    }
    at(w.angles, w.parent[static_cast<std::size_t>(v)]) += at(w.angles, v);
  }
  at(w.x, w.root) = 0.0;
  at(w.y, w.root) = 0.0;
  for (int i = 1; i <= last; ++i) {
    const int v = w.preorder[static_cast<std::size_t>(i)], p = w.parent[static_cast<std::size_t>(v)];
    at(w.x, v) = at(w.x, p) + std::cos(at(w.angles, v)) * at(w.lengths, v);
    at(w.y, v) = at(w.y, p) + std::sin(at(w.angles, v)) * at(w.lengths, v);
  }
  if (!FitCoordinates('R', w.x, w.y, w.lengths, W, H, n)) return false;
  // Where inner numbers are hidden there is no label to avoid, so edges run right up to those
  // vertices; at other ends they stop g short.
  const bool hideInner = in.internalLabels == 'N';
  for (int i = 1; i <= last; ++i) {
    const int v = w.preorder[static_cast<std::size_t>(i)], p = w.parent[static_cast<std::size_t>(v)];
    const double a = at(w.angles, v), c = std::cos(a), s = std::sin(a);
    const Point child = v > n && hideInner ? Point{RoundToNearest(at(w.x, v)), RoundToNearest(at(w.y, v))}
                                           : Point{RoundToNearest(at(w.x, v) - g * c), RoundToNearest(at(w.y, v) - g * s)};
    const Point par = p > n && hideInner ? Point{RoundToNearest(at(w.x, p)), RoundToNearest(at(w.y, p))}
                                         : Point{RoundToNearest(at(w.x, p) + g * c), RoundToNearest(at(w.y, p) + g * s)};
    // The first edge runs from the root's first child to the root.
    if (i == 1) {
      doc.AddEdgeElement(std::make_unique<CLigne>(child, par, nullptr, v, p), in.mapKind);
    } else {
      doc.AddEdgeElement(std::make_unique<CLigne>(par, child, nullptr, p, v), in.mapKind);
    }
    const Point M{(child.x + par.x) / 2, (child.y + par.y) / 2};
    // A label's box extends right and down from its point. An edge that runs the same way would
    // cross a box starting at its midpoint, so there the label moves up and to the left; beside an
    // edge of the other slant it can start at the midpoint.
    const bool rising = (child.x > par.x && child.y > par.y) || (child.x < par.x && child.y < par.y);
    AddSupportLabel(m, in, w, p, v, rising ? M + Size{-5, -15} : M, doc);
  }
  CreateVertexLabels(m, in, w, W, doc);
  return true;
}

// Puts each vertex as far down as the sum of lengths from the root, and across by its leaves,
// which stand 50 units apart before fitting. Each branch is an elbow from the parent across to
// above the child and then down.
bool CMyFunctionsDraw::LayOutHierarchical(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, double g,
                                          int W, int H, MapElements& doc) {
  const int n = in.n, vertices = 2 * n - 2;
  const int last = static_cast<int>(w.preorder.size()) - 1;
  auto at = [](std::vector<double>& a, int i) -> double& { return a[static_cast<std::size_t>(i)]; };
  const int r = w.root;
  for (int i = 1; i <= last; ++i) {
    const int v = w.preorder[static_cast<std::size_t>(i)];
    at(w.y, v) = at(w.y, w.parent[static_cast<std::size_t>(v)]) + at(w.lengths, v);
  }
  int k = 0;
  // Children come first in this direction, so an inner vertex finds the sum of their positions
  // ready: leaves at 0 and 50 put their parent at 25. The last leaf of the preorder gets 0.
  for (int i = last; i >= 1; --i) {
    const int v = w.preorder[static_cast<std::size_t>(i)];
    const double d = at(w.degrees, v);
    if (d == 1.0) {
      at(w.x, v) = 50.0 * k++;
    } else {
      at(w.x, v) /= d - 1.0;
    }
    at(w.x, w.parent[static_cast<std::size_t>(v)]) += at(w.x, v);
  }
  // The root has no edge upwards, so its whole degree is the number of its children.
  if (at(w.degrees, r) > 0) at(w.x, r) /= at(w.degrees, r);
  // The root moves over its nearest child.
  int shift = -1;
  ForEachChild(w, r, [&](int c) {
    const int d = std::abs(RoundToNearest(at(w.x, c)) - RoundToNearest(at(w.x, r)));
    if (shift < 0 || d < shift) shift = d;
  });
  if (shift > 0) at(w.x, r) += shift;
  if (!FitCoordinates('H', w.x, w.y, w.lengths, W, H, n)) return false;
  // Without inner numbers there is nothing to keep clear of. A gap of 0 also means the
  // straight-branch case below is not entered, and every branch is built as an elbow.
  if (in.internalLabels == 'N') g = 0.0;
  for (int v = 1; v <= vertices; ++v) {
    if (v == r) continue;
    const int p = w.parent[static_cast<std::size_t>(v)];
    const int x1 = RoundToNearest(at(w.x, v));
    int y1 = RoundToNearest(at(w.y, v));
    int x2 = RoundToNearest(at(w.x, p));
    int y2 = RoundToNearest(at(w.y, p));
    // Stops g short of the child, or at the parent's height where there is no room. With g = 8 and
    // the parent at 60, a child at 100 gives 92, and one at 65 gives 60.
    y1 = y1 - y2 > g ? Trunc(y1 - g) : y2;
    if (std::abs(x1 - x2) < g + 1) y2 = Trunc(y2 + g);
    if (std::abs(x1 - x2) < g) {
      // A branch straight below its parent was lowered by g just above and is now raised by 7:
      // with g = 8 and the parent at 60 it starts at 61.
      y2 -= 7;
      doc.AddEdgeElement(std::make_unique<CDoubleBranche>(Point{x2, y2}, Point{x1, y2}, Point{x1, y1}, nullptr, p, v),
                         in.mapKind);
      // A branch straight below its parent: the support stands beside it, halfway down and clear
      // of the two vertices' labels, or past those labels where the branch is too short to keep
      // it between them. Along the branch a box takes its height and across it its width, the
      // other way round once the map is turned on its side.
      AddSupportLabel(
          m, in, w, p, v,
          [&](Size extent) {
            const auto along = [&](Size e) { return in.turned ? e.cx : e.cy; };
            const auto across = [&](Size e) { return in.turned ? e.cy : e.cx; };
            const int height = LabelFontHeight(n);
            // The starting points assume inner numbers at both ends, which holds because
            // AddSupportLabel asks for a place only when both vertices are inner.
            const Point pAt = InnerLabelStart(in, height, at(w.x, p), at(w.y, p), p);
            const Point vAt = InnerLabelStart(in, height, at(w.x, v), at(w.y, v), v);
            const Size pExtent = m.TextExtent(in.labelFont, std::to_string(p));
            const Size vExtent = m.TextExtent(in.labelFont, std::to_string(v));
            // Two units stay free on either side. If the parent's label starts at 100 and the
            // three boxes are 14 high, the support may start no higher than 116; with the child's
            // label at 180, no lower than 164.
            const int lowest = pAt.y + along(pExtent) + 2, highest = vAt.y - 2 - along(extent);
            Point P{x1 + 5, (y2 + y1) / 2 - along(extent) / 2};
            if (lowest <= highest) {
              // std::clamp requires its bounds in order, which the test before it ensures.
              P.y = std::clamp(P.y, lowest, highest);
            } else {
              P.x = std::max({P.x, pAt.x + across(pExtent) + 2, vAt.x + across(vExtent) + 2});
            }
            return P;
          },
          doc);
      continue;
    }
    const bool left = x1 < x2;
    // The horizontal part ends g short of the parent on the child's side: with the parent at 200
    // and g = 8, at 192 for a child to the left and at 208 for one to the right.
    x2 = left ? Trunc(x2 - g) : Trunc(x2 + g);
    doc.AddEdgeElement(std::make_unique<CDoubleBranche>(Point{x2, y2}, Point{x1, y2}, Point{x1, y1}, nullptr, p, v),
                       in.mapKind);
    AddSupportLabel(m, in, w, p, v, left ? Point{x1 - 15, y2 + 3} : Point{x1 - 10, y2 + 3}, doc);
  }
  CreateVertexLabels(m, in, w, W, doc);
  return true;
}

// Lays the longest path through the root along a straight axis, fans out the leaves at its two
// ends, and sets the remaining subtrees alternately on either side. Everything is computed along x
// and swapped at the end for a tall area.
bool CMyFunctionsDraw::LayOutAxial(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, double g, int W,
                                   int H, MapElements& doc) {
  const int n = in.n, vertices = 2 * n - 2;
  const auto size = static_cast<std::size_t>(vertices) + 1;
  auto at = [](std::vector<double>& a, int i) -> double& { return a[static_cast<std::size_t>(i)]; };
  auto parentOf = [&](int v) { return w.parent[static_cast<std::size_t>(v)]; };
  // path counts from 1: path[1] is the deepest vertex a, path[m1] the root and path[L] the far end
  // b.
  std::vector<int> depth(size, 0), list(size + 1, 0), path(size + 2, 0);
  int m1 = 0, L = 0;

  // 1. The axis: the longest path through the root, from a (deepest) to b (deepest elsewhere).
  for (int attempt = 0;; ++attempt) {
    std::fill(depth.begin(), depth.end(), 0);
    // With the root at index 0, the other vertices fill 1 to e, parents first, so each depth can
    // be taken from one already set.
    list[0] = w.root;
    int p = -1, e = 0;
    ListBreadthFirst(p, e, w.firstChild, w.nextSibling, list);
    for (int i = 1; i <= e; ++i) {
      const int v = list[static_cast<std::size_t>(i)];
      depth[static_cast<std::size_t>(v)] = depth[static_cast<std::size_t>(parentOf(v))] + 1;
    }
    int a = 1;
    for (int v = 1; v <= vertices; ++v) {
      if (depth[static_cast<std::size_t>(v)] > depth[static_cast<std::size_t>(a)]) a = v;
    }
    m1 = 1;
    path[1] = a;
    while (path[static_cast<std::size_t>(m1)] != w.root) {
      path[static_cast<std::size_t>(m1) + 1] = parentOf(path[static_cast<std::size_t>(m1)]);
      ++m1;
    }
    // The root's child on the side of a. It exists because a tree of two or more vertices has one
    // below the root, so m1 is at least 2.
    const int towardA = path[static_cast<std::size_t>(m1) - 1];
    list[1] = towardA;
    p = 0;
    e = 1;
    ListBreadthFirst(p, e, w.firstChild, w.nextSibling, list);
    // Clearing the depths below this child leaves the deepest vertex of the root's other branches
    // as b, so the two halves of the axis share only the root.
    for (int i = 1; i <= e; ++i) depth[static_cast<std::size_t>(list[static_cast<std::size_t>(i)])] = 0;
    int b = 1;
    for (int v = 1; v <= vertices; ++v) {
      if (depth[static_cast<std::size_t>(v)] > depth[static_cast<std::size_t>(b)]) b = v;
    }
    const int D = depth[static_cast<std::size_t>(b)];
    if (D == 0) {
      // The whole tree hangs below one child of the root: root it there. A tree of two leaves
      // would turn about its single edge for ever; its axis is that edge.
      if (attempt == 0 && n > 2) {
        // Degrees belong to the unrooted tree and stay valid after this. The new root has other
        // neighbours besides the old one, so the second attempt finds an end on the other side and
        // does not come back here.
        Reroot(towardA, w);
        w.root = towardA;
        continue;
      }
      L = m1;
      break;
    }
    L = m1 + D;
    // Filled from b upwards: with m1 = 3 and D = 2, path[5] is b, path[4] its parent, and path[3]
    // stays the root.
    for (int i = L, v = b; i > m1; --i, v = parentOf(v)) path[static_cast<std::size_t>(i)] = v;
    break;
  }
  // Positions off a short axis give 0, which is no vertex; entry 0 of the vectors is spare, and a
  // skip of 0 leaves out no child.
  auto pathAt = [&](int i) { return i >= 1 && i <= L ? path[static_cast<std::size_t>(i)] : 0; };

  // 2. The axis vertices on the x axis.
  at(w.x, pathAt(2)) = 0.0;
  at(w.y, pathAt(2)) = 0.0;
  for (int i = 3; i <= L - 1; ++i) {
    const int v = pathAt(i), previous = pathAt(i - 1);
    at(w.y, v) = 0.0;
    // A length is stored at the child. Up to m1 the axis climbs toward the root, so the child is
    // the previous vertex; after it the axis descends and the child is v itself.
    at(w.x, v) = at(w.x, previous) + (i <= m1 ? at(w.lengths, previous) : at(w.lengths, v));
  }
  // 3, 4. The fans at both ends of the axis.
  auto fan = [&](int u, int skip, double startAngle) {
    // Dividing half a turn by the degree spaces the children evenly on the outer side: with degree
    // 3 the first end uses 150 and 210 degrees, the other -30 and 30. These children are leaves,
    // since a and b are the deepest vertices on their sides, so nothing below them needs placing.
    const double step = kPi / std::max(at(w.degrees, u), 1.0);
    int k = 1;
    ForEachChild(w, u, [&](int c) {
      // Matters when u is the root, whose neighbour along the axis is among its children.
      // Elsewhere that neighbour is u's parent and not in the list.
      if (c == skip) return;
      const double angle = startAngle + k++ * step;
      at(w.angles, c) = angle;
      at(w.x, c) = at(w.x, u) + std::cos(angle) * at(w.lengths, c);
      at(w.y, c) = at(w.y, u) + std::sin(angle) * at(w.lengths, c);
    });
  };
  fan(pathAt(2), pathAt(3), kPi / 2);
  fan(pathAt(L - 1), pathAt(L - 2), -kPi / 2);

  // 5. Side subtrees, alternately above and below the axis.
  double side = 1.0;
  std::vector<double> reach(size, 0.0);
  std::vector<int> children;
  for (int j = 3; j <= L - 2; ++j) {
    int u = pathAt(j);
    const int next = pathAt(j + 1), prev = pathAt(j - 1);
    for (;;) {
      children.clear();
      ForEachChild(w, u, [&](int c) {
        if (c != next && c != prev) children.push_back(c);
      });
      if (children.empty()) break;
      // A lone child continues straight away from the axis, and the loop goes on from it. x stays
      // that of the axis vertex, so the distances to prev and next measured below still hold.
      if (children.size() == 1) {
        const int c = children[0];
        at(w.x, c) = at(w.x, u);
        at(w.y, c) = at(w.y, u) + side * at(w.lengths, c);
        u = c;
        continue;
      }
      int e = 0;
      for (int c : children) list[static_cast<std::size_t>(++e)] = c;
      int p = 0;
      ListBreadthFirst(p, e, w.firstChild, w.nextSibling, list);
      int leaves = 0;
      double rho = 0.0;
      reach[static_cast<std::size_t>(u)] = 0.0;
      // The list has parents first, so each distance from u builds on its parent's. rho ends as
      // the distance to the farthest leaf, the radius the fan has to fit.
      for (int i = 1; i <= e; ++i) {
        const int v = list[static_cast<std::size_t>(i)];
        reach[static_cast<std::size_t>(v)] = reach[static_cast<std::size_t>(parentOf(v))] + at(w.lengths, v);
        if (at(w.degrees, v) == 1.0) {
          ++leaves;
          rho = std::max(rho, reach[static_cast<std::size_t>(v)]);
        }
      }
      const double d1 = at(w.x, u) - at(w.x, prev), d2 = at(w.x, next) - at(w.x, u);
      // Negative lengths can put a neighbour behind u; the fan then opens at its widest.
      auto opening = [rho](double d) {
        // The angle at which a branch of length rho ends level with the neighbour on the axis: for
        // d = 3 and rho = 5 it is about 53 degrees, where 5 units reach 3 along the axis. A fan
        // shorter than the distance to the neighbour opens to 45 degrees from the axis.
        return rho <= std::fabs(d) ? kPi / 4 : std::atan(std::sqrt(rho * rho - d * d) / d);
      };
      double a1 = opening(d1), a2 = opening(d2);
      if (side == 1.0) {
        // With both openings at 53 degrees the leaves spread from 53 to 127 degrees on this side,
        // and from -53 to -127 on the other. Three leaves are then 37 degrees apart.
        a1 = kPi - a1;
      } else {
        a1 = a1 - kPi;
        a2 = -a2;
      }
      const double step = leaves > 1 ? (a1 - a2) / (leaves - 1) : 0.0;
      int k = 0;
      // The averaging of the radial layout, limited to this subtree; u is left out because its own
      // position is already settled.
      for (int i = e; i >= 1; --i) {
        const int v = list[static_cast<std::size_t>(i)];
        const double d = at(w.degrees, v);
        if (d <= 1.0) {
          at(w.angles, v) = a2 + k++ * step;
        } else {
          at(w.angles, v) /= d - 1.0;
        }
        if (parentOf(v) != u) at(w.angles, parentOf(v)) += at(w.angles, v);
      }
      for (int i = 1; i <= e; ++i) {
        const int v = list[static_cast<std::size_t>(i)], pv = parentOf(v);
        at(w.x, v) = at(w.x, pv) + std::cos(at(w.angles, v)) * at(w.lengths, v);
        at(w.y, v) = at(w.y, pv) + std::sin(at(w.angles, v)) * at(w.lengths, v);
      }
      break;
    }
    // Changes at each axis vertex, including those that carry no subtree.
    side = -side;
  }

  // 6. A tall drawing area takes the axis upright.
  if (H > W) {
    for (int v = 1; v <= vertices; ++v) std::swap(at(w.x, v), at(w.y, v));
  }
  // 7.
  if (!FitCoordinates('A', w.x, w.y, w.lengths, W, H, n)) return false;
  // 8. Edges in preorder, each shortened by g toward its parent.
  const bool hideInner = in.internalLabels == 'N';
  // After a reroot above, this list still has the order from the old root. It serves only to visit
  // each vertex once, and the test for a parent of 0 finds the current root.
  for (int v : w.preorder) {
    const int p = parentOf(v);
    if (p == 0) continue;
    const double xv = at(w.x, v), yv = at(w.y, v), xp = at(w.x, p), yp = at(w.y, p);
    // The shortening is taken from the coordinates, not from w.angles: axis vertices have no angle
    // there, and the swap for a tall area would have made the others wrong.
    double dx = 0.0, dy = 0.0;
    if (std::fabs(yv - yp) < 2 * g && std::fabs(xv - xp) < 2 * g) {
      // too short to shorten
    } else if (yv == yp) {
      dx = xv <= xp ? g : -g;
    } else if (xv == xp) {
      dy = yv <= yp ? g : -g;
    } else {
      const double d = std::sqrt((xv - xp) * (xv - xp) + (yv - yp) * (yv - yp));
      // Splits g along the edge: for differences of 30 and 40 and g = 5 it gives 3 and 4. The
      // signs point from child to parent, so the child adds the offset and the parent subtracts
      // it.
      dx = g * std::fabs(xv - xp) / d;
      dy = g * std::fabs(yv - yp) / d;
      if (xv > xp) dx = -dx;
      if (yv > yp) dy = -dy;
    }
    const Point child = v > n && hideInner ? Point{RoundToNearest(xv), RoundToNearest(yv)}
                                           : Point{RoundToNearest(xv + dx), RoundToNearest(yv + dy)};
    const Point par = p > n && hideInner ? Point{RoundToNearest(xp), RoundToNearest(yp)}
                                         : Point{RoundToNearest(xp - dx), RoundToNearest(yp - dy)};
    doc.AddEdgeElement(std::make_unique<CLigne>(par, child, nullptr, p, v), in.mapKind);
    const Point M{(child.x + par.x) / 2, (child.y + par.y) / 2};
    const Point P = child.x == par.x ? M + Size{-10, -5} : child.y == par.y ? M + Size{-5, -10} : M;
    AddSupportLabel(m, in, w, p, v, P, doc);
  }
  CreateVertexLabels(m, in, w, W, doc);
  return true;
}

// Adds one label for each vertex: a number, a leaf name, or an empty one. The average character
// width of the font chosen here estimates how wide a name is.
void CMyFunctionsDraw::CreateVertexLabels(const TextMeasurer& measurer, const TreeMapInput& in, const TreeMapWork& w,
                                          int W, MapElements& doc) {
  const int n = in.n, vertices = 2 * n - 2;
  const int height = LabelFontHeight(n);
  const Font font = in.printing ? in.printerFont : Font{"Arial", height};
  const int margin = in.printing ? 0 : 12;
  const int c = measurer.AverageCharWidth(font);
  // Leaf names stand in for the numbers unless the objects are themselves numbered.
  bool useNames = false;
  // A single name among the first n that is empty or does not start with a digit switches all
  // leaves to names: "12" and "Oak" show names, while "2" and "3" leave the vertex numbers. A
  // first name of "1" settles it without looking further.
  if (in.leafNames && in.names.size() >= static_cast<std::size_t>(n) && in.names[0] != "1") {
    for (int i = 0; i < n && !useNames; ++i) {
      const std::string& name = in.names[static_cast<std::size_t>(i)];
      useNames = name.empty() || name[0] < '0' || name[0] > '9';
    }
  }
  auto label = [&](int v) {
    const double x = w.x[static_cast<std::size_t>(v)], y = w.y[static_cast<std::size_t>(v)];
    const bool leaf = v <= n;
    Point P;
    if (leaf) {
      P = in.printing ? Point{RoundToNearest(x - 14), RoundToNearest(y - 13)}
                      : Point{RoundToNearest(x - 2), RoundToNearest(y - 6)};
    } else {
      P = InnerLabelStart(in, height, x, y, v);
    }
    if (in.internalLabels == 'N' && w.degrees[static_cast<std::size_t>(v)] > 1.0) {
      // A hidden inner number still gets an element, with empty text and no extent, so each vertex
      // has its label in the document.
      doc.AddLabelElement(std::make_unique<CNumero>(P, P, "", P, v, 0, 0, 0, 0));
      return;
    }
    std::string text = std::to_string(v);
    // Kept before the name is shifted, so the element knows the point belonging to the vertex as
    // well as where its text starts.
    const Point anchor = P;
    if (leaf && in.leafNames && useNames) {
      P.x -= 9;
      text = in.names[static_cast<std::size_t>(v) - 1];
      const int width = c * static_cast<int>(text.size());
      // Pulls a name back from the right edge: with W = 800, a margin of 12 and a width of 100, a
      // start at 720 becomes 688.
      if (P.x + width > W - margin) P.x = W - margin - width;
    }
    doc.AddLabelElement(std::make_unique<CNumero>(P, P + measurer.TextExtent(in.labelFont, text), text, anchor, v,
                                                  leaf ? 1 : 0, 0, 0, 0));
  };
  if (in.mapKind == 'A') {
    for (int v = 1; v <= vertices; ++v) label(v);
  } else {
    for (int v : w.preorder) label(v);
  }
}

// Draws the edges that follow the 2n - 3 tree edges as lines between vertices already placed. An
// end that is no vertex keeps number 0 and the point (0, 0), as does the second end of an edge
// whose two vertices are the same.
void CMyFunctionsDraw::CreateReticulationLines(const TreeMapInput& in, const TreeMapWork& w, MapElements& doc) {
  const int n = in.n, vertices = 2 * n - 2;
  auto valid = [vertices](int v) { return v >= 1 && v <= vertices; };
  for (int k = 2 * n - 2; k <= in.edgeCount; ++k) {
    if (2 * static_cast<std::size_t>(k) > in.edgeVertices.size()) break;
    const int a = in.edgeVertices[2 * static_cast<std::size_t>(k) - 2];
    const int b = in.edgeVertices[2 * static_cast<std::size_t>(k) - 1];
    // The line starts at the edge's second vertex and ends at its first.
    int from = 0, to = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (valid(b)) {
      from = b;
      x1 = w.x[static_cast<std::size_t>(b)];
      y1 = w.y[static_cast<std::size_t>(b)];
    }
    if (valid(a) && a != b) {
      to = a;
      x2 = w.x[static_cast<std::size_t>(a)];
      y2 = w.y[static_cast<std::size_t>(a)];
    }
    if (x1 != x2 && !(std::fabs(x1 - x2) < 12 && std::fabs(y1 - y2) < 12)) {
      // Moves each end 4.5 units inward along the longer axis and the other coordinate in
      // proportion: a line from (0, 0) to (100, 50) becomes (4.5, 2.25) to (95.5, 47.75). Choosing
      // the longer axis also keeps the divisor from being 0. The new values are all computed
      // before any is stored, since each needs the old start.
      if (std::fabs(x1 - x2) >= std::fabs(y1 - y2)) {
        const double slope = (y2 - y1) / (x2 - x1);
        const double nx1 = x1 + (x2 > x1 ? 4.5 : -4.5), nx2 = x2 + (x1 > x2 ? 4.5 : -4.5);
        const double ny1 = y1 + slope * (nx1 - x1), ny2 = y1 + slope * (nx2 - x1);
        x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
      } else {
        const double inverse = (x2 - x1) / (y2 - y1);
        const double ny1 = y1 + (y2 > y1 ? 4.5 : -4.5), ny2 = y2 + (y1 > y2 ? 4.5 : -4.5);
        const double nx1 = x1 + inverse * (ny1 - y1), nx2 = x1 + inverse * (ny2 - y1);
        x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
      }
    }
    doc.AddReticulationElement(std::make_unique<CLigneReseau>(Point{RoundToNearest(x1), RoundToNearest(y1)}, from,
                                                              Point{RoundToNearest(x2), RoundToNearest(y2)}, to));
  }
}

}  // namespace kauri
