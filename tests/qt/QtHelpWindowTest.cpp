// The help window's history: links clicked within the page, Contents and a second showing of
// the page are steps that Back and Forward retrace to the scroll positions left; links out of the
// page go to the system's browser and leave the page as it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <vector>

#include "platform/qt/QtHelpWindow.h"

namespace kauri::qt {

// Stands in for the system's browser: keeps the links it is asked to open.
class LinkCatcher : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

namespace {

// A contents list at the top, two sections far below it, the first with a link to the second.
const QString kPage = QStringLiteral(
    "<html><body><h1>Guide</h1><ul>"
    "<li><a href=\"#one\">Section one</a></li>"
    "<li><a href=\"#two\">Section two</a></li>"
    "<li><a href=\"https://example.org/kauri\">Web site</a></li></ul>"
    "<p style=\"margin-top:1500px\"><a name=\"one\"></a>Section one, see <a href=\"#two\">section two</a>.</p>"
    "<p style=\"margin-top:1500px\"><a name=\"two\"></a>Section two.</p>"
    "<p style=\"margin-top:1500px\">The end.</p></body></html>");

// The window's button labelled `text`.
QPushButton* Button(const QtHelpWindow& help, const QString& text) {
  for (QPushButton* b : help.findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

int Scroll(const QtHelpWindow& help) { return help.Browser()->verticalScrollBar()->value(); }

// Clicks, as the user would, the first link to `href` that shows in the browser's viewport.
// False when no such link shows.
bool ClickLink(QtHelpWindow& help, const QString& href) {
  QTextBrowser* browser = help.Browser();
  QTextDocument* document = browser->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(document);
      cursor.setPosition(fragment.position() + fragment.length() / 2);
      const QPoint at = browser->cursorRect(cursor).center();
      if (!browser->viewport()->rect().contains(at) || browser->anchorAt(at) != href) continue;
      QWidget* target = browser->viewport();
      const QPointF global(target->mapToGlobal(at));
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(target, &release);
      return true;
    }
  }
  return false;
}

class QtHelpWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    help_.resize(500, 400);
    help_.ShowPage("Kauri Help", kPage);
    QApplication::processEvents();
    back_ = Button(help_, "&Back");
    forward_ = Button(help_, "&Forward");
    contents_ = Button(help_, "&Contents");
    ASSERT_NE(back_, nullptr);
    ASSERT_NE(forward_, nullptr);
    ASSERT_NE(contents_, nullptr);
  }

  void ExpectSteps(bool back, bool forward) const {
    EXPECT_EQ(back_->isEnabled(), back);
    EXPECT_EQ(forward_->isEnabled(), forward);
  }

  QtHelpWindow help_;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  QPushButton* contents_ = nullptr;
};

TEST_F(QtHelpWindowTest, BackAndForwardRetraceTheLinksFollowed) {
  EXPECT_EQ(Scroll(help_), 0);
  ExpectSteps(false, false);

  ASSERT_TRUE(ClickLink(help_, "#one"));
  const int one = Scroll(help_);
  EXPECT_GT(one, 0);
  ExpectSteps(true, false);

  back_->click();
  EXPECT_EQ(Scroll(help_), 0);  // the contents again
  ExpectSteps(false, true);

  forward_->click();
  EXPECT_EQ(Scroll(help_), one);
  ExpectSteps(true, false);

  // A link followed from within a section: Back returns to where it was clicked.
  help_.Browser()->verticalScrollBar()->setValue(one - 20);
  ASSERT_TRUE(ClickLink(help_, "#two"));
  const int two = Scroll(help_);
  EXPECT_GT(two, one);
  back_->click();
  EXPECT_EQ(Scroll(help_), one - 20);
  back_->click();
  EXPECT_EQ(Scroll(help_), 0);
  forward_->click();
  forward_->click();
  EXPECT_EQ(Scroll(help_), two);
  ExpectSteps(true, false);
}

// Contents and a second Help Topics show the top of the page as a step that Back returns from;
// another page starts a history of its own.
TEST_F(QtHelpWindowTest, ContentsAndShowingThePageAgainAreSteps) {
  ASSERT_TRUE(ClickLink(help_, "#two"));
  const int two = Scroll(help_);
  EXPECT_GT(two, 0);

  contents_->click();
  EXPECT_EQ(Scroll(help_), 0);
  back_->click();
  EXPECT_EQ(Scroll(help_), two);

  help_.ShowPage("Kauri Help", kPage);
  EXPECT_EQ(Scroll(help_), 0);
  EXPECT_TRUE(help_.isVisible());
  back_->click();
  EXPECT_EQ(Scroll(help_), two);
  forward_->click();
  EXPECT_EQ(Scroll(help_), 0);

  help_.ShowPage("Other Help", "<html><body><h1>Another page</h1></body></html>");
  EXPECT_EQ(help_.windowTitle(), "Other Help");
  EXPECT_TRUE(help_.Browser()->toPlainText().contains("Another page"));
  EXPECT_EQ(Scroll(help_), 0);
  ExpectSteps(false, false);
}

TEST_F(QtHelpWindowTest, LinksOutOfThePageGoToTheSystemBrowser) {
  LinkCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  const bool clicked = ClickLink(help_, "https://example.org/kauri");
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_TRUE(clicked);
  ASSERT_EQ(catcher.opened.size(), 1U);
  EXPECT_EQ(catcher.opened[0], QUrl("https://example.org/kauri"));
  EXPECT_TRUE(help_.Browser()->toPlainText().contains("Section two."));
  EXPECT_EQ(Scroll(help_), 0);
  ExpectSteps(false, false);
}

}  // namespace
}  // namespace kauri::qt

#include "QtHelpWindowTest.moc"
