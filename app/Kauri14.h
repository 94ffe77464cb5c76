// The application object: the default colours and data format, the lists of opened matrices and
// sequence files, start-up, and the handlers of the commands that belong to the application.
#pragma once

#include <string>
#include <vector>

#include "app/CommandEnabling.h"
#include "platform/Commands.h"
#include "platform/MainWindow.h"
#include "platform/Ui.h"

namespace kauri {

// The open PHYLIP sequence files: at most 50 paths; an empty path is a free slot.
struct SequenceFiles {
  static constexpr int kMaxFiles = 50;
  std::vector<std::string> paths;
  int count = 0;
  int current = 0;  // the slot filled last
};

class CKauri14App {
 public:
  static constexpr const char* kProgramName = "Kauri";

  // Objects black, edges blue, reticulations red, the PHYLIP layout; not started.
  explicit CKauri14App(Ui& ui);
  CKauri14App(const CKauri14App&) = delete;
  CKauri14App& operator=(const CKauri14App&) = delete;

  // Start-up on a main window that exists but is not shown yet. `arguments` are the command
  // line without the program's name; the first one names a file to open. Shows the window
  // maximised. Returns true when the application may run.
  bool InitInstance(MainWindow& window, const std::vector<std::string>& arguments);

  // Opens a file by its path. Reading files is not part of the program yet: the status bar says
  // so and nothing is opened. Returns true when a document was opened.
  bool OpenDocumentFile(const std::string& path);

  // The commands that the application handles; others are ignored.
  void OnCommand(CommandId id);
  // The update handler of every command that reaches the application.
  [[nodiscard]] CommandState OnUpdateCommand(CommandId id, ActiveWindowKind active) const;
  // The state that the enabling rules look at.
  [[nodiscard]] EnablingState Enabling(ActiveWindowKind active) const;

  // Defaults for new results: ColorIndex = id - 32776, - 32784, - 32792.
  void OnObjectColor(CommandId id);
  void OnEdgeColor(CommandId id);
  void OnReticulationColor(CommandId id);
  // The layout of the next matrix read: id - 32817 for 32817 to 32822; PHYLIP for 32877.
  void OnDataFormat(CommandId id);
  void OnPhylipFormat();
  void OnAppAbout();

  // "Kauri Version 0.1".
  [[nodiscard]] static std::string VersionLine();

  int m_nObjectColor = 0;
  int m_nEdgeColor = 1;
  int m_nReticulationColor = 4;
  int m_nDataFormat = 6;
  int m_bStarted = 0;

  // Display names of the matrices read, in reading order.
  std::vector<std::string> MatrixNameList;
  SequenceFiles SequenceFileList;

 private:
  Ui& m_ui;
  MainWindow* m_pMainWnd = nullptr;
};

}  // namespace kauri
