// The four element lists of a map document (edges, labels, reticulation lines, transfer
// arrows) and the document's operations on them: adding, deleting, relinking after a layout
// or a load, moving, turning, aligning, measuring and centring the whole map, the transfer
// arrows and the "ROOT" label of a species tree, the stored lists and the painting of all
// elements. The document holds one MapElements and forwards to it, passing the members of its
// own that an operation reads.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "map/Element.h"
#include "hgt/TransferRecord.h"
#include "platform/Archive.h"
#include "platform/Surface.h"

namespace kauri {

// The document members that relinking reads.
struct RelinkOptions {
  int documentKind = 2;   // m_nKind: the root stub is given back for kind 8 only
  char mapKind = 'H';     // m_cMapKind
  int root = 0;           // m_nRoot
  bool validation = false;  // m_nValidation != 0: edges get their support labels
};

// The document members that make the transfer arrows.
struct TransferArrowOptions {
  std::span<const TransferRecord> transfers;  // m_pTransfers, K + 1 records
  int K = 0;                                  // m_nK
  int shownTransfer = -1;                     // m_nShownTransfer: -1 for all records
  int hgtValidation = 0;                      // m_nHgtValidation: supports shown when not 0
};

// The view's painting of the lists.
struct MapDrawOptions {
  const CElement* picked = nullptr;
  Color edgeColor{0, 0, 255};
  Color objectColor{0, 0, 0};
  Color reticulationColor{255, 0, 0};
  char internalLabels = 'O';  // 'O' every label, 'N' the leaf labels only
  int runMode = 0;            // reticulation lines are drawn when not 0
  bool printing = false;      // reticulation lines dotted instead of dashed
  double scale = 1.0;
};

// Black, Blue, Green, Cyan, Red, Magenta, Yellow, White for the indices 0 to 7; others Black.
[[nodiscard]] Color ColorFromIndex(int index);

class MapElements {
 public:
  MapElements() = default;
  MapElements(const MapElements&) = delete;
  MapElements& operator=(const MapElements&) = delete;

  [[nodiscard]] const CElementList& EdgeElements() const { return m_edgeElements; }
  [[nodiscard]] const CElementList& LabelElements() const { return m_labelElements; }
  [[nodiscard]] const CElementList& ReticulationElements() const { return m_reticulationElements; }
  [[nodiscard]] const CElementList& TransferElements() const { return m_transferElements; }
  [[nodiscard]] bool Empty() const;

  // Each appends to its list and returns the element now owned here. In an axial map ('A') an
  // edge with a vertex 0 is not kept and null is returned.
  CElement* AddEdgeElement(std::unique_ptr<CElement> element, char mapKind);
  CElement* AddLabelElement(std::unique_ptr<CElement> element);
  CElement* AddReticulationElement(std::unique_ptr<CElement> element);
  CElement* AddTransferElement(std::unique_ptr<CElement> element);
  void DeleteAllElements();

  // Makes every link between the elements from their vertex numbers (after a layout or a
  // load). `unused` is the caller's tag (1 layouts, 2 loading).
  void RelinkElements(int unused, const RelinkOptions& options);
  void OffsetElements(int dx, int dy);
  // Turns a hierarchical map on its side.
  void SwapMapAxes();
  // Brings the leaves of a hierarchical map onto the map's largest x.
  void AlignLeaves();
  // Puts every leaf name of leaves 1..n that the layout pulled inward, to keep it inside the
  // drawing area, back at its own leaf (9 left of its place); the fit to the window then makes
  // room for it. Fresh layouts only: the places are those the layout gave.
  void ReturnNamesToLeaves(int n);
  void CenterEdgeLabels(int method);
  // Extents of the edges, labels and reticulation lines (each widened by 5); an empty map
  // gives 0 for the largest and 1073741824 for the smallest.
  [[nodiscard]] int GetMaxX() const;
  [[nodiscard]] int GetMaxY() const;
  [[nodiscard]] int GetMinX() const;
  [[nodiscard]] int GetMinY() const;
  // Moves every element so that the map at `fitScale` is centred in a window of W x H.
  void CenterMap(int W, int H, double fitScale);
  // One fitting pass of the view: the fit scale from the largest extents, a shift off the left
  // and top margins, then centring. A map without elements is left alone.
  void FitToWindow(int W, int H, double zoom, double& fitScale);
  // Fits the map as it stands into a window of W x H in one step, whatever the scale it was
  // drawn at: the fit scale that brings the map's extent, at the zoom, within a margin of 15 on
  // every side, and the shift that centres it. Used for maps whose elements are kept (the user's
  // edits, a saved map), which the passes above only fit at about the size they were laid out
  // for. A map without elements, or without an extent, is left alone.
  void FitExtentToWindow(int W, int H, double zoom, double& fitScale);
  // One CLigneHGT per transfer to show whose two edges are on the map.
  void AddTransferArrows(const TransferArrowOptions& options);
  // The "ROOT" label and its stub above the root edge of a hierarchical map.
  void AddRootLabel(char mapKind, int rootEdgeA, int rootEdgeB);

  // The view's drawing: edges, labels, reticulation lines, arrows, in this order.
  void DrawElements(Surface& surface, const MapDrawOptions& options) const;

  // The saved form: the four lists, each as an object list.
  void StoreLists(Archive& ar);
  // Deletes every element, sets the id counter back to 0 and reads the four lists. On failure
  // `error` tells why and the lists keep what was read; every element read is owned here.
  [[nodiscard]] bool LoadLists(Archive& ar, std::string& error);

  static void ResetElementIds() { g_nNextElementId = 0; }
  static void SetLoadingLinks() { g_bLoadElementLinks = 1; }
  static void ClearLoadingLinks() { g_bLoadElementLinks = 0; }

 private:
  CElement* Own(std::unique_ptr<CElement> element, CElementList& list);
  void ReadList(Archive& ar, CElementList& list);

  CElementList m_edgeElements;
  CElementList m_labelElements;
  CElementList m_reticulationElements;
  CElementList m_transferElements;
  // Every element of the lists, and those a load made that no list holds.
  std::vector<std::unique_ptr<ArchiveObject>> m_owned;
};

}  // namespace kauri
