// Test implementation of Ui: answers from a script, every message and every progress-window
// call kept in order, so that tests can check what the user would have seen.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecordingClipboard.h"
#include "platform/RecordingSurface.h"
#include "platform/Ui.h"

namespace kauri {

struct RecordedMessage {
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
};

// One call on a progress window: "create", "title", "show", "hide", "range", "pos", "refresh",
// "bar", "label", "label-geometry", "cancelable", "destroy". `text` and the numbers carry its arguments.
struct ProgressEvent {
  int window = 0;  // 1 for the first window created, 2 for the second...
  std::string what;
  std::string text;
  int a = 0, b = 0, c = 0, d = 0;
};

// A scripted user of one dialog: it acts through the host calls (UserClicked, UserEdited,
// UserSelected) as a person would, after OnInitDialog. A dialog not ended by its script is
// closed as Cancel.
using DialogScript = std::function<void(Dialog&)>;

// A dialog that ran: its caption and its result.
struct RecordedDialog {
  std::string caption;
  DialogResult result = DialogResult::Cancel;
};

// A print that ran: how it was asked for, the page setup, what each page drew and whether the
// user cancelled it in its progress window; the file it went to (empty for the printer).
struct RecordedPrint {
  PrintMode mode = PrintMode::WithDialog;
  std::string documentName;
  PageSetup page;
  std::vector<std::vector<DrawnPrimitive>> pages;
  bool cancelled = false;
  std::string file;
};

// A file dialog that was shown: open or save, and what it was asked.
struct RecordedFileDialog {
  bool save = false;
  FileDialogRequest request;
};

class RecordingProgressWindow;

class RecordingUi : public Ui {
 public:
  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  void ShowAboutBox(const AboutBox& box) override { aboutBoxes_.push_back(box); }
  void ShowHelp(const std::string& title, const std::string& html) override { helps_.push_back({title, html}); }
  // The help windows shown, as title and page.
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& Helps() const { return helps_; }
  DialogResult RunDialog(Dialog& dialog) override;
  [[nodiscard]] std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override;
  [[nodiscard]] std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override;
  // Prints every page on recording surfaces of the page setup's size, with a progress window,
  // unless the user cancelled the print dialog; into a file when one was chosen (PrintToFile).
  PrintResult Print(Printable& job, PrintMode mode, const std::string& documentName) override;
  void PrintSetup() override { ++printSetups_; }
  [[nodiscard]] int PrintSetups() const { return printSetups_; }
  [[nodiscard]] Clipboard& GetClipboard() override { return clipboard_; }
  [[nodiscard]] RecordingClipboard& Clip() { return clipboard_; }

  // The page of the next prints: by default a page of 4800 x 6600 device units at 600 per inch.
  void SetPageSetup(const PageSetup& page) { page_ = page; }
  // The next print is cancelled by the user.
  void CancelNextPrint() { cancelPrint_ = true; }
  // The next prints go to the file `path` (to the printer again when empty), as the print dialog's
  // "print to file" sends them: the texts that each page drew, one to a line, a form feed after
  // every page.
  void SetPrintFile(std::string path) { printFile_ = std::move(path); }
  // The printer takes `sheets` pages of each print and no more (every page when negative).
  void SetPrinterSheets(int sheets) { printerSheets_ = sheets; }
  [[nodiscard]] const std::vector<RecordedPrint>& Prints() const { return prints_; }

  // Scripts for the next dialogs, in order; a dialog without one is cancelled once it opened.
  void QueueDialog(DialogScript script) { dialogScripts_.push_back(std::move(script)); }
  // A script that presses OK (and, when a check fails, leaves the dialog to be cancelled).
  [[nodiscard]] static DialogScript PressOk();
  // Answers of the next file dialogs, in order: a path, or nothing for Cancel. Without an
  // answer a file dialog is cancelled.
  void QueueFileName(std::optional<std::string> path) { fileAnswers_.push_back(std::move(path)); }

  // Answers for the next message boxes, in order; when none is queued the first button wins
  // (Ok or Yes).
  void QueueAnswer(MessageResult answer) { answers_.push_back(answer); }

  [[nodiscard]] const std::vector<RecordedMessage>& Messages() const { return messages_; }
  [[nodiscard]] const std::vector<AboutBox>& AboutBoxes() const { return aboutBoxes_; }
  [[nodiscard]] const std::vector<RecordedDialog>& Dialogs() const { return dialogs_; }
  [[nodiscard]] const std::vector<RecordedFileDialog>& FileDialogs() const { return fileDialogs_; }
  // The texts of the messages, in order.
  [[nodiscard]] std::vector<std::string> MessageTexts() const;
  // Answers queued and not yet given.
  [[nodiscard]] std::size_t PendingAnswers() const { return answers_.size(); }
  [[nodiscard]] const std::vector<ProgressEvent>& ProgressEvents() const { return events_; }
  // The positions given to the bar of window `window` (every window when 0), in order.
  [[nodiscard]] std::vector<int> ProgressPositions(int window = 0) const;
  [[nodiscard]] int ProgressWindowsCreated() const { return windows_; }
  // From now on the user presses Cancel in every progress window that offers it.
  void CancelProgress() { cancelProgress_ = true; }
  // The user presses Cancel once a progress window that offers it shows `label`.
  void CancelProgressAtLabel(std::string label) { cancelAtLabel_ = std::move(label); }
  // The user presses Cancel at the k-th position set on a bar that offers it (counted from 1 over
  // every such window from now on), or at the k-th poll of such a window.
  void CancelProgressAtStep(int k) {
    cancelAtStep_ = k;
    steps_ = 0;
  }
  void CancelProgressAtPoll(int k) {
    cancelAtPoll_ = k;
    polls_ = 0;
  }
  // The presses of the two calls above go to the oldest window alive that shows Cancel (the one
  // underneath the others, which a user may click as well) instead of the window stepped or
  // polled; the steps and polls are still counted over every window that offers Cancel.
  void CancelOldestProgress(bool oldest) { cancelOldest_ = oldest; }
  // The positions set and the polls made on windows that offer Cancel, since the last of the
  // two calls above (or since the start).
  [[nodiscard]] int CancelableSteps() const { return steps_; }
  [[nodiscard]] int CancelablePolls() const { return polls_; }
  // Windows created and not yet destroyed.
  [[nodiscard]] int ProgressWindowsAlive() const { return alive_; }
  // Forgets the messages, About boxes, dialogs and progress events; queued answers and counts stay.
  void Clear();

 private:
  friend class RecordingProgressWindow;
  // The press of a scripted cancel at a step or poll of `stepped`.
  void PressScriptedCancel(RecordingProgressWindow& stepped);
  std::deque<MessageResult> answers_;
  std::vector<RecordedMessage> messages_;
  std::vector<AboutBox> aboutBoxes_;
  std::vector<std::pair<std::string, std::string>> helps_;
  std::deque<DialogScript> dialogScripts_;
  std::vector<RecordedDialog> dialogs_;
  std::deque<std::optional<std::string>> fileAnswers_;
  std::vector<RecordedFileDialog> fileDialogs_;
  std::vector<ProgressEvent> events_;
  RecordingClipboard clipboard_;
  PageSetup page_{{0, 0, 4800, 6600}, {600, 600}, 6600, 1.0};
  bool cancelPrint_ = false;
  std::string printFile_;
  int printerSheets_ = -1;
  int printSetups_ = 0;
  std::vector<RecordedPrint> prints_;
  int windows_ = 0;
  int alive_ = 0;
  bool cancelProgress_ = false;
  std::string cancelAtLabel_;
  int cancelAtStep_ = 0, steps_ = 0;
  int cancelAtPoll_ = 0, polls_ = 0;
  bool cancelOldest_ = false;
  std::vector<RecordingProgressWindow*> live_;  // in the order they were created
};

}  // namespace kauri
