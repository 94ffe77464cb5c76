#include "platform/qt/QtProgressWindow.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace kauri::qt {

namespace {

// A dialog that does not close at the user's request (the window manager's close, Escape): either
// presses its Cancel button when it has one. It has no frame of the window manager's, whose buttons
// no hint takes away on every desktop: it draws its own border and a caption strip that shows its
// title whole.
class ProgressDialog : public QDialog {
 public:
  explicit ProgressDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {}

  void reject() override {
    if (onCancel) onCancel();
  }
  std::function<void()> onCancel;

 protected:
  // The window manager's close is spontaneous; the program's own close() only fails.
  void closeEvent(QCloseEvent* event) override {
    if (event->spontaneous() && onCancel) onCancel();
    event->ignore();
  }
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// Dialog units of the window's layout (a quarter of the mean character width, an eighth of the
// line height) to pixels.
int Horizontal(const QFontMetrics& fm, int units) { return units * fm.averageCharWidth() / 4; }
int Vertical(const QFontMetrics& fm, int units) { return units * fm.height() / 8; }

void Pump(bool input = false) {
  QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

// Marks a window that answers its own close requests during a run.
const char* const kAnswersClose = "kauriAnswersCloseDuringRun";

// Refreshes closer together than this leave the screen as it is.
constexpr qint64 kFrameMilliseconds = 30;

// The user's input: every QInputEvent (keys, mouse, wheel, tablet, touch, hover and enter, context
// menus, gestures), text from an input method, drags and shortcuts.
bool IsInput(const QEvent& event) {
  if (event.isInputEvent()) return true;
  switch (event.type()) {
    case QEvent::InputMethod:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

// While a window with a Cancel button shows, the user's input reaches that window alone (and any
// modal box raised meanwhile, such as the question when the main window closes); Escape presses
// Cancel wherever it is typed. While any progress window shows, the windows under the run refuse the
// window manager's close as the owner of a modal window does: the modal dialog that started it and
// every other top-level window, but the main window (it asks whether to stop the run), the progress
// windows (their close is their Cancel) and a modal box raised during the run (it closes as its safe
// answer).
class QtProgressWindow::InputGuard : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      if (!event->spontaneous() || !Refuses(object)) return false;
      event->ignore();
      return true;
    }
    if (!IsInput(*event)) return false;
    QtProgressWindow* top = QtProgressWindow::TopCancelable();
    if (top == nullptr) return false;
    // A modal box raised during the run takes its input; the modal dialog that started the run
    // waits like the other windows, and so do the progress windows modal to it.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && !Below(top, modal) && !IsProgressWindow(modal))
      return false;
    if (Within(object)) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) top->PressCancel();
    // A click on the window that started the run may bring it to the front: the window with the
    // Cancel button comes back over it.
    if (event->type() == QEvent::MouseButtonPress && top->dialog_) {
      top->dialog_->raise();
      top->dialog_->activateWindow();
    }
    return true;
  }

 private:
  // Whether `widget` is the parent of the window, or its parent's parent...
  static bool Below(const QtProgressWindow* window, const QWidget* widget) {
    if (!window->dialog_) return false;
    for (const QWidget* w = window->dialog_->parentWidget(); w != nullptr; w = w->parentWidget())
      if (w == widget) return true;
    return false;
  }
  static bool IsProgressWindow(const QWidget* widget) {
    return std::any_of(QtProgressWindow::windows_.begin(), QtProgressWindow::windows_.end(),
                       [widget](const QtProgressWindow* window) { return window->dialog_ == widget; });
  }
  static bool Within(QObject* object) {
    for (QtProgressWindow* window : QtProgressWindow::windows_) {
      if (!window->cancelable_ || !window->counted_ || !window->dialog_) continue;
      QDialog* dialog = window->dialog_;
      if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (widget == dialog || dialog->isAncestorOf(widget)) return true;
      } else if (auto* handle = qobject_cast<QWindow*>(object)) {
        if (handle == dialog->windowHandle()) return true;
      }
    }
    return false;
  }
  // Whether the top-level `object` refuses the user's close while the windows show.
  static bool Refuses(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow() || widget->property(kAnswersClose).toBool()) return false;
    bool under = false;
    for (const QtProgressWindow* window : QtProgressWindow::windows_) {
      if (!window->counted_ || !window->dialog_) continue;
      if (widget == window->dialog_) return false;
      under = under || Below(window, widget);
    }
    return under || !widget->isModal();
  }
};

int QtProgressWindow::shown_ = 0;
std::vector<QtProgressWindow*> QtProgressWindow::windows_;
QtProgressWindow::InputGuard* QtProgressWindow::guard_ = nullptr;

QtProgressWindow* QtProgressWindow::TopCancelable() {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->cancelable_ && (*it)->counted_ && (*it)->cancel_) return *it;
  }
  return nullptr;
}

bool QtProgressWindow::CancelableShown() { return TopCancelable() != nullptr; }

void QtProgressWindow::CancelAll() {
  for (QtProgressWindow* window : windows_) {
    if (window->counted_) window->PressCancel();
  }
}

void QtProgressWindow::PressCancel() {
  // A withdrawn Cancel stays as a hidden button: only a window that offers it now is cancelled.
  if (cancelable_ && cancel_ && cancel_->isEnabled()) cancel_->click();
}

void QtProgressWindow::AnswersItsClose(QWidget& window) { window.setProperty(kAnswersClose, true); }

void QtProgressWindow::GuardInput() {
  const bool wanted = shown_ > 0;
  if (wanted && guard_ == nullptr) {
    guard_ = new InputGuard;
    qApp->installEventFilter(guard_);
  } else if (!wanted && guard_ != nullptr) {
    qApp->removeEventFilter(guard_);
    delete guard_;
    guard_ = nullptr;
  }
}

QtProgressWindow::QtProgressWindow(QWidget* parent) {
  auto* dialog = new ProgressDialog(parent);
  // Over a modal dialog it is modal to that dialog, as the window manager keeps such a window above
  // its owner and the owner's owner whatever the user clicks or switches to; over the main window
  // it is not, so that the main window still hears its close box.
  const bool overModal = parent != nullptr && parent->window()->isModal();
  dialog->setWindowModality(overModal ? Qt::WindowModal : Qt::NonModal);
  const QFontMetrics fm(dialog->font());
  baseWidth_ = Horizontal(fm, 255);

  caption_ = new QLabel(dialog);
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
  caption_->setAutoFillBackground(true);
  caption_->setBackgroundRole(QPalette::Highlight);
  caption_->setForegroundRole(QPalette::HighlightedText);
  caption_->setContentsMargins(8, 0, 8, 0);
  caption_->setGeometry(1, 1, baseWidth_ - 2, QFontMetrics(bold).height() + 8);

  // The client area below the caption, in the layout's dialog units.
  body_ = new QWidget(dialog);
  body_->setGeometry(1, caption_->geometry().bottom() + 1, baseWidth_ - 2, Vertical(fm, 55));
  dialog->setFixedSize(baseWidth_, body_->geometry().bottom() + 2);

  bar_ = new QProgressBar(body_);
  bar_->setGeometry(Horizontal(fm, 16), Vertical(fm, 19), Horizontal(fm, 223), Vertical(fm, 17));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);

  label_ = new QLabel(body_);
  label_->setGeometry(Horizontal(fm, 58), Vertical(fm, 37), Horizontal(fm, 61), Vertical(fm, 8));
  label_->clear();
  dialog_ = dialog;
  SetTitle("Computation in progress");
  clock_.start();
  windows_.push_back(this);
}

QtProgressWindow::~QtProgressWindow() {
  SetShown(false);
  windows_.erase(std::remove(windows_.begin(), windows_.end(), this), windows_.end());
  GuardInput();
  delete dialog_.data();
}

void QtProgressWindow::SetShown(bool shown) {
  if (shown == counted_) return;
  counted_ = shown;
  if (shown) {
    // The arrow of the busy cursor says that the Cancel button still takes clicks.
    if (shown_++ == 0) QApplication::setOverrideCursor(QCursor(cancelable_ ? Qt::BusyCursor : Qt::WaitCursor));
  } else if (--shown_ == 0) {
    QApplication::restoreOverrideCursor();
  }
  GuardInput();
}

void QtProgressWindow::FitTitle() {
  if (!dialog_ || !caption_) return;
  const QFontMetrics fm(caption_->font());
  const QMargins margins = caption_->contentsMargins();
  const int wanted = fm.horizontalAdvance(caption_->text()) + margins.left() + margins.right() + 2 * fm.averageCharWidth();
  const int width = std::max(baseWidth_, wanted);
  if (width == dialog_->width()) return;
  dialog_->setFixedWidth(width);
  caption_->setGeometry(1, 1, width - 2, caption_->height());
  if (body_) body_->setGeometry(1, body_->y(), width - 2, body_->height());
  if (bar_) bar_->setGeometry(bar_->x(), bar_->y(), width - 2 - 2 * bar_->x(), bar_->height());
  if (cancel_) cancel_->move((width - 2 - cancel_->width()) / 2, cancel_->y());
}

void QtProgressWindow::SetTitle(const std::string& title) {
  if (!dialog_) return;
  const QString text = QString::fromStdString(title);
  dialog_->setWindowTitle(text);
  if (caption_) caption_->setText(text);
  FitTitle();
}

void QtProgressWindow::Show() {
  if (!dialog_) return;
  dialog_->show();
  dialog_->raise();
  SetShown(true);
  // The computation keeps the event loop waiting: let the window reach the screen now.
  Pump(cancelable_);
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
  if (!label_) return;
  label_->setText(QString::fromStdString(text));
  // A text longer than the label in its first place widens it, as far as the window's right margin.
  if (body_ && !labelPlaced_) {
    const int wanted = label_->fontMetrics().horizontalAdvance(label_->text()) + 2;
    const int room = body_->width() - label_->x() - label_->x() / 4;
    const int width = std::max(label_->width(), std::min(wanted, room));
    if (width != label_->width()) label_->resize(width, label_->height());
  }
}

void QtProgressWindow::SetLabelGeometry(int x, int y, int width, int height) {
  labelPlaced_ = true;
  if (label_) label_->setGeometry(x, y, width, height);
}

void QtProgressWindow::Refresh() {
  if (!dialog_) return;
  // The screen shows at most a frame's worth of steps; the rest cost the computation nothing.
  const qint64 now = clock_.elapsed();
  if (lastPump_ >= 0 && now - lastPump_ < kFrameMilliseconds) return;
  lastPump_ = now;
  if (dialog_->isVisible()) dialog_->repaint();
  // The other windows repaint too (uncovered, resized by the window manager); input waits, but
  // for the Cancel button of a modal window.
  Pump(cancelable_);
}

void QtProgressWindow::SetCancelable(bool cancelable) {
  if (!dialog_ || !body_ || cancelable == cancelable_) return;
  cancelable_ = cancelable;
  const bool visible = dialog_->isVisible();
  if (visible) dialog_->hide();
  // The button takes clicks while every other window of the program refuses them (InputGuard).
  const QFontMetrics fm(dialog_->font());
  if (cancelable && !cancel_) {
    cancel_ = new QPushButton(QStringLiteral("Cancel"), body_);
    const int width = Horizontal(fm, 50), height = Vertical(fm, 14);
    body_->setFixedHeight(body_->height() + height + Vertical(fm, 6));
    cancel_->setGeometry((body_->width() - width) / 2, body_->height() - height - Vertical(fm, 6), width, height);
    dialog_->setFixedSize(dialog_->width(), body_->geometry().bottom() + 2);
    QObject::connect(cancel_, &QPushButton::clicked, dialog_, [this] {
      cancelRequested_ = true;
      if (cancel_) cancel_->setEnabled(false);
    });
    static_cast<ProgressDialog*>(dialog_.data())->onCancel = [this] { PressCancel(); };
  }
  if (cancel_) cancel_->setVisible(cancelable);
  if (visible) dialog_->show();
  GuardInput();
}

}  // namespace kauri::qt
