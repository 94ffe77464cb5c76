// Test implementation of MainWindow: keeps what the core did to the window and its child
// windows, and lets a test activate or close a child window as the user would.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/MainWindow.h"

namespace kauri {

class RecordingMainWindow : public MainWindow {
 public:
  struct Child {
    int id = 0;
    ChildWindowClient* client = nullptr;
    std::string title;
    int refreshes = 0;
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
  void TileWindows() override { ++tiles_; }
  void ArrangeIcons() override { ++arranges_; }

  int OpenChildWindow(ChildWindowClient& client, const std::string& title) override {
    children_.push_back(Child{++lastId_, &client, title, 0});
    active_ = lastId_;
    return lastId_;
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

  // The menu resource shown when no child window is active (tests of the enabling rules).
  void SetActiveMenuResource(int resource) { activeMenu_ = resource; }
  // The user activates a window, or closes it (asked first, as the close box does).
  void Activate(int window) {
    if (Find(window) != nullptr) active_ = window;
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
    children_.erase(it);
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
  int tiles_ = 0;
  int arranges_ = 0;
  int splits_ = 0;
  int nextPanes_ = 0;
  int previousPanes_ = 0;
  int lastId_ = 0;
  int active_ = 0;
  std::vector<Child> children_;
  std::vector<std::string> recentFiles_;
};

}  // namespace kauri
