#include "platform/qt/QtProgressWindow.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

namespace kauri::qt {

namespace {

// A dialog that ignores the user's attempts to close it (window close, Escape).
class ProgressDialog : public QDialog {
 public:
  explicit ProgressDialog(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Dialog units of the window's layout (a quarter of the mean character width, an eighth of the
// line height) to pixels.
int Horizontal(const QFontMetrics& fm, int units) { return units * fm.averageCharWidth() / 4; }
int Vertical(const QFontMetrics& fm, int units) { return units * fm.height() / 8; }

void Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Refreshes closer together than this leave the screen as it is.
constexpr qint64 kFrameMilliseconds = 30;

}  // namespace

int QtProgressWindow::shown_ = 0;

QtProgressWindow::QtProgressWindow(QWidget* parent) {
  auto* dialog = new ProgressDialog(parent);
  dialog->setModal(false);
  dialog->setWindowTitle(QStringLiteral("Computation in progress"));
  const QFontMetrics fm(dialog->font());
  baseWidth_ = Horizontal(fm, 255);
  dialog->setFixedSize(baseWidth_, Vertical(fm, 55));

  bar_ = new QProgressBar(dialog);
  bar_->setGeometry(Horizontal(fm, 16), Vertical(fm, 19), Horizontal(fm, 223), Vertical(fm, 17));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);

  label_ = new QLabel(dialog);
  label_->setGeometry(Horizontal(fm, 58), Vertical(fm, 37), Horizontal(fm, 61), Vertical(fm, 8));
  label_->clear();
  dialog_ = dialog;
  clock_.start();
}

QtProgressWindow::~QtProgressWindow() {
  SetShown(false);
  delete dialog_.data();
}

void QtProgressWindow::SetShown(bool shown) {
  if (shown == counted_) return;
  counted_ = shown;
  if (shown) {
    if (shown_++ == 0) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (--shown_ == 0) {
    QApplication::restoreOverrideCursor();
  }
}

void QtProgressWindow::FitTitle() {
  if (!dialog_) return;
  // The title bar's font is the window manager's: measure a little wide, and leave room for the
  // icon and the frame at both ends.
  const QFontMetrics fm(QApplication::font());
  const int wanted = fm.horizontalAdvance(dialog_->windowTitle()) * 6 / 5 + 8 * fm.averageCharWidth() + 48;
  const int width = std::max(baseWidth_, wanted);
  if (width == dialog_->width()) return;
  dialog_->setFixedWidth(width);
  if (bar_) bar_->setGeometry(bar_->x(), bar_->y(), width - 2 * bar_->x(), bar_->height());
}

void QtProgressWindow::SetTitle(const std::string& title) {
  if (!dialog_) return;
  dialog_->setWindowTitle(QString::fromStdString(title));
  FitTitle();
}

void QtProgressWindow::Show() {
  if (!dialog_) return;
  dialog_->show();
  dialog_->raise();
  SetShown(true);
  // The computation keeps the event loop waiting: let the window reach the screen now.
  Pump();
  lastPump_ = clock_.elapsed();
}

void QtProgressWindow::Hide() {
  if (dialog_) dialog_->hide();
  SetShown(false);
}

void QtProgressWindow::SetRange(int lower, int upper) {
  if (bar_) bar_->setRange(lower, upper);
}

void QtProgressWindow::SetPosition(int position) {
  if (bar_) bar_->setValue(position);
}

void QtProgressWindow::SetBarVisible(bool visible) {
  if (bar_) bar_->setVisible(visible);
}

void QtProgressWindow::SetLabel(const std::string& text) {
  if (label_) label_->setText(QString::fromStdString(text));
}

void QtProgressWindow::SetLabelGeometry(int x, int y, int width, int height) {
  if (label_) label_->setGeometry(x, y, width, height);
}

void QtProgressWindow::Refresh() {
  if (!dialog_) return;
  // The screen shows at most a frame's worth of steps; the rest cost the computation nothing.
  const qint64 now = clock_.elapsed();
  if (lastPump_ >= 0 && now - lastPump_ < kFrameMilliseconds) return;
  lastPump_ = now;
  if (dialog_->isVisible()) dialog_->repaint();
  // The other windows repaint too (uncovered, resized by the window manager); input waits.
  Pump();
}

}  // namespace kauri::qt
