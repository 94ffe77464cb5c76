// Test implementation of MainWindow: keeps what the core did to the window, and lets a test say
// which kind of child window is active.
#pragma once

#include <string>

#include "platform/MainWindow.h"

namespace kauri {

class RecordingMainWindow : public MainWindow {
 public:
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

  [[nodiscard]] int ActiveMenuResource() const override { return activeMenu_; }
  void CascadeWindows() override { ++cascades_; }
  void TileWindows() override { ++tiles_; }
  void ArrangeIcons() override { ++arranges_; }

  // The menu resource of the child window the test makes active; 0 for none.
  void SetActiveMenuResource(int resource) { activeMenu_ = resource; }

  [[nodiscard]] const std::string& Title() const { return title_; }
  [[nodiscard]] bool Shown() const { return shown_; }
  [[nodiscard]] int ShowCalls() const { return showCalls_; }
  [[nodiscard]] bool Closed() const { return closed_; }
  [[nodiscard]] const std::string& StatusMessage() const { return statusMessage_; }
  [[nodiscard]] int Cascades() const { return cascades_; }
  [[nodiscard]] int Tiles() const { return tiles_; }
  [[nodiscard]] int Arranges() const { return arranges_; }

 private:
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
};

}  // namespace kauri
