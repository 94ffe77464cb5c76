/*
 * Plays the user and the printer: queued answers, dialog scripts and cancel rules decide what the
 * calls return, and what was asked is kept for inspection. Progress windows write into their
 * owner's event list and share its step and poll counters, so the RecordingUi must outlive them.
 * Print ties these together: it runs the job on recording pages under a progress window and keeps
 * the result as one print record.
 */
#include "platform/RecordingUi.h"

#include <cerrno>
#include <fstream>

#include "platform/FileRead.h"

namespace kauri {

class RecordingProgressWindow : public ProgressWindow {
 public:
  RecordingProgressWindow(RecordingUi& ui, int id) : ui_(ui), id_(id) {
    Log("create");
    // live_ holds plain pointers without ownership; the destructor takes this one out again, so
    // none dangles.
    ui_.live_.push_back(this);
  }
  ~RecordingProgressWindow() override {
    Log("destroy");
    // Balances the increment in CreateProgressWindow, not one in the constructor, so windows must
    // be created there for the count to hold.
    --ui_.alive_;
    std::erase(ui_.live_, this);
  }
  void SetTitle(const std::string& title) override { Log("title", title); }
  void Show() override {
    Log("show");
    shown_ = true;
  }
  void Hide() override {
    Log("hide");
    shown_ = false;
  }
  void SetRange(int lower, int upper) override { Log("range", {}, lower, upper); }
  void SetPosition(int position) override {
    Log("pos", {}, position);
    // Steps count only while the window is cancelable, and over all such windows: with a cancel at
    // step 3, positions set on A, B and A press at the second one on A. The test is for equality,
    // so later steps do not press again.
    if (cancelable_ && ++ui_.steps_ == ui_.cancelAtStep_) ui_.PressScriptedCancel(*this);
  }
  void SetBarVisible(bool visible) override { Log("bar", {}, visible ? 1 : 0); }
  void SetLabel(const std::string& text) override {
    Log("label", text);
    if (cancelable_ && !ui_.cancelAtLabel_.empty() && text == ui_.cancelAtLabel_) {
      // Clearing the label makes the press happen once, so a later window showing the same text is
      // not cancelled. This press stays with this window even when cancelOldest_ is set.
      ui_.cancelAtLabel_.clear();
      cancelPressed_ = true;
    }
  }
  void SetLabelGeometry(int x, int y, int width, int height) override {
    Log("label-geometry", {}, x, y, width, height);
  }
  void Refresh() override { Log("refresh"); }
  void SetCancelable(bool cancelable) override {
    cancelable_ = cancelable;
    Log("cancelable", {}, cancelable ? 1 : 0);
  }
  // A press is remembered for the life of the window but reported only while it is cancelable.
  [[nodiscard]] bool CancelRequested() const override { return cancelable_ && (ui_.cancelProgress_ || cancelPressed_); }
  // Polls are counted, not logged: a long run makes many.
  [[nodiscard]] bool Poll() override {
    // Counts before answering, so the k-th poll itself already reports the press. When
    // cancelOldest_ sends the press to another window, this poll may still return false.
    if (cancelable_ && ++ui_.polls_ == ui_.cancelAtPoll_) ui_.PressScriptedCancel(*this);
    return CancelRequested();
  }
  [[nodiscard]] bool ShowsCancel() const { return cancelable_ && shown_; }
  void PressCancel() { cancelPressed_ = true; }

 private:
  void Log(const char* what, const std::string& text = {}, int a = 0, int b = 0, int c = 0, int d = 0) {
    ui_.events_.push_back(ProgressEvent{id_, what, text, a, b, c, d});
  }
  RecordingUi& ui_;
  int id_;
  bool cancelable_ = false;
  bool shown_ = false;
  bool cancelPressed_ = false;
};

namespace {

// Pages of the page setup's size that keep what is drawn on them.
class RecordingPrinter : public PrintDevice {
 public:
  RecordingPrinter(const PageSetup& page, std::vector<std::vector<DrawnPrimitive>>& pages, int sheets)
      : m_page(page), m_pages(pages), m_sheets(sheets), m_measure(Sheet(page)) {}
  [[nodiscard]] const Surface& Measure() override { return m_measure; }
  Surface* BeginPage() override {
    // The pages finished so far are the count: with 2 sheets the third BeginPage gets null, and
    // with 0 the first does. The sign is tested first because a negative limit would become huge
    // in the cast.
    if (m_sheets >= 0 && m_pages.size() >= static_cast<std::size_t>(m_sheets)) return nullptr;
    m_sheet.emplace(Sheet(m_page));
    // The pointer is good only until EndPage or the next BeginPage, which destroy the sheet.
    return &*m_sheet;
  }
  bool EndPage() override {
    if (m_sheet) m_pages.push_back(m_sheet->Primitives());
    m_sheet.reset();
    return true;
  }

 private:
  static RecordingSurface Sheet(const PageSetup& page) {
    // Takes the right and bottom edges, not the width and height, so that coordinates counted from
    // the device origin fit even when the printable area starts further in.
    RecordingSurface surface({page.printable.right, page.printable.bottom}, true);
    surface.SetDotsPerInch(page.dotsPerInch);
    // What shows on a page is what lies on it, as a printer's page clips.
    surface.SetVisibleBox(Rect{0, 0, page.printable.right, page.printable.bottom});
    return surface;
  }

  PageSetup m_page;
  std::vector<std::vector<DrawnPrimitive>>& m_pages;
  int m_sheets;
  RecordingSurface m_measure;
  std::optional<RecordingSurface> m_sheet;
};

}  // namespace

MessageResult RecordingUi::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) {
  messages_.push_back(RecordedMessage{text, icon, buttons});
  if (!answers_.empty()) {
    // The answer is given as queued, without a check that `buttons` offers it.
    const MessageResult answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageResult::Yes
                                                                                   : MessageResult::Ok;
}

std::unique_ptr<ProgressWindow> RecordingUi::CreateProgressWindow() {
  // Counted before construction, because the constructor already logs "create" with this id; the
  // first window thus gets 1.
  ++windows_;
  ++alive_;
  return std::make_unique<RecordingProgressWindow>(*this, windows_);
}

void RecordingUi::PressScriptedCancel(RecordingProgressWindow& stepped) {
  if (!cancelOldest_) {
    stepped.PressCancel();
    return;
  }
  // live_ is in creation order, so the first match is the oldest. If no window shows Cancel the
  // press is lost, as the counter has already passed its mark.
  for (RecordingProgressWindow* window : live_) {
    if (window->ShowsCancel()) {
      window->PressCancel();
      return;
    }
  }
}

std::vector<int> RecordingUi::ProgressPositions(int window) const {
  std::vector<int> positions;
  for (const ProgressEvent& e : events_) {
    if (e.what == "pos" && (window == 0 || e.window == window)) positions.push_back(e.a);
  }
  return positions;
}

DialogResult RecordingUi::RunDialog(Dialog& dialog) {
  dialog.BeginRun(*this);
  // A dialog that ends during BeginRun uses up no script; it stays queued for the next dialog.
  if (!dialog.Ended() && !dialogScripts_.empty()) {
    // Taken off the queue before it runs, so that a dialog opened from within the script gets the
    // next one.
    DialogScript script = std::move(dialogScripts_.front());
    dialogScripts_.pop_front();
    if (script) script(dialog);
  }
  if (!dialog.Ended()) dialog.UserCancel();
  // A dialog that refuses to be cancelled still ends here: a script has no more to say.
  if (!dialog.Ended()) dialog.EndDialog(DialogResult::Cancel);
  dialogs_.push_back(RecordedDialog{dialog.Caption(), dialog.Result()});
  return dialog.Result();
}

DialogScript RecordingUi::PressOk() {
  return [](Dialog& dialog) { dialog.UserClicked(kIdOk); };
}

std::optional<std::string> RecordingUi::GetOpenFileName(const FileDialogRequest& request) {
  fileDialogs_.push_back(RecordedFileDialog{false, request});
  if (fileAnswers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

std::optional<std::string> RecordingUi::GetSaveFileName(const FileDialogRequest& request) {
  fileDialogs_.push_back(RecordedFileDialog{true, request});
  if (fileAnswers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

std::vector<std::string> RecordingUi::MessageTexts() const {
  std::vector<std::string> texts;
  for (const RecordedMessage& m : messages_) texts.push_back(m.text);
  return texts;
}

// Printed records and help windows are kept as well, and live_ is untouched because its windows
// still exist.
void RecordingUi::Clear() {
  messages_.clear();
  aboutBoxes_.clear();
  dialogs_.clear();
  fileDialogs_.clear();
  events_.clear();
}

PrintResult RecordingUi::Print(Printable& job, PrintMode mode, const std::string& documentName) {
  if (cancelPrint_) {
    // Cancels one print only, which leaves no record and creates no progress window.
    cancelPrint_ = false;
    return {};
  }
  const auto run = [&](RecordedPrint& print) {
    // The printer appends straight to print.pages, so pages finished before a cancel or failure
    // remain in the record.
    RecordingPrinter printer(page_, print.pages, printerSheets_);
    const std::unique_ptr<ProgressWindow> progress = CreateProgressWindow();
    const PrintOutcome outcome = RunPrintJob(job, page_, printer, *progress, documentName);
    print.cancelled = outcome == PrintOutcome::Cancelled;
    return PrintResult{outcome, {}, outcome == PrintOutcome::Failed ? kPrinterTookNoMorePages : ""};
  };
  RecordedPrint print{mode, documentName, page_, {}, false, printFile_};
  if (printFile_.empty()) {
    const PrintResult result = run(print);
    prints_.push_back(std::move(print));
    return result;
  }
  bool ran = false;
  const PrintResult result = PrintToFile(printFile_, [&](const std::string& temporary) {
    ran = true;
    PrintResult printed = run(print);
    // Anything but a complete print returns before the temporary file is opened here.
    if (printed.outcome != PrintOutcome::Printed) return printed;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::vector<DrawnPrimitive>& page : print.pages) {
      for (const DrawnPrimitive& p : page) {
        // A page that drew "A" and "B" becomes "A\nB\n\f"; one with only lines still gives its
        // form feed.
        if (!p.text.empty()) out << p.text << '\n';
      }
      out << '\f';
    }
    // Closing flushes the buffer and can itself fail, so the stream is tested only afterwards.
    out.close();
    if (!out) printed = {PrintOutcome::Failed, {}, SystemReason(EIO)};
    return printed;
  });
  // A target refused before the print ran is no print.
  if (ran) prints_.push_back(std::move(print));
  return result;
}

}  // namespace kauri
