#include <gtest/gtest.h>

#include <algorithm>

#include "platform/RecordingUi.h"

namespace kauri {
namespace {

TEST(RecordingUi, RecordsEveryMessageWithItsIconAndButtons) {
  RecordingUi ui;
  Ui& base = ui;  // the core calls through the interface, with its defaults
  base.ShowMessage("File x was not found");
  base.ShowMessage("Insufficient memory capacity.", MessageIcon::Stop);
  base.ShowMessage("Replace it?", MessageIcon::Exclamation, MessageButtons::YesNo);
  // The count is asserted, not just expected, because the indexing below needs three entries.
  ASSERT_EQ(ui.Messages().size(), 3u);
  EXPECT_EQ(ui.Messages()[0].text, "File x was not found");
  // The call with text alone is recorded with the interface's defaults: no icon and a single Ok
  // button.
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::None);
  EXPECT_EQ(ui.Messages()[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(ui.Messages()[1].icon, MessageIcon::Stop);
  EXPECT_EQ(ui.Messages()[2].icon, MessageIcon::Exclamation);
  EXPECT_EQ(ui.Messages()[2].buttons, MessageButtons::YesNo);
}

TEST(RecordingUi, GivesQueuedAnswersInOrderThenTheFirstButton) {
  struct Case {
    MessageButtons buttons;
    MessageResult unscripted;
  };
  const Case cases[] = {
      {MessageButtons::Ok, MessageResult::Ok},
      {MessageButtons::YesNo, MessageResult::Yes},
      {MessageButtons::OkCancel, MessageResult::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    RecordingUi ui;
    // Neither answer is matched to the buttons shown: even the box with only Ok returns No and
    // then Cancel.
    ui.QueueAnswer(MessageResult::No);
    ui.QueueAnswer(MessageResult::Cancel);
    EXPECT_EQ(ui.ShowMessage("a", MessageIcon::None, c.buttons), MessageResult::No);
    EXPECT_EQ(ui.ShowMessage("b", MessageIcon::None, c.buttons), MessageResult::Cancel);
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    // With the queue empty the buttons decide, so YesNo gives Yes while the other two sets give
    // Ok.
    EXPECT_EQ(ui.ShowMessage("c", MessageIcon::None, c.buttons), c.unscripted);
  }
}

TEST(RecordingUi, RecordsAboutBoxesApartFromMessages) {
  RecordingUi ui;
  ui.ShowAboutBox(AboutBox{"About Kauri", "Kauri Version 0.1"});
  ASSERT_EQ(ui.AboutBoxes().size(), 1u);
  EXPECT_EQ(ui.AboutBoxes()[0].caption, "About Kauri");
  EXPECT_EQ(ui.AboutBoxes()[0].text, "Kauri Version 0.1");
  EXPECT_TRUE(ui.Messages().empty());
}

TEST(RecordingUi, KeepsEachProgressWindowsCallsApart) {
  RecordingUi ui;
  {
    // Both windows end with this block, which is why the count alive falls to 0 below while the
    // count created stays at 2.
    std::unique_ptr<ProgressWindow> first = ui.CreateProgressWindow();
    std::unique_ptr<ProgressWindow> second = ui.CreateProgressWindow();
    EXPECT_EQ(ui.ProgressWindowsAlive(), 2);
    first->SetTitle("Computation in progress. NJ method running...");
    first->SetRange(0, 1000);
    first->SetPosition(250);
    // This step falls between two steps of the first window, so the combined list must read 250,
    // 7, 500 and not one window after the other.
    second->SetPosition(7);
    first->SetPosition(500);
    second->SetLabelGeometry(50, 30, 250, 20);
  }
  EXPECT_EQ(ui.ProgressWindowsCreated(), 2);
  EXPECT_EQ(ui.ProgressWindowsAlive(), 0);
  // Windows are numbered from 1 in the order they were created; without a number the positions of
  // both come back in call order.
  EXPECT_EQ(ui.ProgressPositions(1), (std::vector<int>{250, 500}));
  EXPECT_EQ(ui.ProgressPositions(2), (std::vector<int>{7}));
  EXPECT_EQ(ui.ProgressPositions(), (std::vector<int>{250, 7, 500}));

  const std::vector<ProgressEvent>& events = ui.ProgressEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().what, "create");
  const auto geometry = std::find_if(events.begin(), events.end(),
                                     [](const ProgressEvent& e) { return e.what == "label-geometry"; });
  ASSERT_NE(geometry, events.end());
  // The event carries the four arguments in call order in its fields a to d.
  EXPECT_EQ((std::vector<int>{geometry->a, geometry->b, geometry->c, geometry->d}),
            (std::vector<int>{50, 30, 250, 20}));
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(), [](const ProgressEvent& e) { return e.what == "destroy"; }),
      2);
}

// A scripted cancel counted over every window that offers Cancel presses the window stepped or
// polled, or, when asked, the oldest one alive that shows Cancel: never one hidden, without a
// Cancel button or gone.
TEST(RecordingUi, AScriptedCancelPressesTheWindowSteppedOrTheOldestThatShowsCancel) {
  struct Case {
    const char* label;
    bool oldest;
    bool poll;
    std::vector<bool> pressed;  // hidden, plain, lower, upper
  };
  const Case cases[] = {
      {"the window stepped", false, false, {false, false, false, true}},
      {"the window polled", false, true, {false, false, false, true}},
      {"the oldest at a step", true, false, {false, false, true, false}},
      {"the oldest at a poll", true, true, {false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingUi ui;
    // The oldest window of all could show Cancel but is destroyed before the count begins, so
    // choosing the oldest must pass over it.
    std::unique_ptr<ProgressWindow> gone = ui.CreateProgressWindow();
    gone->SetCancelable(true);
    gone->Show();
    gone.reset();
    std::vector<std::unique_ptr<ProgressWindow>> windows;
    for (int k = 0; k < 4; ++k) windows.push_back(ui.CreateProgressWindow());
    // Index 1 gets no Cancel button and index 0 is hidden below, which leaves index 2 as the
    // oldest that shows Cancel.
    for (int k : {0, 2, 3}) windows[static_cast<std::size_t>(k)]->SetCancelable(true);
    for (auto& window : windows) window->Show();
    windows[0]->Hide();
    ui.CancelOldestProgress(c.oldest);
    // Windows without a Cancel button count nothing: the second count is the upper window's.
    if (c.poll) {
      ui.CancelProgressAtPoll(2);
      // Index 2 is left out on purpose. The hidden window gives count 1, the plain one none, and
      // index 3 gives count 2, where the cancel fires; with the oldest asked for, it lands on
      // index 2, which was never polled.
      for (int k : {0, 1, 3}) (void)windows[static_cast<std::size_t>(k)]->Poll();
      EXPECT_EQ(ui.CancelablePolls(), 2);
    } else {
      ui.CancelProgressAtStep(2);
      for (int k : {0, 1, 3}) windows[static_cast<std::size_t>(k)]->SetPosition(10);
      EXPECT_EQ(ui.CancelableSteps(), 2);
    }
    std::vector<bool> pressed;
    for (auto& window : windows) pressed.push_back(window->CancelRequested());
    EXPECT_EQ(pressed, c.pressed);
  }
}

// A bitmap fits when no side is over 32767 pixels and it has no more than 2^27 of them; a
// picture that fits none keeps its vector form and its text.
TEST(RecordingClipboard, APictureTooLargeForABitmapKeepsItsVectorFormAndText) {
  // The sizes lie on both sides of each limit. 2^27 is 134217728: 32767 x 4096 is 134213632 and
  // fits, while 32767 x 4097 is 134246399 and does not. 32768 x 1 has few pixels but too long a
  // side, and a side of zero does not fit either.
  const struct {
    Size size;
    bool fits;
  } cases[] = {
      {{1, 1}, true},
      {{32767, 4096}, true},
      {{11585, 11585}, true},
      {{32768, 1}, false},
      {{1, 32768}, false},
      {{32767, 4097}, false},
      {{11586, 11586}, false},
      {{42000, 23000}, false},
      {{0, 10}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.cx << " x " << c.size.cy);
    EXPECT_EQ(BitmapFits(c.size), c.fits);
    RecordingClipboard clip;
    const PaintFunction paint = [](Surface& surface) { surface.DrawText({2, 2}, "Total length"); };
    EXPECT_EQ(clip.PutBitmap(c.size, paint), c.fits);
    EXPECT_EQ(clip.Bitmap().has_value(), c.fits);
    // PutPicture succeeds even when the bitmap is left out, so its result does not tell whether a
    // bitmap is held.
    ASSERT_TRUE(clip.PutPicture(c.size, paint, "Kauri", "Total length"));
    EXPECT_TRUE(clip.VectorPicture().has_value());
    EXPECT_EQ(clip.Bitmap().has_value(), c.fits);
    EXPECT_EQ(clip.Text().value_or(""), "Total length");
  }
}

TEST(RecordingUi, ClearForgetsWhatWasShownButKeepsQueuedAnswers) {
  RecordingUi ui;
  ui.ShowMessage("one", MessageIcon::None, MessageButtons::Ok);
  ui.ShowAboutBox(AboutBox{"About Kauri", "Kauri Version 0.1"});
  auto window = ui.CreateProgressWindow();
  window->SetPosition(3);
  ui.QueueAnswer(MessageResult::No);
  ui.Clear();
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_TRUE(ui.AboutBoxes().empty());
  EXPECT_TRUE(ui.ProgressEvents().empty());
  // Clear empties the records but does not end a window that its caller still owns.
  EXPECT_EQ(ui.ProgressWindowsAlive(), 1);
  // An unscripted YesNo box would give Yes, so No shows that the answer queued before Clear is
  // still there.
  EXPECT_EQ(ui.ShowMessage("two", MessageIcon::None, MessageButtons::YesNo), MessageResult::No);
}

}  // namespace
}  // namespace kauri
