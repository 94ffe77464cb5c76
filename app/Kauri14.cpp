/*
 * Carries a menu command or file path through to an open document. Commands enter at OnCommand,
 * which marks the current state, lets the active document take the command first and otherwise
 * calls a handler here. Paths enter at OpenDocumentFile, which tries the matrix reader and then
 * the saved form; File Open first sorts out sequence files. New documents are appended to
 * m_documents, filled, titled and only then shown, and they stay there until OnDocumentClosed. The
 * pointers to the documents created last own nothing and must be cleared or restored whenever a
 * document goes.
 */
#include "app/Kauri14.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "alignment/FormAlignment.h"
#include "app/CommandIds.h"
#include "app/FormCalcDistView.h"
#include "app/FormKauriView.h"
#include "app/ListingText.h"
#include "app/UserGuide.h"
#include "platform/Archive.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/RunStop.h"
#include "sequences/CalcDistDlg.h"

#ifndef KAURI_VERSION
// Only a fallback: a build that defines KAURI_VERSION itself decides the text that VersionLine
// shows.
#define KAURI_VERSION "0.1"
#endif

namespace kauri {

using namespace cmd;

namespace {

// The upper bound is excluded: with first 32817 and count 6, id 32822 is accepted and 32823 is
// not.
bool InRange(CommandId id, CommandId first, int count) { return id >= first && id < first + count; }

// "File %s was not found", and on its next line what the path names or why it cannot be read
// when it is there.
std::string NotFound(const std::string& path, const ReadFault& fault) {
  return WithReadFault("File " + path + " was not found", fault);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What Save As proposes: the document's own file, else its title up to the first character that
// cannot stand in a file name, with the extension of saved documents.
std::string ProposedSaveName(const CKauri14Doc& doc) {
  if (!doc.GetPathName().empty()) return doc.GetPathName();
  std::string name = doc.GetTitle();
  // The title "Tree from the Newick file: /data/a.nwk" is cut at its colon and becomes "Tree from
  // the Newick file.kri".
  const std::size_t bad = name.find_first_of("/\\:*?\"<>|#%;");
  if (bad != std::string::npos) name.resize(bad);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // Reached when the title is empty, starts with a forbidden character, or has only blanks and
  // dots before one; the proposal is then "Kauri.kri".
  if (name.empty()) name = CKauri14App::kProgramName;
  const std::string extension = ".kri";
  // The length test must come first: for a shorter name the subtraction would wrap round and
  // compare would throw.
  if (name.size() < extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    name += extension;
  }
  return name;
}

// An integer at `at` after white space, as the C conversion reads it; false when none is there.
bool ReadInt(const std::string& text, std::size_t& at, long& value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= text.size()) return false;
  const char* begin = text.c_str() + at;
  char* end = nullptr;
  // On "12 340" the first call gives 12 and leaves `at` at 2, and the second gives 340 and leaves
  // it at 6. When no digits follow, `value` has already been overwritten with 0 and `at` stays
  // before the offending character.
  value = std::strtol(begin, &end, 10);
  if (end == begin) return false;
  at += static_cast<std::size_t>(end - begin);
  return true;
}

}  // namespace

// Without a store from the caller, m_settings refers to the member m_ownSettings. That member is
// declared before the reference in the class, so it is already constructed when it is bound here.
CKauri14App::CKauri14App(Ui& ui, Settings* settings)
    : m_ui(ui), m_settings(settings != nullptr ? *settings : m_ownSettings) {}

CKauri14App::~CKauri14App() {
  // Documents refer to the application while they go.
  m_pResultDoc = m_pMapDoc = nullptr;
  m_pMatrixGridDoc = nullptr;
  m_pTextGridDoc = nullptr;
  // The list is moved out before the documents are destroyed, so a document that calls back finds
  // an empty list rather than one being torn down. The other members still exist at this point,
  // since they are destroyed after this body ends.
  std::vector<std::unique_ptr<ChildDocument>> documents = std::move(m_documents);
  documents.clear();
}

bool CKauri14App::InitInstance(MainWindow& window, const std::vector<std::string>& arguments) {
  m_bStarted = 0;
  SequenceFileList.count = 0;
  // The order matters: the key is set before the list is loaded, and the window is stored before
  // PublishRecentFiles, which does nothing without one. A document opened from the command line
  // also needs that window to get its frame.
  m_settings.SetKey(kRegistryKey);
  m_recentFiles.Load(m_settings);
  m_pMainWnd = &window;
  window.SetTitle(kProgramName);
  PublishRecentFiles();
  // A file named on the command line opens before the window shows; a matrix read there stays
  // registered, so the method commands can use it at once.
  if (!arguments.empty() && !arguments.front().empty()) OpenDocumentFile(arguments.front());
  window.ShowMaximized();
  m_bStarted = 1;
  return true;
}

// --- Registry and readers ---

std::string CKauri14App::DisplayName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "/data/a.txt" has 11 characters, so its display name is "a.txt" followed by 6 blanks. A lookup
  // by display name has to match those blanks too.
  name.resize(path.size(), ' ');
  return name;
}

const RegisteredMatrix* CKauri14App::FindMatrix(const std::string& key) const {
  // A full path wins over a display name. Otherwise the list is walked from its end, so of
  // "/x/a.txt" and "/y/a.txt", whose display names are equal, the one read last is found.
  if (const auto it = m_registry.find(key); it != m_registry.end()) return &it->second;
  for (auto name = MatrixNameList.rbegin(); name != MatrixNameList.rend(); ++name) {
    const auto it = m_registry.find(*name);
    if (it != m_registry.end() && it->second.displayName == key) return &it->second;
  }
  return nullptr;
}

SharedMatrix CKauri14App::MatrixByName(const std::string& key) const {
  const RegisteredMatrix* m = FindMatrix(key);
  // The caller gets a share in the matrix, which therefore outlives a later replacement of its
  // registry entry. An unknown name gives null.
  return m != nullptr ? m->matrix : nullptr;
}

SharedNames CKauri14App::ObjectNamesByName(const std::string& key) const {
  const RegisteredMatrix* m = FindMatrix(key);
  return m != nullptr ? m->names : nullptr;
}

std::vector<std::string> CKauri14App::MatrixDisplayNames() const {
  std::vector<std::string> names;
  for (const std::string& key : MatrixNameList) {
    const auto it = m_registry.find(key);
    // One name is added for each key, repeated keys included, so position i here is position i in
    // MatrixNameList.
    names.push_back(it != m_registry.end() ? it->second.displayName : DisplayName(key));
  }
  return names;
}

int CKauri14App::ReadDistanceMatrix(const std::string& path) {
  ReadFault fault;
  // The bytes in one block that a large matrix's listing keeps.
  std::optional<InputBytes> bytes = ReadRegularFileBytes(path, &fault);
  if (!bytes) {
    m_ui.ShowMessage(NotFound(path, fault));
    // A file that cannot be read also counts as dealt with: the message has been shown, and 1
    // stops OpenDocumentFile from trying the path again as a saved document.
    return 1;
  }
  bytes->Shrink(DropByteOrderMarks(bytes->data(), bytes->size()));
  if (m_nDataFormat < 0 || m_nDataFormat > 6) m_nDataFormat = kPhylip;
  MatrixReadResult read = ReadDistanceMatrixText(bytes->view(), m_nDataFormat, m_ui);
  if (!read.read) return read.status;

  RegisteredMatrix entry;
  entry.path = path;
  entry.displayName = DisplayName(path);
  entry.matrix = std::make_shared<const PackedDistances>(std::move(read.matrix));
  entry.names = std::make_shared<const ObjectNames>(std::move(read.names));
  entry.n = read.n;
  m_strLastOpened = entry.displayName;
  // Reading a path again replaces its entry, while documents already open keep the old matrix
  // through their shared pointers. The key is appended in either case, and OpenDocumentFile relies
  // on that growth to tell an opened matrix from a refused one.
  m_registry[path] = entry;
  MatrixNameList.push_back(path);

  // The limit is inclusive: 300 objects still get the grid, 301 get the text listing.
  if (entry.n <= kMaxGridObjects) {
    CFormKauriViewDoc* doc = NewDocument<CFormKauriViewDoc>();
    m_pMatrixGridDoc = doc;
    doc->SetMatrix(path, entry.matrix, entry.names, entry.n);
    doc->SetTitle(path);
    ShowDocument(*doc);
  } else {
    CKauri14Doc* doc = NewDocument<CKauri14Doc>();
    m_pResultDoc = doc;
    doc->SetLargeMatrix(path, kKindLargeMatrix, entry.matrix, entry.names, entry.n);
    // The listing shows the text just read, without reading the file again.
    doc->m_pListing = std::make_shared<const ListingText>(std::move(*bytes));
    doc->SetTitle(path);
    ShowDocument(*doc);
  }
  return 1;
}

bool CKauri14App::OpenDocumentFile(const std::string& path) {
  const std::size_t registered = MatrixNameList.size();
  if (ReadDistanceMatrix(path) == 1) {
    // Status 1 covers both an opened matrix and a refusal with a message, so the length of the
    // list decides. Only an opened file enters the recent files.
    const bool opened = MatrixNameList.size() > registered;
    if (opened) AddRecentFile(path);
    return opened;
  }
  // Only a regular file is read: nothing is allocated beyond the bytes that the file holds.
  ReadFault fault;
  const std::optional<std::string> bytes = ReadRegularFile(path, &fault);
  if (!bytes) {
    m_ui.ShowMessage(NotFound(path, fault));
    return false;
  }
  // The size test guards the two indexed reads. The casts are needed because plain char may be
  // signed, and a byte such as 0xFB would then be negative and fail the comparison.
  const bool saved = bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) >= 0x27 &&
                     static_cast<unsigned char>((*bytes)[0]) <= 0x2E &&
                     static_cast<unsigned char>((*bytes)[1]) == 0xFB;
  if (!saved) {
    m_ui.ShowMessage(
        "Bad file format. Check the Data Format menu or use an appropriate command to open a Newick file.");
    return false;
  }
  return OpenSavedDocument(path, std::vector<std::uint8_t>(bytes->begin(), bytes->end())) != nullptr;
}

CKauri14Doc* CKauri14App::OpenSavedDocument(const std::string& path, std::vector<std::uint8_t> bytes) {
  CKauri14Doc* doc = NewDocument<CKauri14Doc>();
  Archive ar = Archive::ForLoading(std::move(bytes));
  // Loading happens before the document has a window, so on refusal OnDocumentClosed alone is
  // enough to drop it. `doc` points to a destroyed object after that, hence the null result.
  if (!doc->Serialize(ar)) {
    // A refused file leaves nothing half read behind.
    OnDocumentClosed(*doc);
    return nullptr;
  }
  doc->SetPathName(path);
  doc->SetTitle(FileNameOf(path));
  doc->SetModifiedFlag(false);
  ShowDocument(*doc);
  AddRecentFile(path);
  return doc;
}

bool CKauri14App::SaveDocument(CKauri14Doc& doc, const std::string& path) {
  // Taken before Serialize, which may change the flag, so that a failed write can put it back.
  const int redrawPending = doc.m_bRedrawPending;
  Archive ar = Archive::ForStoring();
  doc.Serialize(ar);
  const std::vector<std::uint8_t>& bytes = ar.Bytes();
  std::string error;
  if (!WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
    // Nothing was saved: the document stays as it was, to be marked modified at its next paint.
    doc.m_bRedrawPending = redrawPending;
    m_ui.ShowMessage("File " + path + " cannot be created\n" + error);
    return false;
  }
  doc.SetPathName(path);
  doc.SetTitle(FileNameOf(path));
  doc.SetModifiedFlag(false);
  AddRecentFile(path);
  return true;
}

bool CKauri14App::SaveDocumentAs(CKauri14Doc& doc, bool saveAs) {
  // A document without a result has nothing to write; the answer is false, with no dialog and no
  // message.
  if (!doc.HoldsResult()) return false;
  if (!saveAs && !doc.GetPathName().empty()) return SaveDocument(doc, doc.GetPathName());
  const FileDialogRequest request =
      FileDialogRequest::WithFilter("Kauri Files(*.kri)|*.kri||", ".kri", ProposedSaveName(doc));
  const std::optional<std::string> chosen = m_ui.GetSaveFileName(request);
  if (!chosen) return false;
  return SaveDocument(doc, *chosen);
}

void CKauri14App::OnFileSave() {
  // The cast gives null both when no document is active and when a grid document is, and the
  // command then does nothing.
  if (auto* doc = dynamic_cast<CKauri14Doc*>(ActiveDocument())) SaveDocumentAs(*doc, false);
}

void CKauri14App::OnFileSaveAs() {
  if (auto* doc = dynamic_cast<CKauri14Doc*>(ActiveDocument())) SaveDocumentAs(*doc, true);
}

bool CKauri14App::SaveAllModified() {
  // A copy: a document may not go away while it is asked, but the list must not move under us.
  std::vector<ChildDocument*> documents;
  for (const std::unique_ptr<ChildDocument>& doc : m_documents) documents.push_back(doc.get());
  for (ChildDocument* doc : documents) {
    if (!doc->QueryClose()) return false;
  }
  return true;
}

void CKauri14App::OnFileOpen() {
  const FileDialogRequest request = FileDialogRequest::WithFilter("All files (*.*)|*.*||", ".*");
  const std::optional<std::string> chosen = m_ui.GetOpenFileName(request);
  if (!chosen) return;
  const std::string& path = *chosen;
  // Only under the PHYLIP layout can the file be a sequence file, so with other layouts it goes
  // straight to the matrix and saved-document readers.
  if (m_nDataFormat != kPhylip) {
    OpenDocumentFile(path);
    return;
  }
  ReadFault fault;
  const std::optional<std::string> bytes = ReadRegularTextFile(path, &fault);
  if (!bytes) {
    m_ui.ShowMessage(WithReadFault(path + " cannot be open.", fault));
    return;
  }
  // Two leading integers mark a sequence file: "5 120" gives a = 5 and b = 120. A matrix that
  // starts with "5" and then a name such as "Alpha" leaves b at 0, and a file with no leading
  // number leaves both at 0.
  long a = 0, b = 0;
  std::size_t at = 0;
  if (!ReadInt(*bytes, at, a)) {
    a = 0;
  } else if (!ReadInt(*bytes, at, b)) {
    b = 0;
  }
  if (b <= 0) {
    OpenDocumentFile(path);
    return;
  }
  // Reached only with a positive second number, for example "0 12".
  if (a <= 0) {
    m_ui.ShowMessage("The file " + path + " is not in the Phylip format.");
    return;
  }
  // A sequence file: a sequences of b sites.
  m_strLastOpened = path;
  const std::vector<std::string> open = SequenceFileList.OpenPaths();
  if (std::find(open.begin(), open.end(), path) != open.end()) {
    m_ui.ShowMessage("The file " + path + " is already open.");
    return;
  }
  // Checked here so that the user gets a message; OpenSequenceFile returns silently when the list
  // is full.
  if (SequenceFileList.FreeSlot() < 0) {
    m_ui.ShowMessage("You reached the maximum number of open files (50) !");
    return;
  }
  OpenSequenceFile(path);
}

void CKauri14App::OpenSequenceFile(const std::string& path) {
  // The path is listed before a document is made, so a full list leaves no window behind.
  if (!SequenceFileList.Add(path)) return;
  CFormCalcDistViewDoc* doc = NewDocument<CFormCalcDistViewDoc>();
  m_pTextGridDoc = doc;
  doc->SetResult(path, &SequenceFileList);
  doc->SetTitle(path);
  ShowDocument(*doc);
}

int SequenceFiles::FreeSlot() const {
  // Guards against `count` being larger than the vector. With three slots in use and slot 1 empty
  // the result is 1; with none empty it is 3, a slot that does not exist until Add grows the
  // vector.
  const int used = std::min(count, static_cast<int>(paths.size()));
  for (int i = 0; i < used; ++i)
    if (paths[static_cast<std::size_t>(i)].empty()) return i;
  return count < kMaxFiles ? count : -1;
}

bool SequenceFiles::Add(const std::string& path) {
  const int slot = FreeSlot();
  if (slot < 0) return false;
  // Filling a gap leaves `count` alone; only a new slot at the end raises it. Duplicates are not
  // looked for here: OnFileOpen compares paths before it gets this far.
  if (slot >= count) count = slot + 1;
  if (static_cast<int>(paths.size()) < count) paths.resize(static_cast<std::size_t>(count));
  paths[static_cast<std::size_t>(slot)] = path;
  current = slot;
  return true;
}

std::vector<std::string> SequenceFiles::OpenPaths() const {
  std::vector<std::string> open;
  for (int i = 0; i < count && i < static_cast<int>(paths.size()); ++i)
    if (!paths[static_cast<std::size_t>(i)].empty()) open.push_back(paths[static_cast<std::size_t>(i)]);
  return open;
}

void CKauri14App::OnMultipleAlignment() {
  // Created on first use and then kept, so the dialog finds its earlier settings when it is opened
  // again.
  if (!m_alignment) m_alignment = std::make_unique<alignment::AlignmentContext>();
  alignment::CFormAlignment dialog(*m_alignment, SequenceFileList.OpenPaths(), SequenceFileList.FreeSlot() < 0,
                                   [this](const std::string& path) {
                                     m_strLastOpened = path;
                                     OpenSequenceFile(path);
                                   });
  m_ui.RunDialog(dialog);
}

void CKauri14App::OnOpenNewickFile() {
  // The extensions other programs give their trees, and any file.
  const FileDialogRequest request = FileDialogRequest::WithFilter(
      "Newick files (*.new;*.nwk;*.tre;*.tree)|*.new;*.nwk;*.tre;*.tree|All files (*.*)|*.*||", ".new");
  const std::optional<std::string> chosen = m_ui.GetOpenFileName(request);
  if (!chosen) return;
  ReadFault fault;
  const std::optional<std::string> text = ReadRegularTextFile(*chosen, &fault);
  if (!text) {
    m_ui.ShowMessage(NotFound(*chosen, fault));
    return;
  }
  NewickTree tree;
  // A non-zero status ends the command before a document is made.
  if (ParseNewickText(*text, tree, m_ui) != 0) return;
  OpenNewickTree(*chosen, std::move(tree));
}

void CKauri14App::OpenNewickTree(const std::string& path, NewickTree tree) {
  ComputeRequest r;
  r.kind = kKindTreeMap;
  r.outputChoice = "Tree";
  r.mapKind = 'H';
  r.proportional = 'O';
  r.internalLabels = 'O';
  r.leafNames = 1;
  r.root = 1;
  r.method = 1;
  r.mwOption = 1;
  r.exponentP = 0.0;
  r.weightMode = 2;
  r.n = tree.n;
  // The parsed arrays are moved behind shared pointers, so copies of the request refer to the same
  // edges.
  r.edgeVertices = std::make_shared<std::vector<std::int32_t>>(std::move(tree.vertices));
  r.edgeLengths = std::make_shared<std::vector<double>>(std::move(tree.lengths));
  r.edgeCount = tree.n;
  r.runMode = 0;
  r.criterion = 0;
  r.K = 0;
  // The colour indices are copied as they stand now; a later choice in the colour menus changes
  // the defaults, not this request.
  r.reticulationColor = m_nReticulationColor;
  r.edgeColor = m_nEdgeColor;
  r.objectColor = m_nObjectColor;
  r.inputFile = path;
  r.names = std::make_shared<const ObjectNames>(std::move(tree.names));
  r.dataFormat = kNamesSquare;  // so that a saved copy keeps the names
  r.optimizationLevel = 1;
  r.validation = 0;
  m_pMapDoc = OpenComputationWindow(r, "Tree from the Newick file: " + path);
}

CKauri14Doc* CKauri14App::OpenComputationWindow(ComputeRequest& request, const std::string& title) {
  CKauri14Doc* doc = NewDocument<CKauri14Doc>();
  // The request must be in place before ShowDocument, which may run the document's initial update
  // at once.
  doc->SetComputation(request);
  doc->SetTitle(title);
  ShowDocument(*doc);
  return doc;
}

// --- Documents ---

void CKauri14App::ShowDocument(ChildDocument& doc) {
  if (m_pMainWnd != nullptr) {
    doc.CreateFrame(*m_pMainWnd);
  } else {
    // Without a main window there is no frame, so the initial update is run directly and the
    // document is still filled.
    doc.OnInitialUpdate();
  }
}

ChildDocument* CKauri14App::ActiveDocument() const {
  if (m_pMainWnd == nullptr) return nullptr;
  const int window = m_pMainWnd->ActiveChildWindow();
  // A document without a window also reports 0, so going on with 0 could pick one of those as the
  // active document.
  if (window == 0) return nullptr;
  for (const auto& doc : m_documents) {
    if (doc->Window() == window) return doc.get();
  }
  return nullptr;
}

void CKauri14App::OnDocumentClosed(ChildDocument& doc) {
  // These pointers are cleared before the erase below, which destroys the document; `doc` must not
  // be used after it. They become null rather than going back to an earlier document.
  if (m_pResultDoc == &doc) m_pResultDoc = nullptr;
  if (m_pMapDoc == &doc) m_pMapDoc = nullptr;
  if (static_cast<ChildDocument*>(m_pMatrixGridDoc) == &doc) m_pMatrixGridDoc = nullptr;
  if (static_cast<ChildDocument*>(m_pTextGridDoc) == &doc) m_pTextGridDoc = nullptr;
  const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                               [&](const std::unique_ptr<ChildDocument>& d) { return d.get() == &doc; });
  if (it != m_documents.end()) m_documents.erase(it);
}

void CKauri14App::OnFileClose() {
  ChildDocument* doc = ActiveDocument();
  if (doc == nullptr || m_pMainWnd == nullptr) return;
  if (!doc->QueryClose()) return;
  // `doc` is not touched after this call, because closing the window takes the document with it.
  m_pMainWnd->CloseChildWindow(doc->Window());
}

// --- Recent files ---

void CKauri14App::AddRecentFile(const std::string& path) {
  m_recentFiles.Add(path);
  m_recentFiles.Save(m_settings);
  PublishRecentFiles();
}

void CKauri14App::PublishRecentFiles() {
  if (m_pMainWnd == nullptr) return;
  std::vector<std::string> texts;
  for (int i = 0; i < m_recentFiles.Count(); ++i) texts.push_back(m_recentFiles.MenuText(i));
  m_pMainWnd->SetRecentFiles(texts);
}

void CKauri14App::OnRecentFile(CommandId id) {
  const int index = id - kFileRecentFirst;
  if (index < 0 || index >= m_recentFiles.Count()) return;
  // Copied, because a successful open reorders the list and the entry at this index may then be
  // another file.
  const std::string path = m_recentFiles.Paths()[static_cast<std::size_t>(index)];
  // A file that can still be read but is refused, for instance under the wrong data format, keeps
  // its place. In the branch below nothing has been added to the list, so `index` still means the
  // same entry.
  if (!OpenDocumentFile(path) && !CanReadRegularFile(path)) {
    // A file that is gone leaves the list.
    m_recentFiles.Remove(index);
    m_recentFiles.Save(m_settings);
    PublishRecentFiles();
  }
}

// --- Commands ---

EnablingState CKauri14App::Enabling(ActiveWindowKind active) const {
  EnablingState state;
  state.matrixListed = !MatrixNameList.empty();
  state.sequenceFileOpen = SequenceFileList.count != 0;
  state.recentFileCount = m_recentFiles.Count();
  state.active = active;
  return state;
}

CommandState CKauri14App::OnUpdateCommand(CommandId id, ActiveWindowKind active) const {
  if (const ChildDocument* doc = ActiveDocument()) {
    // An answer from the document is final, even a disabled one: the matrix grid switches off Save
    // this way whatever the general rules say.
    if (const std::optional<CommandState> state = doc->OnUpdateDocumentCommand(id)) return *state;
  }
  // No document took this view command, so it gets the default, disabled state.
  if (IsViewCommand(id)) return CommandState{};
  CommandState state;
  state.enabled = IsEnabled(id, Enabling(active));
  if (InRange(id, kObjectColorFirst, kColorCount)) {
    // The check mark is derived from the stored index: with the edge colour at its default of 1,
    // the item kEdgeColorFirst + 1 is checked.
    state.checked = id == kObjectColorFirst + m_nObjectColor;
  } else if (InRange(id, kEdgeColorFirst, kColorCount)) {
    state.checked = id == kEdgeColorFirst + m_nEdgeColor;
  } else if (InRange(id, kReticulationColorFirst, kColorCount)) {
    state.checked = id == kReticulationColorFirst + m_nReticulationColor;
  } else if (InRange(id, kDataFormatFirst, kDataFormatLast - kDataFormatFirst + 1)) {
    state.checked = id == kDataFormatFirst + m_nDataFormat;
  } else if (id == kPhylipFormat) {
    state.checked = m_nDataFormat == kPhylip;
  }
  return state;
}

CKauri14App::RunMark CKauri14App::MarkRun() const {
  // The counters must be listed in the same order as in UndoRun, which puts them back by position.
  return RunMark{m_documents.size(),
                 {m_nTreeRuns, m_nReticulogramRuns, m_nPartialRuns, m_nPartialTransferRuns, m_nCompleteTransferRuns},
                 m_pResultDoc,
                 m_pMapDoc};
}

void CKauri14App::UndoRun(const RunMark& mark) {
  // New documents are appended, so those of the run are at the end: with a mark of 3 and 5
  // documents now, positions 4 and 3 go. After the window is closed `doc` may already be
  // destroyed, so its address is compared before it is used again.
  while (m_documents.size() > mark.documents) {
    ChildDocument& doc = *m_documents.back();
    if (doc.Window() != 0 && m_pMainWnd != nullptr) m_pMainWnd->CloseChildWindow(doc.Window());
    // A window closed by the main window takes its document with it; one without a window goes here.
    if (!m_documents.empty() && m_documents.back().get() == &doc) OnDocumentClosed(doc);
  }
  int* counters[] = {&m_nTreeRuns, &m_nReticulogramRuns, &m_nPartialRuns, &m_nPartialTransferRuns,
                     &m_nCompleteTransferRuns};
  for (int k = 0; k < 5; ++k) *counters[k] = mark.counters[k];
  // Restored last, since OnDocumentClosed sets these to null when the document they name is
  // closed.
  m_pResultDoc = mark.resultDoc;
  m_pMapDoc = mark.mapDoc;
}

void CKauri14App::OnCommand(CommandId id) {
  // The mark is taken before the command runs, so it describes the state to go back to. Only
  // RunCancelled is caught; other exceptions pass through without an undo.
  const RunMark mark = MarkRun();
  try {
    DispatchCommand(id);
  } catch (const RunCancelled&) {
    UndoRun(mark);
  }
}

void CKauri14App::DispatchCommand(CommandId id) {
  if (ChildDocument* doc = ActiveDocument()) {
    // Having an answer is what counts, not whether it is enabled. Save on a matrix grid therefore
    // goes to the grid's document and does not reach OnFileSave.
    if (doc->OnUpdateDocumentCommand(id).has_value()) {
      doc->OnDocumentCommand(id);
      return;
    }
  }
  if (InRange(id, kObjectColorFirst, kColorCount)) {
    OnObjectColor(id);
  } else if (InRange(id, kEdgeColorFirst, kColorCount)) {
    OnEdgeColor(id);
  } else if (InRange(id, kReticulationColorFirst, kColorCount)) {
    OnReticulationColor(id);
  } else if (InRange(id, kDataFormatFirst, kDataFormatLast - kDataFormatFirst + 1)) {
    OnDataFormat(id);
  } else if (id == kPhylipFormat) {
    OnPhylipFormat();
  } else if (InRange(id, kFileRecentFirst, kRecentFiles)) {
    OnRecentFile(id);
  } else if (id == kFileOpen) {
    OnFileOpen();
  } else if (id == kOpenNewickFile) {
    OnOpenNewickFile();
  } else if (id == kFileClose) {
    OnFileClose();
  } else if (id == kFilePrintSetup) {
    m_ui.PrintSetup();
  } else if (id == kFileSave) {
    OnFileSave();
  } else if (id == kFileSaveAs) {
    OnFileSaveAs();
  } else if (InRange(id, kSequenceModelFirst, kSequenceModelLast - kSequenceModelFirst + 1)) {
    OnSequenceModel(id);
  } else if (id == kAppAbout) {
    OnAppAbout();
  } else if (id == kHelpTopics) {
    OnHelpTopics();
  } else if (id == kReconstructTree) {
    OnReconstructTree();
  } else if (id == kReconstructReticulogram) {
    OnReconstructReticulogram();
  } else if (id == kReconstructTreeFromPartialData) {
    OnReconstructTreeFromPartialData();
  } else if (id == kHgtPartialTransfer) {
    OnHgtPartialTransfer();
  } else if (id == kHgtCompleteTransfer) {
    OnHgtCompleteTransfer();
  } else if (id == kHgtTransferType) {
    OnHgtTransferType();
  } else if (id == kMultipleAlignment) {
    OnMultipleAlignment();
  }
}

void CKauri14App::OnSequenceModel(CommandId id) {
  // The path that the dialog hands back is opened like a chosen file, so it is read in the data
  // format set at that moment and, if it is a matrix, registered.
  CCalcDistDlg dialog(SequenceFileList.paths, SequenceFileList.count, SequenceFileList.current, id,
                      [this](const std::string& path) { OpenDocumentFile(path); });
  m_ui.RunDialog(dialog);
}

void CKauri14App::OnObjectColor(CommandId id) {
  // The range is tested again because the handler is public and can be called without
  // DispatchCommand; a foreign id leaves the colour as it was. Id 32779 gives index 3.
  if (InRange(id, kObjectColorFirst, kColorCount)) m_nObjectColor = id - kObjectColorFirst;
}

void CKauri14App::OnEdgeColor(CommandId id) {
  if (InRange(id, kEdgeColorFirst, kColorCount)) m_nEdgeColor = id - kEdgeColorFirst;
}

void CKauri14App::OnReticulationColor(CommandId id) {
  if (InRange(id, kReticulationColorFirst, kColorCount)) m_nReticulationColor = id - kReticulationColorFirst;
}

void CKauri14App::OnDataFormat(CommandId id) {
  // Affects later reads only; matrices already registered stay as they were read. Id 32819 selects
  // layout 2.
  if (InRange(id, kDataFormatFirst, kDataFormatLast - kDataFormatFirst + 1))
    m_nDataFormat = id - kDataFormatFirst;
}

void CKauri14App::OnPhylipFormat() { m_nDataFormat = kPhylip; }

void CKauri14App::OnAppAbout() { m_ui.ShowAboutBox(AboutBox{"About Kauri", VersionLine()}); }

void CKauri14App::OnHelpTopics() { m_ui.ShowHelp("Kauri Help", std::string(UserGuideHtml())); }

// The first operand is made a std::string because two C strings cannot be joined with +.
std::string CKauri14App::VersionLine() { return std::string(kProgramName) + " Version " + KAURI_VERSION; }

}  // namespace kauri
