#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/FileRead.h"

#include "platform/qt/Icons.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtHelpWindow.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtSurface.h"

namespace kauri::qt {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Stop:
      return QMessageBox::Critical;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageResult QtUi::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) {
  QMessageBox box(ToQt(icon), QStringLiteral("Kauri"), QString::fromStdString(text), QMessageBox::NoButton,
                  parent_);
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageResult::Yes;
    case QMessageBox::No:
      return MessageResult::No;
    case QMessageBox::Cancel:
      return MessageResult::Cancel;
    default:
      break;
  }
  // A box closed some other way counts as its safe answer.
  if (buttons == MessageButtons::YesNo) return MessageResult::No;
  if (buttons == MessageButtons::OkCancel || buttons == MessageButtons::YesNoCancel) return MessageResult::Cancel;
  return MessageResult::Ok;
}

std::unique_ptr<ProgressWindow> QtUi::CreateProgressWindow() {
  // A computation started from a modal dialog shows its window over that dialog, where it can be
  // seen and clicked.
  QWidget* modal = QApplication::activeModalWidget();
  return std::make_unique<QtProgressWindow>(modal != nullptr ? modal : parent_.data());
}

void QtUi::ShowAboutBox(const AboutBox& box) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(QString::fromStdString(box.caption));
  auto* icon = new QLabel(&dialog);
  icon->setPixmap(ProgramIcon().pixmap(48, 48));
  auto* text = new QLabel(QString::fromStdString(box.text), &dialog);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addWidget(text, 1, Qt::AlignVCenter);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row);
  layout->addWidget(ok, 0, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  dialog.exec();
}

void QtUi::ShowHelp(const std::string& title, const std::string& html) {
  if (!help_) {
    // A window of its own, beside the main window rather than in front of it.
    help_ = new QtHelpWindow(nullptr);
    help_->setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, the help window open or not.
    help_->setAttribute(Qt::WA_QuitOnClose, false);
    if (parent_) {
      const QRect frame = parent_->window()->geometry();
      help_->move(frame.center() - QPoint(help_->width() / 2, help_->height() / 2));
    }
  }
  help_->ShowPage(QString::fromStdString(title), QString::fromStdString(html));
}

namespace {

// Puts `dialog` beside the active child window of `mainWindow`, right of it or else left of it,
// inside the main window. When neither side has room, the child window moves to the workspace's
// left edge, narrowed as far as it must (to half the workspace at most); past that the dialog
// stays where it would have been.
void PlaceBesideActiveWindow(QDialog& dialog, QWidget* mainWindow) {
  if (mainWindow == nullptr) return;
  auto* area = mainWindow->findChild<QMdiArea*>();
  QMdiSubWindow* sub = area != nullptr ? area->activeSubWindow() : nullptr;
  if (sub == nullptr || sub->isMinimized() || sub->isMaximized()) return;
  constexpr int kGap = 8;
  const QWidget* top = mainWindow->window();
  // The frame the window manager adds, as it added one to the main window (a title bar at least).
  const QSize frame = (top->frameGeometry().size() - top->geometry().size())
                          .expandedTo(QSize(8, dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8));
  const QSize box = dialog.size() + frame;
  const QRect room(top->mapToGlobal(QPoint(0, 0)), top->size());
  auto mapBox = [sub] { return QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size()); };
  auto fitsRight = [&] { return mapBox().right() + kGap + box.width() <= room.right(); };
  auto fitsLeft = [&] { return mapBox().left() - kGap - box.width() >= room.left(); };
  if (!fitsRight() && !fitsLeft()) {
    const QWidget* workspace = area->viewport();
    const int left = workspace->mapToGlobal(QPoint(0, 0)).x();
    const int width = std::min(sub->width(), room.right() - kGap - box.width() - left);
    if (width < workspace->width() / 2) return;
    sub->setGeometry(0, sub->y(), width, sub->height());
    if (!fitsRight()) return;
  }
  const QRect map = mapBox();
  const int x = fitsRight() ? map.right() + kGap : map.left() - kGap - box.width();
  const int y = std::clamp(map.top(), room.top(), std::max(room.top(), room.bottom() - box.height()));
  dialog.move(x, y);
}

}  // namespace

DialogResult QtUi::RunDialog(Dialog& dialog) {
  QtDialogHost host(dialog, parent_);
  dialog.BeginRun(*this);
  if (!dialog.Ended()) {
    host.Sync();
    if (dialog.Placement() == DialogPlacement::BesideActiveWindow) PlaceBesideActiveWindow(host, parent_);
    host.exec();
  }
  if (!dialog.Ended()) dialog.EndDialog(DialogResult::Cancel);
  return dialog.Result();
}

QStringList QtUi::QtFilters(const std::string& filter) {
  QStringList lines;
  for (const FileFilter& f : ParseFileFilter(filter)) {
    QStringList patterns;
    for (const QString& p : QString::fromStdString(f.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts))
      patterns.append(p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
    QString label = QString::fromStdString(f.label);
    // Qt reads the patterns from the last parentheses of the line: give it ours.
    const int open = label.lastIndexOf(QLatin1Char('('));
    if (open > 0) label = label.left(open).trimmed();
    lines.append(label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  if (lines.isEmpty()) lines.append(QStringLiteral("All files (*)"));
  return lines;
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request, bool save) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
  dialog.setNameFilters(QtUi::QtFilters(request.filter));
  QString extension = QString::fromStdString(request.defaultExtension);
  if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
  if (save && !extension.isEmpty() && extension != QLatin1String("*")) dialog.setDefaultSuffix(extension);
  if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

std::optional<std::string> QtUi::GetOpenFileName(const FileDialogRequest& request) {
  return RunFileDialog(parent_, request, false);
}

std::optional<std::string> QtUi::GetSaveFileName(const FileDialogRequest& request) {
  return RunFileDialog(parent_, request, true);
}

PageSetup QtUi::PageOf(const QPrinter& printer) {
  // The painter's origin is the top-left corner of the paint rectangle.
  const QRectF paint = printer.pageRect(QPrinter::DevicePixel);
  PageSetup page;
  page.printable = {0, 0, static_cast<int>(paint.width()), static_cast<int>(paint.height())};
  const int dpi = printer.resolution() > 0 ? printer.resolution() : 600;
  page.dotsPerInch = {dpi, dpi};
  page.pageHeight = page.printable.Height();
  page.aspect = 1.0;
  return page;
}

namespace {

// The pages of a print run on a painter that is active on the printer.
class QtPrintDevice : public PrintDevice {
 public:
  QtPrintDevice(QPainter& painter, QPrinter& printer) : painter_(painter), printer_(printer) {}
  [[nodiscard]] const Surface& Measure() override {
    if (!measure_) measure_.emplace(painter_, true);
    return *measure_;
  }
  Surface* BeginPage() override {
    // The surface of the count gives the painter's state back before the first page.
    measure_.reset();
    if (begun_ && !printer_.newPage()) return nullptr;
    begun_ = true;
    page_.emplace(painter_, true);
    return &*page_;
  }
  bool EndPage() override {
    page_.reset();
    return true;
  }

 private:
  QPainter& painter_;
  QPrinter& printer_;
  std::optional<QtSurface> measure_;
  std::optional<QtSurface> page_;
  bool begun_ = false;
};

}  // namespace

PrintResult QtUi::PrintPages(QPrinter& printer, Printable& job, const std::string& documentName) {
  QPainter painter;
  if (!painter.begin(&printer)) return {PrintOutcome::Failed, {}, "The printer did not start."};
  PageRange range;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    range = {printer.fromPage(), printer.toPage()};
  }
  PrintOutcome outcome = PrintOutcome::Failed;
  {
    QtPrintDevice device(painter, printer);
    const std::unique_ptr<ProgressWindow> progress = CreateProgressWindow();
    outcome = RunPrintJob(job, PageOf(printer), device, *progress, documentName, range);
  }
  // The printer withdraws what it can of the job (a PDF file is removed by the caller).
  if (outcome == PrintOutcome::Cancelled) printer.abort();
  // A printer that does not take the document at its end took no more pages either.
  if (!painter.end() && outcome == PrintOutcome::Printed) outcome = PrintOutcome::Failed;
  return {outcome, {}, outcome == PrintOutcome::Failed ? kPrinterTookNoMorePages : ""};
}

namespace {

// Whether the file at `path` ends as a PDF file does. The PDF printer tells of a failed write only
// at the next page, so a file cut short on its last page shows only in its missing end.
bool EndsAsPdf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char tail[64] = {};
  const off_t size = lseek(fd, 0, SEEK_END);
  const off_t from = std::max<off_t>(0, size - static_cast<off_t>(sizeof tail));
  const ssize_t got = size > 0 ? pread(fd, tail, sizeof tail, from) : 0;
  close(fd);
  return got > 0 && std::string_view(tail, static_cast<std::size_t>(got)).find("%%EOF") != std::string_view::npos;
}

// Why the printer could not write the whole of the file at `path`, a temporary about to be
// removed, in the system's words: the failure that more bytes at its end meet now (a full disk,
// a file size limit), or an input/output error when none does.
std::string WhyNotWrittenWhole(const std::string& path) {
  int code = EIO;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  static const char zeros[65536] = {};
  for (int block = 0; block < 16; ++block) {
    if (write(fd, zeros, sizeof zeros) < 0) {
      code = errno;
      break;
    }
  }
  if (code == EIO && fsync(fd) != 0) code = errno;
  close(fd);
  return SystemReason(code);
}

}  // namespace

PrintResult QtUi::PrintPagesToFile(QPrinter& printer, Printable& job, const std::string& documentName) {
  const QString target = printer.outputFileName();
  const PrintResult result = PrintToFile(target.toStdString(), [&](const std::string& temporary) {
    printer.setOutputFileName(QString::fromStdString(temporary));
    PrintResult printed = PrintPages(printer, job, documentName);
    // A PDF printer takes no more pages when a write to its file failed.
    const bool failed = printed.outcome == PrintOutcome::Failed && printed.reason == kPrinterTookNoMorePages;
    if (failed || (printed.outcome == PrintOutcome::Printed && !EndsAsPdf(temporary))) {
      printed = {PrintOutcome::Failed, {}, WhyNotWrittenWhole(temporary)};
    }
    return printed;
  });
  printer.setOutputFileName(target);
  return result;
}

QtUi::QtUi() = default;

QtUi::~QtUi() { delete help_.data(); }

QPrinter& QtUi::Printer() {
  if (!printer_) {
    // The printer's own resolution: a map fills the page whatever it is.
    printer_ = std::make_unique<QPrinter>(QPrinter::PrinterResolution);
    printer_->setResolution(600);
  }
  return *printer_;
}

void QtUi::PrintSetup() {
  QPageSetupDialog dialog(&Printer(), parent_);
  dialog.exec();
}

namespace {

// The print dialog checks the file to print into by opening it for writing, which waits forever
// on a FIFO with no reader and asks whether to replace a device or a socket. A target that is no
// regular file and no folder (through any link) ends the dialog without that check instead, so
// that PrintToFile refuses it with its reason. A dialog without the parts this knows is left as
// it is.
void PassSpecialFilesOver(QPrintDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  const QLineEdit* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (buttons == nullptr || file == nullptr || dialog.metaObject()->indexOfSlot("_q_checkFields()") < 0) return;
  if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, file] {
    struct stat info {};
    const bool special = file->isEnabled() && stat(QFile::encodeName(file->text()).constData(), &info) == 0 &&
                         !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    if (special) {
      dialog.accept();
    } else {
      QMetaObject::invokeMethod(&dialog, "_q_checkFields");
    }
  });
}

}  // namespace

PrintResult QtUi::Print(Printable& job, PrintMode mode, const std::string& documentName) {
  if (!pdfPath_.empty()) {
    QPrinter pdf(QPrinter::PrinterResolution);
    pdf.setResolution(pdfResolution_);
    pdf.setDocName(QString::fromStdString(documentName));
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QString::fromStdString(pdfPath_));
    return PrintPagesToFile(pdf, job, documentName);
  }
  QPrinter& printer = Printer();
  printer.setDocName(QString::fromStdString(documentName));
  // A page range chosen for one document does not carry over to the next print.
  printer.setPrintRange(QPrinter::AllPages);
  switch (mode) {
    case PrintMode::WithDialog: {
      QPrintDialog dialog(&printer, parent_);
      PassSpecialFilesOver(dialog);
      if (dialog.exec() != QDialog::Accepted) return {};
      break;
    }
    case PrintMode::Preview: {
      QPrintPreviewDialog preview(&printer, parent_);
      bool drawn = false;
      QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
        drawn = PrintPages(*target, job, documentName).outcome == PrintOutcome::Printed || drawn;
      });
      preview.exec();
      return {drawn ? PrintOutcome::Printed : PrintOutcome::Cancelled, {}, {}};
    }
    case PrintMode::Direct:
      // The default printer; without one the printer does not start.
      if (!printer.isValid()) return {PrintOutcome::Failed, {}, "No printer is available."};
      break;
  }
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    return PrintPagesToFile(printer, job, documentName);
  }
  return PrintPages(printer, job, documentName);
}

}  // namespace kauri::qt
