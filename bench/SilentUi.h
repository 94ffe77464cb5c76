// A user interface for headless runs of the engine: no windows, every message written to the
// standard error stream and answered with the first button.
#pragma once

#include <memory>
#include <string>

#include "platform/Ui.h"

namespace kauri::bench {

class SilentUi : public Ui {
 public:
  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;

  [[nodiscard]] int MessageCount() const { return messages_; }

 private:
  int messages_ = 0;
};

}  // namespace kauri::bench
