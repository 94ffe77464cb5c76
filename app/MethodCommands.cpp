// The method commands of the application: "Reconstruct a tree" (an open matrix, or a sequence
// file turned into distances, with bootstrap or jackknife validation of the tree's branches),
// "Reconstruct a reticulogram" and "Reconstruct a tree from partial data". Each runs its dialog,
// derives the codes that the documents keep, and hands a report document and, when a map is
// wanted, a map document their ComputeRequest.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/BoxKauriDialogRet.h"
#include "app/BoxKauriDlg.h"
#include "app/Dialog_HGT.h"
#include "app/Dialog_HGT_Complete.h"
#include "hgt/TransferDialogs.h"
#include "app/Kauri14.h"
#include "app/PartialDlg.h"
#include "engine/MyFunctions.h"
#include "engine/NewickText.h"
#include "engine/ProgressDlg.h"
#include "hgt/HgtPartialTransfer.h"
#include "hgt/TransferInput.h"
#include "platform/FileRead.h"
#include "sequences/CalculDistances.h"
#include "sequences/Resampling.h"
#include "sequences/SequencePipeline.h"

namespace kauri {

namespace {

constexpr const char* kNoMatrixOpen = "You have to open at least one distance file before this operation";
constexpr const char* kNothingOpen = "You have to open at least one distance or sequence file before this operation";
constexpr const char* kNoInputChosen = "No input file was chosen.";
constexpr const char* kTwoMatricesNeeded = "You have to open at least two distance files before this operation";
constexpr const char* kSizesDiffer = kTransferSizesDiffer;
constexpr const char* kNamesDiffer = kTransferNamesDiffer;
constexpr const char* kIncompleteTransferData = kTransferIncompleteData;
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

// False, after a message that names `command`, when the request's matrix holds a missing value
// (-99): the distance methods would take it as a distance of 0. Only the partial-data command
// reads such a matrix; other negative values are taken as 0, as the methods take them.
bool RefuseMissingValues(const CKauri14App& app, const ComputeRequest& r, const char* command) {
  const ObjectPair pair = FirstMissingPair(*r.distances, r.n);
  if (!pair.Found()) return false;
  auto name = [&](int object) {
    const std::size_t k = static_cast<std::size_t>(object) - 1;
    return r.names && k < r.names->size() ? (*r.names)[k] : std::to_string(object);
  };
  app.GetUi().ShowMessage(std::string("\"") + command + "\" cannot use the matrix " + Trimmed(r.inputFile) +
                          ": it holds missing values (-99), such as the distance between " + name(pair.i) + " and " +
                          name(pair.j) +
                          ". A matrix with missing values is read by \"Reconstruct a tree from partial data\".");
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

// A sequence file being read: its stream, counts and buffers.
struct SequenceInput {
  std::unique_ptr<TextFileStream> file;
  int n = 0;
  int len = 0;
  AlignedSequences data;
  SequenceModelParameters model;
  double a = -1.0;
  std::optional<bool> nucleotide;  // the file's data type, which its replicates keep
};

// The distances of the file under `model`, warnings shown: its packed matrix and trimmed names.
// `checkCount` sees n before anything is allocated and may refuse it. False after a message.
bool ReadSequenceDistances(const CKauri14App& app, const std::string& path, const SequenceModelParameters& model,
                           SequenceInput& s, SharedMatrix& distances, SharedNames& names,
                           const std::function<bool(int)>& checkCount = nullptr) {
  Ui& ui = app.GetUi();
  s.file = std::make_unique<TextFileStream>(path);
  if (!*s.file) {
    ui.ShowMessage(WithReadFault("Error input file..", s.file->Fault()));
    return false;
  }
  if (ReadSequenceCounts(*s.file, s.n, s.len, ui) != 0) return false;
  if (checkCount && !checkCount(s.n)) return false;
  if (!s.data.Allocate(s.n, s.len)) {
    ui.ShowMessage("Insufficient memory capacity.", MessageIcon::Stop);
    return false;
  }
  s.model = model;
  s.a = model.aGiven != 0 ? model.a : -1.0;
  // A large file gets a window whose Cancel stops the reading and the model.
  EngineContext context(ui);
  const std::unique_ptr<CProgressDlg> progress = OpenDistancesProgress(ui, context, s.n, s.len, model.model);
  if (ComputeSequenceDistances(*s.file, s.data, s.n, s.len, model.model, model.penalty, model.missingMode, s.a, false,
                               ui, 0, &s.nucleotide, &context) != 0)
    return false;
  if (progress) progress->Step(1000);
  // The file's own distances and names, kept before the replicates reuse the buffers.
  distances = std::make_shared<PackedDistances>(PackSquare(s.data.matrix, s.n));
  auto trimmed = std::make_shared<ObjectNames>();
  for (int i = 1; i <= s.n; ++i)
    trimmed->push_back(Trimmed(s.data.names[static_cast<std::size_t>(i)]).substr(0, kMaxSequenceName));
  names = std::move(trimmed);
  return true;
}

// The R bootstrap or jackknife replicates of the file read into `s`: each replicate's distances
// (warnings suppressed) in s.data.matrix, then each(rep); the bar at (rep + 1) 1000 / (R + 2)
// before each. The drawing, the reading and the distances look at the window of `context` as
// they go. False after a message, or when `each` returns false (after its own). The replicate
// file is gone when this returns, whatever the way out (a cancel included).
bool ForEachReplicate(const CKauri14App& app, const std::string& path, SequenceInput& s, bool bootstrap, int R,
                      CProgressDlg& progress, EngineContext& context, const std::function<bool(int)>& each) {
  Ui& ui = app.GetUi();
  ResampleRun run;
  if (app.m_resampleClock) run.clock = app.m_resampleClock;
  run.run = &context;
  s.file->clear();
  s.file->seekg(0);
  run.settings.resample_input_name = path;
  run.settings.resample_input = s.file.get();
  run.settings.resample_output_name = file_name_stem(path) + "out";
  run.settings.resample_use_bootstrap = bootstrap;
  run.settings.resample_use_jackknife = !bootstrap;
  if (resample_setup(run) != 0) {
    ui.ShowMessage(run.error.empty() ? std::string("Error output file..") : run.error);
    return false;
  }
  run.settings.resample_replicates = R;
  const SequenceModelParameters& model = s.model;
  for (int rep = 1; rep <= R; ++rep) {
    progress.Step((rep + 1) * 1000 / (R + 2));
    if (resample_write_replicate(run) != 0) {
      ui.ShowMessage(run.error);
      return false;
    }
    std::istream& replicateIn = run.RewindOutput();
    int rn = 0, rlen = 0;
    if (ReadSequenceCounts(replicateIn, rn, rlen, ui) != 0) return false;
    // A replicate never holds more than the file's objects and sites; the buffers are sized for those.
    if (rn != s.n || rlen > s.len || rlen < 1) {
      ui.ShowMessage(kValidationFailed);
      return false;
    }
    if (ComputeSequenceDistances(replicateIn, s.data, rn, rlen, model.model, model.penalty, model.missingMode, s.a,
                                 true, ui, 0, &s.nucleotide, &context) != 0)
      return false;
    if (!each(rep)) return false;
    if (rep < R && !run.ReopenOutput()) {
      ui.ShowMessage("Error output file..");
      return false;
    }
  }
  run.RemoveOutput();
  return true;
}

// The sequence road: the distances of the file under the dialog's model and, with validation,
// the supports of the reference tree's branches over the replicates. Fills the request's matrix,
// names, n, weights and validation values; false after a message. Every resource of the
// validation (its progress window, the replicate file and its folder, the streams) is gone when
// this returns: the report's run shows a window of its own, and no Cancel shows that nothing reads.
bool PrepareSequenceTree(const CKauri14App& app, const SequenceTreeInput& input, ComputeRequest& r) {
  Ui& ui = app.GetUi();
  SequenceInput s;
  if (!ReadSequenceDistances(app, input.path, input.model, s, r.distances, r.names, [&](int n) {
        return FindWeightMatrix(app, input.weightName, input.weightMode, input.method, n, r.weights);
      }))
    return false;
  const int n = s.n;
  r.n = n;
  // The names are the sequences' own, whatever layout the Data Format menu names for matrices.
  if (r.dataFormat < kNamesLowerTriangle) r.dataFormat = kPhylip;

  if (input.validation != 0 && input.validation != 1) return true;

  const int R = std::max(1, input.replicates);
  const bool bootstrap = input.validation == 0;
  auto progress = CProgressDlg::Open(ui, bootstrap ? "Computation in progress. Bootstrap method running..."
                                                   : "Computation in progress. Jackknife method running...");
  progress->Step(1000 / (R + 2));

  // The replicates' trees show no progress of their own; their long loops look at this window.
  EngineContext context(ui);
  context.progressDlg = progress.get();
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
  if (!buildTree(*r.distances)) {
    ui.ShowMessage(kValidationFailed);
    return false;
  }
  SplitTable reference, replicate;
  ComputeSplits(vertices, reference, n, &context);

  auto supports = std::make_shared<std::vector<int>>(static_cast<std::size_t>(std::max(0, 2 * n - 2)), 0);
  PackedDistances work = MakePacked(n);
  const bool done = ForEachReplicate(app, input.path, s, bootstrap, R, *progress, context, [&](int) {
    s.data.matrix.Pack(work);
    if (!buildTree(work)) {
      ui.ShowMessage(kValidationFailed);
      return false;
    }
    ComputeSplits(vertices, replicate, n, &context);
    CountMatchingSplits(reference, replicate, *supports, n, &context);
    return true;
  });
  if (!done) return false;
  for (int e = 1; e <= 2 * n - 3; ++e)
    (*supports)[static_cast<std::size_t>(e)] = (*supports)[static_cast<std::size_t>(e)] * 100 / R;
  progress->Step(1000);

  r.validation = bootstrap ? 1 : 2;
  r.replicates = R;
  r.supports = supports;
  return true;
}

// The most transfers a tree of n leaves can take: the pairs of its 2n-2 vertices that no tree
// edge joins, (2n-3)(n-2).
int MaxTransfers(int n) { return MaxReticulations(n); }

// The check of a species and a gene matrix: the same size, no name twice in either, and every
// species name once among the gene names. False after its message.
bool SameSpecies(Ui& ui, const SharedMatrix& speciesMatrix, const SharedNames& speciesNames,
                 const SharedMatrix& geneMatrix, const SharedNames& gene) {
  if (!speciesMatrix || !geneMatrix || speciesMatrix->empty() || geneMatrix->empty() ||
      (*speciesMatrix)[0] != (*geneMatrix)[0]) {
    ui.ShowMessage(kSizesDiffer);
    return false;
  }
  const ObjectNames& geneNames = gene ? *gene : ObjectNames{};
  for (const auto& [names, data] : {std::pair{speciesNames.get(), "species"}, std::pair{gene.get(), "gene"}}) {
    if (const std::string* twice = names != nullptr ? DuplicatedName(*names) : nullptr) {
      ui.ShowMessage(DuplicatedNameMessage(*twice, data));
      return false;
    }
  }
  for (const std::string& name : speciesNames ? *speciesNames : ObjectNames{}) {
    if (std::count(geneNames.begin(), geneNames.end(), name) != 1) {
      ui.ShowMessage(kNamesDiffer);
      return false;
    }
  }
  return true;
}

// What the dialogs with a combined input list offer: the listed matrices, then the open sequence
// files, and the entry to preselect (the input opened last, else the first).
struct OpenInputs {
  std::vector<std::string> matrices;
  std::vector<std::string> sequencePaths;
  int preselected = 0;
};

OpenInputs ListOpenInputs(const CKauri14App& app) {
  OpenInputs inputs;
  inputs.matrices = CMethodDialog::ListedNames(app.MatrixDisplayNames());
  const SequenceFiles& files = app.SequenceFileList;
  for (int i = 0; i < files.count && i < static_cast<int>(files.paths.size()); ++i) {
    const std::string& path = files.paths[static_cast<std::size_t>(i)];
    if (!path.empty()) inputs.sequencePaths.push_back(path);
  }
  const std::vector<std::string>& matrices = inputs.matrices;
  const std::vector<std::string>& paths = inputs.sequencePaths;
  if (const auto it = std::find(matrices.begin(), matrices.end(), app.m_strLastOpened); it != matrices.end()) {
    inputs.preselected = static_cast<int>(it - matrices.begin());
  } else if (const auto seq = std::find(paths.begin(), paths.end(), app.m_strLastOpened); seq != paths.end()) {
    inputs.preselected = static_cast<int>(matrices.size()) + static_cast<int>(seq - paths.begin());
  }
  return inputs;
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
  const OpenInputs inputs = ListOpenInputs(*this);
  const std::vector<std::string>& matrices = inputs.matrices;
  const std::vector<std::string>& sequencePaths = inputs.sequencePaths;
  const int m = static_cast<int>(matrices.size());
  if (m == 0 && sequencePaths.empty()) {
    m_ui.ShowMessage(kNothingOpen);
    return;
  }

  CBoxKauriDlg dialog;
  dialog.m_matrixNames = matrices;
  dialog.m_nSelectedFile = inputs.preselected;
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
    if (!TakeMatrix(*this, display, r) || RefuseMissingValues(*this, r, "Reconstruct a tree")) return;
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
  if (!PrepareSequenceTree(*this, input, r)) return;
  r.root = RootVertex(display.rootAsked, r.n);
  r.edgeCount = r.n;
  OpenResultDocuments(r, kKindTreeMap, reportTitle, mapTitle);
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
  if (!TakeMatrix(*this, display, r) || RefuseMissingValues(*this, r, "Reconstruct a reticulogram")) return;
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
  if (!SameSpecies(m_ui, species->matrix, species->names, gene->matrix, gene->names)) return;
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

// --- Complete transfers ---

namespace {

// The transfer Newick reader of the validation takes at most this many species.
constexpr int kMaxValidatedSpecies = 10000;

// Whether a name comes back unchanged from the Newick text of a replicate gene tree, where it is
// quoted when it holds a character the text gives a meaning to: not empty, at most 50 characters,
// and no blank (read back as '_') or line break.
bool NewickSafeName(const std::string& name) {
  return !name.empty() && name.size() <= 50 && name.find_first_of(" \t\r\n") == std::string::npos;
}

// One side of a complete-transfer run: an open matrix, or the distances of a sequence file.
struct TransferData {
  SharedMatrix matrix;
  SharedNames names;
};

// The gene trees of the R replicates of the gene sequence file read into `s`, as Newick texts
// named with the file's own names. False after a message; the replicate file and the progress
// window are gone when this returns.
bool ReplicateGeneTrees(const CKauri14App& app, const std::string& path, SequenceInput& s, const ObjectNames& names,
                        bool bootstrap, int R, std::vector<std::string>& trees) {
  Ui& ui = app.GetUi();
  const int n = s.n;
  if (n > kMaxValidatedSpecies) {
    ui.ShowMessage("The validation of transfers takes at most " + std::to_string(kMaxValidatedSpecies) +
                   " species; the gene data hold " + std::to_string(n) + ".");
    return false;
  }
  for (const std::string& name : names) {
    if (!NewickSafeName(name)) {
      ui.ShowMessage("The sequence \"" + name +
                     "\" cannot be named in the Newick text of a replicate gene tree: a name used in the validation "
                     "may not be empty, longer than 50 characters or hold blanks.");
      return false;
    }
  }
  auto progress = CProgressDlg::Open(ui, bootstrap ? "Computation in progress. Generating bootstrap sequences ..."
                                                   : "Computation in progress. Generating jackknife sequences ...");
  progress->Step(1000 / (R + 2));
  // The replicates' trees show no progress of their own; their long loops look at this window.
  EngineContext context(ui);
  context.progressDlg = progress.get();
  CMyFunctions engine(context);
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<std::int32_t> vertices(4 * nn + 3, 0);
  std::vector<double> lengths(2 * nn + 3, 0.0);
  SquareDistances metric(n + 1);
  trees.clear();
  trees.reserve(static_cast<std::size_t>(R));
  return ForEachReplicate(app, path, s, bootstrap, R, *progress, context, [&](int rep) {
    std::string text;
    if (engine.BuildNjTree(s.data.matrix, metric, n) != 1 ||
        engine.BuildEdgesFromTreeMetric(metric, vertices, lengths, n) != 1 ||
        !CKauri14App::WriteNewickTree(text, lengths, vertices, names, n)) {
      ui.ShowMessage("The gene tree of replicate " + std::to_string(rep) + " could not be written as a Newick text.");
      return false;
    }
    trees.push_back(std::move(text));
    return true;
  });
}

// `names` with "ROOT" as name n + 1.
SharedNames WithRootName(const SharedNames& names, int n) {
  auto list = std::make_shared<ObjectNames>();
  if (names) list->assign(names->begin(), names->begin() + std::min<std::ptrdiff_t>(n, names->size()));
  while (static_cast<int>(list->size()) < n) list->push_back(std::to_string(list->size() + 1));
  list->push_back("ROOT");
  return list;
}

}  // namespace

void CKauri14App::OnHgtCompleteTransfer() {
  const OpenInputs inputs = ListOpenInputs(*this);
  const int m = static_cast<int>(inputs.matrices.size());
  if (m == 0 && inputs.sequencePaths.empty()) {
    m_ui.ShowMessage(kNothingOpen);
    return;
  }
  CDialog_HGT_Complete dialog;
  dialog.m_matrixNames = inputs.matrices;
  dialog.m_speciesIndex = inputs.preselected;
  for (const std::string& path : inputs.sequencePaths) dialog.m_seqFileNames.push_back(DisplayName(path));
  if (m_ui.RunDialog(dialog) != DialogResult::Ok) return;

  DisplayChoices display = DeriveDisplay(dialog);
  display.outputChoice = OutputChoice(dialog.m_bSaveStatistics != 0, false, dialog.m_bDrawMap != 0);
  if (display.outputChoice == "None") return;
  const int runNumber = ++m_nCompleteTransferRuns;

  const int validation = dialog.m_validation;
  const bool validate = validation == 0 || validation == 1;
  const int R = std::max(1, dialog.m_replicates);
  std::vector<std::string> trees;
  bool validated = false;
  // Species data first, then gene data (with the validation of a gene sequence file).
  auto take = [&](int index, const std::string& text, bool gene, TransferData& data,
                  const TransferData* species) -> bool {
    if (index >= 0 && index < m) {
      const RegisteredMatrix* matrix = text.empty() ? nullptr : FindMatrix(text);
      if (matrix == nullptr || !matrix->matrix || matrix->matrix->empty()) {
        m_ui.ShowMessage(text.empty() ? std::string(kNoInputChosen) : "The matrix " + Trimmed(text) + " is not open.");
        return false;
      }
      data.matrix = matrix->matrix;
      data.names = matrix->names;
      return true;
    }
    const int k = index - m;
    if (k < 0 || k >= static_cast<int>(inputs.sequencePaths.size())) {
      m_ui.ShowMessage(kNoInputChosen);
      return false;
    }
    const std::string& path = inputs.sequencePaths[static_cast<std::size_t>(k)];
    SequenceInput s;
    if (!ReadSequenceDistances(*this, path, dialog.m_model, s, data.matrix, data.names)) return false;
    if (!gene || !validate) return true;
    if (!SameSpecies(m_ui, species->matrix, species->names, data.matrix, data.names)) return false;
    if (!ReplicateGeneTrees(*this, path, s, *data.names, validation == 0, R, trees)) return false;
    validated = true;
    return true;
  };
  TransferData species, gene;
  if (!take(dialog.m_speciesIndex, dialog.m_strSpeciesFile, false, species, nullptr)) return;
  if (!take(dialog.m_geneIndex, dialog.m_strGeneFile, true, gene, &species)) return;
  if (!SameSpecies(m_ui, species.matrix, species.names, gene.matrix, gene.names)) return;
  if (!CompleteAndNonNegative(*species.matrix) || !CompleteAndNonNegative(*gene.matrix)) {
    m_ui.ShowMessage(kIncompleteTransferData);
    return;
  }

  ComputeRequest r = BaseRequest(*this, dialog.m_strSpeciesFile, display);
  r.kind = kKindCompleteTransferReport;
  r.method = kMethodNj;
  r.mwOption = 1;
  r.exponentP = 0.0;
  r.weightMode = 1;
  r.distances = species.matrix;
  r.names = species.names;
  r.geneDistances = gene.matrix;
  r.geneNames = gene.names;
  r.secondFile = dialog.m_strGeneFile;
  r.weightFile = "";
  r.n = static_cast<int>((*species.matrix)[0]);
  // Sequence names follow the sequence file, whatever layout the Data Format menu names.
  if (r.dataFormat < kNamesLowerTriangle && (dialog.m_speciesIsSequence || dialog.m_geneIsSequence))
    r.dataFormat = kPhylip;
  r.root = 0;
  r.edgeCount = r.n;
  r.K = std::min(dialog.m_K, MaxTransfers(r.n));
  r.optimizationLevel = 0;
  r.hgtCriterion = dialog.m_criterion;
  r.hgtScenario = dialog.m_scenario;
  r.rootInSpecies = dialog.m_speciesRoot;
  r.rootInGene = dialog.m_geneRoot;
  r.subtreeConstraint = dialog.m_subtreeConstraint;
  r.hgtValidation = validated ? (validation == 0 ? 1 : 2) : 0;
  r.hgtReplicates = dialog.m_replicates;
  if (validated) r.geneTrees = std::make_shared<const std::vector<std::string>>(std::move(trees));

  CKauri14Doc* report = NewDocument<CKauri14Doc>();
  m_pResultDoc = report;
  report->SetComputation(r);
  if (dialog.m_geneRoot != 0) report->m_nShownTransfer = report->m_nK;
  const std::string& choice = r.outputChoice;
  if (report->m_nStatus == -1) return;
  if (choice != "Tree") {
    report->SetTitle(Numbered("Fitting_Statistics_TLG", runNumber));
    ShowDocument(*report);
  }
  if (choice == "S" || choice == "DA" || choice == "S+DA") return;

  const int H = report->m_nK;
  const int n = r.n;
  const bool multiple = dialog.m_scenario == 1;
  // With the gene root every tree of the scenario carries the root leaf.
  const bool withRoot = dialog.m_geneRoot != 0;
  auto mapRequest = [&]() {
    ComputeRequest map = r;
    map.kind = kKindTransferMap;
    map.n = withRoot ? n + 1 : n;
    map.names = withRoot ? WithRootName(r.names, n) : r.names;
    map.geneNames = nullptr;
    map.root = withRoot ? n + 1 : report->m_nRootEdgeA;
    map.edgeCount = report->m_nEdges;
    map.K = H;
    map.transfers = report->m_pTransfers;
    map.optimizationLevel = 1;
    map.hgtCriterion = map.hgtScenario = map.rootInSpecies = map.rootInGene = map.subtreeConstraint = -1;
    map.hgtValidation = report->m_nHgtValidation;
    map.hgtReplicates = 0;
    map.geneTrees = nullptr;
    map.transfersFound = H;
    return map;
  };
  auto open = [&](ComputeRequest& map, int rootA, int rootB, int number) {
    CKauri14Doc* doc = NewDocument<CKauri14Doc>();
    m_pMapDoc = doc;
    doc->SetComputation(map);
    doc->m_nRootEdgeA = rootA;
    doc->m_nRootEdgeB = rootB;
    doc->SetTitle(Numbered("Species_Tree_with_Gene_Transfers", number));
    ShowDocument(*doc);
  };
  if (!multiple) {
    // One map per step: the tree after m transfers with the arrow of transfer m + 1.
    for (int step = 0; step < H && report->m_pTransfers && step < static_cast<int>(report->m_pTransfers->size());
         ++step) {
      const TransferRecord& record = (*report->m_pTransfers)[static_cast<std::size_t>(step)];
      ComputeRequest map = mapRequest();
      map.edgeVertices = std::make_shared<std::vector<std::int32_t>>(record.treeVertices);
      map.edgeLengths = std::make_shared<std::vector<double>>(record.treeLengths);
      map.shownTransfer = step;
      open(map, record.rootEdgeA, record.rootEdgeB, runNumber + step);
    }
    m_nCompleteTransferRuns += H;
    return;
  }
  ComputeRequest map = mapRequest();
  map.edgeVertices = report->m_pEdgeVertices;
  map.edgeLengths = report->m_pEdgeLengths;
  map.shownTransfer = -1;
  open(map, report->m_nRootEdgeA, report->m_nRootEdgeB, runNumber);
}

void CKauri14App::OnHgtTransferType() {
  CFormTypeHGTTransfert dialog;
  dialog.m_allowPartial = !MatrixNameList.empty();
  if (m_ui.RunDialog(dialog) != DialogResult::Ok) return;
  if (dialog.m_transferType == 0) {
    OnHgtCompleteTransfer();
  } else {
    OnHgtPartialTransfer();
  }
}

bool CKauri14App::WriteNewickTree(std::string& text, std::span<const double> lengths,
                                  std::span<const std::int32_t> edges, const std::vector<std::string>& names, int n) {
  text.clear();
  if (n < 3) return false;
  const int E = 2 * n - 3, V = 2 * n - 2;
  if (edges.size() < 2 * static_cast<std::size_t>(E) || lengths.size() < static_cast<std::size_t>(E) ||
      names.size() < static_cast<std::size_t>(n))
    return false;
  const auto at = [](int v) { return static_cast<std::size_t>(v); };
  std::vector<int> degree(at(V) + 1, 0), parent(at(V) + 1, 0), firstChild(at(V) + 1, 0), nextSibling(at(V) + 1, 0);
  std::vector<char> mark(at(V) + 1, 0);
  std::vector<double> above(at(V) + 1, 0.0);
  for (int i = 1; i <= E; ++i) {
    const int u = edges[2 * at(i) - 2], v = edges[2 * at(i) - 1];
    if (u < 1 || u > V || v < 1 || v > V || u == v) return false;
  }
  for (int v = 1; v <= V; ++v) degree[at(v)] = v <= n ? 1 : 3;
  // Peeling: leaves hang from their neighbours until one edge joins the last two.
  int root = 0;
  while (root == 0) {
    std::fill(mark.begin(), mark.end(), 0);
    bool peeled = false;
    for (int i = 1; i <= E && root == 0; ++i) {
      const int u = edges[2 * at(i) - 2], v = edges[2 * at(i) - 1];
      if (mark[at(u)] || mark[at(v)]) continue;
      const int du = degree[at(u)], dv = degree[at(v)];
      if (du == 1 && dv > 1) {
        parent[at(u)] = v;
        above[at(u)] = lengths[at(i) - 1];
      } else if (dv == 1 && du > 1) {
        parent[at(v)] = u;
        above[at(v)] = lengths[at(i) - 1];
      } else if (du == 1 && dv == 1) {
        parent[at(u)] = v;
        above[at(u)] = lengths[at(i) - 1];
        root = v;
      } else {
        continue;
      }
      --degree[at(u)];
      --degree[at(v)];
      mark[at(u)] = mark[at(v)] = 1;
      peeled = true;
    }
    // Edges that form no tree would peel for ever.
    if (root == 0 && !peeled) return false;
  }
  // A leaf left as the root hangs from its only neighbour instead, which becomes the root: the
  // text then holds every leaf.
  if (root <= n) {
    int child = 0;
    for (int v = 1; v <= V; ++v)
      if (v != root && parent[at(v)] == root) child = v;
    if (child == 0) return false;
    parent[at(root)] = child;
    above[at(root)] = above[at(child)];
    parent[at(child)] = 0;
    above[at(child)] = 0.0;
    root = child;
  }
  // Children in increasing number.
  std::vector<int> lastChild(at(V) + 1, 0);
  for (int v = 1; v <= V; ++v) {
    if (v == root) continue;
    const int p = parent[at(v)];
    if (p < 1 || p > V) return false;
    if (firstChild[at(p)] == 0) {
      firstChild[at(p)] = v;
    } else {
      nextSibling[at(lastChild[at(p)])] = v;
    }
    lastChild[at(p)] = v;
  }
  // The walk.
  std::vector<char> visited(at(V) + 1, 0);
  auto label = [&](int v) {
    return (v <= n ? NewickLabel(names[at(v) - 1]) : std::string()) + ":" + NewickLength(above[at(v)]);
  };
  int cur = root;
  long long steps = 0;
  while (++steps <= 4LL * V + 4) {
    const int child = firstChild[at(cur)];
    if (child != 0 && !visited[at(child)]) {
      text += '(';
      visited[at(child)] = 1;
      cur = child;
    } else if (nextSibling[at(cur)] != 0) {
      text += label(cur) + ',';
      cur = nextSibling[at(cur)];
      visited[at(cur)] = 1;
    } else if (parent[at(cur)] != 0) {
      text += label(cur) + ')';
      cur = parent[at(cur)];
    } else {
      text += ';';
      return true;
    }
  }
  text.clear();
  return false;
}

}  // namespace kauri
