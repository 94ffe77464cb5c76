// The method commands of the application: "Reconstruct a tree" (an open matrix, or a sequence
// file turned into distances, with bootstrap or jackknife validation of the tree's branches),
// "Reconstruct a reticulogram" and "Reconstruct a tree from partial data". Each runs its dialog,
// derives the codes that the documents keep, and hands a report document and, when a map is
// wanted, a map document their ComputeRequest.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/BoxKauriDialogRet.h"
#include "app/BoxKauriDlg.h"
#include "app/Dialog_HGT.h"
#include "app/Kauri14.h"
#include "app/PartialDlg.h"
#include "engine/MyFunctions.h"
#include "engine/ProgressDlg.h"
#include "hgt/HgtPartialTransfer.h"
#include "sequences/CalculDistances.h"
#include "sequences/Resampling.h"
#include "sequences/SequencePipeline.h"

namespace kauri {

namespace {

constexpr const char* kNoMatrixOpen = "You have to open at least one distance file before this operation";
constexpr const char* kNothingOpen = "You have to open at least one distance or sequence file before this operation";
constexpr const char* kNoInputChosen = "No input file was chosen.";
constexpr const char* kTwoMatricesNeeded = "You have to open at least two distance files before this operation";
constexpr const char* kSizesDiffer = "The size of species and gene data are different";
constexpr const char* kNamesDiffer = "Object names are different for species and gene data";
constexpr const char* kIncompleteTransferData =
    "Horizontal gene transfers need complete species and gene matrices: a missing (-99) or negative value was "
    "found. Computation is not possible.";
constexpr const char* kValidationFailed = "The branch validation was stopped: a tree could not be built from the data.";

// The values every method dialog gives, turned into the document's codes.
struct DisplayChoices {
  std::string outputChoice;
  char mapKind = 'H';
  char proportional = 'N';
  char internalLabels = 'N';
  char leafNames = 0;
  int rootAsked = 0;
};

std::string OutputChoice(bool s, bool da, bool t) {
  if (s && da) return t ? "SD+T" : "S+DA";
  if (s) return t ? "S+T" : "S";
  if (da) return t ? "DA+T" : "DA";
  return t ? "Tree" : "None";
}

DisplayChoices DeriveDisplay(const CMethodDialog& d) {
  DisplayChoices c;
  c.outputChoice = OutputChoice(d.m_bSaveStatistics != 0, d.m_bSaveDA != 0, d.m_bDrawMap != 0);
  // A later chosen radio overrides an earlier one.
  if (d.m_nMapVertical == 0) c.mapKind = 'H';
  if (d.m_nMapHorizontal == 0) c.mapKind = 'V';
  if (d.m_nMapAxial == 0) c.mapKind = 'A';
  if (d.m_nMapRadial == 0) c.mapKind = 'R';
  c.internalLabels = d.m_bLabelInternal != 0 ? 'O' : 'N';
  c.proportional = d.m_bProportionalLengths != 0 ? 'O' : 'N';
  c.leafNames = d.m_bUseLeafNames != 0 ? 1 : 0;
  c.rootAsked = d.m_nRootVertex;
  return c;
}

// The root vertex kept only when it is a vertex of a tree of n leaves.
int RootVertex(int asked, int n) { return asked >= 0 && asked <= 2 * n - 2 ? asked : 0; }

// The six distance methods in the order of their radios.
int MethodNumber(int radioIndex) {
  static constexpr int kNumbers[] = {kMethodAddtree,       kMethodNj, kMethodUnj,
                                     kMethodCircularOrder, kMethodMw, kMethodBioNj};
  // An index no radio has reaches the engine as an unknown method, which it refuses.
  return radioIndex >= 0 && radioIndex < 6 ? kNumbers[radioIndex] : 0;
}

struct WeightChoices {
  int method = 0;
  int mwOption = 1;
  int weightMode = 1;
  double p = 0.0;
};

WeightChoices DeriveWeights(const CWeightedMethodDialog& d) {
  WeightChoices w;
  w.method = MethodNumber(d.m_nMethodIndex);
  if (d.m_nMwLocal == 0) w.mwOption = 2;
  if (d.m_nMwGlobal == 0) w.mwOption = 1;
  w.weightMode = d.m_nWeightFile == 0 ? 2 : 1;
  w.p = d.m_dP;
  return w;
}

// The most reticulations a tree of n leaves can take: the pairs of its 2n-2 vertices that no tree
// edge joins.
int MaxReticulations(int n) {
  if (n < 3) return 0;
  const long long v = 2LL * n - 2;
  const long long kmax = v * (v - 1) / 2 - (2LL * n - 3);
  return static_cast<int>(std::min<long long>(kmax, INT_MAX));
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string Numbered(const char* prefix, int counter) { return prefix + std::to_string(counter); }

// The packed form of the square distances of n objects, element 0 = n.
PackedDistances PackSquare(const SquareDistances& square, int n) {
  PackedDistances packed = MakePacked(n);
  square.Pack(packed);
  return packed;
}

// The weight matrix named by the dialog when "In file" is chosen. False, after a message, when MW
// is to use it and it is not open or its size is not the data's: a weight matrix of another size
// would weigh the wrong pairs.
bool FindWeightMatrix(const CKauri14App& app, const std::string& weightName, int weightMode, int method, int n,
                      SharedMatrix& weights) {
  weights.reset();
  if (weightMode != 2) return true;
  weights = app.MatrixByName(weightName);
  if (method != kMethodMw) return true;
  if (!weights) {
    app.GetUi().ShowMessage("The weight matrix " + Trimmed(weightName) + " is not open.");
    return false;
  }
  if (weights->empty() || static_cast<int>((*weights)[0]) != n) {
    app.GetUi().ShowMessage("The weight matrix " + Trimmed(weightName) + " does not have the size of the data (" +
                            std::to_string(n) + " objects).");
    weights.reset();
    return false;
  }
  return true;
}

// The values that every request of the three commands takes from the dialog and the application.
ComputeRequest BaseRequest(const CKauri14App& app, const std::string& inputName, const DisplayChoices& display) {
  ComputeRequest r;
  r.outputChoice = display.outputChoice;
  r.mapKind = display.mapKind;
  r.proportional = display.proportional;
  r.internalLabels = display.internalLabels;
  r.leafNames = display.leafNames;
  r.runMode = 0;
  r.criterion = 0;
  r.K = 0;
  r.reticulationColor = app.m_nReticulationColor;
  r.edgeColor = app.m_nEdgeColor;
  r.objectColor = app.m_nObjectColor;
  r.inputFile = inputName;
  r.dataFormat = app.m_nDataFormat;
  r.secondFile = "";
  r.optimizationLevel = 1;
  r.validation = 0;
  r.replicates = 0;
  return r;
}

// The open matrix of the request: its distances, names, n and the root kept for n. False, after a
// message, when no matrix of that name is open.
bool TakeMatrix(const CKauri14App& app, const DisplayChoices& display, ComputeRequest& r) {
  const RegisteredMatrix* matrix = r.inputFile.empty() ? nullptr : app.FindMatrix(r.inputFile);
  if (matrix == nullptr || !matrix->matrix || matrix->matrix->empty()) {
    app.GetUi().ShowMessage(r.inputFile.empty() ? std::string(kNoInputChosen)
                                                : "The matrix " + Trimmed(r.inputFile) + " is not open.");
    return false;
  }
  r.distances = matrix->matrix;
  r.names = matrix->names;
  r.n = static_cast<int>((*matrix->matrix)[0]);
  r.root = RootVertex(display.rootAsked, r.n);
  return true;
}

// What the sequence road takes from the tree dialog.
struct SequenceTreeInput {
  std::string path;
  SequenceModelParameters model;
  int validation = 2;  // 0 bootstrap, 1 jackknife, otherwise none
  int replicates = 0;
  std::string weightName;
  int method = 0;
  int mwOption = 1;
  int weightMode = 1;
  double p = 0.0;
};

// The sequence road: the distances of the file under the dialog's model and, with validation,
// the supports of the reference tree's branches over the replicates. Fills the request's matrix,
// names, n, weights and validation values; false after a message. The validation's progress
// window is handed back open, to close once the documents are made; every other resource of the
// validation (the replicate file and its folder, the streams) is gone when this returns.
bool PrepareSequenceTree(const CKauri14App& app, const SequenceTreeInput& input, ComputeRequest& r,
                         std::unique_ptr<CProgressDlg>& progressOut) {
  Ui& ui = app.GetUi();
  std::ifstream in(input.path, std::ios::binary);
  if (!in) {
    ui.ShowMessage("Error input file..");
    return false;
  }
  int n = 0, len = 0;
  if (ReadSequenceCounts(in, n, len, ui) != 0) return false;
  if (!FindWeightMatrix(app, input.weightName, input.weightMode, input.method, n, r.weights)) return false;

  AlignedSequences data;
  if (!data.Allocate(n, len)) {
    ui.ShowMessage("Insufficient memory capacity.", MessageIcon::Stop);
    return false;
  }
  const SequenceModelParameters& model = input.model;
  const double a = model.aGiven != 0 ? model.a : -1.0;
  if (ComputeSequenceDistances(in, data, n, len, model.model, model.penalty, model.missingMode, a, false, ui) != 0)
    return false;

  // The file's own distances and names, kept before the replicates reuse the buffers.
  auto packed = std::make_shared<PackedDistances>(PackSquare(data.matrix, n));
  auto names = std::make_shared<ObjectNames>();
  for (int i = 1; i <= n; ++i)
    names->push_back(Trimmed(data.names[static_cast<std::size_t>(i)]).substr(0, kMaxSequenceName));
  r.distances = packed;
  r.names = names;
  r.n = n;
  // The names are the sequences' own, whatever layout the Data Format menu names for matrices.
  if (r.dataFormat < kNamesLowerTriangle) r.dataFormat = kPhylip;

  if (input.validation != 0 && input.validation != 1) return true;

  const int R = std::max(1, input.replicates);
  const bool bootstrap = input.validation == 0;
  auto progress = CProgressDlg::Open(ui, bootstrap ? "Computation in progress. Bootstrap method running..."
                                                   : "Computation in progress. Jackknife method running...");
  progress->Step(1000 / (R + 2));

  EngineContext context(ui);
  CMyFunctions engine(context);
  const std::span<const double> weights = r.weights ? std::span<const double>(*r.weights) : std::span<const double>();
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<std::int32_t> vertices(4 * nn + 3, 0);
  std::vector<double> lengths(2 * nn + 3, 0.0);
  PackedDistances treeMetric(nn * (nn + 1) / 2 + 1, 0.0);
  FitStatistics stats;
  auto buildTree = [&](const PackedDistances& D) {
    int edges = n;
    return engine.RunMethod(D, n, input.method, input.mwOption, input.weightMode, weights, input.p, treeMetric, stats,
                            vertices, lengths, edges, 0, 0, 0, {}, {}, false) == 1;
  };
  if (!buildTree(*packed)) {
    ui.ShowMessage(kValidationFailed);
    return false;
  }
  SplitTable reference, replicate;
  ComputeSplits(vertices, reference, n);

  ResampleRun run;
  if (app.m_resampleClock) run.clock = app.m_resampleClock;
  in.clear();
  in.seekg(0);
  run.settings.resample_input_name = input.path;
  run.settings.resample_input = &in;
  run.settings.resample_output_name = file_name_stem(input.path) + "out";
  run.settings.resample_use_bootstrap = bootstrap;
  run.settings.resample_use_jackknife = !bootstrap;
  if (resample_setup(run) != 0) {
    ui.ShowMessage(run.error.empty() ? std::string("Error output file..") : run.error);
    return false;
  }
  run.settings.resample_replicates = R;

  auto supports = std::make_shared<std::vector<int>>(static_cast<std::size_t>(std::max(0, 2 * n - 2)), 0);
  PackedDistances work = MakePacked(n);
  for (int rep = 1; rep <= R; ++rep) {
    progress->Step((rep + 1) * 1000 / (R + 2));
    if (resample_write_replicate(run) != 0) {
      ui.ShowMessage(run.error);
      return false;
    }
    std::istream& replicateIn = run.RewindOutput();
    int rn = 0, rlen = 0;
    if (ReadSequenceCounts(replicateIn, rn, rlen, ui) != 0) return false;
    // A replicate never holds more than the file's objects and sites; the buffers are sized for those.
    if (rn != n || rlen > len || rlen < 1) {
      ui.ShowMessage(kValidationFailed);
      return false;
    }
    if (ComputeSequenceDistances(replicateIn, data, rn, rlen, model.model, model.penalty, model.missingMode, a, true,
                                 ui) != 0)
      return false;
    data.matrix.Pack(work);
    if (!buildTree(work)) {
      ui.ShowMessage(kValidationFailed);
      return false;
    }
    ComputeSplits(vertices, replicate, n);
    CountMatchingSplits(reference, replicate, *supports, n);
    if (rep < R && !run.ReopenOutput()) {
      ui.ShowMessage("Error output file..");
      return false;
    }
  }
  run.RemoveOutput();
  for (int e = 1; e <= 2 * n - 3; ++e)
    (*supports)[static_cast<std::size_t>(e)] = (*supports)[static_cast<std::size_t>(e)] * 100 / R;
  progress->Step(1000);

  r.validation = bootstrap ? 1 : 2;
  r.replicates = R;
  r.supports = supports;
  progressOut = std::move(progress);
  return true;
}

// The most transfers a tree of n leaves can take: the pairs of its 2n-2 vertices that no tree
// edge joins, (2n-3)(n-2).
int MaxTransfers(int n) { return MaxReticulations(n); }

// Whether a packed matrix holds only known, non-negative values.
bool CompleteAndNonNegative(const PackedDistances& matrix) {
  for (std::size_t k = 1; k < matrix.size(); ++k) {
    if (!(matrix[k] >= 0.0)) return false;
  }
  return true;
}

// The check of a species and a gene matrix: the same size, and every species name once among the
// gene names. False after its message.
bool SameSpecies(Ui& ui, const RegisteredMatrix& species, const RegisteredMatrix& gene) {
  if (species.matrix->empty() || gene.matrix->empty() || (*species.matrix)[0] != (*gene.matrix)[0]) {
    ui.ShowMessage(kSizesDiffer);
    return false;
  }
  const ObjectNames& geneNames = gene.names ? *gene.names : ObjectNames{};
  for (const std::string& name : species.names ? *species.names : ObjectNames{}) {
    if (std::count(geneNames.begin(), geneNames.end(), name) != 1) {
      ui.ShowMessage(kNamesDiffer);
      return false;
    }
  }
  return true;
}

}  // namespace

void CKauri14App::OpenResultDocuments(ComputeRequest& request, int mapKind, const std::string& reportTitle,
                                      const std::string& mapTitle) {
  CKauri14Doc* report = NewDocument<CKauri14Doc>();
  m_pResultDoc = report;
  report->SetComputation(request);
  // A transfer run that failed opens no window: its messages said why.
  const bool failedTransfers = mapKind == kKindTransferMap && report->m_nStatus == -1;
  if (request.outputChoice != "Tree" && !failedTransfers) {
    report->SetTitle(reportTitle);
    ShowDocument(*report);
  }
  const std::string& choice = request.outputChoice;
  if (report->m_nStatus == -1 || choice == "S" || choice == "DA" || choice == "S+DA") return;

  ComputeRequest map = request;
  map.kind = mapKind;
  map.edgeVertices = report->m_pEdgeVertices;
  map.edgeLengths = report->m_pEdgeLengths;
  // A reticulogram's map draws its reticulations too; the other documents set 2n-3 themselves.
  map.edgeCount = mapKind == kKindReticulogramMap ? report->m_nEdges : request.n;
  map.validation = report->m_nValidation;
  map.replicates = report->m_nReplicates;
  map.supports = report->m_pSupports;
  if (mapKind == kKindTransferMap) {
    // The species tree with the transfers that the run kept, rooted where it was rooted.
    map.K = report->m_nK;
    map.transfers = report->m_pTransfers;
    map.optimizationLevel = 1;
    map.geneNames = nullptr;
  }
  CKauri14Doc* mapDoc = NewDocument<CKauri14Doc>();
  m_pMapDoc = mapDoc;
  mapDoc->SetComputation(map);
  if (mapKind == kKindTransferMap) {
    mapDoc->m_nRootEdgeA = report->m_nRootEdgeA;
    mapDoc->m_nRootEdgeB = report->m_nRootEdgeB;
  }
  mapDoc->SetTitle(mapTitle);
  ShowDocument(*mapDoc);
}

// --- Reconstruct a tree ---

void CKauri14App::OnReconstructTree() {
  const std::vector<std::string> matrices = CMethodDialog::ListedNames(MatrixDisplayNames());
  const int m = static_cast<int>(matrices.size());
  std::vector<std::string> sequencePaths;
  for (int i = 0; i < SequenceFileList.count && i < static_cast<int>(SequenceFileList.paths.size()); ++i) {
    const std::string& path = SequenceFileList.paths[static_cast<std::size_t>(i)];
    if (!path.empty()) sequencePaths.push_back(path);
  }
  if (m == 0 && sequencePaths.empty()) {
    m_ui.ShowMessage(kNothingOpen);
    return;
  }

  CBoxKauriDlg dialog;
  dialog.m_matrixNames = matrices;
  dialog.m_nSelectedFile = 0;
  if (const auto it = std::find(matrices.begin(), matrices.end(), m_strLastOpened); it != matrices.end()) {
    dialog.m_nSelectedFile = static_cast<int>(it - matrices.begin());
  } else if (const auto seq = std::find(sequencePaths.begin(), sequencePaths.end(), m_strLastOpened);
             seq != sequencePaths.end()) {
    dialog.m_nSelectedFile = m + static_cast<int>(seq - sequencePaths.begin());
  }
  for (const std::string& path : sequencePaths) dialog.m_sequenceNames.push_back(DisplayName(path));
  if (m_ui.RunDialog(dialog) != DialogResult::Ok) return;

  const DisplayChoices display = DeriveDisplay(dialog);
  if (display.outputChoice == "None") return;
  const WeightChoices w = DeriveWeights(dialog);
  const int runNumber = ++m_nTreeRuns;

  ComputeRequest r = BaseRequest(*this, dialog.m_strInputName, display);
  r.kind = kKindTreeReport;
  r.method = w.method;
  r.mwOption = w.mwOption;
  r.exponentP = w.p;
  r.weightMode = w.weightMode;
  r.weightFile = dialog.m_strWeightName;
  const std::string reportTitle = Numbered("Fitting_Statistics_T", runNumber);
  const std::string mapTitle = Numbered("Tree", runNumber);

  const int chosen = dialog.m_nSelectedFile;
  if (chosen >= 0 && chosen < m) {
    if (!TakeMatrix(*this, display, r)) return;
    r.edgeCount = r.n;
    if (!FindWeightMatrix(*this, dialog.m_strWeightName, w.weightMode, w.method, r.n, r.weights)) return;
    OpenResultDocuments(r, kKindTreeMap, reportTitle, mapTitle);
    return;
  }
  // The sequence files follow the matrices in the dialog's list, in the order it showed them.
  const int k = chosen - m;
  if (k < 0 || k >= static_cast<int>(sequencePaths.size())) {
    m_ui.ShowMessage(kNoInputChosen);
    return;
  }
  SequenceTreeInput input;
  input.path = sequencePaths[static_cast<std::size_t>(k)];
  input.model = dialog.m_modelParams;
  input.validation = dialog.m_nValidationIndex;
  input.replicates = dialog.m_nReplicateCount;
  input.weightName = dialog.m_strWeightName;
  input.method = w.method;
  input.mwOption = w.mwOption;
  input.weightMode = w.weightMode;
  input.p = w.p;
  std::unique_ptr<CProgressDlg> progress;
  if (!PrepareSequenceTree(*this, input, r, progress)) return;
  r.root = RootVertex(display.rootAsked, r.n);
  r.edgeCount = r.n;
  OpenResultDocuments(r, kKindTreeMap, reportTitle, mapTitle);
  if (progress) progress->ShowWindow(false);
}

// --- Reconstruct a reticulogram ---

void CKauri14App::OnReconstructReticulogram() {
  if (MatrixNameList.empty()) {
    m_ui.ShowMessage(kNoMatrixOpen);
    return;
  }
  CBoxKauriDialogRet dialog;
  dialog.m_matrixNames = CMethodDialog::ListedNames(MatrixDisplayNames());
  if (m_ui.RunDialog(dialog) != DialogResult::Ok) return;
  const DisplayChoices display = DeriveDisplay(dialog);
  if (display.outputChoice == "None") return;
  const WeightChoices w = DeriveWeights(dialog);
  const int runNumber = ++m_nReticulogramRuns;

  ComputeRequest r = BaseRequest(*this, dialog.m_strInputName, display);
  if (!TakeMatrix(*this, display, r)) return;
  if (!FindWeightMatrix(*this, dialog.m_strWeightName, w.weightMode, w.method, r.n, r.weights)) return;
  r.kind = kKindReticulogramReport;
  r.method = w.method;
  r.mwOption = w.mwOption;
  r.exponentP = w.p;
  r.weightMode = w.weightMode;
  r.edgeCount = r.n;
  r.runMode = kRunModeReticulogram;
  r.criterion = dialog.m_nStopRule == 1 ? 2 : 1;
  const int kmax = MaxReticulations(r.n);
  r.K = dialog.m_nStopRule == CBoxKauriDialogRet::kStopKIndex && dialog.m_nMaxReticulations <= kmax
            ? dialog.m_nMaxReticulations
            : kmax;
  r.weightFile = dialog.m_strWeightName;
  OpenResultDocuments(r, kKindReticulogramMap, Numbered("Fitting_Statistics_R", runNumber),
                      Numbered("Reticulogram", runNumber));
}

// --- Reconstruct a tree from partial data ---

void CKauri14App::OnReconstructTreeFromPartialData() {
  if (MatrixNameList.empty()) {
    m_ui.ShowMessage(kNoMatrixOpen);
    return;
  }
  CPartialDlg dialog;
  dialog.m_matrixNames = CMethodDialog::ListedNames(MatrixDisplayNames());
  if (m_ui.RunDialog(dialog) != DialogResult::Ok) return;
  const DisplayChoices display = DeriveDisplay(dialog);
  if (display.outputChoice == "None") return;
  const int runNumber = ++m_nPartialRuns;

  ComputeRequest r = BaseRequest(*this, dialog.m_strInputName, display);
  if (!TakeMatrix(*this, display, r)) return;
  r.kind = kKindPartialReport;
  r.method = dialog.m_nMethodIndex + 1;
  r.mwOption = 0;
  r.exponentP = 0.0;
  r.weightMode = 0;
  r.edgeCount = r.n;
  r.weightFile = dialog.m_strInputName;
  OpenResultDocuments(r, kKindPartialMap, Numbered("Fitting_Statistics_T_Miss", runNumber),
                      Numbered("Tree_Miss", runNumber));
}

// --- Partial transfers ---

void CKauri14App::OnHgtPartialTransfer() {
  if (MatrixNameList.size() < 2) {
    m_ui.ShowMessage(kTwoMatricesNeeded);
    return;
  }
  CDialog_HGT dialog;
  dialog.m_matrixNames = CMethodDialog::ListedNames(MatrixDisplayNames());
  if (m_ui.RunDialog(dialog) != DialogResult::Ok) return;
  const DisplayChoices display = DeriveDisplay(dialog);
  if (display.outputChoice == "None") return;
  const WeightChoices w = DeriveWeights(dialog);
  const int runNumber = ++m_nPartialTransferRuns;

  const RegisteredMatrix* species = FindMatrix(dialog.m_strSpeciesFile);
  const RegisteredMatrix* gene = FindMatrix(dialog.m_strGeneFile);
  for (const auto& [matrix, name] : {std::pair{species, &dialog.m_strSpeciesFile}, std::pair{gene, &dialog.m_strGeneFile}}) {
    if (matrix == nullptr || !matrix->matrix) {
      m_ui.ShowMessage(name->empty() ? std::string(kNoInputChosen) : "The matrix " + Trimmed(*name) + " is not open.");
      return;
    }
  }
  if (!SameSpecies(m_ui, *species, *gene)) return;
  if (!CompleteAndNonNegative(*species->matrix) || !CompleteAndNonNegative(*gene->matrix)) {
    m_ui.ShowMessage(kIncompleteTransferData);
    return;
  }

  ComputeRequest r = BaseRequest(*this, dialog.m_strSpeciesFile, display);
  r.kind = kKindPartialTransferReport;
  r.distances = species->matrix;
  r.names = species->names;
  r.geneDistances = gene->matrix;
  r.geneNames = gene->names;
  r.secondFile = dialog.m_strGeneFile;
  r.n = static_cast<int>((*species->matrix)[0]);
  r.root = 0;
  r.edgeCount = r.n;
  r.method = w.method;
  r.mwOption = w.mwOption;
  r.exponentP = w.p;
  r.weightMode = w.weightMode;
  r.weightFile = dialog.m_strWeightName;
  if (!FindWeightMatrix(*this, dialog.m_strWeightName, w.weightMode, w.method, r.n, r.weights)) return;
  r.K = std::min(dialog.m_nK, MaxTransfers(r.n));
  r.optimizationLevel = std::max(0, RefittingPasses(dialog.m_strOptimizationLevel));
  OpenResultDocuments(r, kKindTransferMap, Numbered("Fitting_Statistics_TLG", runNumber),
                      Numbered("Species_Tree_with_Gene_Transfers", runNumber));
}

}  // namespace kauri
