// Test implementation of MainWindow: keeps what the core did to the window and its child
// windows, and lets a test activate or close a child window as the user would.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainWindow.h"
#include "platform/RecordingSurface.h"

namespace kauri {

// The window of one painted view: a client area of a given size, scrolled to a position, with
// what the view asked of it counted.
class RecordingViewHost : public ViewHost {
 public:
  explicit RecordingViewHost(Size client) : client_(client) {}

  [[nodiscard]] Rect ClientRect() const override { return {0, 0, client_.cx, client_.cy}; }
  [[nodiscard]] Point ScrollPosition() const override { return scroll_; }
  void SetScrollSizes(Size total) override { scrollSizes_ = total; }
  void Invalidate() override { ++invalidations_; }
  void CaptureMouse() override { capture_ = true; }
  void ReleaseMouse() override { capture_ = false; }
  [[nodiscard]] bool HasMouseCapture() const override { return capture_; }
  [[nodiscard]] const TextMeasurer& Measurer() const override { return measurer_; }
  [[nodiscard]] FontMetrics DefaultFontMetrics() const override { return {16, 0, 8}; }

  void SetClientSize(Size client) { client_ = client; }
  void SetScrollPosition(Point p) { scroll_ = p; }
  [[nodiscard]] Size ScrollSizes() const { return scrollSizes_; }
  [[nodiscard]] int Invalidations() const { return invalidations_; }

 private:
  Size client_;
  Point scroll_;
  Size scrollSizes_;
  int invalidations_ = 0;
  bool capture_ = false;
  FixedTextMeasurer measurer_;
};

class RecordingMainWindow : public MainWindow {
 public:
  struct Child {
    int id = 0;
    ChildWindowClient* client = nullptr;
    std::string title;
    int refreshes = 0;
    PaintedView* view = nullptr;  // the first pane's view, when the window paints one
    std::shared_ptr<RecordingViewHost> host;
  };

  void SetTitle(const std::string& title) override { title_ = title; }
  void ShowMaximized() override {
    shown_ = true;
    ++showCalls_;
  }
  void Close() override { closed_ = true; }

  [[nodiscard]] bool IsToolbarVisible() const override { return toolbar_; }
  void SetToolbarVisible(bool visible) override { toolbar_ = visible; }
  [[nodiscard]] bool IsStatusBarVisible() const override { return statusBar_; }
  void SetStatusBarVisible(bool visible) override { statusBar_ = visible; }
  void SetStatusMessage(const std::string& text) override { statusMessage_ = text; }

  // The active child's menu; a test may also set one without opening a child.
  [[nodiscard]] int ActiveMenuResource() const override {
    if (const Child* child = Find(active_)) return child->client->MenuResource();
    return activeMenu_;
  }
  void CascadeWindows() override { ++cascades_; }
  void EnterContextHelp() override { ++contextHelps_; }
  [[nodiscard]] int ContextHelps() const { return contextHelps_; }
  void TileWindows() override { ++tiles_; }
  void ArrangeIcons() override { ++arranges_; }

  // A window that paints gets its view at once, which is then updated and sized to the
  // default client size, as a new window is.
  int OpenChildWindow(ChildWindowClient& client, const std::string& title) override {
    children_.push_back(Child{++lastId_, &client, title, 0, nullptr, nullptr});
    active_ = lastId_;
    const int id = lastId_;
    if (PaintedView* view = client.CreateView()) {
      Child& child = children_.back();
      child.view = view;
      child.host = std::make_shared<RecordingViewHost>(clientSize_);
      view->SetHost(child.host.get());
      view->OnInitialUpdate();
      view->OnSize(clientSize_.cx, clientSize_.cy);
      view->OnActivate();
    }
    return id;
  }
  void SetChildTitle(int window, const std::string& title) override {
    if (Child* child = Find(window)) child->title = title;
  }
  void CloseChildWindow(int window) override { Remove(window); }
  [[nodiscard]] int ActiveChildWindow() const override { return active_; }
  void RefreshChildWindow(int window) override {
    if (Child* child = Find(window)) ++child->refreshes;
  }
  void SplitActiveWindow() override { ++splits_; }
  void NextPane(bool backwards) override { ++(backwards ? previousPanes_ : nextPanes_); }
  void SetRecentFiles(const std::vector<std::string>& menuTexts) override { recentFiles_ = menuTexts; }

  // The size of the client area of windows opened from now on.
  void SetClientSize(Size size) { clientSize_ = size; }
  // Paints the view of a window as its widget would, on a surface of the client's size (or
  // of `printing` on a printer page) ; null when the window has no view.
  std::unique_ptr<RecordingSurface> Paint(int window) {
    Child* child = Find(window);
    if (child == nullptr || child->view == nullptr) return nullptr;
    const Rect client = child->host->ClientRect();
    auto surface = std::make_unique<RecordingSurface>(Size{client.right, client.bottom});
    child->view->OnPaint(*surface);
    return surface;
  }
  // The user resizes the window's client area.
  void Resize(int window, Size size) {
    Child* child = Find(window);
    if (child == nullptr || child->view == nullptr) return;
    child->host->SetClientSize(size);
    child->view->OnSize(size.cx, size.cy);
  }
  // A mouse event in the window's client area.
  void Mouse(int window, const MouseEvent& event) {
    Child* child = Find(window);
    if (child != nullptr && child->view != nullptr) child->view->OnMouse(event);
  }
  [[nodiscard]] RecordingViewHost* Host(int window) {
    Child* child = Find(window);
    return child == nullptr ? nullptr : child->host.get();
  }

  // The menu resource shown when no child window is active (tests of the enabling rules).
  void SetActiveMenuResource(int resource) { activeMenu_ = resource; }
  // The user activates a window, or closes it (asked first, as the close box does).
  void Activate(int window) {
    Child* child = Find(window);
    if (child == nullptr) return;
    active_ = window;
    if (child->view != nullptr) child->view->OnActivate();
  }
  bool CloseByUser(int window) {
    Child* child = Find(window);
    if (child == nullptr || !child->client->QueryClose()) return false;
    Remove(window);
    return true;
  }

  [[nodiscard]] const std::vector<Child>& Children() const { return children_; }
  [[nodiscard]] const Child* Find(int window) const {
    for (const Child& c : children_) {
      if (c.id == window) return &c;
    }
    return nullptr;
  }
  [[nodiscard]] Child* Find(int window) {
    for (Child& c : children_) {
      if (c.id == window) return &c;
    }
    return nullptr;
  }
  [[nodiscard]] const std::string& Title() const { return title_; }
  [[nodiscard]] bool Shown() const { return shown_; }
  [[nodiscard]] int ShowCalls() const { return showCalls_; }
  [[nodiscard]] bool Closed() const { return closed_; }
  [[nodiscard]] const std::string& StatusMessage() const { return statusMessage_; }
  [[nodiscard]] int Cascades() const { return cascades_; }
  [[nodiscard]] int Tiles() const { return tiles_; }
  [[nodiscard]] int Arranges() const { return arranges_; }
  [[nodiscard]] int Splits() const { return splits_; }
  [[nodiscard]] int NextPanes() const { return nextPanes_; }
  [[nodiscard]] int PreviousPanes() const { return previousPanes_; }
  [[nodiscard]] const std::vector<std::string>& RecentFiles() const { return recentFiles_; }

 private:
  void Remove(int window) {
    const auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.id == window; });
    if (it == children_.end()) return;
    ChildWindowClient* client = it->client;
    PaintedView* view = it->view;
    const auto host = it->host;
    children_.erase(it);
    if (view != nullptr) {
      view->SetHost(nullptr);
      client->ReleaseView(view);
    }
    if (active_ == window) active_ = children_.empty() ? 0 : children_.back().id;
    client->OnWindowClosed();
  }

  std::string title_;
  std::string statusMessage_;
  bool shown_ = false;
  bool closed_ = false;
  bool toolbar_ = true;
  bool statusBar_ = true;
  int showCalls_ = 0;
  int activeMenu_ = 0;
  int cascades_ = 0;
  int contextHelps_ = 0;
  int tiles_ = 0;
  int arranges_ = 0;
  int splits_ = 0;
  int nextPanes_ = 0;
  int previousPanes_ = 0;
  int lastId_ = 0;
  int active_ = 0;
  Size clientSize_{800, 600};
  std::vector<Child> children_;
  std::vector<std::string> recentFiles_;
};

}  // namespace kauri
