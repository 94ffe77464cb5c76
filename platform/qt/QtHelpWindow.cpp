#include "platform/qt/QtHelpWindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/Icons.h"

namespace kauri::qt {

namespace {

// The address the page is shown under. Its "#name" links resolve against it, so each one the
// reader follows is a step of the browser's history, with the scroll position it left.
const QUrl& PageUrl() {
  static const QUrl url(QStringLiteral("kauri-help:guide"));
  return url;
}

bool OnPage(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment) == PageUrl(); }

}  // namespace

// A browser that reads the page it is given under PageUrl().
class HelpBrowser : public QTextBrowser {
 public:
  explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent) {}

  [[nodiscard]] const QString& Page() const { return page_; }

  // Shows `html` from its top, with no step to go back or forward to.
  void SetPage(const QString& html) {
    page_ = html;
    if (source().isEmpty()) {
      setSource(PageUrl());
    } else {
      reload();
    }
    clearHistory();
  }

  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::HtmlResource && OnPage(name)) return page_;
    return QTextBrowser::loadResource(type, name);
  }

  void backward() override {
    QTextBrowser::backward();
    KeepCursorInView();
  }
  void forward() override {
    QTextBrowser::forward();
    KeepCursorInView();
  }

 protected:
  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override {
    QTextBrowser::doSetSource(name, type);
    KeepCursorInView();
  }

 private:
  // Within one page the browser keeps its text cursor (a link clicked stays selected), and a step
  // of the history records that selection and scrolls back to it when the step is retraced. A
  // cursor that a move left out of view goes to the top of the view, so each step keeps its own place.
  void KeepCursorInView() {
    if (viewport()->rect().contains(cursorRect())) return;
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    setTextCursor(cursorForPosition(QPoint(0, 0)));
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
  }

  QString page_;
};

QtHelpWindow::QtHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowIcon(ProgramIcon());
  browser_ = new HelpBrowser(this);
  // Under PageUrl() the page's own links are absolute, and the browser would hand them to the system's
  // browser with the others; so they are sorted here: within the page followed, the others sent out.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (OnPage(url)) {
      browser_->setSource(url);
    } else if (url.scheme() != PageUrl().scheme()) {
      QDesktopServices::openUrl(url);
    }
  });
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  // The top of the page, as a step that Back returns from (unless the reader is on that step already).
  connect(contents, &QPushButton::clicked, this, [this] { browser_->setSource(PageUrl()); });
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  resize(760, 620);
}

QTextBrowser* QtHelpWindow::Browser() const { return browser_; }

void QtHelpWindow::ShowPage(const QString& title, const QString& html) {
  setWindowTitle(title);
  show();
  if (browser_->source().isEmpty() || browser_->Page() != html) {
    browser_->SetPage(html);
  } else {
    browser_->setSource(PageUrl());
  }
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

}  // namespace kauri::qt
