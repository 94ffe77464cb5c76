// The computation document: behind every report and map window and behind the text listing of
// a large matrix. A command hands it a ComputeRequest; a document of an odd kind allocates its
// results and runs the computation at once through the engine, a map document (even kind) keeps
// what it was given and, when its view asks for a new layout, builds its map elements from its
// edge list. The element lists and their operations are the document's MapElements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChildDocument.h"
#include "app/DistanceMatrixReader.h"
#include "app/MapWindowFit.h"
#include "engine/DataForms.h"
#include "map/MapElements.h"
#include "hgt/TransferRecord.h"
#include "platform/SurfaceTypes.h"
#include "platform/TextMeasurer.h"

namespace kauri {

// What a CKauri14Doc holds.
enum DocumentKind : int {
  kKindNone = 0,
  kKindTreeReport = 1,
  kKindTreeMap = 2,
  kKindReticulogramReport = 3,
  kKindReticulogramMap = 4,
  kKindPartialReport = 5,
  kKindPartialMap = 6,
  kKindPartialTransferReport = 7,
  kKindTransferMap = 8,
  kKindCompleteTransferReport = 9,
  kKindLargeMatrix = 11,
};

using SharedMatrix = std::shared_ptr<const PackedDistances>;
using SharedNames = std::shared_ptr<const ObjectNames>;
using SharedVertices = std::shared_ptr<std::vector<std::int32_t>>;
using SharedLengths = std::shared_ptr<std::vector<double>>;

// The values a command hands to a document to set up a run, in their order. Matrices, names,
// supports and gene trees are shared with the registry or the command; the edge arrays are
// shared between a report and its map.
struct ComputeRequest {
  int kind = kKindNone;
  std::string outputChoice;  // "S", "DA", "Tree", "S+T", "DA+T", "S+DA", "SD+T"
  char mapKind = 'H';        // 'H', 'V', 'A', 'R'
  char proportional = 'N';   // 'O' or 'N'
  char internalLabels = 'O';
  char leafNames = 1;
  int root = 0;  // in; kinds 7 and 9 write the root edge's first vertex back
  int method = 2;
  int mwOption = 1;
  double exponentP = 0.0;
  int weightMode = 1;
  SharedMatrix distances;
  SharedMatrix geneDistances;
  int n = 0;
  SharedMatrix weights;
  SharedVertices edgeVertices;
  SharedLengths edgeLengths;
  int edgeCount = 0;
  int runMode = 0;
  int criterion = 0;
  int K = 0;
  int reticulationColor = 4;
  int edgeColor = 1;
  int objectColor = 0;
  std::string inputFile;
  std::string weightFile;
  SharedNames names;
  int dataFormat = kPhylip;
  SharedNames geneNames;
  std::string secondFile;
  std::shared_ptr<std::vector<TransferRecord>> transfers;
  int optimizationLevel = 1;
  int validation = 0;
  int replicates = 0;
  std::shared_ptr<const std::vector<int>> supports;
  // The complete-transfer values; every other command passes -1 for the first six, 0 for the rest.
  int shownTransfer = -1;
  int hgtCriterion = -1;
  int hgtScenario = -1;
  int rootInSpecies = -1;
  int rootInGene = -1;
  int subtreeConstraint = -1;
  int hgtValidation = 0;
  int hgtReplicates = 0;
  std::shared_ptr<const std::vector<std::string>> geneTrees;
  int transfersFound = 0;
};

// The map and colour settings that a complete-transfer run receives to open its own tree windows.
struct DisplaySettings {
  std::string outputChoice;
  char mapKind = 'H';
  char proportional = 'N';
  char internalLabels = 'O';
  char leafNames = 1;
  int root = 0;
  int method = 0;
  int mwOption = 0;
  int runMode = 0;
  int criterion = 0;
  int reticulationColor = 4;
  int edgeColor = 1;
  int objectColor = 0;
  int dataFormat = kPhylip;
};

class CKauri14View;
class ListingText;

class CKauri14Doc : public ChildDocument {
 public:
  explicit CKauri14Doc(CKauri14App& app);
  ~CKauri14Doc() override;

  // Stores the request, allocates the results of an odd kind and runs it. Kinds 7 and 9
  // write the root edge's first vertex back into request.root; kind 7 lowers K to the transfers
  // it found when there are fewer.
  void SetComputation(ComputeRequest& request);
  // Runs the computation of the document's kind; called by SetComputation only.
  void RunComputation();
  // A matrix of more than 300 objects, listed as text: nothing is computed.
  void SetLargeMatrix(const std::string& path, int kind, SharedMatrix matrix, SharedNames names, int n);
  // Refused while the application's start-up is unfinished.
  [[nodiscard]] bool OnNewDocument();

  // Colour commands on this document alone: index = id - 32784, - 32776, - 32792.
  void OnEdgeColor(CommandId id);
  void OnObjectColor(CommandId id);
  void OnReticulationColor(CommandId id);
  // The check marks show this document's own colours.
  [[nodiscard]] CommandState OnUpdateEdgeColor(CommandId id) const;
  [[nodiscard]] CommandState OnUpdateObjectColor(CommandId id) const;
  [[nodiscard]] CommandState OnUpdateReticulationColor(CommandId id) const;

  // Whether the document holds a result that saving can write (not kinds 0 and 11).
  [[nodiscard]] bool HoldsResult() const { return m_nKind != kKindNone && m_nKind != kKindLargeMatrix; }
  // Whether the document holds a tree that the Newick export can write: a result kind with an
  // edge list of at least 2n - 3 edges.
  [[nodiscard]] bool HoldsTree() const;
  // Kinds 2, 4, 6 and 8 show a map.
  [[nodiscard]] bool IsMap() const {
    return m_nKind == kKindTreeMap || m_nKind == kKindReticulogramMap || m_nKind == kKindPartialMap ||
           m_nKind == kKindTransferMap;
  }

  // The new layout that a map view makes when it paints while m_bNewLayout is set, in its client
  // rectangle (whose bottom-right corner is the window size): every element is deleted and made
  // again from the edge list in the map kind's layout, zoom and fit scale start over, a vertical
  // map is turned on its side, and the map is fitted to the window four times. Clears
  // m_bNewLayout and sets m_bElementsStored. `printerFont`, on a printer page, is the font the
  // page has selected. False, with no elements, when the edge list is no tree or the tree is
  // too large to draw (m_bMapTooLarge then set); false, with nothing changed, for a document
  // that is no map.
  bool LayOutMap(const TextMeasurer& measurer, Rect client, const std::optional<Font>& printerFont = std::nullopt);

  // The map's element lists and their operations. The layouts add and relink through these; the
  // saved form stores and loads the lists through Elements().
  [[nodiscard]] const MapElements& Elements() const { return m_elements; }
  [[nodiscard]] MapElements& Elements() { return m_elements; }
  // Each appends to its list and returns the element, now the document's. An axial map keeps no
  // edge with a vertex 0 (null is returned and the element is dropped).
  CElement* AddEdgeElement(std::unique_ptr<CElement> element);
  CElement* AddLabelElement(std::unique_ptr<CElement> element);
  CElement* AddReticulationElement(std::unique_ptr<CElement> element);
  CElement* AddTransferElement(std::unique_ptr<CElement> element);
  void DeleteAllElements();
  // Links edges, labels, lines and arrows by their vertex numbers; `tag` is 1 after a layout, 2
  // after a load, and changes nothing.
  void RelinkElements(int tag);
  void OffsetElements(int dx, int dy);
  void SwapMapAxes();
  void AlignLeaves();
  void CenterEdgeLabels(int method);
  [[nodiscard]] int GetMaxX() const;
  [[nodiscard]] int GetMaxY() const;
  [[nodiscard]] int GetMinX() const;
  [[nodiscard]] int GetMinY() const;
  // Centres the map, at m_dFitScale, in a window of W x H.
  void CenterMap(int W, int H);
  // One arrow per transfer record to show whose two branches are on the map.
  void AddTransferArrows();
  // The "ROOT" label and its stub above the root edge (m_nRootEdgeA, m_nRootEdgeB) of a
  // hierarchical or vertical map.
  void AddRootLabel();
  // One fitting pass of the map to a window of W x H at the document's zoom; sets m_dFitScale.
  void FitToWindow(int W, int H);
  // Fits the map's elements as they stand to a window of W x H in one step (an edited or saved map).
  void FitExtentToWindow(int W, int H);
  // Draws the four lists at `scale` in the document's colours.
  void DrawElements(Surface& surface, double scale, bool printing = false, const CElement* picked = nullptr) const;

  // The redraw command of a map: the "Redraw the map" dialog with the document's options; after
  // OK the options are taken, the document asks for a repaint and, when an option changed, for
  // a new layout.
  void RedrawMap();

  // The saved form (.kri): writes the document when `ar` stores (always true), else reads it. A
  // file that does not fit its format shows "Bad file format", one whose arrays cannot be made
  // "Not enough memory to open this document", and false is returned; the caller then discards
  // the document. Both directions clear m_bRedrawPending.
  bool Serialize(Archive& ar);
  // The process-wide element-id counter back to 0, and the switch that says whether element
  // records carry their link field.
  static void ResetElementIds();
  static void SetLoadingLinks();
  static void ClearLoadingLinks();
  // The map's elements stand as the user left them, or as a saved document brought them back: a
  // save keeps them with the fit of their window, and opening the file takes both back.
  [[nodiscard]] bool KeepsMapAsItStands() const {
    return m_bElementsStored != 0 && m_bNewLayout == 0 && !m_elements.Empty();
  }
  // The fit of the map's window that a save writes after the document: the one read with the
  // document while no view has taken it over, else the active view's, at the document's scale and
  // edited flag. None for a document that is no map, or whose map is to be laid out again.
  [[nodiscard]] std::optional<MapWindowFit> WindowFitToSave() const;
  // The file the document was saved to or opened from; empty until then.
  [[nodiscard]] const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& path) { m_strPathName = path; }
  std::string m_strPathName;

  // The modified flag: set by edits of the map and by repaints after a redraw.
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  [[nodiscard]] bool IsModified() const { return m_bModified; }

  [[nodiscard]] CKauri14App& App() const { return m_app; }
  // The views of the document's panes, and the one that takes the view commands.
  [[nodiscard]] const std::vector<std::unique_ptr<CKauri14View>>& Views() const { return m_views; }
  [[nodiscard]] CKauri14View* ActiveView() const;
  void SetActiveView(CKauri14View* view) { m_pActiveView = view; }

  // ChildDocument / ChildWindowClient
  // A modified result asks "Save changes to ...?": Yes saves it (and stays open when the save did
  // not happen), No lets it go, Cancel keeps it.
  [[nodiscard]] bool QueryClose() override;
  [[nodiscard]] int MenuResource() const override;
  [[nodiscard]] bool HasSplitter() const override { return true; }
  // Every kind paints: maps, reports and the listing of a large matrix.
  [[nodiscard]] PaintedView* CreateView() override;
  void ReleaseView(PaintedView* view) override;
  [[nodiscard]] std::optional<CommandState> OnUpdateDocumentCommand(CommandId id) const override;
  void OnDocumentCommand(CommandId id) override;

  // The request, as stored.
  int m_nKind = kKindNone;
  std::string m_strOutputChoice;
  char m_cMapKind = 'H';
  char m_cInternalLabels = 'O';
  char m_cProportional = 'N';
  unsigned char m_bLeafNames = 1;
  int m_nRoot = 0;
  int m_nMethod = 0;
  int m_nMwOption = 0;
  double m_dExponentP = 0.0;
  int m_nWeightMode = 0;
  SharedMatrix m_pDistances;
  SharedMatrix m_pGeneDistances;
  SharedMatrix m_pWeights;
  int m_nObjects = 0;
  SharedVertices m_pEdgeVertices;
  SharedLengths m_pEdgeLengths;
  int m_nEdges = 0;
  int m_nRunMode = 0;
  int m_nEngineMode = 0;
  int m_nCriterion = 0;
  int m_nK = 0;
  int m_nReticulationColor = 4;
  int m_nEdgeColor = 1;
  int m_nObjectColor = 0;
  std::string m_strInputFile;
  std::string m_strWeightFile;
  std::string m_strSecondFile;
  SharedNames m_pNames;
  SharedNames m_pGeneNames;
  int m_nDataFormat = kPhylip;
  std::shared_ptr<std::vector<TransferRecord>> m_pTransfers;
  int m_nOptimizationLevel = 0;
  std::string m_strOptimizationLevel;
  int m_nValidation = 0;
  int m_nReplicates = 0;
  std::shared_ptr<const std::vector<int>> m_pSupports;
  int m_nShownTransfer = 0;
  int m_nHgtCriterion = 0;
  int m_nHgtScenario = 0;
  int m_bRootInSpecies = 0;
  int m_bRootInGene = 0;
  int m_bSubtreeConstraint = 0;
  int m_nHgtValidation = 0;
  int m_nHgtReplicates = 0;
  std::shared_ptr<const std::vector<std::string>> m_pGeneTrees;
  int m_nTransfersFound = 0;

  // The results.
  std::optional<PackedDistances> m_pTreeDistances;
  std::optional<PackedDistances> m_pGeneTreeDistances;
  FitStatistics m_stats;
  std::optional<std::vector<double>> m_pReticulationLS;
  std::optional<std::vector<double>> m_pReticulationQ;
  int m_nStatus = 1;
  int m_nTopologyDistance = 0;
  int m_nRootEdgeA = 0;
  int m_nRootEdgeB = 0;
  std::string m_strDataPath;
  // The text of the data file of a large matrix, read by File Open with the matrix and kept for
  // every paint of its window (the file may change or go away meanwhile).
  std::shared_ptr<const ListingText> m_pListing;

  // The map's state.
  Point m_ptLayoutSize;  // client size at the last layout
  double m_dFitScale = 1.0;
  double m_dZoom = 0.0;
  int m_bElementsStored = 0;
  int m_bNewLayout = 1;
  int m_bRedrawPending = 0;
  // The last layout found edge lengths too large for any map: the view says so in its place.
  int m_bMapTooLarge = 0;
  // The elements hold the user's edits (dragged labels or branches, swapped siblings) or came
  // from a saved document: a change of the window's size fits them instead of laying the map out
  // again. Cleared by every new layout.
  int m_bMapEdited = 0;
  // The fit of the saved map's window, read with the document; the first view that paints the
  // map takes it over.
  std::optional<MapWindowFit> m_windowFit;

 private:
  // Step 6 of SetComputation: false after "Data matrix is too large".
  bool AllocateResults();
  void FreeResults();
  // The members that make the transfer arrows.
  [[nodiscard]] TransferArrowOptions ArrowOptions() const;
  int RunEngine(const PackedDistances& matrix, PackedDistances& treeDistances);
  // Kind 7: the species and gene trees, their topologies compared, the species tree rooted by the
  // auxiliary root object, then the partial-transfer search. 1, or -1 after a message.
  int RunPartialTransfer();
  // The preliminary runs of both transfer kinds: the species and gene trees, their topologies
  // compared, then the species tree with the auxiliary root object (m_nObjects raised by one).
  // 1, or -1 after a message with m_nObjects as it was.
  int PrepareTransferTrees();
  // Kind 9: the complete-transfer run after the preliminary runs. 1, or -1 after a message.
  int RunCompleteTransfer();

  MapElements m_elements;
  std::vector<std::unique_ptr<CKauri14View>> m_views;
  CKauri14View* m_pActiveView = nullptr;
  bool m_bModified = false;
};

}  // namespace kauri
