/*
 * Lets the engine run unattended: each message is counted and answered at once, Yes for a YesNo
 * box and Ok for other boxes.
 */
#include "bench/SilentUi.h"

#include <cstdio>

namespace kauri::bench {

MessageResult SilentUi::ShowMessage(const std::string& text, MessageIcon, MessageButtons buttons) {
  ++messages_;
  std::fprintf(stderr, "message: %s\n", text.c_str());
  return buttons == MessageButtons::YesNo ? MessageResult::Yes : MessageResult::Ok;
}

std::unique_ptr<ProgressWindow> SilentUi::CreateProgressWindow() {
  return std::make_unique<NullProgressWindow>();
}

}  // namespace kauri::bench
