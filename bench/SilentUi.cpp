#include "bench/SilentUi.h"

#include <cstdio>

namespace kauri::bench {
namespace {

class SilentProgressWindow : public ProgressWindow {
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

}  // namespace

MessageResult SilentUi::ShowMessage(const std::string& text, MessageIcon, MessageButtons buttons) {
  ++messages_;
  std::fprintf(stderr, "message: %s\n", text.c_str());
  return buttons == MessageButtons::YesNo ? MessageResult::Yes : MessageResult::Ok;
}

std::unique_ptr<ProgressWindow> SilentUi::CreateProgressWindow() {
  return std::make_unique<SilentProgressWindow>();
}

}  // namespace kauri::bench
