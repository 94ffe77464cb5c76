// The modeless progress window that long computations show: a title, a bar and one label.
// The core steps it; the platform draws it. A computation never returns to the event loop
// while it runs, so Refresh() must bring the window up to date at once.
#pragma once

#include <string>

namespace kauri {

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;

  // The bar.
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetBarVisible(bool visible) = 0;

  // The label under the bar; geometry in the window's client units.
  virtual void SetLabel(const std::string& text) = 0;
  virtual void SetLabelGeometry(int x, int y, int width, int height) = 0;

  // Repaint now, without waiting for the event loop.
  virtual void Refresh() = 0;

  // A Cancel button under the bar. While it shows, Refresh() also takes the user's click on it
  // (and on nothing else of the program); CancelRequested() then stays true.
  virtual void SetCancelable(bool /*cancelable*/) {}
  [[nodiscard]] virtual bool CancelRequested() const { return false; }

  // Called often from within a long computation, between its steps: lets the windows repaint
  // and takes the Cancel button (at most once a frame, so a call costs little), then tells
  // whether the user asked to cancel.
  [[nodiscard]] virtual bool Poll() {
    Refresh();
    return CancelRequested();
  }
};

// A window that shows nothing: for work that runs where no one watches (worker threads, benchmarks).
class NullProgressWindow : public ProgressWindow {
 public:
  void SetTitle(const std::string&) override {}
  void Show() override {}
  void Hide() override {}
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
  void SetBarVisible(bool) override {}
  void SetLabel(const std::string&) override {}
  void SetLabelGeometry(int, int, int, int) override {}
  void Refresh() override {}
};

}  // namespace kauri
