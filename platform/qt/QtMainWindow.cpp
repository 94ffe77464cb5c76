#include "platform/qt/QtMainWindow.h"

#include <QAction>
#include <algorithm>
#include <QCloseEvent>
#include <functional>
#include <utility>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

#include "platform/qt/Icons.h"
#include "platform/qt/QtGrid.h"
#include "platform/qt/QtProgressWindow.h"
#include "platform/qt/QtViewWidget.h"

namespace kauri::qt {

namespace {

const char* const kMenuProperty = "kauriMenuResource";
const char* const kChildProperty = "kauriChildWindow";
// Marks the items of the Window menu's list of windows.
const char* const kWindowListProperty = "kauriWindowList";

constexpr CommandId kRecentFirst = 57616;
// The Window menu is the popup that holds Cascade.
constexpr CommandId kWindowCascadeId = 57650;
// The Window menu lists this many windows; "More Windows..." offers them all.
constexpr int kListedWindows = 9;
constexpr int kRecentCount = 16;

// A child window opened for a core client: closing asks the client first, and the client hears
// of the end before the widgets go.
class ClientSubWindow : public QMdiSubWindow {
 public:
  // `onClosed` runs once the window is closed, before the client hears of it.
  ClientSubWindow(ChildWindowClient& client, ChildFrame* frame, std::function<void()> onClosed)
      : client_(&client), frame_(frame), onClosed_(std::move(onClosed)) {}

  // Closes without asking (the core's own close).
  void CloseNow() {
    forced_ = true;
    close();
  }
  [[nodiscard]] ChildFrame* Frame() const { return frame_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Not while a computation runs: its documents are in use.
    if (!forced_ && QtProgressWindow::Busy()) {
      event->ignore();
      return;
    }
    if (client_ != nullptr && !forced_ && !client_->QueryClose()) {
      event->ignore();
      return;
    }
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted() || client_ == nullptr) return;
    ChildWindowClient* client = std::exchange(client_, nullptr);
    // The grid must not read a document that is about to go, nor the panes paint its views.
    if (frame_ != nullptr && frame_->Model() != nullptr) frame_->Model()->Detach();
    if (frame_ != nullptr) frame_->ReleaseViews();
    if (onClosed_) onClosed_();
    client->OnWindowClosed();
  }

 private:
  ChildWindowClient* client_;
  ChildFrame* frame_;
  std::function<void()> onClosed_;
  bool forced_ = false;
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

QLabel* Indicator(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 12);
  // Greyed while the lock is off.
  label->setEnabled(false);
  return label;
}

}  // namespace

QtMainWindow::QtMainWindow(const CommandTable& table, QWidget* parent) : QMainWindow(parent), table_(table) {
  setWindowIcon(ProgramIcon());
  // Its close during a run asks whether to stop the run.
  QtProgressWindow::AnswersItsClose(*this);
  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { OnActiveWindowChanged(); });

  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  // Stepping through the child windows, as desktop MDI programs do.
  const std::pair<const char*, bool> steps[] = {
      {"Ctrl+Tab", false}, {"Ctrl+F6", false}, {"Ctrl+Shift+Tab", true}, {"Ctrl+Shift+F6", true}};
  for (const auto& [keys, backwards] : steps) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, back = backwards] { ActivateNextWindow(back); });
    addAction(action);
  }
  ShowMenu(kNoDocumentMenu);
  UpdateCommands();
  qApp->installEventFilter(this);
}

QtMainWindow::~QtMainWindow() {
  qApp->removeEventFilter(this);
  // The child windows go after this object's members: they must not call back into it.
  disconnect(mdi_, nullptr, this, nullptr);
}

void QtMainWindow::SetCommandTarget(CommandTarget* target) {
  target_ = target;
  UpdateCommands();
}

void QtMainWindow::CreateActions() {
  for (const CommandInfo& command : table_.commands) {
    auto* action = new QAction(this);
    const std::string label = MenuLabel(command.menuText);
    action->setText(Text(label.empty() ? Tooltip(command.prompt) : label));
    action->setStatusTip(Text(StatusPrompt(command.prompt)));
    // Context help (Shift+F1, then a click on the item or its button) shows the prompt.
    action->setWhatsThis(Text(StatusPrompt(command.prompt)));
    const std::string tip = Tooltip(command.prompt);
    if (!tip.empty()) action->setToolTip(Text(tip));
    action->setCheckable(command.checkable);
    if (!command.icon.empty()) action->setIcon(CommandIcon(command.icon));
    action->setEnabled(false);
    const CommandId id = command.id;
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    // Added to the window itself so that its keys work whichever menu bar is shown.
    addAction(action);
    actions_[id] = action;
  }
  for (const Accelerator& accelerator : table_.accelerators) {
    if (QAction* action = Action(accelerator.id)) {
      QList<QKeySequence> keys = action->shortcuts();
      keys.append(QKeySequence(Text(accelerator.keys), QKeySequence::PortableText));
      action->setShortcuts(keys);
    }
  }
}

void QtMainWindow::CreateToolBar() {
  toolbar_ = new QToolBar(QStringLiteral("Toolbar"), this);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setIconSize(QSize(24, 24));
  toolbar_->setMovable(true);
  toolbar_->setFloatable(true);
  toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
  for (const ToolbarItem& item : table_.toolbar) {
    if (item.IsSeparator()) {
      toolbar_->addSeparator();
    } else if (QAction* action = Action(item.id)) {
      toolbar_->addAction(action);
    }
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);
  // Dragged off and closed as a floating window, the toolbar is hidden without a command.
  connect(toolbar_, &QToolBar::visibilityChanged, this, [this](bool) { UpdateCommands(); });
}

void QtMainWindow::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  message_ = new QLabel(QStringLiteral("Ready"), bar);
  message_->setMinimumWidth(1);
  bar->addWidget(message_, 1);
  capsLock_ = Indicator(QStringLiteral("CAP"), bar);
  numLock_ = Indicator(QStringLiteral("NUM"), bar);
  scrollLock_ = Indicator(QStringLiteral("SCRL"), bar);
  message_->setWhatsThis(QStringLiteral("What the command under the mouse does, or the program's state"));
  capsLock_->setWhatsThis(QStringLiteral("Lit while Caps Lock is on"));
  numLock_->setWhatsThis(QStringLiteral("Lit while Num Lock is on"));
  scrollLock_->setWhatsThis(QStringLiteral("Lit while Scroll Lock is on"));
  bar->addPermanentWidget(capsLock_);
  bar->addPermanentWidget(numLock_);
  bar->addPermanentWidget(scrollLock_);
}

void QtMainWindow::ShowMenu(int resource) {
  const MenuResource* menu = table_.FindMenu(resource);
  if (menu == nullptr) menu = table_.FindMenu(kNoDocumentMenu);
  shownMenu_ = menu != nullptr ? menu->id : 0;
  // The popups of the bar shown before go; the actions in them stay, owned by the window. While a
  // command runs they wait: the popup whose item started it goes on handling that item once the
  // command returns, and the command's own event loops would delete it under that handler.
  for (QMenu* old : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    if (commandsRunning_ == 0) {
      old->deleteLater();
    } else if (!retiredPopups_.contains(old)) {
      retiredPopups_.append(old);
    }
  }
  menuBar()->clear();
  if (menu == nullptr) return;
  for (const MenuItem& popup : menu->popups) {
    if (popup.kind != MenuItem::Kind::Popup) continue;
    QMenu* qmenu = menuBar()->addMenu(Text(popup.text));
    AddItems(qmenu, popup.items);
    const std::vector<CommandId> ids = CommandsOf(popup.items);
    if (std::find(ids.begin(), ids.end(), kWindowCascadeId) != ids.end()) {
      connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu] { FillWindowList(qmenu); });
    }
  }
  ApplyRecentFiles();
}

void QtMainWindow::ApplyRecentFiles() {
  for (int i = 0; i < kRecentCount; ++i) {
    QAction* action = Action(kRecentFirst + i);
    if (action == nullptr) continue;
    if (i < static_cast<int>(recentFiles_.size())) {
      action->setText(Text(recentFiles_[static_cast<std::size_t>(i)]));
      action->setVisible(true);
    } else {
      // An empty list shows its first item, greyed.
      action->setText(QStringLiteral("Recent File"));
      action->setVisible(i == 0 && recentFiles_.empty());
    }
  }
}

void QtMainWindow::SetRecentFiles(const std::vector<std::string>& menuTexts) {
  recentFiles_ = menuTexts;
  ApplyRecentFiles();
}

void QtMainWindow::AddItems(QMenu* menu, const std::vector<MenuItem>& items) {
  connect(menu, &QMenu::aboutToShow, this, &QtMainWindow::UpdateCommands);
  connect(menu, &QMenu::aboutToHide, statusBar(), &QStatusBar::clearMessage);
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        menu->addSeparator();
        break;
      case MenuItem::Kind::Popup:
        AddItems(menu->addMenu(Text(item.text)), item.items);
        break;
      case MenuItem::Kind::Command:
        if (item.id == kRecentFirst) {
          // The recent-file items, as many as the list holds.
          for (int i = 0; i < kRecentCount; ++i) {
            if (QAction* action = Action(kRecentFirst + i)) menu->addAction(action);
          }
          break;
        }
        if (QAction* action = Action(item.id)) {
          // The same command may read differently in another menu bar.
          action->setText(Text(MenuLabel(table_.ItemText(item))));
          menu->addAction(action);
        }
        break;
    }
  }
}

QAction* QtMainWindow::Action(CommandId id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void QtMainWindow::UpdateCommands() {
  for (const auto& [id, action] : actions_) {
    const CommandState state = target_ != nullptr ? target_->QueryCommand(id) : CommandState{};
    action->setEnabled(state.enabled);
    if (action->isCheckable()) action->setChecked(state.checked);
  }
}

void QtMainWindow::Run(CommandId id) {
  // A command that reaches the window while a computation runs (the window repaints meanwhile)
  // would enter the core in the middle of it.
  if (QtProgressWindow::Busy()) return;
  ++commandsRunning_;
  // The popups retired meanwhile go once the outermost command is done, after the handler that
  // called it has returned to the event loop.
  struct Done {
    QtMainWindow& window;
    ~Done() {
      if (--window.commandsRunning_ > 0) return;
      for (const QPointer<QMenu>& popup : std::exchange(window.retiredPopups_, {})) {
        if (popup) popup->deleteLater();
      }
    }
  } done{*this};
  if (target_ != nullptr) target_->RunCommand(id);
  UpdateCommands();
}

void QtMainWindow::OnActiveWindowChanged() {
  const int resource = ActiveMenuResource();
  const int wanted = resource == 0 ? kNoDocumentMenu : resource;
  if (wanted != shownMenu_) ShowMenu(wanted);
  // Commands go to the view of the window that became active.
  if (ChildFrame* frame = Frame(ActiveChildWindow())) frame->ActivateCurrentPane();
  UpdateCommands();
}

QMdiSubWindow* QtMainWindow::AddChildWindow(QWidget* content, int menuResource) {
  QMdiSubWindow* window = mdi_->addSubWindow(content);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setProperty(kMenuProperty, menuResource);
  PlaceNewWindow(window);
  window->show();
  mdi_->setActiveSubWindow(window);
  OnActiveWindowChanged();
  return window;
}

int QtMainWindow::OpenChildWindow(ChildWindowClient& client, const std::string& title) {
  const int id = ++lastChild_;
  auto* frame = new ChildFrame(client);
  auto* window = new ClientSubWindow(client, frame, [this, id] { children_.erase(id); });
  window->setWidget(frame);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setProperty(kMenuProperty, client.MenuResource());
  window->setProperty(kChildProperty, id);
  window->setWindowTitle(Text(title));
  window->setWindowIcon(ProgramIcon());
  mdi_->addSubWindow(window);
  children_[id] = window;
  PlaceNewWindow(window);
  window->show();
  WidenToContent(window);
  mdi_->setActiveSubWindow(window);
  OnActiveWindowChanged();
  return id;
}

QMdiSubWindow* QtMainWindow::SubWindow(int window) const {
  const auto it = children_.find(window);
  return it == children_.end() ? nullptr : it->second;
}

ChildFrame* QtMainWindow::Frame(int window) const {
  auto* sub = dynamic_cast<ClientSubWindow*>(SubWindow(window));
  return sub != nullptr ? sub->Frame() : nullptr;
}

void QtMainWindow::SetChildTitle(int window, const std::string& title) {
  if (QMdiSubWindow* sub = SubWindow(window)) sub->setWindowTitle(Text(title));
}

void QtMainWindow::CloseChildWindow(int window) {
  if (auto* sub = dynamic_cast<ClientSubWindow*>(SubWindow(window))) sub->CloseNow();
  UpdateCommands();
}

int QtMainWindow::ActiveChildWindow() const {
  const QMdiSubWindow* window = mdi_->currentSubWindow();
  if (window == nullptr) return 0;
  const int id = window->property(kChildProperty).toInt();
  return children_.count(id) != 0 ? id : 0;
}

void QtMainWindow::RefreshChildWindow(int window) {
  if (ChildFrame* frame = Frame(window)) frame->Reload();
}

void QtMainWindow::SplitActiveWindow() {
  if (ChildFrame* frame = Frame(ActiveChildWindow())) frame->ToggleSplit();
}

void QtMainWindow::NextPane(bool backwards) {
  if (ChildFrame* frame = Frame(ActiveChildWindow())) frame->FocusNextPane(backwards);
}

void QtMainWindow::SetTitle(const std::string& title) { setWindowTitle(Text(title)); }

void QtMainWindow::EnterContextHelp() {
  if (!QWhatsThis::inWhatsThisMode()) QWhatsThis::enterWhatsThisMode();
}

void QtMainWindow::ShowMaximized() {
  // Without a window manager the maximised state means nothing: fill the screen all the same.
  if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
  showMaximized();
  UpdateCommands();
}

void QtMainWindow::Close() {
  closing_ = true;
  close();
  closing_ = false;
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  // While a computation runs its documents are in use: the window closes only once it has ended.
  // A computation that can be cancelled is stopped when the user agrees.
  if (QtProgressWindow::Busy()) {
    event->ignore();
    if (!QtProgressWindow::CancelableShown() || askingToStop_ || closeAfterRun_) return;
    askingToStop_ = true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kauri"), QString::fromUtf8(kStopRunQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    const bool stop = box.exec() == QMessageBox::Yes;
    askingToStop_ = false;
    if (!stop || !QtProgressWindow::Busy()) {
      if (stop) QTimer::singleShot(0, this, [this] { close(); });
      return;
    }
    QtProgressWindow::CancelAll();
    closeAfterRun_ = true;
    // The run unwinds from within its own loop: the window closes once control is back here.
    auto* wait = new QTimer(this);
    connect(wait, &QTimer::timeout, this, [this, wait] {
      if (QtProgressWindow::Busy()) return;
      wait->deleteLater();
      closeAfterRun_ = false;
      close();
    });
    wait->start(50);
    return;
  }
  if (!closing_ && target_ != nullptr && !target_->QueryExit()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

bool QtMainWindow::IsToolbarVisible() const { return !toolbar_->isHidden(); }

void QtMainWindow::SetToolbarVisible(bool visible) { toolbar_->setVisible(visible); }

bool QtMainWindow::IsStatusBarVisible() const { return !statusBar()->isHidden(); }

void QtMainWindow::SetStatusBarVisible(bool visible) { statusBar()->setVisible(visible); }

void QtMainWindow::SetStatusMessage(const std::string& text) { message_->setText(Text(text)); }

int QtMainWindow::ActiveMenuResource() const {
  // The current window stays known while another program has the focus.
  const QMdiSubWindow* window = mdi_->currentSubWindow();
  return window != nullptr ? window->property(kMenuProperty).toInt() : 0;
}

QSize QtMainWindow::UsefulSize(const QSize& area) {
  // Before the main window shows, its area has no size yet: a usual size then.
  if (area.width() < 400 || area.height() < 300) return {640, 420};
  return area * 3 / 4;
}

int QtMainWindow::CascadeStep() const {
  return style()->pixelMetric(QStyle::PM_TitleBarHeight) + 6;
}

QRect QtMainWindow::NewWindowGeometry() {
  const QSize area = mdi_->viewport()->size();
  const QSize size = UsefulSize(area);
  const int step = CascadeStep();
  QPoint at(nextCascade_ * step, nextCascade_ * step);
  // Past the bottom or the right of a known workspace: back to the top left.
  if (area.width() >= 400 && area.height() >= 300 &&
      (at.x() + size.width() > area.width() || at.y() + size.height() > area.height())) {
    nextCascade_ = 0;
    at = {0, 0};
  }
  ++nextCascade_;
  return {at, size};
}

bool QtMainWindow::WorkspaceKnown() const {
  const QSize area = mdi_->viewport()->size();
  return area.width() >= 400 && area.height() >= 300;
}

void QtMainWindow::PlaceNewWindow(QMdiSubWindow* window) {
  // A window opened while another is maximised opens maximised too; the others go on the cascade.
  const QMdiSubWindow* active = mdi_->activeSubWindow();
  if (WorkspaceKnown()) {
    earlyWindows_.clear();
  } else {
    earlyWindows_.append(window);
  }
  const QRect geometry = NewWindowGeometry();
  window->setGeometry(geometry);
  if (active != nullptr && active != window && active->isMaximized()) window->setWindowState(Qt::WindowMaximized);
}

void QtMainWindow::WidenToContent(QMdiSubWindow* window) {
  if (!WorkspaceKnown() || window->isMaximized() || window->isMinimized()) return;
  ChildFrame* frame = Frame(window->property(kChildProperty).toInt());
  if (frame == nullptr || frame->Panes().empty()) return;
  const auto* view = dynamic_cast<const QtViewWidget*>(frame->Panes().front());
  if (view == nullptr) return;
  const int missing = view->ScrollSizes().cx - view->viewport()->width();
  if (missing <= 0) return;
  const int area = mdi_->viewport()->width();
  const int width = std::min(area, window->width() + missing);
  const int x = std::max(0, std::min(window->x(), area - width));
  window->setGeometry(x, window->y(), width, window->height());
}

void QtMainWindow::PlaceEarlyWindows() {
  nextCascade_ = 0;
  for (const QPointer<QMdiSubWindow>& window : earlyWindows_) {
    if (window.isNull() || window->isMaximized() || window->isMinimized()) continue;
    window->setGeometry(NewWindowGeometry());
    WidenToContent(window);
  }
}

QList<QMdiSubWindow*> QtMainWindow::ChildWindows() const { return mdi_->subWindowList(QMdiArea::CreationOrder); }

void QtMainWindow::ActivateNextWindow(bool backwards) {
  const QList<QMdiSubWindow*> windows = ChildWindows();
  if (windows.isEmpty()) return;
  const qsizetype at = windows.indexOf(mdi_->activeSubWindow());
  const qsizetype count = windows.size();
  const qsizetype next = at < 0 ? 0 : (backwards ? (at + count - 1) % count : (at + 1) % count);
  QMdiSubWindow* window = windows[next];
  if (window->isMinimized()) window->showNormal();
  mdi_->setActiveSubWindow(window);
}

void QtMainWindow::FillWindowList(QMenu* menu) {
  // The list shown last in this menu goes. It is found in the menu itself, never kept aside: the
  // menu owns its items, and a menu bar of another kind deletes them with its popups.
  for (QAction* action : menu->actions()) {
    if (!action->property(kWindowListProperty).toBool()) continue;
    menu->removeAction(action);
    action->deleteLater();
  }
  const QList<QMdiSubWindow*> windows = ChildWindows();
  if (windows.isEmpty()) return;
  const auto listed = [](QAction* action) { action->setProperty(kWindowListProperty, true); };
  listed(menu->addSeparator());
  const QMdiSubWindow* active = mdi_->activeSubWindow();
  for (qsizetype i = 0; i < windows.size() && i < kListedWindows; ++i) {
    QMdiSubWindow* window = windows[i];
    QString title = window->windowTitle();
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
    // The active window carries the check mark.
    action->setCheckable(window == active);
    action->setChecked(window == active);
    connect(action, &QAction::triggered, this, [this, window] {
      if (!mdi_->subWindowList().contains(window)) return;
      if (window->isMinimized()) window->showNormal();
      mdi_->setActiveSubWindow(window);
    });
    listed(action);
  }
  if (windows.size() > kListedWindows) {
    QAction* more = menu->addAction(QStringLiteral("&More Windows..."));
    connect(more, &QAction::triggered, this, [this] {
      const QList<QMdiSubWindow*> all = ChildWindows();
      QStringList titles;
      for (const QMdiSubWindow* w : all) titles << w->windowTitle();
      const qsizetype current = all.indexOf(mdi_->activeSubWindow());
      bool ok = false;
      const QString chosen = QInputDialog::getItem(this, QStringLiteral("Select Window"), QStringLiteral("Select &window:"),
                                                   titles, current < 0 ? 0 : static_cast<int>(current), false, &ok);
      if (!ok) return;
      const qsizetype at = titles.indexOf(chosen);
      if (at < 0 || !mdi_->subWindowList().contains(all[at])) return;
      if (all[at]->isMinimized()) all[at]->showNormal();
      mdi_->setActiveSubWindow(all[at]);
    });
    listed(more);
  }
}

void QtMainWindow::CascadeWindows() {
  // Every window that is not minimised, in the order they were opened, at the size a new window
  // gets, each a step below and right of the one before.
  const QSize area = mdi_->viewport()->size();
  const QSize size = UsefulSize(area);
  const int step = CascadeStep();
  // The active window last, on top of the pile.
  QList<QMdiSubWindow*> windows = ChildWindows();
  if (QMdiSubWindow* active = mdi_->activeSubWindow(); active != nullptr && windows.removeOne(active)) {
    windows.append(active);
  }
  int k = 0;
  for (QMdiSubWindow* window : windows) {
    if (window->isMinimized() || window->isHidden()) continue;
    if (window->isMaximized()) window->showNormal();
    QPoint at(k * step, k * step);
    if (k > 0 && (at.x() + size.width() > area.width() || at.y() + size.height() > area.height())) {
      k = 0;
      at = {0, 0};
    }
    window->setGeometry(QRect(at, size));
    window->raise();
    ++k;
  }
  nextCascade_ = k;
}

void QtMainWindow::TileWindows() { mdi_->tileSubWindows(); }

void QtMainWindow::ArrangeIcons() {
  int x = 0;
  const int bottom = mdi_->viewport()->height();
  for (QMdiSubWindow* window : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    if (!window->isMinimized()) continue;
    window->move(x, bottom - window->height());
    x += window->width();
  }
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == mdi_->viewport() && !earlyWindows_.isEmpty() && WorkspaceKnown()) PlaceEarlyWindows();
      break;
    case QEvent::MouseButtonPress:
      // From the user's first act on, the windows stay where they are.
      earlyWindows_.clear();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (event->type() == QEvent::KeyPress) earlyWindows_.clear();
      UpdateLockIndicators(*static_cast<QKeyEvent*>(event));
      break;
    case QEvent::MouseMove:
      // Qt shows the prompt of enabled items only; a greyed item tells what it would do too.
      if (auto* menu = qobject_cast<QMenu*>(watched)) {
        QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (action != nullptr && !action->isEnabled() && !action->isSeparator()) {
          statusBar()->showMessage(action->statusTip());
        }
      }
      break;
    case QEvent::Enter:
    case QEvent::Leave:
      if (auto* button = qobject_cast<QToolButton*>(watched)) {
        QAction* action = button->defaultAction();
        if (action != nullptr && !action->isEnabled() && button->parentWidget() == toolbar_) {
          if (event->type() == QEvent::Enter) {
            statusBar()->showMessage(action->statusTip());
          } else {
            statusBar()->clearMessage();
          }
        }
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void QtMainWindow::UpdateLockIndicators(const QKeyEvent& key) {
  if (key.type() == QEvent::KeyPress && key.key() == Qt::Key_ScrollLock && !key.isAutoRepeat()) {
    scrollLockOn_ = !scrollLockOn_;
  }
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The X state word of the event: Lock is Caps Lock, Mod2 is Num Lock.
    const quint32 state = key.nativeModifiers();
    capsLock_->setEnabled((state & 0x02) != 0);
    numLock_->setEnabled((state & 0x10) != 0);
  }
  scrollLock_->setEnabled(scrollLockOn_);
}

}  // namespace kauri::qt
