// The "Redraw the map" dialog, run through the scripted Ui as a user would: its controls, the
// state it opens in, the root box and its edit, the checks of OK and the options it gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/RedrawMapDlg.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

using D = CRedrawMapDlg;

// 'O' means on and 'N' off for the two letter flags. The defaults equal the state of a dialog that
// was never given any options, which a test below checks.
struct Options {
  char mapKind = 'H';
  char internalLabels = 'O';
  char proportional = 'N';
  unsigned char leafNames = 0;
  int root = 1;
  // Comparing all fields at once lets a single EXPECT_EQ show that no other option changed along
  // with the one under test.
  bool operator==(const Options&) const = default;
};

// GoogleTest prints a failed comparison through this operator. The leaf flag is converted to int
// because an unsigned char would be written as a character, and 0 or 1 would be unreadable.
std::ostream& operator<<(std::ostream& os, const Options& o) {
  return os << o.mapKind << ' ' << o.internalLabels << ' ' << o.proportional << ' ' << int(o.leafNames) << ' '
            << o.root;
}

// GetOptions fills its arguments by reference and needs no running dialog, so this can be called
// before a run as well as after OK or Cancel.
Options Got(const D& dlg) {
  Options o;
  dlg.GetOptions(o.mapKind, o.internalLabels, o.proportional, o.leafNames, o.root);
  return o;
}

// What the user sees of the root controls.
struct RootState {
  int check;
  bool checkEnabled;
  bool editEnabled;
  std::string text;
  bool operator==(const RootState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RootState& s) {
  return os << "check " << s.check << (s.checkEnabled ? " enabled" : " disabled") << ", edit "
            << (s.editEnabled ? "enabled" : "disabled") << " \"" << s.text << '"';
}

// The controls are used without a null check, so the four values exist only for a dialog that has
// declared both root controls. The text is read whether or not the edit is enabled.
RootState RootOf(const Dialog& dlg) {
  return {dlg.Find(D::kRootLeaf)->check, dlg.Find(D::kRootLeaf)->enabled, dlg.Find(D::kRootNumber)->enabled,
          dlg.Find(D::kRootNumber)->text};
}

class RedrawMapDlgTest : public ::testing::Test {
 protected:
  // A dialog for a map of `n` objects, given `o` and the document kind.
  void Give(const Options& o, int kind = 2, int n = 4) {
    // The object count comes first because it bounds the root: with n objects the roots run from 0
    // to 2n - 2, so the default of 4 allows 0 to 6.
    dlg_.m_nObjects = n;
    dlg_.SetOptions(o.mapKind, o.internalLabels, o.proportional, o.leafNames, o.root, kind);
  }
  // The script has to be queued before the dialog runs, as RunDialog plays it while the dialog is
  // open. A script that ends without closing the dialog gives Cancel.
  DialogResult Run(DialogScript script) {
    ui_.QueueDialog(std::move(script));
    return ui_.RunDialog(dlg_);
  }

  D dlg_;
  RecordingUi ui_;
};

TEST_F(RedrawMapDlgTest, DeclaresItsControlsInsideTheDialogWithoutOverlap) {
  struct Row {
    int id;
    ControlKind kind;
    std::string label;
  };
  const std::vector<Row> rows = {
      {D::kHierarchicalVertical, ControlKind::Radio, "Hierarchical Vertical"},
      {D::kHierarchicalHorizontal, ControlKind::Radio, "Hierarchical Horizontal"},
      {D::kAxial, ControlKind::Radio, "Axial"},
      {D::kRadial, ControlKind::Radio, "Radial"},
      {D::kFrame, ControlKind::GroupBox, ""},
      {D::kProportional, ControlKind::Check, "Proportional edge lengths (in basic tree)"},
      {D::kInternalLabels, ControlKind::Check, "Label internal vertices"},
      {D::kLeafNames, ControlKind::Check, "Use leaf names"},
      {D::kRootLeaf, ControlKind::Check, "Root with leaf/node"},
      {D::kRootNumber, ControlKind::Edit, ""},
      {kIdOk, ControlKind::Button, "OK"},
      {kIdCancel, ControlKind::Button, "Cancel"},
  };
  EXPECT_EQ(dlg_.Caption(), "Redraw the map");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const DialogControl* c = dlg_.Find(row.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, row.kind);
    EXPECT_EQ(c->label, row.label);
    if (row.kind == ControlKind::Radio) {
      // The radios share the id of the first one as their group, which makes them exclude one
      // another.
      EXPECT_EQ(c->group, D::kHierarchicalVertical);
    }
  }
  EXPECT_TRUE(dlg_.Find(D::kRootNumber)->digitsOnly);
  EXPECT_TRUE(dlg_.Find(kIdOk)->isDefault);

  const std::vector<DialogControl>& all = dlg_.Controls();
  for (const DialogControl& c : all) {
    SCOPED_TRACE(c.label + " " + std::to_string(c.id));
    EXPECT_GT(c.width, 0);
    EXPECT_GT(c.height, 0);
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.x + c.width, dlg_.Width());
    EXPECT_LE(c.y + c.height, dlg_.Height());
    for (const DialogControl& d : all) {
      // All controls sit in one vector, so comparing addresses takes each pair once and never a
      // control with itself. Group boxes are left out because they are meant to surround other
      // controls.
      if (&c >= &d || c.kind == ControlKind::GroupBox || d.kind == ControlKind::GroupBox) continue;
      // Two controls are apart if one ends before or exactly where the other begins, in x or in y;
      // touching edges are no overlap.
      const bool apart = c.x + c.width <= d.x || d.x + d.width <= c.x || c.y + c.height <= d.y || d.y + d.height <= c.y;
      EXPECT_TRUE(apart) << "overlaps " << d.label << " " << d.id;
    }
  }
}

TEST_F(RedrawMapDlgTest, OpensWithItsDefaultsAndTheirOptions) {
  // SetOptions is deliberately not called, so what is seen here is the state the constructor
  // leaves.
  dlg_.m_nObjects = 4;
  Run([](Dialog& d) {
    EXPECT_EQ(d.GetCheck(D::kHierarchicalVertical), 1);
    for (int id : {D::kHierarchicalHorizontal, D::kAxial, D::kRadial}) EXPECT_EQ(d.GetCheck(id), 0) << id;
    EXPECT_EQ(d.GetCheck(D::kProportional), 0);
    EXPECT_EQ(d.GetCheck(D::kInternalLabels), 1);
    EXPECT_EQ(d.GetCheck(D::kLeafNames), 0);
    EXPECT_EQ(RootOf(d), (RootState{1, true, true, "1"}));
    d.UserClicked(kIdOk);
  });
  EXPECT_EQ(Got(dlg_), (Options{'H', 'O', 'N', 0, 1}));
}

TEST_F(RedrawMapDlgTest, RootControlsFollowTheRootAndTheDocumentKind) {
  struct Row {
    int root;
    int kind;
    RootState opened;
  };
  // A root other than 0 opens with the box on, and root 0 with the box and the edit off. Kind 8
  // disables both controls but still shows the root it was given.
  const std::vector<Row> rows = {
      {3, 2, {1, true, true, "3"}},   {0, 4, {0, true, false, "0"}},  {3, 8, {1, false, false, "3"}},
      {0, 8, {0, false, false, "0"}}, {5, 6, {1, true, true, "5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("root " + std::to_string(row.root) + " kind " + std::to_string(row.kind));
    D dlg;
    dlg.m_nObjects = 4;
    dlg.SetOptions('A', 'O', 'N', 0, row.root, row.kind);
    RootState clicked{};
    ui_.QueueDialog([&](Dialog& d) {
      EXPECT_EQ(RootOf(d), row.opened);
      // A disabled box does not take the click.
      d.UserClicked(D::kRootLeaf);
      clicked = RootOf(d);
      d.UserClicked(kIdCancel);
    });
    ui_.RunDialog(dlg);
    if (row.kind == 8) {
      // Calling the handler directly goes past the disabled box, so this checks the handler's own
      // regard for the document kind.
      EXPECT_EQ(clicked, row.opened);
      // Even when its handler runs, the edit stays disabled.
      dlg.OnRootLeaf();
      EXPECT_FALSE(dlg.Find(D::kRootNumber)->enabled);
    } else {
      EXPECT_EQ(clicked.check, 1 - row.opened.check);
    }
  }
}

TEST_F(RedrawMapDlgTest, RepeatedClicksOnTheRootBoxKeepTheEditWithTheBox) {
  // Root 2 opens with the box on and root 0 with it off, so the same four clicks are followed from
  // both starting states.
  for (int root : {2, 0}) {
    SCOPED_TRACE("root " + std::to_string(root));
    D dlg;
    dlg.m_nObjects = 4;
    dlg.SetOptions('H', 'O', 'N', 0, root, 2);
    std::vector<RootState> seen;
    ui_.QueueDialog([&](Dialog& d) {
      seen.push_back(RootOf(d));
      for (int k = 0; k < 4; ++k) {
        d.UserClicked(D::kRootLeaf);
        seen.push_back(RootOf(d));
      }
      // After an even number of clicks the edit is enabled only in the round that began with root
      // 2; in the other round the typed 5 must not become the root.
      d.UserEdited(D::kRootNumber, "5");
      d.UserClicked(kIdOk);
    });
    EXPECT_EQ(ui_.RunDialog(dlg), DialogResult::Ok);
    ASSERT_EQ(seen.size(), 5u);
    // The rule under test is that the edit is enabled exactly when the box is checked, at the
    // opening and after every click.
    for (const RootState& s : seen) EXPECT_EQ(s.check != 0, s.editEnabled) << s;
    for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_NE(seen[k].check, seen[k - 1].check) << k;
    // Four clicks bring the box back to where it started.
    EXPECT_EQ(seen.back().check, seen.front().check);
    // With the box on the typed root is taken; with it off the root is 0 and the edit says so.
    EXPECT_EQ(Got(dlg).root, root != 0 ? 5 : 0);
    EXPECT_EQ(dlg.Text(D::kRootNumber), root != 0 ? "5" : "0");
  }
}

TEST_F(RedrawMapDlgTest, OkAcceptsRootsFromZeroTo2nMinus2AndRefusesOthers) {
  const int n = 4;  // roots 0..6
  // With 4 objects the highest root is 2 * 4 - 2 = 6. A typed 0 is accepted too, even though the
  // box is on.
  for (int root = 0; root <= 2 * n - 2; ++root) {
    SCOPED_TRACE(root);
    D dlg;
    dlg.m_nObjects = n;
    // The given root 1 opens the dialog with the box on, so the edit is enabled and takes the
    // typed number.
    dlg.SetOptions('R', 'N', 'O', 1, 1, 2);
    ui_.QueueDialog([&](Dialog& d) {
      d.UserEdited(D::kRootNumber, std::to_string(root));
      d.UserClicked(kIdOk);
    });
    EXPECT_EQ(ui_.RunDialog(dlg), DialogResult::Ok);
    EXPECT_EQ(Got(dlg), (Options{'R', 'N', 'O', 1, root}));
  }
  EXPECT_TRUE(ui_.Messages().empty());

  // 2n - 1 is refused with a plain message, and the dialog stays open for a better root.
  Give({'R', 'N', 'O', 1, 1}, 2, n);
  bool openAfterRefusal = false;
  const DialogResult r = Run([&](Dialog& d) {
    d.UserEdited(D::kRootNumber, "7");
    d.UserClicked(kIdOk);
    // This has to be read inside the script, between the two presses of OK; once the run is over
    // the dialog has ended in any case.
    openAfterRefusal = !d.Ended();
    d.UserEdited(D::kRootNumber, "6");
    d.UserClicked(kIdOk);
  });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(r, DialogResult::Ok);
  // The list covers the whole test, so a single message means that 7 was refused and that neither
  // the seven roots above nor the final 6 raised one.
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_EQ(ui_.Messages()[0].text, "The root number must be between 0 and 6");
  EXPECT_EQ(ui_.Messages()[0].icon, MessageIcon::None);
  EXPECT_EQ(ui_.Messages()[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(Got(dlg_).root, 6);
}

TEST_F(RedrawMapDlgTest, NegativeRootIsRefusedButAnOutOfRangeRootPassesWithTheBoxOff) {
  Give({'H', 'O', 'N', 0, -3}, 2, 5);
  // OK is pressed once and refused, and the script has nothing more to do, so the run ends as
  // Cancel. With 5 objects the limit in the message is 2 * 5 - 2 = 8.
  EXPECT_EQ(Run(RecordingUi::PressOk()), DialogResult::Cancel);
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"The root number must be between 0 and 8"}));

  // The root of a map given out of range is reported as 0.
  D other;
  other.m_nObjects = 5;
  other.SetOptions('H', 'O', 'N', 0, 42, 2);
  EXPECT_EQ(Got(other).root, 0);
  ui_.QueueDialog([](Dialog& d) {
    // The root 42 opened the box checked; this click turns it off. OK then takes root 0 without
    // checking the number, so the message count stays at the one from the first dialog.
    d.UserClicked(D::kRootLeaf);
    d.UserClicked(kIdOk);
  });
  EXPECT_EQ(ui_.RunDialog(other), DialogResult::Ok);
  EXPECT_EQ(Got(other).root, 0);
  EXPECT_EQ(other.Text(D::kRootNumber), "0");
  EXPECT_EQ(ui_.Messages().size(), 1u);
}

TEST_F(RedrawMapDlgTest, RootThatIsNotAWholeNumberIsReportedAndChangesNothing) {
  // These are two texts that a digits-only edit can still hold: nothing at all, and a number too
  // large for a 32-bit int.
  for (const std::string& text : {std::string(), std::string("99999999999")}) {
    SCOPED_TRACE('"' + text + '"');
    // The recorder is shared by both rounds, and the check below expects exactly one message per
    // round.
    ui_.Clear();
    D dlg;
    dlg.m_nObjects = 4;
    dlg.SetOptions('A', 'O', 'N', 0, 3, 2);
    bool open = false;
    ui_.QueueDialog([&](Dialog& d) {
      // The radio and the check are changed before the bad root is entered, so the final
      // comparison shows that a failed OK does not let them through either.
      d.UserClicked(D::kRadial);
      d.UserClicked(D::kProportional);
      d.UserEdited(D::kRootNumber, text);
      d.UserClicked(kIdOk);
      open = !d.Ended();
    });
    EXPECT_EQ(ui_.RunDialog(dlg), DialogResult::Cancel);
    EXPECT_TRUE(open);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    // The icon tells the two refusals apart: a text that is no usable number gets an exclamation
    // mark, a number out of range gets none.
    EXPECT_EQ(ui_.Messages()[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(ui_.Messages()[0].text.find("whole number"), std::string::npos);
    EXPECT_EQ(Got(dlg), (Options{'A', 'O', 'N', 0, 3}));
  }
}

TEST_F(RedrawMapDlgTest, CancelGivesBackTheOptionsItWasGiven) {
  // All the given values differ from the dialog's defaults, so a reset to the defaults could not
  // pass for a restore. With 6 objects the limit is 10, which makes the 99 typed below out of
  // range.
  Give({'V', 'N', 'O', 1, 4}, 4, 6);
  Run([](Dialog& d) {
    d.UserClicked(D::kAxial);
    d.UserClicked(D::kInternalLabels);
    d.UserClicked(D::kProportional);
    d.UserClicked(D::kLeafNames);
    d.UserEdited(D::kRootNumber, "99");
    d.UserClicked(kIdOk);  // refused: out of range, but the checks were read
    d.UserClicked(kIdCancel);
  });
  EXPECT_EQ(ui_.Dialogs().back().result, DialogResult::Cancel);
  EXPECT_EQ(Got(dlg_), (Options{'V', 'N', 'O', 1, 4}));
}

TEST_F(RedrawMapDlgTest, OptionsGoInAndComeBackAsTheyWereGiven) {
  struct Row {
    Options given;
    // The letters and the control names cross over: 'H' checks the radio called vertical and 'V'
    // the one called horizontal.
    int radio;  // the radio checked when the dialog opens
    // What OK gives back is normalised: 'x' returns as 'R', a lower-case 'o' and a 'Y' as 'N', and
    // the leaf flag 7 as 1. The root 10 is the highest allowed for 6 objects.
    Options back;
  };
  const std::vector<Row> rows = {
      {{'H', 'O', 'N', 0, 1}, D::kHierarchicalVertical, {'H', 'O', 'N', 0, 1}},
      {{'V', 'N', 'O', 1, 2}, D::kHierarchicalHorizontal, {'V', 'N', 'O', 1, 2}},
      {{'A', 'O', 'O', 0, 9}, D::kAxial, {'A', 'O', 'O', 0, 9}},
      {{'R', 'N', 'N', 1, 10}, D::kRadial, {'R', 'N', 'N', 1, 10}},
      // Any other letter is radial; a letter other than 'O' is off; a flag other than 0 is on.
      {{'x', 'o', 'Y', 7, 0}, D::kRadial, {'R', 'N', 'N', 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.given));
    D dlg;
    dlg.m_nObjects = 6;
    dlg.SetOptions(row.given.mapKind, row.given.internalLabels, row.given.proportional, row.given.leafNames,
                   row.given.root, 4);
    ui_.QueueDialog([&](Dialog& d) {
      for (int id : {D::kHierarchicalVertical, D::kHierarchicalHorizontal, D::kAxial, D::kRadial})
        EXPECT_EQ(d.GetCheck(id), id == row.radio ? 1 : 0) << id;
      EXPECT_EQ(d.GetCheck(D::kInternalLabels), row.back.internalLabels == 'O' ? 1 : 0);
      EXPECT_EQ(d.GetCheck(D::kProportional), row.back.proportional == 'O' ? 1 : 0);
      EXPECT_EQ(d.GetCheck(D::kLeafNames), row.back.leafNames);
      d.UserClicked(kIdOk);
    });
    EXPECT_EQ(ui_.RunDialog(dlg), DialogResult::Ok);
    EXPECT_EQ(Got(dlg), row.back);
  }

  // Each radio gives its letter.
  for (const auto& [id, letter] : std::vector<std::pair<int, char>>{
           {D::kHierarchicalVertical, 'H'}, {D::kHierarchicalHorizontal, 'V'}, {D::kAxial, 'A'}, {D::kRadial, 'R'}}) {
    D dlg;
    dlg.m_nObjects = 6;
    // Each round starts from 'A', so the other three letters can only come from the click, while
    // the axial round shows that clicking the checked radio keeps it.
    dlg.SetOptions('A', 'O', 'N', 0, 1, 2);
    // The init-capture gives the script its own copy of the structured binding, under the same
    // name.
    ui_.QueueDialog([id = id](Dialog& d) {
      d.UserClicked(id);
      d.UserClicked(kIdOk);
    });
    ui_.RunDialog(dlg);
    EXPECT_EQ(Got(dlg).mapKind, letter) << id;
  }
}

}  // namespace
}  // namespace kauri
