// The tree map layouts: a tree or reticulogram given as an EdgeList becomes the branches,
// vertex labels, support labels and reticulation lines of a map, laid out radially ('R'),
// hierarchically ('H'; 'V' is 'H' turned afterwards by the document) or along an axis ('A'),
// fitted to the drawing area and linked by the document's MapElements. A species tree with
// transfers is laid out the same way, with its transfer arrows and "ROOT" label added before the
// linking.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/MapElements.h"
#include "platform/SurfaceTypes.h"
#include "platform/TextMeasurer.h"

namespace kauri {

// What a layout reads of the map document.
struct TreeMapInput {
  std::span<const std::int32_t> edgeVertices;  // m_pEdgeVertices: edge k joins entries 2k-2, 2k-1
  std::span<const double> edgeLengths;         // m_pEdgeLengths: edge k at entry k-1
  int n = 0;                                   // m_nObjects
  int edgeCount = 0;                           // m_nEdges: tree edges, then reticulations
  int root = 0;                                // m_nRoot: 0 for the layout's own root
  char mapKind = 'H';                          // 'H', 'A' or 'R' ('V' comes as 'H')
  bool turned = false;                         // 'V': the document turns the map on its side afterwards
  char internalLabels = 'O';                   // 'O' inner labels shown, 'N' hidden
  char proportional = 'O';                     // 'O' edges by their lengths, else all of length 1
  bool leafNames = false;                      // m_bLeafNames
  int runMode = 0;                             // m_nRunMode: reticulation lines when not 0
  std::span<const std::string> names;          // m_pNames: object v at index v - 1
  bool validation = false;                     // m_nValidation != 0: support labels
  std::span<const int> supports;               // m_pSupports: edge k's support at index k
  int documentKind = 2;                        // m_nKind, for relinking
  // A species tree with transfers: no support labels; after the tree, the arrows of these records
  // and, on a hierarchical map, the "ROOT" label above the root edge (rootEdgeA, rootEdgeB).
  const TransferArrowOptions* transfers = nullptr;
  int rootEdgeA = 0;
  int rootEdgeB = 0;
  bool printing = false;                       // laid out for the printer
  // The font in which label boxes are measured (the view's painting font), and the printer's
  // font, whose average width keeps leaf names inside the page.
  Font labelFont{"Times New Roman", 16};
  Font printerFont{};
};

// The working arrays of one layout, entries 0..2n-2 (vertex 0 stands for no vertex).
struct TreeMapWork {
  std::vector<int> parent, firstChild, nextSibling;
  std::vector<int> preorder;  // entries 0..2n-3, the root first
  std::vector<double> lengths;  // entry v: length of the edge from v to its parent
  std::vector<double> degrees;  // the vertex's degree in the unrooted tree
  std::vector<double> angles;
  std::vector<double> x, y;
  int root = 0;
  // Support labels: the first entry pair k of the edge-vertex array holding each edge, and the
  // number of the next support label (2n - 1, 2n, ...).
  std::unordered_map<std::int64_t, int> firstPairOfEdge;
  int nextSupport = 0;
};

class CMyFunctionsDraw {
 public:
  virtual ~CMyFunctionsDraw() = default;

  // The entry from the view: lays out in the client rectangle less 15 on the right and bottom.
  bool DrawTree(const TextMeasurer& measurer, Rect client, const TreeMapInput& in, MapElements& doc);
  // The whole layout into a drawing area of W x H (with the transfers, when given), ending with
  // the document's relinking. Returns false when the edge list is not a tree on 1..2n-2, or when
  // the tree is too large to draw (TooLargeToDraw); the caller then deletes whatever was made.
  bool LayoutTreeMap(const TextMeasurer& measurer, const TreeMapInput& in, int W, int H, MapElements& doc);
  // Whether the last layout failed because its coordinates left the doubles or the map's range
  // (edge lengths whose sums overflow, or a drawing area beyond the map's limit).
  [[nodiscard]] bool TooLargeToDraw() const { return m_bTooLarge; }

  // Roots the tree edges first/second/lengths (entries 1..2n-3) by peeling leaves, at
  // `requestedRoot` when it is a vertex; fills the tree arrays and turns the lengths into
  // per-vertex lengths. False when the edges do not form a tree.
  bool BuildRootedTree(int requestedRoot, int& root, const std::vector<int>& first, const std::vector<int>& second,
                       std::vector<double>& lengths, std::vector<int>& parent, std::vector<int>& firstChild,
                       std::vector<int>& nextSibling, int n);
  // Appends after entry e the children of entries p+1, p+2, ... level by level; leaves
  // p = e + 1 and e = the last entry.
  void ListBreadthFirst(int& p, int& e, const std::vector<int>& firstChild, const std::vector<int>& nextSibling,
                        std::vector<int>& list);
  // Maps vertices 1..2n-2 into W x H less a margin of 16; 'H' stretches each axis by its own
  // factor, the others keep their proportions. An axis without spread is centred. False when a
  // coordinate or the spread of an axis is not a finite number, or when the result would leave
  // the map's range: nothing then can be drawn.
  [[nodiscard]] bool FitCoordinates(char mapKind, std::vector<double>& x, std::vector<double>& y, std::vector<double>& lengths,
                      int W, int H, int n);
  void CreateVertexLabels(const TextMeasurer& measurer, const TreeMapInput& in, const TreeMapWork& work, int W,
                          MapElements& doc);
  void CreateReticulationLines(const TreeMapInput& in, const TreeMapWork& work, MapElements& doc);

  // The nearest integer; an exact half goes to the lower one.
  [[nodiscard]] static int RoundToNearest(double x);
  // The gap kept between branch ends and vertex labels: 2.5 to 8.
  [[nodiscard]] static double LabelGap(int W, int H, int n);

 protected:
  // Steps 1 to 7 of the layout: everything but the final relinking.
  bool LayOutElements(const TextMeasurer& measurer, const TreeMapInput& in, int W, int H, MapElements& doc);

 private:
  void Reroot(int newRoot, TreeMapWork& w);
  // Each returns false when the coordinates cannot be fitted (FitCoordinates).
  bool LayOutRadial(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, double g, int W, int H, MapElements& doc);
  bool LayOutHierarchical(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, double g, int W, int H,
                          MapElements& doc);
  bool LayOutAxial(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, double g, int W, int H, MapElements& doc);
  // The support label of the edge (from, to) at P, after its edge, when one is due.
  void AddSupportLabel(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, int from, int to, Point P,
                       MapElements& doc);
  // The same at the place that `place` gives for the text's extent.
  void AddSupportLabel(const TextMeasurer& m, const TreeMapInput& in, TreeMapWork& w, int from, int to,
                       const std::function<Point(Size)>& place, MapElements& doc);

  bool m_bTooLarge = false;
};

}  // namespace kauri
