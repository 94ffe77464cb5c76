// Test implementation of Ui: answers from a script, every message and every progress-window
// call kept in order, so that tests can check what the user would have seen.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ui.h"

namespace kauri {

struct RecordedMessage {
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
};

// One call on a progress window: "create", "title", "show", "hide", "range", "pos", "refresh",
// "bar", "label", "label-geometry", "destroy". `text` and the numbers carry its arguments.
struct ProgressEvent {
  int window = 0;  // 1 for the first window created, 2 for the second...
  std::string what;
  std::string text;
  int a = 0, b = 0, c = 0, d = 0;
};

class RecordingUi : public Ui {
 public:
  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  void ShowAboutBox(const AboutBox& box) override { aboutBoxes_.push_back(box); }

  // Answers for the next message boxes, in order; when none is queued the first button wins
  // (Ok or Yes).
  void QueueAnswer(MessageResult answer) { answers_.push_back(answer); }

  [[nodiscard]] const std::vector<RecordedMessage>& Messages() const { return messages_; }
  [[nodiscard]] const std::vector<AboutBox>& AboutBoxes() const { return aboutBoxes_; }
  // Answers queued and not yet given.
  [[nodiscard]] std::size_t PendingAnswers() const { return answers_.size(); }
  [[nodiscard]] const std::vector<ProgressEvent>& ProgressEvents() const { return events_; }
  // The positions given to the bar of window `window` (every window when 0), in order.
  [[nodiscard]] std::vector<int> ProgressPositions(int window = 0) const;
  [[nodiscard]] int ProgressWindowsCreated() const { return windows_; }
  // Windows created and not yet destroyed.
  [[nodiscard]] int ProgressWindowsAlive() const { return alive_; }
  // Forgets the messages, About boxes and progress events; queued answers and counts stay.
  void Clear();

 private:
  friend class RecordingProgressWindow;
  std::deque<MessageResult> answers_;
  std::vector<RecordedMessage> messages_;
  std::vector<AboutBox> aboutBoxes_;
  std::vector<ProgressEvent> events_;
  int windows_ = 0;
  int alive_ = 0;
};

}  // namespace kauri
