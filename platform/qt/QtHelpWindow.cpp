#include "platform/qt/QtHelpWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/qt/Icons.h"

namespace kauri::qt {

QtHelpWindow::QtHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowIcon(ProgramIcon());
  browser_ = new QTextBrowser(this);
  browser_->setOpenLinks(true);
  // Links out of the page go to the system's browser.
  browser_->setOpenExternalLinks(true);
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(contents, &QPushButton::clicked, this, [this] { browser_->verticalScrollBar()->setValue(0); });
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

void QtHelpWindow::ShowPage(const QString& title, const QString& html) {
  setWindowTitle(title);
  if (browser_->toHtml().isEmpty() || browser_->property("page").toString() != html) {
    browser_->setHtml(html);
    browser_->setProperty("page", html);
  }
  show();
  browser_->verticalScrollBar()->setValue(0);
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

}  // namespace kauri::qt
