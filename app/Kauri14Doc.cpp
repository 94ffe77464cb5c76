/*
 * Sets up a computation document from a request, runs its engine, and later turns the stored edge
 * list into map elements. SetComputation copies the request and, for an odd kind, goes on through
 * AllocateResults and RunComputation; failure there ends in m_nStatus -1 with the result arrays
 * released. The two transfer kinds first pass through PrepareTransferTrees, which leaves
 * m_nObjects raised by one for its caller to restore. For a map, LayOutMap rebuilds the elements,
 * while colour and redraw commands set m_bRedrawPending or m_bNewLayout to ask for a later repaint
 * or layout. Views are owned here, and one of them is the target of view commands.
 */
#include "app/Kauri14Doc.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/Kauri14View.h"
#include "app/ListingText.h"
#include "map/RedrawMapDlg.h"
#include "engine/MyFunctions.h"
#include "engine/PartialMatrixTree.h"
#include "hgt/Bipartitions.h"
#include "hgt/FiniteValues.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/HgtPartialTransfer.h"
#include "hgt/TransferInput.h"
#include "hgt/TransferUnit.h"
#include "app/RootChoiceWindows.h"
#include "map/MyFunctionsDraw.h"

namespace kauri {

using namespace cmd;

namespace {

// The range is half open: first itself is a colour command, first + kColorCount is not. The
// handlers subtract first after this test, so the stored index lies in 0 to kColorCount - 1.
bool InColors(CommandId id, CommandId first) { return id >= first && id < first + kColorCount; }

// True for kinds 1, 3, 5, 7 and 9. The upper bound keeps out kind 11, the large matrix, which is
// odd but has nothing to compute.
bool IsOdd(int kind) { return kind % 2 == 1 && kind <= kKindCompleteTransferReport; }

}  // namespace

CKauri14Doc::CKauri14Doc(CKauri14App& app) : ChildDocument(app) {}

CKauri14Doc::~CKauri14Doc() = default;

bool CKauri14Doc::OnNewDocument() { return m_app.m_bStarted != 0; }

void CKauri14Doc::SetComputation(ComputeRequest& r) {
  m_bRedrawPending = 1;
  m_pTreeDistances.reset();
  // RunEngine passes these two arrays on whenever they exist, and AllocateResults makes them for
  // kind 3 alone. Without the reset, a kind 1 run after a kind 3 run would hand the engine the old
  // arrays.
  m_pReticulationLS.reset();
  m_pReticulationQ.reset();

  m_nKind = r.kind;
  m_strOutputChoice = r.outputChoice;
  m_cMapKind = r.mapKind;
  m_cProportional = r.proportional;
  m_cInternalLabels = r.internalLabels;
  m_bLeafNames = static_cast<unsigned char>(r.leafNames);
  m_nMethod = r.method;
  m_nMwOption = r.mwOption;
  m_dExponentP = r.exponentP;
  m_nWeightMode = r.weightMode;
  // Matrices, names and edge arrays are taken as shared pointers, so the request and the document
  // refer to the same data until AllocateResults gives an odd kind edge arrays of its own.
  m_pDistances = r.distances;
  m_pGeneDistances = r.geneDistances;
  m_nObjects = r.n;
  m_pWeights = r.weights;
  m_pEdgeVertices = r.edgeVertices;
  m_pEdgeLengths = r.edgeLengths;
  m_nEdges = r.edgeCount;
  m_nRunMode = r.runMode;
  // The engine mode is kept apart from m_nRunMode because PrepareTransferTrees overwrites it with
  // 0 and then kRunModeRooted, while the maps and the root windows still need the mode that was
  // requested.
  m_nEngineMode = r.runMode;
  m_nCriterion = r.criterion;
  m_nK = r.K;
  m_nReticulationColor = r.reticulationColor;
  m_nEdgeColor = r.edgeColor;
  m_nObjectColor = r.objectColor;
  m_strInputFile = r.inputFile;
  m_strWeightFile = r.weightFile;
  m_pNames = r.names;
  m_nDataFormat = r.dataFormat;
  m_pGeneNames = r.geneNames;
  m_strSecondFile = r.secondFile;
  m_pTransfers = r.transfers;
  m_nOptimizationLevel = r.optimizationLevel;
  m_nValidation = r.validation;
  m_nReplicates = r.replicates;
  m_pSupports = r.supports;
  m_nShownTransfer = r.shownTransfer;
  m_nHgtCriterion = r.hgtCriterion;
  m_nHgtScenario = r.hgtScenario;
  m_bRootInSpecies = r.rootInSpecies;
  m_bRootInGene = r.rootInGene;
  m_bSubtreeConstraint = r.subtreeConstraint;
  m_nHgtValidation = r.hgtValidation;
  m_nHgtReplicates = r.hgtReplicates;
  m_pGeneTrees = r.geneTrees;
  m_nTransfersFound = r.transfersFound;

  switch (m_nOptimizationLevel) {
    case 0:
      m_strOptimizationLevel = "NONE";
      break;
    case 1:
      m_strOptimizationLevel = "LOW";
      break;
    case 3:
      m_strOptimizationLevel = "MEDIUM";
      break;
    case 5:
      m_strOptimizationLevel = "HIGH";
      break;
    default:
      break;
  }
  // An unrooted binary tree with n leaves has 2n - 3 edges, so 5 objects give 7. The two
  // reticulogram kinds keep the request's count, which may include added reticulation edges.
  if (m_nKind != kKindReticulogramReport && m_nKind != kKindReticulogramMap) m_nEdges = 2 * m_nObjects - 3;
  m_nRoot = r.root;
  m_nStatus = 1;

  // Map kinds stop here and keep the edge arrays they were given; allocating would replace them
  // with zeros.
  if (!IsOdd(m_nKind)) return;
  if (!AllocateResults()) {
    // Nothing runs, and nothing may draw from the arrays that are not there.
    m_nStatus = -1;
    FreeResults();
    m_app.GetUi().ShowMessage("Data matrix is too large");
    return;
  }
  RunComputation();
  // The write-back does not look at m_nStatus, so a caller has to check the status before relying
  // on the root.
  if (m_nKind == kKindPartialTransferReport || m_nKind == kKindCompleteTransferReport) r.root = m_nRootEdgeA;
}

// Makes the arrays for the current kind from m_nObjects and m_nK. Negative counts become 0, since
// a cast to size_t would turn them into huge sizes. On false, some arrays may already exist, and
// the caller releases them with FreeResults.
bool CKauri14Doc::AllocateResults() {
  const std::size_t n = m_nObjects > 0 ? static_cast<std::size_t>(m_nObjects) : 0;
  const std::size_t K = m_nK > 0 ? static_cast<std::size_t>(m_nK) : 0;
  try {
    // n(n + 1)/2 is also the number of pairs among n + 1 objects, which leaves room for the
    // auxiliary root of the transfer runs. For n = 4 this makes 11 elements, against 10 pairs
    // among 5 objects.
    m_pTreeDistances.emplace(n * (n + 1) / 2 + 1, 0.0);
    if (m_nKind == kKindPartialTransferReport || m_nKind == kKindCompleteTransferReport)
      m_pGeneTreeDistances.emplace(n * (n + 1) / 2 + 1, 0.0);
    // A new vector replaces the pointer taken from the request, so the run does not write into the
    // caller's records.
    if (m_nKind == kKindPartialTransferReport || m_nKind == kKindCompleteTransferReport)
      m_pTransfers = std::make_shared<std::vector<TransferRecord>>(K + 1);
    if (m_nKind == kKindReticulogramReport) {
      // Two vertices are stored per edge, so this array is exactly twice as long as the lengths:
      // with n = 5 and K = 2 there are 30 vertices and 15 lengths.
      m_pEdgeVertices = std::make_shared<std::vector<std::int32_t>>(2 * (2 * n + K) + 6, 0);
      m_pEdgeLengths = std::make_shared<std::vector<double>>(2 * n + K + 3, 0.0);
      m_pReticulationLS.emplace(2 * n + K + 3, 0.0);
      m_pReticulationQ.emplace(2 * n + K + 3, 0.0);
    } else {
      // Large enough for the rooted run with n + 1 objects as well. For n = 5 there are 23 vertex
      // slots and 13 lengths, while 6 objects need 9 edges, that is 18 vertices.
      m_pEdgeVertices = std::make_shared<std::vector<std::int32_t>>(4 * n + 3, 0);
      m_pEdgeLengths = std::make_shared<std::vector<double>>(2 * n + 3, 0.0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    // A vector throws length_error instead of bad_alloc when the requested size exceeds its
    // max_size, so both count as a matrix that is too large.
    return false;
  }
  return true;
}

// Gives up this document's hold on the results; an edge array shared with another owner lives on
// there. With the edge pointers null, HoldsTree and LayOutMap both return false.
void CKauri14Doc::FreeResults() {
  m_pTreeDistances.reset();
  m_pGeneTreeDistances.reset();
  m_pEdgeVertices.reset();
  m_pEdgeLengths.reset();
  m_pReticulationLS.reset();
  m_pReticulationQ.reset();
}

// Runs one tree or reticulogram build with the document's stored options. The edge arrays must
// already be allocated, because they are dereferenced unchecked. The object count and engine mode
// are read from the members at the call, which is how PrepareTransferTrees steers its successive
// runs.
int CKauri14Doc::RunEngine(const PackedDistances& matrix, PackedDistances& treeDistances) {
  EngineContext context(m_app.GetUi());
  CMyFunctions engine(context);
  const std::span<const double> weights =
      m_pWeights ? std::span<const double>(*m_pWeights) : std::span<const double>();
  // A span stays empty when its array was not allocated, so a plain tree run passes no step
  // arrays.
  std::span<double> stepSums, stepCriteria;
  if (m_pReticulationLS) stepSums = *m_pReticulationLS;
  if (m_pReticulationQ) stepCriteria = *m_pReticulationQ;
  return engine.RunMethod(matrix, m_nObjects, m_nMethod, m_nMwOption, m_nWeightMode, weights, m_dExponentP,
                          treeDistances, m_stats, *m_pEdgeVertices, *m_pEdgeLengths, m_nEdges, m_nEngineMode,
                          m_nCriterion, m_nK, stepSums, stepCriteria, true);
}

void CKauri14Doc::RunComputation() {
  m_nStatus = 1;
  switch (m_nKind) {
    case kKindTreeReport:
    case kKindReticulogramReport:
      if (!m_pDistances) {
        m_nStatus = -1;
        break;
      }
      m_nStatus = RunEngine(*m_pDistances, *m_pTreeDistances);
      // A tree always has 2n - 3 edges. A reticulogram keeps whatever count m_nEdges holds after
      // the engine call.
      if (m_nKind == kKindTreeReport) m_nEdges = 2 * m_nObjects - 3;
      break;
    case kKindPartialReport: {
      if (!m_pDistances) {
        m_nStatus = -1;
        break;
      }
      EngineContext context(m_app.GetUi());
      CPartialMatrixTree engine(context);
      m_nStatus = engine.ReconstructWithMissing(*m_pDistances, m_nObjects, m_nMethod, *m_pTreeDistances, m_stats,
                                                *m_pEdgeVertices, *m_pEdgeLengths);
      m_nEdges = 2 * m_nObjects - 3;
      break;
    }
    case kKindPartialTransferReport:
      m_nStatus = RunPartialTransfer();
      break;
    case kKindCompleteTransferReport:
      m_nStatus = RunCompleteTransfer();
      break;
    default:
      break;
  }
  // A failed run may leave half-filled arrays, so they are dropped and later code finds null
  // pointers in place of partial results.
  if (m_nStatus == -1) FreeResults();
}

namespace {

// Puts a gene tree metric in the species' object order, as the transfer methods read the gene
// matrix, so that a gene file listing the species in another order compares tree for tree.
// Left as it is when a species has no gene row (the methods report that name).
void PermuteToSpeciesOrder(PackedDistances& gene, const ObjectNames& geneNames, const ObjectNames& speciesNames,
                           int n) {
  // row[i] is the 1-based gene row that carries the name of species i, with 0 for not found. For
  // species A, B, C and genes C, A, B it becomes 2, 3, 1. If a gene name occurs twice, the later
  // row wins.
  std::vector<int> row(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    for (int l = 1; l <= n && static_cast<std::size_t>(l) <= geneNames.size(); ++l)
      if (static_cast<std::size_t>(i) <= speciesNames.size() && geneNames[l - 1] == speciesNames[i - 1]) row[i] = l;
    // Returning before the first write leaves the gene matrix whole, not partly permuted.
    if (row[i] == 0) return;
  }
  // The loop overwrites gene in place, so the source values have to come from a copy.
  const PackedDistances old = gene;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      // The packed form is addressed with the smaller index first, so the rows are sorted. In the
      // example above, species pair (1, 3) maps to rows 2 and 1 and reads old pair (1, 2). Two
      // species sharing one name map to the same row and get distance 0.
      const int a = std::min(row[i], row[j]), b = std::max(row[i], row[j]);
      gene[PackedIndex(i, j, n)] = a == b ? 0.0 : old[PackedIndex(a, b, n)];
    }
}

}  // namespace

int CKauri14Doc::PrepareTransferTrees() {
  Ui& ui = m_app.GetUi();
  // Both the request's inputs and the arrays from AllocateResults must be present. The gene tree
  // distances are released further down, so another call needs a fresh allocation first.
  if (!m_pDistances || !m_pGeneDistances || !m_pNames || !m_pGeneNames || !m_pGeneTreeDistances || !m_pTransfers)
    return -1;
  const int n = m_nObjects;
  if (!FiniteSquares(*m_pDistances) || !FiniteSquares(*m_pGeneDistances)) {
    ui.ShowMessage(kDistancesTooLarge);
    return -1;
  }
  // Each tree is built in its matrix's unit of the transfer run: the methods' own numbers (the
  // auxiliary root object at 10000, the comparison's tolerances) then stand where they stand for
  // ordinary distances. A power of two rescales exactly, so the run gets back the same species tree.
  const TransferUnits units = TransferUnits::Of(*m_pDistances, *m_pGeneDistances);
  const PackedDistances species = units.species.InRun(*m_pDistances), gene = units.gene.InRun(*m_pGeneDistances);
  // The species and gene trees; a failed build ends the run.
  m_nEngineMode = 0;
  // The engine runs share the edge arrays and m_stats. The rooted species run comes last, so what
  // stays in the document belongs to the species tree and not to the gene tree.
  if (RunEngine(gene, *m_pGeneTreeDistances) == -1) return -1;
  if (RunEngine(species, *m_pTreeDistances) == -1) return -1;
  EngineContext context(ui);
  // This has to precede the comparison, which takes object i of both matrices to be the same
  // species.
  PermuteToSpeciesOrder(*m_pGeneTreeDistances, *m_pGeneNames, *m_pNames, n);
  m_nTopologyDistance = TopologicalDistance(context, *m_pTreeDistances, *m_pGeneTreeDistances, n);
  m_pGeneTreeDistances.reset();
  if (m_nTopologyDistance == -1) return -1;
  // Equal topologies leave no difference for a transfer to explain, so the run ends here as a
  // failure, after its message.
  if (m_nTopologyDistance == 0) {
    ui.ShowMessage(kTransferIdenticalTopologies);
    return -1;
  }
  // The species tree again, with the auxiliary root object far from every species.
  m_nEngineMode = kRunModeRooted;
  // On success the raised count stays in place for the transfer method; both callers saved n
  // beforehand and put it back. Only the failure path below restores it here.
  m_nObjects = n + 1;
  if (RunEngine(species, *m_pTreeDistances) == -1) {
    m_nObjects = n;
    return -1;
  }
  // The document keeps the tree and its fit statistics in the species matrix's user unit, as it
  // saves them.
  units.species.PackedToUser(*m_pTreeDistances);
  units.species.StatisticsToUser(m_stats);
  return 1;
}

int CKauri14Doc::RunPartialTransfer() {
  // Saved before PrepareTransferTrees raises m_nObjects; reading it afterwards would give n + 1.
  const int n = m_nObjects;
  if (PrepareTransferTrees() == -1) return -1;
  EngineContext context(m_app.GetUi());
  HgtContext hgt(context);
  CHgtPartialTransfer method(hgt);
  const int status =
      method.RunPartialTransfer(*m_pDistances, *m_pTreeDistances, *m_pGeneDistances, *m_pEdgeVertices, *m_pEdgeLengths,
                                *m_pTransfers, m_nK, m_nObjects, m_nRootEdgeA, m_nRootEdgeB, *m_pNames, *m_pGeneNames,
                                m_nOptimizationLevel);
  // Restored whatever the status, so the auxiliary root is not counted in the report or its 2n - 3
  // edges.
  m_nObjects = n;
  m_nEdges = 2 * n - 3;
  return status;
}

int CKauri14Doc::RunCompleteTransfer() {
  const int n = m_nObjects;
  if (PrepareTransferTrees() == -1) return -1;
  DisplaySettings settings;
  settings.outputChoice = m_strOutputChoice;
  settings.mapKind = m_cMapKind;
  settings.proportional = m_cProportional;
  settings.internalLabels = m_cInternalLabels;
  settings.leafNames = static_cast<char>(m_bLeafNames);
  settings.root = m_nRoot;
  settings.method = m_nMethod;
  settings.mwOption = m_nMwOption;
  settings.runMode = m_nRunMode;
  settings.criterion = m_nCriterion;
  settings.reticulationColor = m_nReticulationColor;
  settings.edgeColor = m_nEdgeColor;
  settings.objectColor = m_nObjectColor;
  settings.dataFormat = m_nDataFormat;
  // The root windows get their own copy, which stays valid when FreeResults or a later run resets
  // the document's matrix.
  auto speciesTree = std::make_shared<const PackedDistances>(*m_pTreeDistances);
  CRootChoiceWindows roots(m_app, settings, m_pDistances, m_pGeneDistances, speciesTree);

  // The run puts the gene names into the species order: a list of the document's own.
  auto geneNames = std::make_shared<ObjectNames>(*m_pGeneNames);
  CompleteTransferRequest request;
  // The request holds raw pointers. The names, gene trees and root windows are owned by members or
  // locals that outlive the call.
  request.speciesNames = m_pNames.get();
  request.geneNames = geneNames.get();
  request.criterion = m_nHgtCriterion;
  request.scenario = m_nHgtScenario;
  // These options may be -1 for not given, so the test is for greater than zero; a test for
  // nonzero would switch them on.
  request.rootInSpecies = m_bRootInSpecies > 0;
  request.rootInGene = m_bRootInGene > 0;
  request.subtreeConstraint = m_bSubtreeConstraint > 0;
  // Validation needs the gene trees, so a request without them runs unvalidated even when the
  // option is set.
  request.validation = m_nHgtValidation != 0 && m_pGeneTrees != nullptr;
  request.replicates = m_nHgtReplicates;
  request.geneTrees = m_pGeneTrees.get();
  request.rootChoice = &roots;
  request.validationThreads = m_app.m_nValidationThreads;

  EngineContext context(m_app.GetUi());
  HgtContext hgt(context);
  CHgtCompleteTransfer method(hgt);
  // The method gets a local count, so any change it makes to it does not reach m_nObjects.
  int objects = m_nObjects;
  const int status = method.RunCompleteTransfer(*m_pDistances, *m_pGeneDistances, *m_pEdgeVertices, *m_pEdgeLengths,
                                                *m_pTransfers, m_nK, objects, m_nRootEdgeA, m_nRootEdgeB, request);
  m_nObjects = n;
  m_nEdges = 2 * n - 3;
  // Leaving here keeps m_pGeneNames as requested; the list handed to the run is adopted only after
  // success.
  if (status == -1) return -1;
  m_pGeneNames = std::move(geneNames);
  m_nTransfersFound = m_nK;
  // With the gene root the trees of the scenario count the root leaf; the report names it as the
  // maps do.
  if (m_bRootInGene > 0) {
    // Builds a new list because the current one is shared and const. At most n names are copied
    // and gaps are filled with numbers: n = 4 with two names gives those two, then "3" and "4",
    // and "ROOT" lands in fifth place.
    auto names = std::make_shared<ObjectNames>(m_pNames->begin(), m_pNames->begin() + std::min<std::ptrdiff_t>(n, m_pNames->size()));
    while (static_cast<int>(names->size()) < n) names->push_back(std::to_string(names->size() + 1));
    names->push_back("ROOT");
    m_pNames = std::move(names);
    ++m_nObjects;
  }
  // Recomputed because the root leaf may have raised the count: 4 species give 5 edges, and 7 with
  // the root.
  m_nEdges = 2 * m_nObjects - 3;
  return status;
}

void CKauri14Doc::SetLargeMatrix(const std::string& path, int kind, SharedMatrix matrix, SharedNames names,
                                 int n) {
  m_strDataPath = path;
  // Any earlier listing is dropped, so a new listing has to be assigned after this call, not
  // before it.
  m_pListing.reset();
  m_nKind = kind;
  m_pDistances = std::move(matrix);
  m_pNames = std::move(names);
  m_nObjects = n;
}

void CKauri14Doc::OnEdgeColor(CommandId id) {
  if (!InColors(id, kEdgeColorFirst)) return;
  m_nEdgeColor = id - kEdgeColorFirst;
  // Other kinds store the index too, but have no coloured elements to repaint. A colour change
  // asks for a repaint and not a new layout, so dragged elements stay where they are.
  if (IsMap()) {
    m_bRedrawPending = 1;
    UpdateAllViews();
  }
}

void CKauri14Doc::OnObjectColor(CommandId id) {
  if (!InColors(id, kObjectColorFirst)) return;
  m_nObjectColor = id - kObjectColorFirst;
  if (IsMap()) {
    m_bRedrawPending = 1;
    UpdateAllViews();
  }
}

void CKauri14Doc::OnReticulationColor(CommandId id) {
  if (!InColors(id, kReticulationColorFirst)) return;
  m_nReticulationColor = id - kReticulationColorFirst;
  // Kinds 4 and 8 are the reticulogram map and the transfer map; a tree map just stores the new
  // index.
  if (m_nKind == 4 || m_nKind == 8) {
    m_bRedrawPending = 1;
    UpdateAllViews();
  }
}

CommandState CKauri14Doc::OnUpdateEdgeColor(CommandId id) const {
  return CommandState{true, id == kEdgeColorFirst + m_nEdgeColor};
}

CommandState CKauri14Doc::OnUpdateObjectColor(CommandId id) const {
  return CommandState{true, id == kObjectColorFirst + m_nObjectColor};
}

CommandState CKauri14Doc::OnUpdateReticulationColor(CommandId id) const {
  return CommandState{true, id == kReticulationColorFirst + m_nReticulationColor};
}

// --- The map ---

bool CKauri14Doc::LayOutMap(const TextMeasurer& measurer, Rect client, const std::optional<Font>& printerFont) {
  if (!IsMap()) return false;
  DeleteAllElements();
  m_dZoom = 0.0;
  m_dFitScale = 1.0;
  m_ptLayoutSize = {client.right, client.bottom};
  // A map that cannot be laid out is not tried again at every paint.
  m_bNewLayout = 0;
  m_bElementsStored = 1;
  m_bMapTooLarge = 0;
  m_bMapEdited = 0;
  m_windowFit.reset();
  if (!m_pEdgeVertices || !m_pEdgeLengths) return false;

  TreeMapInput in;
  in.edgeVertices = *m_pEdgeVertices;
  in.edgeLengths = *m_pEdgeLengths;
  in.n = m_nObjects;
  in.edgeCount = m_nEdges;
  in.root = m_nRoot;
  // A vertical map is laid out as a horizontal one marked as turned, and its axes are swapped once
  // the elements exist.
  in.mapKind = m_cMapKind == 'V' ? 'H' : m_cMapKind;
  in.turned = m_cMapKind == 'V';
  in.internalLabels = m_cInternalLabels;
  in.proportional = m_cProportional;
  in.leafNames = m_bLeafNames != 0;
  in.runMode = m_nRunMode;
  if (m_pNames) in.names = *m_pNames;
  in.validation = m_nValidation != 0 && m_pSupports != nullptr;
  if (in.validation) in.supports = *m_pSupports;
  in.documentKind = m_nKind;
  // Label boxes are measured as on the screen even for a printer page; only the room left for a
  // leaf name follows the printer's font.
  if (printerFont) {
    in.printing = true;
    in.printerFont = *printerFont;
  }

  // Declared outside the condition because the layout input keeps a pointer to it, which must stay
  // valid through DrawTree.
  const TransferArrowOptions transfers = ArrowOptions();
  if (m_nKind == kKindTransferMap) {
    in.transfers = &transfers;
    in.rootEdgeA = m_nRootEdgeA;
    in.rootEdgeB = m_nRootEdgeB;
  }
  CMyFunctionsDraw layout;
  const bool laidOut = layout.DrawTree(measurer, client, in, m_elements);
  const bool tooLarge = layout.TooLargeToDraw();
  if (!laidOut) {
    // Whatever a half-made layout left has no tree behind it.
    DeleteAllElements();
    m_bMapTooLarge = tooLarge ? 1 : 0;
    return false;
  }
  // No name pushed over its neighbours: each stays at its leaf and the fit makes room for it.
  m_elements.ReturnNamesToLeaves(m_nObjects);
  if (m_cMapKind == 'V') {
    SwapMapAxes();
    // The order matters: leaves are aligned on the swapped axes, and labels are centred once the
    // edges have their final places. A proportional map ('O') skips the alignment, which would
    // disturb its drawn edge lengths.
    if (m_cProportional != 'O') AlignLeaves();
    CenterEdgeLabels(0);
  }
  // Each pass starts from the positions and the m_dFitScale left by the one before, so the fit is
  // refined step by step.
  for (int pass = 0; pass < 4; ++pass) FitToWindow(client.right, client.bottom);
  return true;
}

CElement* CKauri14Doc::AddEdgeElement(std::unique_ptr<CElement> element) {
  return m_elements.AddEdgeElement(std::move(element), m_cMapKind);
}

CElement* CKauri14Doc::AddLabelElement(std::unique_ptr<CElement> element) {
  return m_elements.AddLabelElement(std::move(element));
}

CElement* CKauri14Doc::AddReticulationElement(std::unique_ptr<CElement> element) {
  return m_elements.AddReticulationElement(std::move(element));
}

CElement* CKauri14Doc::AddTransferElement(std::unique_ptr<CElement> element) {
  return m_elements.AddTransferElement(std::move(element));
}

void CKauri14Doc::DeleteAllElements() { m_elements.DeleteAllElements(); }

void CKauri14Doc::RelinkElements(int tag) {
  m_elements.RelinkElements(tag, RelinkOptions{m_nKind, m_cMapKind, m_nRoot, m_nValidation != 0});
}

void CKauri14Doc::OffsetElements(int dx, int dy) { m_elements.OffsetElements(dx, dy); }

void CKauri14Doc::SwapMapAxes() { m_elements.SwapMapAxes(); }

void CKauri14Doc::AlignLeaves() { m_elements.AlignLeaves(); }

void CKauri14Doc::CenterEdgeLabels(int method) { m_elements.CenterEdgeLabels(method); }

int CKauri14Doc::GetMaxX() const { return m_elements.GetMaxX(); }

int CKauri14Doc::GetMaxY() const { return m_elements.GetMaxY(); }

int CKauri14Doc::GetMinX() const { return m_elements.GetMinX(); }

int CKauri14Doc::GetMinY() const { return m_elements.GetMinY(); }

void CKauri14Doc::CenterMap(int W, int H) { m_elements.CenterMap(W, H, m_dFitScale); }

TransferArrowOptions CKauri14Doc::ArrowOptions() const {
  TransferArrowOptions options;
  if (m_pTransfers) options.transfers = *m_pTransfers;
  options.K = m_nK;
  options.shownTransfer = m_nShownTransfer;
  options.hgtValidation = m_nHgtValidation;
  return options;
}

void CKauri14Doc::AddTransferArrows() { m_elements.AddTransferArrows(ArrowOptions()); }

void CKauri14Doc::AddRootLabel() { m_elements.AddRootLabel(m_cMapKind, m_nRootEdgeA, m_nRootEdgeB); }

void CKauri14Doc::FitToWindow(int W, int H) { m_elements.FitToWindow(W, H, m_dZoom, m_dFitScale); }

void CKauri14Doc::FitExtentToWindow(int W, int H) { m_elements.FitExtentToWindow(W, H, m_dZoom, m_dFitScale); }

void CKauri14Doc::DrawElements(Surface& surface, double scale, bool printing, const CElement* picked) const {
  MapDrawOptions options;
  options.picked = picked;
  options.edgeColor = ColorFromIndex(m_nEdgeColor);
  options.objectColor = ColorFromIndex(m_nObjectColor);
  options.reticulationColor = ColorFromIndex(m_nReticulationColor);
  options.internalLabels = m_cInternalLabels;
  options.runMode = m_nRunMode;
  options.printing = printing;
  options.scale = scale;
  m_elements.DrawElements(surface, options);
}

int CKauri14Doc::MenuResource() const { return kMenuComputation; }

bool CKauri14Doc::QueryClose() {
  // A document that is unmodified, or has no result to write, closes without a question.
  if (!IsModified() || !HoldsResult()) return true;
  switch (m_app.GetUi().ShowMessage("Save changes to " + GetTitle() + "?", MessageIcon::Exclamation,
                                    MessageButtons::YesNoCancel)) {
    case MessageResult::Yes:
      // The save's own result decides, so a save that did not happen keeps the document open.
      return m_app.SaveDocumentAs(*this, false);
    case MessageResult::No:
      return true;
    default:
      return false;
  }
}

PaintedView* CKauri14Doc::CreateView() {
  m_views.push_back(std::make_unique<CKauri14View>(*this));
  // The first view becomes the active one; later views leave that choice alone. The document owns
  // the view, and the caller gets a borrowed pointer that ends with ReleaseView.
  if (m_pActiveView == nullptr) m_pActiveView = m_views.back().get();
  return m_views.back().get();
}

void CKauri14Doc::ReleaseView(PaintedView* view) {
  // Cleared before the view is destroyed, so the active pointer never refers to a deleted view. If
  // other views remain, the first of them takes over.
  if (m_pActiveView == view) m_pActiveView = nullptr;
  std::erase_if(m_views, [&](const std::unique_ptr<CKauri14View>& v) { return v.get() == view; });
  if (m_pActiveView == nullptr && !m_views.empty()) m_pActiveView = m_views.front().get();
}

CKauri14View* CKauri14Doc::ActiveView() const {
  if (m_pActiveView != nullptr) return m_pActiveView;
  return m_views.empty() ? nullptr : m_views.front().get();
}

std::optional<MapWindowFit> CKauri14Doc::WindowFitToSave() const {
  if (!IsMap() || !KeepsMapAsItStands()) return std::nullopt;
  if (m_windowFit) {
    // As read, but for a drag before the window's first paint, which edits and refits the map.
    MapWindowFit fit = *m_windowFit;
    fit.scale = m_dFitScale;
    fit.edited = m_bMapEdited != 0;
    return fit;
  }
  // Reached once no fit read from a file is pending; without a view there is no fit to save.
  const CKauri14View* view = ActiveView();
  return view != nullptr ? view->WindowFit() : std::nullopt;
}

bool CKauri14Doc::HoldsTree() const {
  // The test for fewer than 2 objects must come before the unsigned arithmetic below, where 2 * 1
  // - 3 would wrap to a huge number. For 4 objects the arrays need at least 10 vertices and 5
  // lengths.
  if (!HoldsResult() || m_nStatus == -1 || m_nObjects < 2 || !m_pEdgeVertices || !m_pEdgeLengths) return false;
  const std::size_t edges = 2 * static_cast<std::size_t>(m_nObjects) - 3;
  return m_nEdges >= static_cast<int>(edges) && m_pEdgeVertices->size() >= 2 * edges && m_pEdgeLengths->size() >= edges;
}

void CKauri14Doc::RedrawMap() {
  CRedrawMapDlg dialog;
  dialog.m_nObjects = m_nObjects;
  dialog.SetOptions(m_cMapKind, m_cInternalLabels, m_cProportional, m_bLeafNames, m_nRoot, m_nKind);
  if (m_app.GetUi().RunDialog(dialog) != DialogResult::Ok) return;
  char mapKind = m_cMapKind, internalLabels = m_cInternalLabels, proportional = m_cProportional;
  unsigned char leafNames = m_bLeafNames;
  int root = m_nRoot;
  dialog.GetOptions(mapKind, internalLabels, proportional, leafNames, root);
  // Compared before the members are overwritten. Pressing OK with nothing changed leads to a
  // repaint alone, so hand-made edits of the map survive; a real change asks for a new layout,
  // which discards them.
  const bool changed = mapKind != m_cMapKind || internalLabels != m_cInternalLabels ||
                       proportional != m_cProportional || leafNames != m_bLeafNames || root != m_nRoot;
  m_cMapKind = mapKind;
  m_cInternalLabels = internalLabels;
  m_cProportional = proportional;
  m_bLeafNames = leafNames;
  m_nRoot = root;
  if (IsMap()) m_bRedrawPending = 1;
  if (changed) m_bNewLayout = 1;
}

std::optional<CommandState> CKauri14Doc::OnUpdateDocumentCommand(CommandId id) const {
  // Colour ids are answered by the document itself before the view is asked. An empty result at
  // the end means that neither of them knows the command.
  if (InColors(id, kEdgeColorFirst)) return OnUpdateEdgeColor(id);
  if (InColors(id, kObjectColorFirst)) return OnUpdateObjectColor(id);
  if (InColors(id, kReticulationColorFirst)) return OnUpdateReticulationColor(id);
  // Nothing to save in a document without a result.
  if ((id == kFileSave || id == kFileSaveAs) && !HoldsResult()) return CommandState{};
  if (const CKauri14View* view = ActiveView()) {
    if (std::optional<CommandState> state = view->OnUpdateViewCommand(id)) return state;
  }
  return std::nullopt;
}

void CKauri14Doc::OnDocumentCommand(CommandId id) {
  if (InColors(id, kEdgeColorFirst)) OnEdgeColor(id);
  if (InColors(id, kObjectColorFirst)) OnObjectColor(id);
  if (InColors(id, kReticulationColorFirst)) OnReticulationColor(id);
  // The view receives only commands it reports a state for. The test is whether a state exists,
  // not whether it is enabled.
  if (CKauri14View* view = ActiveView(); view != nullptr && view->OnUpdateViewCommand(id).has_value()) {
    view->OnViewCommand(id);
  }
}

}  // namespace kauri
