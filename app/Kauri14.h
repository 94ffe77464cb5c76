// The application object: the default colours and data format, the registry of opened matrices
// and sequence files, the open documents, start-up, and the handlers of the commands that belong
// to the application (File Open, the Newick open, the recent files, colours, Data Format, About).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/ChildDocument.h"
#include "app/CommandEnabling.h"
#include "app/DistanceMatrixReader.h"
#include "app/Kauri14Doc.h"
#include "app/NewickReader.h"
#include "platform/Commands.h"
#include "platform/MainWindow.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

namespace kauri {

namespace alignment {
struct AlignmentContext;
}

class CFormCalcDistViewDoc;
class CFormKauriViewDoc;

// The open PHYLIP sequence files: at most 50 paths; an empty path is a free slot.
struct SequenceFiles {
  static constexpr int kMaxFiles = 50;
  std::vector<std::string> paths;
  int count = 0;
  int current = 0;  // the slot filled last

  // The first free slot among the first `count`, else a new one at the end; -1 when all 50 are
  // taken.
  [[nodiscard]] int FreeSlot() const;
  // Puts `path` into the free slot, which becomes the current one. False when there is none.
  bool Add(const std::string& path);
  // The paths of the slots in use.
  [[nodiscard]] std::vector<std::string> OpenPaths() const;
};

// A matrix read and registered: the registry keeps it under its full path.
struct RegisteredMatrix {
  std::string path;
  std::string displayName;
  SharedMatrix matrix;
  SharedNames names;
  int n = 0;
};

class CKauri14App {
 public:
  static constexpr const char* kProgramName = "Kauri";
  static constexpr const char* kRegistryKey = "Orvane";
  static constexpr int kRecentFiles = 16;
  // A larger matrix is listed as text instead of a grid.
  static constexpr int kMaxGridObjects = 300;

  // Objects black, edges blue, reticulations red, the PHYLIP layout; not started. Without a
  // settings store the recent-file list lives in memory.
  explicit CKauri14App(Ui& ui, Settings* settings = nullptr);
  ~CKauri14App();
  CKauri14App(const CKauri14App&) = delete;
  CKauri14App& operator=(const CKauri14App&) = delete;

  // Start-up on a main window that exists but is not shown yet. `arguments` are the command
  // line without the program's name; the first one names a file to open. Shows the window
  // maximised. Returns true when the application may run.
  bool InitInstance(MainWindow& window, const std::vector<std::string>& arguments);

  // Opening by path (File Open, the recent files, the command line): the matrix reader first,
  // then a saved document. Returns true when a window was opened for the file.
  bool OpenDocumentFile(const std::string& path);
  // Reads a matrix in the current layout, registers it and opens its window. Returns 1 when the
  // file was dealt with (read and opened, or refused with a message), 0 when it is not a matrix
  // in this layout.
  int ReadDistanceMatrix(const std::string& path);

  // The commands that the application handles; others are ignored.
  // A menu or toolbar command. A computation that the user cancels in its progress window ends
  // here: the windows and documents it opened are gone, the run counters are back where they were.
  void OnCommand(CommandId id);
  // The update handler of every command that reaches the application; the active document
  // answers first for the commands it takes.
  [[nodiscard]] CommandState OnUpdateCommand(CommandId id, ActiveWindowKind active) const;
  // The state that the enabling rules look at.
  [[nodiscard]] EnablingState Enabling(ActiveWindowKind active) const;

  void OnFileOpen();
  void OnOpenNewickFile();
  void OnFileClose();
  void OnRecentFile(CommandId id);
  // File Save (Save As while the active document has no file yet) and Save As, on the active
  // computation document: the saved form is written whole, then put in place of the file.
  void OnFileSave();
  void OnFileSaveAs();
  // Writes `doc` to `path`; on success the document takes the path, its title becomes the file
  // name, it is no longer modified and the path heads the recent-file list. False after a message.
  bool SaveDocument(CKauri14Doc& doc, const std::string& path);
  // Save (or Save As when `saveAs` is set or the document has no file yet) of one document:
  // false when the user cancelled or the file could not be written.
  bool SaveDocumentAs(CKauri14Doc& doc, bool saveAs);
  // Asks of every modified result whether to save it, in the order they were opened; false as
  // soon as one answer keeps the program running (Cancel, or a save that did not happen).
  [[nodiscard]] bool SaveAllModified();
  // Reads a saved document and opens its window; null, with no document left, when it is refused.
  CKauri14Doc* OpenSavedDocument(const std::string& path, std::vector<std::uint8_t> bytes);
  // Defaults for new results: ColorIndex = id - 32776, - 32784, - 32792.
  void OnObjectColor(CommandId id);
  void OnEdgeColor(CommandId id);
  void OnReticulationColor(CommandId id);
  // The layout of the next matrix read: id - 32817 for 32817 to 32822; PHYLIP for 32877.
  void OnDataFormat(CommandId id);
  void OnPhylipFormat();
  void OnSequenceModel(CommandId id);
  // "Multiple Alignment": aligns a file of unaligned sequences from its dialog and opens the
  // alignment as a sequence file, listed for the Sequence Model commands and the tree command.
  void OnMultipleAlignment();
  void OnAppAbout();
  // The user guide that ships with the program, in the help window.
  void OnHelpTopics();

  // The method commands: a tree from an open matrix or from a sequence file (with bootstrap or
  // jackknife validation of its branches), a reticulogram, a tree from a matrix with missing values.
  void OnReconstructTree();
  void OnReconstructReticulogram();
  void OnReconstructTreeFromPartialData();
  // "Partial transfer": horizontal gene transfers between the trees of two open matrices, a
  // species matrix and a gene matrix on the same names, shown as a report and as arrows on the
  // species tree's map.
  void OnHgtPartialTransfer();
  // "Complete transfer": the transfers that turn the species tree of an open matrix or sequence
  // file into the gene tree of another, optionally validated on bootstrap or jackknife replicates
  // of a gene sequence file; a report and one map of the species tree per transfer step.
  void OnHgtCompleteTransfer();
  // "Construct an HGT tree": asks for the kind of transfer, then runs its command.
  void OnHgtTransferType();
  // The Newick text of a tree of n leaves given by its 2n-3 edges (leaves 1..n, inner vertices
  // n+1..2n-2), names[i - 1] naming leaf i (quoted where the text needs it), lengths that read
  // back as the same doubles, every leaf once. False, with `text` empty, when the edges form no such tree.
  [[nodiscard]] static bool WriteNewickTree(std::string& text, std::span<const double> lengths,
                                            std::span<const std::int32_t> edges,
                                            const std::vector<std::string>& names, int n);
  // Makes the report document of `request` (an odd kind), which computes, and opens its window
  // unless only the tree was asked for (or a transfer run failed); then, when the run succeeded
  // and the output choice draws, the map document of kind `mapKind` on the report's edge arrays
  // (for transfers with the report's records and root edge).
  void OpenResultDocuments(ComputeRequest& request, int mapKind, const std::string& reportTitle,
                           const std::string& mapTitle);
  // A new computation document given `request`, titled, in a window of its own (the windows that a
  // run opens besides its results: a Newick tree, the trees whose root a transfer run asks for).
  CKauri14Doc* OpenComputationWindow(ComputeRequest& request, const std::string& title);
  // The run counters that number each method command's windows: raised once per accepted run.
  int m_nTreeRuns = 0;
  int m_nReticulogramRuns = 0;
  int m_nPartialRuns = 0;
  int m_nPartialTransferRuns = 0;
  int m_nCompleteTransferRuns = 0;
  // Replicate searches at once in a transfer validation; 0 picks the machine's count.
  int m_nValidationThreads = 0;
  // The clock, in seconds, that seeds the tree command's resampling; the calendar clock when empty.
  std::function<std::int64_t()> m_resampleClock;

  // "Kauri Version 0.1".
  [[nodiscard]] static std::string VersionLine();
  // The name a matrix is shown by: the file part of the path (after the last '/' or '\\'),
  // followed by blanks up to the length of the whole path.
  [[nodiscard]] static std::string DisplayName(const std::string& path);

  // The registry. MatrixNameList holds the registry keys (full paths) in reading order, a file
  // read twice listed twice; the lookups take a key or, failing that, a display name (the
  // newest matrix of that name).
  [[nodiscard]] const RegisteredMatrix* FindMatrix(const std::string& keyOrDisplayName) const;
  [[nodiscard]] SharedMatrix MatrixByName(const std::string& keyOrDisplayName) const;
  [[nodiscard]] SharedNames ObjectNamesByName(const std::string& keyOrDisplayName) const;
  // The display names of MatrixNameList, in its order (what the method dialogs list).
  [[nodiscard]] std::vector<std::string> MatrixDisplayNames() const;

  // The documents.
  template <class Doc>
  Doc* NewDocument() {
    auto doc = std::make_unique<Doc>(*this);
    Doc* raw = doc.get();
    m_documents.push_back(std::move(doc));
    return raw;
  }
  // The active window's document, or null.
  [[nodiscard]] ChildDocument* ActiveDocument() const;
  [[nodiscard]] const std::vector<std::unique_ptr<ChildDocument>>& Documents() const { return m_documents; }
  // A window is gone: the document goes too.
  void OnDocumentClosed(ChildDocument& doc);

  [[nodiscard]] Ui& GetUi() const { return m_ui; }
  [[nodiscard]] MainWindow* MainWnd() const { return m_pMainWnd; }
  [[nodiscard]] const RecentFileList& RecentFiles() const { return m_recentFiles; }

  int m_nObjectColor = 0;
  int m_nEdgeColor = 1;
  int m_nReticulationColor = 4;
  int m_nDataFormat = kPhylip;
  int m_bStarted = 0;

  std::vector<std::string> MatrixNameList;
  std::map<std::string, RegisteredMatrix> m_registry;
  SequenceFiles SequenceFileList;
  // The display name of the last matrix read, or the path of the last sequence file opened.
  std::string m_strLastOpened;

  // The documents created last.
  CKauri14Doc* m_pResultDoc = nullptr;
  CKauri14Doc* m_pMapDoc = nullptr;
  CFormKauriViewDoc* m_pMatrixGridDoc = nullptr;
  CFormCalcDistViewDoc* m_pTextGridDoc = nullptr;

 private:
  // What a run may change that a cancelled run gives back.
  struct RunMark {
    std::size_t documents = 0;
    int counters[5] = {};
    CKauri14Doc* resultDoc = nullptr;
    CKauri14Doc* mapDoc = nullptr;
  };
  [[nodiscard]] RunMark MarkRun() const;
  // Closes the windows and drops the documents made since `mark`, and puts the counters back.
  void UndoRun(const RunMark& mark);
  void DispatchCommand(CommandId id);
  // Opens the document's window when the main window exists.
  void ShowDocument(ChildDocument& doc);
  void AddRecentFile(const std::string& path);
  void PublishRecentFiles();
  // The kind-2 document of a parsed Newick tree.
  void OpenNewickTree(const std::string& path, NewickTree tree);
  // Lists a sequence file that fits the list and shows it in a text grid.
  void OpenSequenceFile(const std::string& path);

  Ui& m_ui;
  InMemorySettings m_ownSettings;
  Settings& m_settings;
  RecentFileList m_recentFiles{kRecentFiles};
  MainWindow* m_pMainWnd = nullptr;
  std::vector<std::unique_ptr<ChildDocument>> m_documents;
  // The alignment engine's settings and user matrices, kept from one opening of its dialog to
  // the next.
  std::unique_ptr<alignment::AlignmentContext> m_alignment;
};

}  // namespace kauri
