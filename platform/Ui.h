// What the core asks of the user interface: message boxes, the About box and the windows it opens.
// The Qt layer implements it over widgets; tests use RecordingUi, which scripts the answers
// and keeps every message.
#pragma once

#include <memory>
#include <string>

#include "platform/ProgressWindow.h"

namespace kauri {

enum class MessageIcon { None, Stop, Exclamation, Information, Question };
enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

// The About box: the program icon, one line of text and an OK button, under a caption.
struct AboutBox {
  std::string caption;
  std::string text;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box; returns the button the user pressed.
  virtual MessageResult ShowMessage(const std::string& text,
                                    MessageIcon icon = MessageIcon::None,
                                    MessageButtons buttons = MessageButtons::Ok) = 0;

  // A new, hidden progress window. Never null.
  virtual std::unique_ptr<ProgressWindow> CreateProgressWindow() = 0;

  // Shows the About box modally until the user closes it. A headless Ui shows nothing.
  virtual void ShowAboutBox(const AboutBox& /*box*/) {}
};

}  // namespace kauri
