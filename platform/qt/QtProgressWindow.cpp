#include "platform/qt/QtProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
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

}  // namespace

QtProgressWindow::QtProgressWindow(QWidget* parent) {
  auto* dialog = new ProgressDialog(parent);
  dialog->setModal(false);
  dialog->setWindowTitle(QStringLiteral("Computation in progress"));
  const QFontMetrics fm(dialog->font());
  dialog->setFixedSize(Horizontal(fm, 255), Vertical(fm, 55));

  bar_ = new QProgressBar(dialog);
  bar_->setGeometry(Horizontal(fm, 16), Vertical(fm, 19), Horizontal(fm, 223), Vertical(fm, 17));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);

  label_ = new QLabel(dialog);
  label_->setGeometry(Horizontal(fm, 58), Vertical(fm, 37), Horizontal(fm, 61), Vertical(fm, 8));
  label_->clear();
  dialog_ = dialog;
}

QtProgressWindow::~QtProgressWindow() { delete dialog_.data(); }

void QtProgressWindow::SetTitle(const std::string& title) {
  if (dialog_) dialog_->setWindowTitle(QString::fromStdString(title));
}

void QtProgressWindow::Show() {
  if (!dialog_) return;
  dialog_->show();
  dialog_->raise();
  // The computation keeps the event loop waiting: let the window reach the screen now.
  Pump();
}

void QtProgressWindow::Hide() {
  if (dialog_) dialog_->hide();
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
  if (dialog_->isVisible()) dialog_->repaint();
  Pump();
}

}  // namespace kauri::qt
