// The widget that hosts a painted view: the view is set up before it is sized and painted,
// paints on a white ground moved by the scroll position, hears its size and the mouse in client
// points; a split child window asks a view for each pane and hands every one back once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/KauriCommands.h"
#include "platform/qt/QtGrid.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtViewWidget.h"

namespace kauri::qt {
namespace {

// Draws a 3-wide black line from (10, 20) to (90, 20) in logical units, logs what it is told,
// and holds the mouse from a left press to its release.
class LineView : public PaintedView {
 public:
  void SetHost(ViewHost* host) override {
    host_ = host;
    log.push_back(host != nullptr ? "host" : "no host");
  }
  void OnInitialUpdate() override {
    log.push_back("initial update");
    if (host_ != nullptr) host_->SetScrollSizes(extent);
  }
  void OnPaint(Surface& surface) override {
    if (log.back() != "paint") log.push_back("paint");
    surface.SelectPen(Pen{PenStyle::Solid, 3, kBlack});
    surface.MoveTo({10, 20});
    surface.LineTo({90, 20});
  }
  void OnSize(int width, int height) override {
    log.push_back("size");
    size = {width, height};
  }
  void OnMouse(const MouseEvent& event) override {
    mouse.push_back(event);
    if (host_ == nullptr) return;
    if (event.action == MouseAction::LeftDown) host_->CaptureMouse();
    if (event.action == MouseAction::LeftUp) host_->ReleaseMouse();
    captured.push_back(host_->HasMouseCapture());
  }
  void OnActivate() override { ++activations; }

  ViewHost* host_ = nullptr;
  Size extent{400, 300};
  std::vector<std::string> log;
  Size size;
  std::vector<MouseEvent> mouse;
  std::vector<bool> captured;
  int activations = 0;
};

bool IsDark(QRgb pixel) { return qGray(pixel) < 128; }

// The dark pixels of column x of the viewport, as a range of rows; (-1, -1) for none.
std::pair<int, int> DarkRows(const QImage& image, int x) {
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y) {
    if (!IsDark(image.pixel(x, y))) continue;
    if (first < 0) first = y;
    last = y;
  }
  return {first, last};
}

int DarkPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += IsDark(image.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

TEST(QtViewWidget, SetsUpSizesAndPaintsTheViewScrolledOnAWhiteGround) {
  LineView view;
  auto widget = std::make_unique<QtViewWidget>(view);
  widget->resize(200, 150);
  widget->show();
  QApplication::processEvents();
  QImage image = widget->viewport()->grab().toImage();

  // Set up, then sized (once more when the scroll bars take their room), then painted.
  ASSERT_GE(view.log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(view.log.begin(), view.log.begin() + 3),
            (std::vector<std::string>{"host", "initial update", "size"}));
  const auto paint = std::find(view.log.begin(), view.log.end(), "paint");
  ASSERT_NE(paint, view.log.end());
  EXPECT_EQ(std::count(paint, view.log.end(), "size"), 0);
  const QSize client = widget->viewport()->size();
  EXPECT_EQ(view.size, (Size{client.width(), client.height()}));
  EXPECT_EQ(widget->ClientRect(), (Rect{0, 0, client.width(), client.height()}));
  // The scroll sizes set the bars' ranges in pixels.
  EXPECT_EQ(widget->horizontalScrollBar()->maximum(), 400 - client.width());
  EXPECT_EQ(widget->verticalScrollBar()->maximum(), 300 - client.height());

  // The line covers rows 19 to 21 from x = 10 to 90; everything else is white.
  EXPECT_EQ(DarkRows(image, 50), (std::pair<int, int>{19, 21}));
  EXPECT_EQ(DarkRows(image, 120), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(image.pixel(150, 100), qRgb(255, 255, 255));
  EXPECT_NEAR(DarkPixels(image), 3 * 81, 10);

  // Scrolled by (30, 15), the same line shows 30 to the left and 15 higher.
  widget->horizontalScrollBar()->setValue(30);
  widget->verticalScrollBar()->setValue(15);
  EXPECT_EQ(widget->ScrollPosition(), (Point{30, 15}));
  image = widget->viewport()->grab().toImage();
  EXPECT_EQ(DarkRows(image, 50), (std::pair<int, int>{4, 6}));
  EXPECT_EQ(DarkRows(image, 65), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(DarkRows(image, 0), (std::pair<int, int>{4, 6}));

  // A new size reaches the view; the scroll range follows it.
  widget->resize(320, 260);
  QApplication::processEvents();
  const QSize larger = widget->viewport()->size();
  EXPECT_EQ(view.size, (Size{larger.width(), larger.height()}));
  EXPECT_EQ(widget->verticalScrollBar()->maximum(), std::max(0, 300 - larger.height()));
  EXPECT_GT(widget->DefaultFontMetrics().height, 0);

  widget.reset();
  EXPECT_EQ(view.log.back(), "no host");
}

TEST(QtViewWidget, HomeAndEndKeysScrollToTheTopAndTheEnd) {
  LineView view;
  auto widget = std::make_unique<QtViewWidget>(view);
  widget->resize(200, 150);
  widget->show();
  QApplication::processEvents();
  QScrollBar* v = widget->verticalScrollBar();
  QScrollBar* h = widget->horizontalScrollBar();
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget.get(), &event);
  };
  h->setValue(30);
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(v->value(), v->maximum());
  EXPECT_GT(v->value(), 0);
  EXPECT_EQ(h->value(), 30);  // Ctrl+End keeps the column
  press(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(v->value(), 0);
  EXPECT_EQ(h->value(), 0);
  press(Qt::Key_End, Qt::NoModifier);
  EXPECT_EQ(v->value(), v->maximum());
  press(Qt::Key_PageUp, Qt::NoModifier);
  EXPECT_LT(v->value(), v->maximum());
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(QtViewWidget, MouseReachesTheViewInClientPointsWithTheLeftButtonState) {
  LineView view;
  QtViewWidget widget(view);
  widget.resize(200, 150);
  widget.show();
  QApplication::processEvents();
  // Scrolling does not change the points: the view gets device points of its client area.
  widget.verticalScrollBar()->setValue(40);

  QWidget* viewport = widget.viewport();
  SendMouse(viewport, QEvent::MouseButtonPress, {30, 40}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseMove, {50, 60}, Qt::NoButton, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, {55, 65}, Qt::LeftButton, Qt::NoButton);
  SendMouse(viewport, QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, {7, 8}, Qt::RightButton, Qt::NoButton);
  SendMouse(viewport, QEvent::MouseMove, {70, 80}, Qt::NoButton, Qt::NoButton);

  struct Expected {
    MouseAction action;
    Point point;
    bool left;
    bool captured;
  };
  const Expected expected[] = {
      {MouseAction::LeftDown, {30, 40}, true, true},   {MouseAction::Move, {50, 60}, true, true},
      {MouseAction::LeftUp, {55, 65}, false, false},   {MouseAction::RightDown, {5, 6}, false, false},
      {MouseAction::RightUp, {7, 8}, false, false},    {MouseAction::Move, {70, 80}, false, false},
  };
  ASSERT_EQ(view.mouse.size(), std::size(expected));
  for (std::size_t i = 0; i < view.mouse.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.mouse[i].action, expected[i].action);
    EXPECT_EQ(view.mouse[i].point, expected[i].point);
    EXPECT_EQ(view.mouse[i].leftButtonDown, expected[i].left);
    EXPECT_EQ(view.captured[i], expected[i].captured);
  }
}

// A window without a grid: each pane gets a new view, which must be handed back once, without
// a host, before the window says it is gone.
class ViewClient : public ChildWindowClient {
 public:
  [[nodiscard]] int MenuResource() const override { return 0; }
  [[nodiscard]] bool HasSplitter() const override { return true; }
  PaintedView* CreateView() override {
    views.push_back(std::make_unique<LineView>());
    views.back()->extent = extent;
    return views.back().get();
  }
  void ReleaseView(PaintedView* view) override {
    released.push_back(view);
    if (static_cast<LineView*>(view)->host_ != nullptr) ++releasedWithHost;
    if (closed) ++releasedAfterClose;
  }
  void OnWindowClosed() override { closed = true; }

  [[nodiscard]] LineView& View(std::size_t i) const { return *views.at(i); }
  [[nodiscard]] bool Released(std::size_t i) const {
    return std::count(released.begin(), released.end(), views.at(i).get()) == 1;
  }

  Size extent{400, 300};  // what each view's scroll bars cover
  std::vector<std::unique_ptr<LineView>> views;
  std::vector<PaintedView*> released;
  int releasedWithHost = 0;
  int releasedAfterClose = 0;
  bool closed = false;
};

TEST(QtViewWidget, ASplitWindowMakesAViewPerPaneAndHandsEachBackOnce) {
  QtMainWindow window(KauriCommandTable());
  window.resize(800, 600);
  window.show();
  ViewClient client;
  const int id = window.OpenChildWindow(client, "Tree");
  QApplication::processEvents();
  ChildFrame* frame = window.Frame(id);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(client.views.size(), 1u);
  ASSERT_EQ(frame->Panes().size(), 1u);
  EXPECT_EQ(dynamic_cast<QtViewWidget*>(frame->Panes().front())->View(), &client.View(0));
  EXPECT_GE(client.View(0).activations, 1);
  const std::vector<std::string>& first = client.View(0).log;
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 3),
            (std::vector<std::string>{"host", "initial update", "size"}));

  window.SplitActiveWindow();
  QApplication::processEvents();
  ASSERT_EQ(client.views.size(), 4u);
  ASSERT_EQ(frame->Panes().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dynamic_cast<QtViewWidget*>(frame->Panes()[i])->View(), &client.View(i));
    EXPECT_NE(client.View(i).size, (Size{}));
  }
  // F6 makes the next pane's view the active one, and so does a click in a pane.
  const int before = client.View(1).activations;
  window.NextPane(false);
  EXPECT_GT(client.View(1).activations, before);
  const int clicked = client.View(3).activations;
  QWidget* lastPane = dynamic_cast<QtViewWidget*>(frame->Panes()[3])->viewport();
  SendMouse(lastPane, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(lastPane, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_GT(client.View(3).activations, clicked);
  // Activating the window again goes to the pane used last.
  const int last = client.View(3).activations;
  window.MdiArea()->setActiveSubWindow(nullptr);
  window.MdiArea()->setActiveSubWindow(window.SubWindow(id));
  EXPECT_GT(client.View(3).activations, last);

  // Joining hands back the three views of the split, and only those.
  window.SplitActiveWindow();
  QApplication::processEvents();
  EXPECT_EQ(frame->Panes().size(), 1u);
  ASSERT_EQ(client.released.size(), 3u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(client.Released(i)) << i;

  // A refresh paints the remaining view again.
  client.View(0).log.push_back("refreshed");
  window.RefreshChildWindow(id);
  QApplication::processEvents();
  EXPECT_EQ(client.View(0).log.back(), "paint");

  window.SplitActiveWindow();
  ASSERT_EQ(client.views.size(), 7u);
  window.CloseChildWindow(id);
  QApplication::processEvents();
  EXPECT_TRUE(client.closed);
  ASSERT_EQ(client.released.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_TRUE(client.Released(i)) << i;
  EXPECT_EQ(client.releasedWithHost, 0);
  EXPECT_EQ(client.releasedAfterClose, 0);
}

// A new window shows the whole width of what its view draws (a report's widest line), as far as
// the workspace allows; it is never narrower than the cascade makes it.
TEST(QtViewWidget, ANewWindowIsWideEnoughForItsView) {
  QtMainWindow window(KauriCommandTable());
  window.resize(1000, 700);
  window.show();
  QApplication::processEvents();
  const QRect area(QPoint(0, 0), window.MdiArea()->viewport()->size());
  ASSERT_GE(area.width(), 900);
  for (const int width : {100, 850, 5000}) {
    SCOPED_TRACE(width);
    ViewClient client;
    client.extent = {width, 3000};
    const int id = window.OpenChildWindow(client, "Report");
    QApplication::processEvents();
    QMdiSubWindow* sub = window.SubWindow(id);
    ASSERT_NE(sub, nullptr);
    const auto* pane = dynamic_cast<QtViewWidget*>(window.Frame(id)->Panes().front());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().width();
    EXPECT_GE(sub->width(), area.width() * 3 / 4);
    if (width < area.width() - 60) {
      EXPECT_GE(pane->viewport()->width(), width);
    } else {
      EXPECT_EQ(sub->width(), area.width());
    }
    window.CloseChildWindow(id);
    QApplication::processEvents();
  }
}

TEST(QtViewWidget, ActivatingAWindowActivatesItsViewAndAGoneFrameHandsItsViewBack) {
  ViewClient a, b;
  {
    QtMainWindow window(KauriCommandTable());
    window.resize(800, 600);
    window.show();
    const int first = window.OpenChildWindow(a, "A");
    window.OpenChildWindow(b, "B");
    QApplication::processEvents();
    const int before = a.View(0).activations;
    window.MdiArea()->setActiveSubWindow(window.SubWindow(first));
    QApplication::processEvents();
    EXPECT_GT(a.View(0).activations, before);
  }
  // The main window went with both children open: their views come back all the same.
  EXPECT_TRUE(a.Released(0));
  EXPECT_TRUE(b.Released(0));
  EXPECT_EQ(a.releasedWithHost + b.releasedWithHost, 0);
}

}  // namespace
}  // namespace kauri::qt
