/*
 * Runs dialogs, file dialogs and the recent file list without a screen. A test queues a script on
 * a RecordingUi, and RunDialog opens the dialog and hands it to that script, which plays the user;
 * the test then checks the result, the dialog's fields and the messages recorded. Scripts must
 * therefore be queued before RunDialog is called. The recent list is tested against settings held
 * in memory and, for its path rules, against real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/Dialog.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"

namespace kauri {
namespace {

// A small dialog with one of each kind that matters: a name combo, a ranged int and double, a
// check that enables an edit, a radio group of three and two radios each alone in its group.
class SampleDialog : public Dialog {
 public:
  SampleDialog() : Dialog("Sample") {
    Add(10, ControlKind::ComboList, "Input");
    Add(11, ControlKind::Edit).digitsOnly = true;
    // The range is set on the control because DoDataExchange passes none for this edit, unlike the
    // count, whose limits are given in the exchange.
    DialogControl& pEdit = Add(12, ControlKind::Edit);
    pEdit.minimum = -100;
    pEdit.maximum = 100;
    Add(13, ControlKind::Check, "Use p");
    Add(20, ControlKind::Radio, "A").group = 20;
    Add(21, ControlKind::Radio, "B").group = 20;
    Add(22, ControlKind::Radio, "C").group = 20;
    Add(30, ControlKind::Radio, "Alone 1");
    Add(31, ControlKind::Radio, "Alone 2");
    Add(kIdOk, ControlKind::Button, "OK");
    Add(kIdCancel, ControlKind::Button, "Cancel");
  }
  void OnInitDialog() override {
    // The names go in before the base class's turn, so that input 1 has an item to select and
    // shows as "b.txt".
    SetItems(10, names);
    Dialog::OnInitDialog();
    Enable(12, useP != 0);
  }
  // Records the id of each event that gets this far, which lets a test see that a refused action
  // caused none.
  void OnControl(int id, ControlEvent event) override {
    events.push_back(id);
    if (id == 13 && event == ControlEvent::Clicked) Enable(12, GetCheck(13) != 0);
  }
  // One list serves both directions: the fields fill the controls when the dialog opens, and OK
  // brings the controls back into the fields. A radio group is exchanged as a single number
  // through its first button.
  void DoDataExchange(DataExchange& dx) override {
    dx.Selection(10, input);
    dx.Int(11, count, 1, 10000);
    dx.Double(12, p);  // the control's range
    dx.Check(13, useP);
    dx.Radio(20, method);
    dx.Radio(30, alone1);
    dx.Radio(31, alone2);
  }

  std::vector<std::string> names = {"a.txt", "b.txt"};
  // Selections and radio values count from 0, so method 1 means button 21. The -1 in alone2 means
  // that no button of its group is on.
  int input = 1, count = 10, useP = 0, method = 1, alone1 = 0, alone2 = -1;
  double p = 0.0;
  std::vector<int> events;
};

TEST(Dialog, RefreshesTheControlsFromTheValuesWhenItOpens) {
  RecordingUi ui;
  SampleDialog d;
  ui.QueueDialog([](Dialog& dialog) {
    EXPECT_EQ(dialog.Text(10), "b.txt");
    EXPECT_EQ(dialog.Text(11), "10");
    EXPECT_EQ(dialog.Text(12), "0");
    EXPECT_FALSE(dialog.Find(12)->enabled);
    EXPECT_EQ(dialog.GetCheck(21), 1);
    EXPECT_EQ(dialog.GetCheck(20) + dialog.GetCheck(22), 0);
    EXPECT_EQ(dialog.GetCheck(30), 1);
    EXPECT_EQ(dialog.GetCheck(31), 0);
  });
  // The script presses no button, and a dialog left open that way counts as cancelled.
  EXPECT_EQ(ui.RunDialog(d), DialogResult::Cancel);
  ASSERT_EQ(ui.Dialogs().size(), 1u);
  EXPECT_EQ(ui.Dialogs()[0].caption, "Sample");
}

TEST(Dialog, ARefreshedNumberReadsBackAsTheSameValue) {
  // The comparison below is exact, so the text in the edit must carry enough digits:
  // 0.30000000000000004 needs all 17 to be told from 0.3. Each value lies within the control's
  // -100 to 100, or OK would be refused.
  for (const double value : {0.1, 1.0 / 3.0, -2.5e-7, 0.30000000000000004, 99.99999999999999}) {
    SCOPED_TRACE(value);
    RecordingUi ui;
    SampleDialog d;
    d.p = value;
    d.useP = 1;
    ui.QueueDialog(RecordingUi::PressOk());
    ASSERT_EQ(ui.RunDialog(d), DialogResult::Ok);
    EXPECT_EQ(d.p, value);
  }
  // The opposite demand: 0.1 must show as "0.1" and not with 17 digits, so a fixed high precision
  // would fail here.
  SampleDialog d;
  d.p = 0.1;
  RecordingUi ui;
  ui.QueueDialog([](Dialog& dialog) { EXPECT_EQ(dialog.Text(12), "0.1"); });
  ui.RunDialog(d);
}

TEST(Dialog, UserActionsReachTheHandlersAndOkTakesTheValues) {
  RecordingUi ui;
  SampleDialog d;
  ui.QueueDialog([](Dialog& dialog) {
    dialog.UserClicked(13);  // enables the p edit
    dialog.UserEdited(12, "-2.5");
    dialog.UserEdited(11, "12a");  // refused: digits only
    dialog.UserEdited(11, "250");
    dialog.UserClicked(22);
    dialog.UserClicked(31);  // alone in its group: the other lone radio stays as it was
    dialog.UserSelected(10, 0);
    dialog.UserSelected(10, 7);  // no such item: ignored
    dialog.UserClicked(kIdOk);
  });
  EXPECT_EQ(ui.RunDialog(d), DialogResult::Ok);
  EXPECT_EQ(d.input, 0);
  EXPECT_EQ(d.count, 250);
  EXPECT_DOUBLE_EQ(d.p, -2.5);
  EXPECT_EQ(d.useP, 1);
  EXPECT_EQ(d.method, 2);
  EXPECT_EQ(d.alone1, 0);
  EXPECT_EQ(d.alone2, 0);
  // "12a" and item 7 left no event, so 11 and 10 each appear once. The press of OK does not show
  // up either.
  EXPECT_EQ(d.events, (std::vector<int>{13, 12, 11, 22, 31, 10}));
  EXPECT_TRUE(ui.Messages().empty());
}

TEST(Dialog, AFailedCheckShowsItsMessageKeepsTheDialogOpenAndFocusesTheControl) {
  struct Case {
    int id;
    std::string text;
    std::string message;
  };
  // An empty text, a number too large for a 32-bit int and an unfinished exponent get the same
  // message as a value out of range. The limits in the message come from the exchange for 11 and
  // from the control for 12.
  const Case cases[] = {
      {11, "0", "Please enter a whole number between 1 and 10000."},
      {11, "", "Please enter a whole number between 1 and 10000."},
      {11, "99999999999", "Please enter a whole number between 1 and 10000."},
      {12, "100.5", "Please enter a number between -100 and 100."},
      {12, "1e", "Please enter a number between -100 and 100."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingUi ui;
    SampleDialog d;
    // Without this the p edit would be disabled and ignore the typed text, so the rows for control
    // 12 would raise no message.
    d.useP = 1;
    bool stillOpen = false;
    int focus = 0;
    // The state is read inside the script because it matters while the dialog is still open. The
    // final Cancel then ends the run with a known result.
    ui.QueueDialog([&](Dialog& dialog) {
      dialog.UserEdited(c.id, c.text);
      dialog.UserClicked(kIdOk);
      stillOpen = !dialog.Ended();
      focus = dialog.FocusRequest();
      dialog.UserClicked(kIdCancel);
    });
    EXPECT_EQ(ui.RunDialog(d), DialogResult::Cancel);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focus, c.id);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, c.message);
    EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(d.count, 10);  // Cancel keeps the values given
  }
}

// The host moves the focus to the requested control after every user action; a request left
// standing would pull the focus away at each key typed into another field.
TEST(Dialog, AFocusRequestLastsUntilTheUsersNextAction) {
  struct Case {
    const char* name;
    std::function<void(Dialog&)> next;
  };
  const Case cases[] = {
      {"typing in another field", [](Dialog& dialog) { dialog.UserEdited(12, "5"); }},
      {"typing in the refused field", [](Dialog& dialog) { dialog.UserEdited(11, "25"); }},
      {"picking an item", [](Dialog& dialog) { dialog.UserSelected(10, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    SampleDialog d;
    d.useP = 1;
    // Starts at -1 because 0 is the value expected later; a script that did not run would
    // otherwise pass.
    int refused = 0, after = -1;
    ui.QueueDialog([&](Dialog& dialog) {
      // 0 is below the minimum of 1, so OK is refused and the focus is requested for control 11.
      dialog.UserEdited(11, "0");
      dialog.UserClicked(kIdOk);
      refused = dialog.FocusRequest();
      c.next(dialog);
      after = dialog.FocusRequest();
      dialog.UserClicked(kIdCancel);
    });
    ui.RunDialog(d);
    EXPECT_EQ(refused, 11);
    EXPECT_EQ(after, 0);
  }
}

TEST(Dialog, DisabledControlsIgnoreTheUserAndAnUnscriptedDialogIsCancelled) {
  RecordingUi ui;
  SampleDialog d;
  ui.QueueDialog([](Dialog& dialog) {
    dialog.UserEdited(12, "5");  // disabled while "Use p" is off
    dialog.UserClicked(kIdOk);
  });
  EXPECT_EQ(ui.RunDialog(d), DialogResult::Ok);
  EXPECT_DOUBLE_EQ(d.p, 0.0);
  SampleDialog second;
  // Nothing is queued for this second run, so it ends at once without any event.
  EXPECT_EQ(ui.RunDialog(second), DialogResult::Cancel);
  EXPECT_TRUE(second.events.empty());
}

TEST(FileFilter, OffersThePairsBeforeTheFirstDoubleBar) {
  // Single bars separate labels from patterns and a double bar ends the list. Here "All files"
  // stands after the first double bar and is left out; in the second string it stands before it
  // and counts.
  const std::vector<FileFilter> newick = ParseFileFilter("Newick files (*.new)|*.new||All files (*.*)|*.*||");
  ASSERT_EQ(newick.size(), 1u);
  EXPECT_EQ(newick[0].label, "Newick files (*.new)");
  EXPECT_EQ(newick[0].pattern, "*.new");
  const std::vector<FileFilter> two = ParseFileFilter("Kauri Files(*.kri)|*.kri|All files (*.*)|*.*||");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].pattern, "*.*");
}

TEST(RecordingUi, FileDialogsGiveQueuedAnswersThenCancel) {
  RecordingUi ui;
  ui.QueueFileName("/tmp/a.txt");
  ui.QueueFileName(std::nullopt);
  FileDialogRequest request;
  request.defaultExtension = ".new";
  // Open and save dialogs draw on one queue in the order of the calls. The third call finds it
  // empty, which gives the same answer as the queued nullopt.
  EXPECT_EQ(ui.GetOpenFileName(request), std::optional<std::string>("/tmp/a.txt"));
  EXPECT_EQ(ui.GetSaveFileName(request), std::nullopt);
  EXPECT_EQ(ui.GetOpenFileName(request), std::nullopt);
  ASSERT_EQ(ui.FileDialogs().size(), 3u);
  EXPECT_TRUE(ui.FileDialogs()[1].save);
  EXPECT_EQ(ui.FileDialogs()[0].request.defaultExtension, ".new");
}

TEST(RecentFileList, KeepsTheNewestFirstWithoutRepeatsAndRoundTripsUnderItsKey) {
  InMemorySettings settings;
  settings.SetKey("Orvane");
  RecentFileList list(3);
  // The second "/b" moves to the front, giving /b, /c, /a; "/d" then pushes "/a" out, as the list
  // holds three.
  for (const char* path : {"/a", "/b", "/c", "/b", "/d"}) list.Add(path);
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{"/d", "/b", "/c"}));
  list.Save(settings);

  RecentFileList again(3);
  again.Load(settings);
  EXPECT_EQ(again.Paths(), list.Paths());
  again.Remove(0);
  again.Save(settings);
  // The first save wrote three entries, so saving the shorter list must also clear the third, or
  // it would come back at the next load.
  EXPECT_EQ(settings.Read("Recent File List", "File3"), std::nullopt);

  settings.SetKey("Other");
  RecentFileList elsewhere(3);
  elsewhere.Load(settings);
  EXPECT_EQ(elsewhere.Count(), 0);
  EXPECT_EQ(list.MenuText(0), "&1 /d");
}

// The list names each file once, by an absolute path without "." or "..", whichever folder the
// program was started in and however the file was named: relative, through "..", through a link.
TEST(RecentFileList, KeepsOneAbsolutePathPerFile) {
  std::random_device seed;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kauri-recent-" + std::to_string(seed()));
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "x.phy") << "3\n";
  std::filesystem::create_symlink(folder / "sub" / "x.phy", folder / "link.phy");
  const std::filesystem::path previous = std::filesystem::current_path();
  // Relative names are resolved against the current folder, so the test moves into its own and
  // goes back before deleting it.
  std::filesystem::current_path(folder);
  const std::string file = (folder / "sub" / "x.phy").string();
  const std::string link = (folder / "link.phy").string();

  RecentFileList list(4);
  list.Add("sub/x.phy");
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{file}));
  for (const char* same : {"./sub/x.phy", "sub/../sub/x.phy", "sub//x.phy"}) {
    list.Add(same);
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{file})) << same;
  }
  list.Add(file);
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{file}));
  // A file that is gone keeps its place by its path all the same.
  list.Add("gone/../missing.phy");
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{(folder / "missing.phy").string(), file}));
  // A link to a listed file names it: the newest name stays.
  list.Add("link.phy");
  // The link takes the place of the file it leads to, and its own path is kept rather than the
  // target's.
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{link, (folder / "missing.phy").string()}));

  // A list stored by an older program, with the same file twice, loads it once.
  InMemorySettings settings;
  settings.SetKey("Orvane");
  settings.Write("Recent File List", "File1", "sub/x.phy");
  settings.Write("Recent File List", "File2", file);
  settings.Write("Recent File List", "File3", "/elsewhere/y.phy");
  RecentFileList stored(4);
  stored.Load(settings);
  // Loading keeps the stored spelling, so "sub/x.phy" stays relative, and of two names for one
  // file the earlier entry wins.
  EXPECT_EQ(stored.Paths(), (std::vector<std::string>{"sub/x.phy", "/elsewhere/y.phy"}));

  std::filesystem::current_path(previous);
  // Taking an error code keeps a failed cleanup from throwing and failing the test.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace kauri
