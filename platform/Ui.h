// What the core asks of the user interface: message boxes, the About box, progress windows, the
// open and save file dialogs and modal dialogs (platform/Dialog.h). The Qt layer implements it
// over widgets; tests use RecordingUi, which scripts the answers and keeps every message.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Dialog.h"
#include "platform/Printing.h"
#include "platform/ProgressWindow.h"

namespace kauri {

enum class MessageIcon { None, Stop, Exclamation, Information, Question };
enum class MessageButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

// The About box: the program icon, one line of text and an OK button, under a caption.
struct AboutBox {
  std::string caption;
  std::string text;
};

// The system's open or save file dialog. `filter` is written as pairs "label|pattern|" ended by
// a second bar ("Newick files (*.new)|*.new||"); what follows the first "||" is not offered.
// Several patterns in one pair are separated by ';'.
struct FileDialogRequest {
  std::string title;             // empty: the system's own ("Open", "Save As")
  std::string filter = "All files (*.*)|*.*||";
  std::string defaultExtension;  // ".new"; added to a typed name without one (".*" adds nothing)
  std::string initialName;       // file name or path proposed
  bool hideReadOnly = true;      // the read-only box is never shown here
  bool confirmOverwrite = true;  // save: ask before replacing a file

  [[nodiscard]] static FileDialogRequest WithFilter(std::string filter, std::string defaultExtension,
                                                    std::string initialName = {});
};

// The filter pairs that a FileDialogRequest offers: label and pattern, up to the first "||".
struct FileFilter {
  std::string label;
  std::string pattern;
};
[[nodiscard]] std::vector<FileFilter> ParseFileFilter(const std::string& filter);

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box; returns the button the user pressed.
  virtual MessageResult ShowMessage(const std::string& text,
                                    MessageIcon icon = MessageIcon::None,
                                    MessageButtons buttons = MessageButtons::Ok) = 0;

  // A new, hidden progress window. Never null.
  virtual std::unique_ptr<ProgressWindow> CreateProgressWindow() = 0;

  // Shows the About box modally until the user closes it. A headless Ui shows nothing.
  virtual void ShowAboutBox(const AboutBox& /*box*/) {}

  // Shows the help window, modeless, with `html` (a whole HTML page whose links within the page
  // are "#name" anchors) under `title`; a window already open shows it again in front. A
  // headless Ui shows nothing.
  virtual void ShowHelp(const std::string& /*title*/, const std::string& /*html*/) {}

  // Runs the dialog modally: BeginRun, then the user's actions until the dialog has ended.
  // Returns its result; a dialog closed by the window's close box ends as Cancel. A headless Ui
  // without a script cancels at once.
  virtual DialogResult RunDialog(Dialog& /*dialog*/) { return DialogResult::Cancel; }

  // The chosen path, or nothing when the user cancelled (a headless Ui always cancels).
  [[nodiscard]] virtual std::optional<std::string> GetOpenFileName(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }
  [[nodiscard]] virtual std::optional<std::string> GetSaveFileName(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }

  // Prints `job` under the name `documentName`, the page being printed shown in a progress window
  // whose Cancel stops the print (RunPrintJob); a print into a file goes through PrintToFile.
  // Cancelled when the user cancelled the dialog or the print (a headless Ui prints nothing);
  // Failed, with the file and the reason, when the printer or the file did not take the print.
  // The caller tells the user of a failure.
  virtual PrintResult Print(Printable& /*job*/, PrintMode /*mode*/, const std::string& /*documentName*/) {
    return {};
  }
  // The printer and page settings that the next prints use, chosen by the user.
  virtual void PrintSetup() {}

  // The system clipboard.
  [[nodiscard]] virtual Clipboard& GetClipboard() { return m_noClipboard; }

 private:
  NullClipboard m_noClipboard;
};

}  // namespace kauri
