// The Ui over Qt: message boxes captioned "Kauri", the About box and progress windows, all
// centred over the main window once it is known; printing through the print dialog, the
// preview or the default printer; the system clipboard.
#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>
#include <QWidget>
#include <string>

#include "platform/Ui.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtHelpWindow.h"

class QPrinter;

namespace kauri::qt {

class QtUi : public Ui {
 public:
  QtUi();
  ~QtUi() override;

  // The window that the boxes belong to; null (the default) for none.
  void SetParentWidget(QWidget* parent) { parent_ = parent; }

  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  void ShowAboutBox(const AboutBox& box) override;
  // One help window for the program, centred over the main window the first time.
  void ShowHelp(const std::string& title, const std::string& html) override;
  [[nodiscard]] QtHelpWindow* HelpWindow() const { return help_; }
  DialogResult RunDialog(Dialog& dialog) override;
  [[nodiscard]] std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override;
  [[nodiscard]] std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override;
  // Runs `job` on a high-resolution printer, with a progress window whose Cancel stops the print:
  // Cancelled when the user cancelled the dialog or the print, Failed with the reason when the
  // printer did not start or took no more pages. A cancelled print aborts the printer's job; a
  // PDF file is printed through PrintToFile, so that a target that is no regular file is refused
  // before anything is printed and a cancelled or failed print leaves no half file (and a file
  // that was there as it was). A preview prints each time it is drawn again (BeginPrinting to
  // EndPrinting every time) and is Printed once it was drawn.
  PrintResult Print(Printable& job, PrintMode mode, const std::string& documentName) override;
  // The page setup dialog on the printer that every print uses.
  void PrintSetup() override;
  [[nodiscard]] Clipboard& GetClipboard() override { return clipboard_; }

  // From now on every Print writes a PDF file at `path` instead, at `dotsPerInch`, without any
  // dialog (an empty path prints as usual again).
  void PrintToPdf(std::string path, int dotsPerInch = 600) {
    pdfPath_ = std::move(path);
    pdfResolution_ = dotsPerInch;
  }
  // The page that a job sees on `printer`: the paint rectangle from (0, 0) in device pixels.
  [[nodiscard]] static PageSetup PageOf(const QPrinter& printer);
  // Paints every page of `job` (those of the printer's page range when one is chosen) with a
  // progress window.
  PrintResult PrintPages(QPrinter& printer, Printable& job, const std::string& documentName);
  // PrintPages for a printer whose output is the PDF file it names, through a temporary file.
  PrintResult PrintPagesToFile(QPrinter& printer, Printable& job, const std::string& documentName);

  // The Qt filter of a request: one "label (patterns)" line per offered pair; "*.*" becomes
  // "*" so that names without a dot are listed too.
  [[nodiscard]] static QStringList QtFilters(const std::string& filter);

 private:
  QPointer<QWidget> parent_;
  // The printer of every print, so that the setup and the choices of the print dialog last.
  QPrinter& Printer();

  QtClipboard clipboard_;
  std::unique_ptr<QPrinter> printer_;
  std::string pdfPath_;
  QPointer<QtHelpWindow> help_;
  int pdfResolution_ = 600;
};

}  // namespace kauri::qt
