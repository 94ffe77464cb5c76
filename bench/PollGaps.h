// A progress window for benchmarks of how soon a run hears its Cancel button: it keeps the
// longest wall-clock gap between two looks at the window (a step or a poll), presses Cancel once
// the run has gone on for a given time, and keeps when that was, so that the time the run took to
// stop is the time from then to its return.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/Ui.h"

namespace kauri::bench {

struct PollGaps {
  using Clock = std::chrono::steady_clock;
  // Cancel is pressed at the first look after this long; never when zero.
  std::chrono::milliseconds cancelAfter{0};
  Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  Clock::time_point cancelled{};
  double longestGapMs = 0;
  long long looks = 0;
  bool cancelPressed = false;

  void Look() {
    const Clock::time_point now = Clock::now();
    longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    ++looks;
    if (!cancelPressed && cancelAfter.count() > 0 && now - start >= cancelAfter) {
      cancelPressed = true;
      cancelled = now;
    }
  }
  // Milliseconds from the press of Cancel to `end`.
  [[nodiscard]] double StopMs(Clock::time_point end) const {
    return std::chrono::duration<double, std::milli>(end - cancelled).count();
  }
};

class PollGapWindow : public NullProgressWindow {
 public:
  explicit PollGapWindow(PollGaps& gaps) : gaps_(gaps) {}
  void Refresh() override { gaps_.Look(); }
  [[nodiscard]] bool CancelRequested() const override { return gaps_.cancelPressed; }

 private:
  PollGaps& gaps_;
};

// Every progress window it makes reports to one PollGaps; messages are counted and not shown.
class PollGapUi : public Ui {
 public:
  MessageResult ShowMessage(const std::string&, MessageIcon, MessageButtons buttons) override {
    ++messages;
    return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageResult::Yes
                                                                                     : MessageResult::Ok;
  }
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override { return std::make_unique<PollGapWindow>(gaps); }

  PollGaps gaps;
  int messages = 0;
};

}  // namespace kauri::bench
