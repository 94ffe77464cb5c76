// The tree, reticulogram and partial-data dialogs driven as a user drives them: clicks, typing
// and picks on the recording Ui, then what the controls show and what a command reads after OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/BoxKauriDialogRet.h"
#include "app/BoxKauriDlg.h"
#include "app/Dialog_HGT.h"
#include "app/PartialDlg.h"
#include "map/RedrawMapDlg.h"
#include "platform/RecordingUi.h"
#include "sequences/CalcDistDlg.h"
#include "sequences/ParamSeqModel.h"

namespace kauri {
namespace {

using Ids = std::set<int>;
using Values = std::map<std::string, std::string>;

// Picks which concrete dialog Make builds and which expected values Defaults returns. A new kind
// needs a branch in both, because Make's final else builds the partial-data dialog.
enum class Kind { Tree, Reticulogram, Partial };

// Used just for trace text in failure output. The default branch covers Partial, so an enumerator
// added without its own case would be traced as "partial".
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Tree: return "tree";
    case Kind::Reticulogram: return "reticulogram";
    default: return "partial";
  }
}

// The dialog as a command fills it: matrices "m1".."mN", sequence files "s1".."sN", the input
// entry chosen in advance (tree dialog).
struct Opening {
  Kind kind = Kind::Tree;
  int matrices = 2;
  // Read for the tree dialog alone; Make ignores this field and the next one for the other two
  // kinds.
  int sequences = 1;
  // Zero-based index into one combined list, matrices first and sequence files after them. With 2
  // matrices and 1 sequence file, 0 is m1, 1 is m2 and 2 is s1; with no matrices, 1 is s2.
  int selected = 1;
};

// Numbering starts at 1, so Names("m", 2) gives m1 and m2, and a count of 0 gives an empty list,
// which stands for nothing open.
std::vector<std::string> Names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Fills the public fields the way a command would and returns the dialog not yet run. RunDialog
// has to come afterwards, since the tests expect these names and the preset choice in the controls
// once the dialog has opened.
std::unique_ptr<CMethodDialog> Make(const Opening& opening) {
  std::unique_ptr<CMethodDialog> dialog;
  if (opening.kind == Kind::Tree) {
    auto tree = std::make_unique<CBoxKauriDlg>();
    tree->m_sequenceNames = Names("s", opening.sequences);
    tree->m_nSelectedFile = opening.selected;
    // The sequence names and the preset are set through the concrete type first, because after
    // this move just the CMethodDialog interface is reachable without a cast.
    dialog = std::move(tree);
  } else if (opening.kind == Kind::Reticulogram) {
    dialog = std::make_unique<CBoxKauriDialogRet>();
  } else {
    dialog = std::make_unique<CPartialDlg>();
  }
  // Matrix names are a member of the common base, so one assignment serves the three kinds.
  dialog->m_matrixNames = Names("m", opening.matrices);
  return dialog;
}

// One user action.
struct Action {
  // This nested enum hides the outer Kind inside Action. Select reads index and Type reads text; a
  // click needs the id alone.
  enum Kind { Click, Select, Type } kind;
  int id;
  int index = 0;
  std::string text;
};
// These three builders fill the fields that an action does not use with neutral values, so the
// case tables can list a user's steps in reading order.
Action Click(int id) { return {Action::Click, id, 0, {}}; }
Action Select(int id, int index) { return {Action::Select, id, index, {}}; }
Action Type(int id, std::string text) { return {Action::Type, id, 0, std::move(text)}; }

// Steps run strictly in list order through the dialog's User... entry points. Order matters to the
// tests: clicking MW and then BioNJ leaves the MW options closed, while the reverse would leave
// them open.
void Perform(Dialog& dialog, const std::vector<Action>& actions) {
  for (const Action& a : actions) {
    switch (a.kind) {
      case Action::Click: dialog.UserClicked(a.id); break;
      case Action::Select: dialog.UserSelected(a.id, a.index); break;
      case Action::Type: dialog.UserEdited(a.id, a.text); break;
    }
  }
}

// Keeps the ui alive together with the dialog so that a test can inspect both after the run.
// Members are destroyed in reverse order, so the dialog goes before the ui it ran on.
struct Session {
  RecordingUi ui;
  std::unique_ptr<CMethodDialog> dialog;
  // Starts as Cancel, so a session that was not run cannot pass for one closed with OK.
  DialogResult result = DialogResult::Cancel;
};

// Opens the dialog, performs `actions` and presses OK when asked.
std::unique_ptr<Session> Open(const Opening& opening, const std::vector<Action>& actions, bool pressOk) {
  auto session = std::make_unique<Session>();
  session->dialog = Make(opening);
  // The script is queued before RunDialog, which plays it against the open dialog. Capturing
  // actions by reference is fine because the script has finished by the time RunDialog returns,
  // while the caller's vector still exists.
  session->ui.QueueDialog([&actions, pressOk](Dialog& d) {
    Perform(d, actions);
    // Without this click the dialog is not confirmed, and the test looks at the controls as the
    // user left them rather than at values handed over by OK.
    if (pressOk) d.UserClicked(kIdOk);
  });
  session->result = session->ui.RunDialog(*session->dialog);
  return session;
}

// Returns the complete set of disabled ids, so comparing it with an expected set catches a control
// that is closed by mistake as well as one left open. Being a set, it ignores control order and
// merges controls that share an id.
Ids Disabled(const Dialog& dialog) {
  Ids ids;
  for (const DialogControl& c : dialog.Controls()) {
    if (!c.enabled) ids.insert(c.id);
  }
  return ids;
}

// Looks at enabled and disabled controls alike. In the tree dialog with a matrix chosen, Bootstrap
// is therefore expected both here and in Disabled: closing a section does not clear its choice.
Ids Checked(const Dialog& dialog) {
  Ids ids;
  for (const DialogControl& c : dialog.Controls()) {
    // The kind is tested first so that the check field of a list, edit or label cannot add an id
    // to the result.
    if ((c.kind == ControlKind::Check || c.kind == ControlKind::Radio) && c.check != 0) ids.insert(c.id);
  }
  return ids;
}

// The first set is taken by value and grown, so the shared constants passed in stay unchanged.
Ids Union(Ids a, const Ids& b) {
  a.insert(b.begin(), b.end());
  return a;
}

std::string Pair(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

// Fifteen significant digits hide binary rounding and drop trailing zeros: 0.7 gives "0.7", where
// seventeen digits would give 0.69999999999999996, and -1.0 gives "-1". Tests that need the exact
// double compare the field itself.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// What a command reads from the dialog after OK.
Values Read(const CMethodDialog& d) {
  // Radio members hold 0 when chosen and -1 when not. The map entry lists vertical, horizontal,
  // axial and radial in that order, so "-1,-1,0,-1" means axial.
  Values v{{"in", d.m_strInputName},
           {"method", std::to_string(d.m_nMethodIndex)},
           {"map", Pair(d.m_nMapVertical, d.m_nMapHorizontal) + "," + Pair(d.m_nMapAxial, d.m_nMapRadial)},
           {"S", std::to_string(d.m_bSaveStatistics)},
           {"DA", std::to_string(d.m_bSaveDA)},
           {"T", std::to_string(d.m_bDrawMap)},
           {"prop", std::to_string(d.m_bProportionalLengths)},
           {"labels", std::to_string(d.m_bLabelInternal)},
           {"leaf", std::to_string(d.m_bUseLeafNames)},
           {"rootLeaf", std::to_string(d.m_bRootWithLeaf)},
           {"root", std::to_string(d.m_nRootVertex)}};
  // The tree and reticulogram dialogs share this base and gain the weight keys here; the
  // partial-data dialog does not match the cast and has none.
  if (const auto* w = dynamic_cast<const CWeightedMethodDialog*>(&d)) {
    v["weight"] = w->m_strWeightName;
    // Same coding as the map radios: "-1,0" means global and "0,-1" means local. In the next entry
    // "0,-1" means weights from the power of D and "-1,0" weights from a file.
    v["mw"] = Pair(w->m_nMwLocal, w->m_nMwGlobal);
    v["w"] = Pair(w->m_nWeightPower, w->m_nWeightFile);
    v["p"] = Number(w->m_dP);
  }
  if (const auto* t = dynamic_cast<const CBoxKauriDlg*>(&d)) {
    const SequenceModelParameters& m = t->m_modelParams;
    v["file"] = std::to_string(t->m_nSelectedFile);
    v["matrices"] = std::to_string(t->m_nMatrixCount);
    v["validation"] = std::to_string(t->m_nValidationIndex);
    v["replicates"] = std::to_string(t->m_nReplicateCount);
    // Five fields in fixed order: model, missing mode, whether a is given, penalty, a.
    // "32892,0,1,0.5,0.7" is thus a model with a given as 0.7 and the penalty at 0.5.
    v["model"] = Pair(m.model, m.missingMode) + "," + std::to_string(m.aGiven) + "," + Number(m.penalty) + "," +
                 Number(m.a);
  }
  if (const auto* r = dynamic_cast<const CBoxKauriDialogRet*>(&d)) {
    // The tests tie 0 to the Q1 radio, 1 to Q2 and 2 to K. The limit in the next entry is read
    // whichever rule is chosen.
    v["stop"] = std::to_string(r->m_nStopRule);
    v["K"] = std::to_string(r->m_nMaxReticulations);
  }
  return v;
}

// The values after OK on the default setup of each kind, nothing changed.
Values Defaults(Kind kind) {
  Values v{{"in", "m2"},     {"method", "1"}, {"map", "0,-1,-1,-1"}, {"S", "1"},        {"DA", "1"},  {"T", "1"},
           {"prop", "0"},    {"labels", "1"}, {"leaf", "1"},         {"rootLeaf", "1"}, {"root", "0"}};
  if (kind != Kind::Partial) {
    // insert adds keys without touching existing ones, which suits these because none of them is
    // in the common part.
    v.insert({{"weight", "m2"}, {"mw", "-1,0"}, {"w", "0,-1"}, {"p", "0"}});
  }
  switch (kind) {
    case Kind::Tree:
      v.insert({{"file", "1"},
                {"matrices", "2"},
                {"validation", "0"},
                {"replicates", "10"},
                {"model", "32890,0,0,0.5,-1"}});
      break;
    case Kind::Reticulogram: v.insert({{"stop", "0"}, {"K", "1"}}); break;
    case Kind::Partial:
      // Assigned with operator[] because both keys already exist; insert would silently leave the
      // method at "1" and the root at "0".
      v["method"] = "3";
      v["root"] = "1";
      break;
  }
  return v;
}

// Overlays the listed changes on a copy of the defaults. A misspelt key would be added as a new
// entry that Read does not produce, so the comparison fails instead of passing unnoticed.
Values With(Values base, const Values& changes) {
  for (const auto& [key, value] : changes) base[key] = value;
  return base;
}

using Tree = CBoxKauriDlg;
using Ret = CBoxKauriDialogRet;

// Controls that stay closed until the MW method is chosen. The same set is compared against the
// reticulogram dialog, so the two dialogs must keep these ids equal.
const Ids kMwOptions{Tree::kWeightLabel, Tree::kPLabel,      Tree::kWeightPower, Tree::kMwLocal,
                     Tree::kMwGlobal,    Tree::kWeightInFile, Tree::kP,           Tree::kWeightFile};
// Closed while the input is a matrix, open once a sequence file is chosen.
const Ids kSequenceSection{Tree::kBootstrap, Tree::kJackknife,      Tree::kNoValidation,  Tree::kReplicates,
                           Tree::kSeqModel,  Tree::kReplicatesLabel, Tree::kSeqModelLabel, Tree::kUpdateParameters};
// Closed while "draw map" is off. The root vertex edit belongs here and also depends on the root
// check, so it opens again with the map just when that check is on.
const Ids kMapControls{Tree::kMapVertical,   Tree::kMapHorizontal, Tree::kMapAxial,  Tree::kMapRadial, Tree::kProportional,
                       Tree::kLabelInternal, Tree::kLeafNames,     Tree::kRootLeaf, Tree::kRootVertex};
// Controls checked at opening in all three dialogs. Vertical is a radio button; the others are
// check boxes.
const Ids kOutputChecks{Tree::kDrawMap, Tree::kSaveStatistics, Tree::kSaveDa, Tree::kMapVertical,
                        Tree::kLabelInternal, Tree::kLeafNames, Tree::kRootLeaf};

// Opens each dialog without any action and compares what the user first sees: caption, closed
// controls, checked controls, lists and some texts.
TEST(MethodDialogs, OpenWithTheirDefaults) {
  struct Case {
    const char* name;
    Opening opening;
    std::string caption;
    Ids disabled;
    Ids checked;
    // A weightItems of -1 marks a dialog without a weight list, while 0 means the list exists but
    // is empty, in which case its selection is expected to be -1.
    int inputItems, inputSelection, weightItems, weightSelection;
    std::map<int, std::string> texts;
  };
  // In the first row the input list is m1, m2, s1, so it has 3 items with index 1 chosen, and the
  // weight list is m1, m2 with its last item chosen. In the row without matrices the list is s1,
  // s2, so preset 1 gives s2 and the sequence section is open from the start.
  const Case cases[] = {
      {"tree, a matrix chosen", {Kind::Tree, 2, 1, 1}, "Reconstruction of a phylogenetic tree ",
       Union(kMwOptions, kSequenceSection),
       Union(kOutputChecks, {Tree::kMethodNj, Tree::kMwGlobal, Tree::kWeightPower, Tree::kBootstrap}), 3, 1, 2, 1,
       {{Tree::kRootVertex, "0"}, {Tree::kP, "0"}, {Tree::kReplicates, "10"}, {Tree::kSeqModel, "Kimura 2-Parameters"}}},
      {"tree, a sequence file chosen", {Kind::Tree, 2, 1, 2}, "Reconstruction of a phylogenetic tree ", kMwOptions,
       Union(kOutputChecks, {Tree::kMethodNj, Tree::kMwGlobal, Tree::kWeightPower, Tree::kBootstrap}), 3, 2, 2, 1,
       {{Tree::kInputFile, "s1"}, {Tree::kSeqModel, "Kimura 2-Parameters"}}},
      {"tree, no matrix open", {Kind::Tree, 0, 2, 1}, "Reconstruction of a phylogenetic tree ", kMwOptions,
       Union(kOutputChecks, {Tree::kMethodNj, Tree::kMwGlobal, Tree::kWeightPower, Tree::kBootstrap}), 2, 1, 0, -1,
       {{Tree::kInputFile, "s2"}}},
      {"reticulogram", {Kind::Reticulogram, 2, 0, 0},
       "Reticulogram reconstruction from a dissimilarity matrix D",
       Union(kMwOptions, {Ret::kMaxReticulations, Ret::kKLabel}),
       Union(kOutputChecks, {Ret::kMethodNj, Ret::kMwGlobal, Ret::kWeightPower, Ret::kStopQ1}), 2, 1, 2, 1,
       {{Ret::kInputFile, "m2"}, {Ret::kMaxReticulations, "1"}, {Ret::kP, "0"}}},
      {"partial data", {Kind::Partial, 3, 0, 0},
       "Additive tree reconstruction from a dissimilarity matrix D with missing values", {},
       Union(kOutputChecks, {CPartialDlg::kMethodMw}), 3, 2, -1, -1,
       {{CPartialDlg::kInputFile, "m3"}, {CPartialDlg::kRootVertex, "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = Open(c.opening, {}, false);
    const CMethodDialog& d = *s->dialog;
    EXPECT_EQ(d.Caption(), c.caption);
    EXPECT_EQ(Disabled(d), c.disabled);
    EXPECT_EQ(Checked(d), c.checked);
    EXPECT_EQ(d.Find(CMethodDialog::kInputFile)->items.size(), static_cast<std::size_t>(c.inputItems));
    EXPECT_EQ(d.GetSelection(CMethodDialog::kInputFile), c.inputSelection);
    // The partial-data dialog has no weight list to find, so dereferencing the result of Find must
    // be skipped for it.
    if (c.weightItems >= 0) {
      EXPECT_EQ(d.Find(Tree::kWeightFile)->items.size(), static_cast<std::size_t>(c.weightItems));
      EXPECT_EQ(d.GetSelection(Tree::kWeightFile), c.weightSelection);
    }
    for (const auto& [id, text] : c.texts) EXPECT_EQ(d.Text(id), text) << "control " << id;
    EXPECT_TRUE(s->ui.Messages().empty());
  }
}

// Presses OK at once and compares the full map, so opening and confirming must agree with Defaults
// in every key, not just in those a case happens to mention.
TEST(MethodDialogs, OkWithoutChangesGivesTheDefaults) {
  for (const Kind kind : {Kind::Tree, Kind::Reticulogram, Kind::Partial}) {
    SCOPED_TRACE(KindName(kind));
    const auto s = Open({kind, 2, 1, 1}, {}, true);
    EXPECT_EQ(s->result, DialogResult::Ok);
    EXPECT_EQ(Read(*s->dialog), Defaults(kind));
  }
}

// Each case compares the entire set of closed controls after the last action. That also shows that
// an action leaves unrelated sections as they were.
TEST(MethodDialogs, EnablingFollowsTheClicks) {
  struct Case {
    const char* name;
    Opening opening;
    std::vector<Action> actions;
    Ids disabled;
  };
  // Both openings list m1, m2, s1, s2. Index 1 starts on m2 and index 2 on s1; in the actions
  // below, selecting 0 means m1 and selecting 3 means s2.
  const Opening matrixChosen{Kind::Tree, 2, 2, 1};
  const Opening sequenceChosen{Kind::Tree, 2, 2, 2};
  // Clicking MW with a matrix chosen opens the MW options except the weight list, because W=1/D^p
  // is the initial choice, and leaves the sequence section closed. Choosing "In file" then swaps
  // which of p and the list is closed. The two weighted dialogs differ without matrices: the tree
  // keeps "In file" closed, the reticulogram leaves it open. Several rows close a section and
  // reopen it to show that the choice inside survives.
  const Case cases[] = {
      {"MW opens its options, p active", matrixChosen, {Click(Tree::kMethodMw)},
       Union(kSequenceSection, {Tree::kWeightFile})},
      {"In file swaps p for the weight list", matrixChosen, {Click(Tree::kMethodMw), Click(Tree::kWeightInFile)},
       Union(kSequenceSection, {Tree::kP})},
      {"W=1/D^p swaps back", matrixChosen,
       {Click(Tree::kMethodMw), Click(Tree::kWeightInFile), Click(Tree::kWeightPower)},
       Union(kSequenceSection, {Tree::kWeightFile})},
      {"another method closes the MW options", matrixChosen, {Click(Tree::kMethodMw), Click(Tree::kMethodBionj)},
       Union(kSequenceSection, kMwOptions)},
      {"reopened MW remembers the weight list", matrixChosen,
       {Click(Tree::kMethodMw), Click(Tree::kWeightInFile), Click(Tree::kMethodAddtree), Click(Tree::kMethodMw)},
       Union(kSequenceSection, {Tree::kP})},
      {"no matrix: In file stays closed", {Kind::Tree, 0, 2, 0}, {Click(Tree::kMethodMw)},
       {Tree::kWeightInFile, Tree::kWeightFile}},
      {"a sequence file opens the sequence section", matrixChosen, {Select(Tree::kInputFile, 3)}, kMwOptions},
      {"a matrix closes it", sequenceChosen, {Select(Tree::kInputFile, 0)}, Union(kMwOptions, kSequenceSection)},
      {"Tajima-Nei closes Update parameters, another file keeps it closed", sequenceChosen,
       {Select(Tree::kSeqModel, 2), Select(Tree::kInputFile, 3)}, Union(kMwOptions, {Tree::kUpdateParameters})},
      {"Jin-Nei Gamma reopens it", sequenceChosen, {Select(Tree::kSeqModel, 2), Select(Tree::kSeqModel, 5)},
       kMwOptions},
      {"no validation closes the replicates", sequenceChosen, {Click(Tree::kNoValidation)},
       Union(kMwOptions, {Tree::kReplicates})},
      {"jackknife reopens them", sequenceChosen, {Click(Tree::kNoValidation), Click(Tree::kJackknife)}, kMwOptions},
      {"no validation outlasts a matrix and back", sequenceChosen,
       {Click(Tree::kNoValidation), Select(Tree::kInputFile, 0), Select(Tree::kInputFile, 2)},
       Union(kMwOptions, {Tree::kReplicates})},
      {"draw map off closes the map and root controls", sequenceChosen, {Click(Tree::kDrawMap)},
       Union(kMwOptions, kMapControls)},
      {"draw map on again opens them", sequenceChosen, {Click(Tree::kDrawMap), Click(Tree::kDrawMap)}, kMwOptions},
      {"root off keeps the root edit closed through draw map", sequenceChosen,
       {Click(Tree::kRootLeaf), Click(Tree::kDrawMap), Click(Tree::kDrawMap)},
       Union(kMwOptions, {Tree::kRootVertex})},
      {"root on again opens the root edit", sequenceChosen, {Click(Tree::kRootLeaf), Click(Tree::kRootLeaf)},
       kMwOptions},
      {"reticulogram: K opens K", {Kind::Reticulogram, 2, 0, 0}, {Click(Ret::kStopK)}, kMwOptions},
      {"reticulogram: Q2 closes K", {Kind::Reticulogram, 2, 0, 0}, {Click(Ret::kStopK), Click(Ret::kStopQ2)},
       Union(kMwOptions, {Ret::kMaxReticulations, Ret::kKLabel})},
      {"reticulogram: In file open without matrices", {Kind::Reticulogram, 0, 0, 0}, {Click(Ret::kMethodMw)},
       {Ret::kWeightFile, Ret::kMaxReticulations, Ret::kKLabel}},
      {"partial: draw map off", {Kind::Partial, 2, 0, 0}, {Click(CPartialDlg::kDrawMap)}, kMapControls},
      {"partial: root off, draw map off and on", {Kind::Partial, 2, 0, 0},
       {Click(CPartialDlg::kRootLeaf), Click(CPartialDlg::kDrawMap), Click(CPartialDlg::kDrawMap)},
       {CPartialDlg::kRootVertex}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = Open(c.opening, c.actions, false);
    EXPECT_EQ(Disabled(*s->dialog), c.disabled);
    EXPECT_TRUE(s->ui.Messages().empty());
  }
}

TEST(MethodDialogs, OnlyTheLastMapRadioStaysChosen) {
  for (const Kind kind : {Kind::Tree, Kind::Reticulogram, Kind::Partial}) {
    SCOPED_TRACE(KindName(kind));
    // Horizontal is clicked in between so that two earlier choices, the initial vertical and then
    // horizontal, both have to be cleared by the click on radial. The Tree ids serve all three
    // kinds, which share these four ids.
    const auto s =
        Open({kind, 2, 1, 1}, {Click(Tree::kMapHorizontal), Click(Tree::kMapRadial)}, false);
    const Ids checked = Checked(*s->dialog);
    for (int id : {Tree::kMapVertical, Tree::kMapHorizontal, Tree::kMapAxial, Tree::kMapRadial})
      EXPECT_EQ(checked.count(id), id == Tree::kMapRadial ? 1u : 0u) << "radio " << id;
  }
}

// A bad value is reported when typed and again at OK, which then leaves the dialog open with focus
// on the edit. Correcting the value must be enough to let OK through.
TEST(MethodDialogs, OutOfRangeValuesKeepTheDialogOpen) {
  struct Case {
    Kind kind;
    std::vector<Action> prelude;
    // The prelude has to open this edit first: p needs MW, and the reticulation limit needs the K
    // rule. The good text is also what Read must return for the key, so it is written the way Read
    // prints it.
    int edit;
    std::string bad, message, good, key;
  };
  const std::string oneTo10000 = "Please enter a whole number between 1 and 10000.";
  const std::string root = "Please enter a whole number between 0 and 10000.";
  const std::string p = "Please enter a number between -100 and 100.";
  const std::vector<Action> mw{Click(Tree::kMethodMw)};
  // The rows sit on the edges of the ranges, which include their limits: 10001 is refused and
  // 10000 accepted, 100.5 is refused and both 100 and -100 are accepted. An empty edit and text
  // such as "x2" get the same message as a number out of range.
  const Case cases[] = {
      {Kind::Tree, {}, Tree::kReplicates, "0", oneTo10000, "250", "replicates"},
      {Kind::Tree, {}, Tree::kReplicates, "10001", oneTo10000, "10000", "replicates"},
      {Kind::Tree, {}, Tree::kReplicates, "", oneTo10000, "1", "replicates"},
      {Kind::Tree, {}, Tree::kRootVertex, "10001", root, "10000", "root"},
      {Kind::Tree, mw, Tree::kP, "100.5", p, "-100", "p"},
      {Kind::Tree, mw, Tree::kP, "-101", p, "2.5", "p"},
      {Kind::Tree, mw, Tree::kP, "x2", p, "100", "p"},
      {Kind::Reticulogram, {Click(Ret::kStopK)}, Ret::kMaxReticulations, "0", oneTo10000, "10000", "K"},
      {Kind::Reticulogram, mw, Ret::kP, "101", p, "-0.5", "p"},
      {Kind::Reticulogram, {}, Ret::kRootVertex, "", root, "3", "root"},
      {Kind::Partial, {}, CPartialDlg::kRootVertex, "20000", root, "0", "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " control " + std::to_string(c.edit) + " '" + c.bad + "'");
    Session s;
    // Index 2 is s1 in the tree dialog, so the replicates edit is open and its value counts at OK.
    s.dialog = Make({c.kind, 2, 1, 2});
    s.ui.QueueDialog([&](Dialog& d) {
      Perform(d, c.prelude);
      d.UserEdited(c.edit, c.bad);
      // A failing ASSERT leaves just this lambda, not the test. The dialog then ends without OK,
      // and the check on RunDialog's result reports that as well.
      ASSERT_EQ(s.ui.MessageTexts(), std::vector<std::string>{c.message});
      EXPECT_EQ(s.ui.Messages().back().icon, MessageIcon::Exclamation);
      // The refused text stays in the edit for the user to correct; it is not replaced by the last
      // good value.
      EXPECT_EQ(d.Text(c.edit), c.bad);
      d.UserClicked(kIdOk);
      EXPECT_FALSE(d.Ended());
      // The second copy of the message comes from OK, which validates again instead of relying on
      // the report made while typing.
      EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{c.message, c.message}));
      EXPECT_EQ(d.FocusRequest(), c.edit);
      d.UserEdited(c.edit, c.good);
      d.UserClicked(kIdOk);
      // Still two messages: neither the corrected text nor the second OK adds one.
      EXPECT_EQ(s.ui.Messages().size(), 2u);
    });
    EXPECT_EQ(s.ui.RunDialog(*s.dialog), DialogResult::Ok);
    EXPECT_EQ(Read(*s.dialog).at(c.key), c.good);
  }
}

// Each case lists just what differs from the defaults, and the whole map is compared, so an action
// that changed anything else would fail.
TEST(MethodDialogs, OkGivesWhatTheUserChose) {
  struct Case {
    const char* name;
    Opening opening;
    std::vector<Action> actions;
    Values changes;
  };
  const Opening tree{Kind::Tree, 2, 2, 1};
  const Opening ret{Kind::Reticulogram, 2, 0, 0};
  const Opening partial{Kind::Partial, 2, 0, 0};
  // Some rows expect fewer changes than actions. Switching the root off after typing 7 reads as
  // root 0. A replicate count of 0, refused in the sequence section, no longer blocks OK once a
  // matrix closes that section, and the count reads 10 again. A refused K of 0 followed by Q2
  // likewise leaves K at 1. Turning the map off changes T alone; the map style and root keep their
  // values.
  const Case cases[] = {
      {"tree: MW local with p", tree, {Click(Tree::kMethodMw), Click(Tree::kMwLocal), Type(Tree::kP, "-2.5")},
       {{"method", "4"}, {"mw", "0,-1"}, {"p", "-2.5"}}},
      {"tree: weights in a file", tree,
       {Click(Tree::kMethodMw), Click(Tree::kWeightInFile), Select(Tree::kWeightFile, 0)},
       {{"method", "4"}, {"w", "-1,0"}, {"weight", "m1"}}},
      {"tree: each method radio", tree, {Click(Tree::kMethodMw), Click(Tree::kMethodCircular)}, {{"method", "3"}}},
      {"tree: BioNJ is index 5", tree, {Click(Tree::kMethodBionj)}, {{"method", "5"}}},
      {"tree: outputs and labels", tree,
       {Click(Tree::kSaveDa), Click(Tree::kSaveStatistics), Click(Tree::kLabelInternal), Click(Tree::kProportional),
        Click(Tree::kLeafNames), Click(Tree::kMapHorizontal), Click(Tree::kMapAxial)},
       {{"DA", "0"}, {"S", "0"}, {"labels", "0"}, {"prop", "1"}, {"leaf", "0"}, {"map", "-1,-1,0,-1"}}},
      {"tree: draw map off", tree, {Click(Tree::kDrawMap)}, {{"T", "0"}}},
      {"tree: a root number", tree, {Type(Tree::kRootVertex, "7")}, {{"root", "7"}}},
      {"tree: root off gives no root", tree, {Type(Tree::kRootVertex, "7"), Click(Tree::kRootLeaf)},
       {{"rootLeaf", "0"}, {"root", "0"}}},
      {"tree: a sequence file, jackknife, replicates, model", tree,
       {Select(Tree::kInputFile, 3), Click(Tree::kJackknife), Type(Tree::kReplicates, "250"),
        Select(Tree::kSeqModel, 5)},
       {{"in", "s2"}, {"file", "3"}, {"validation", "1"}, {"replicates", "250"}, {"model", "32892,0,0,0.5,-1"}}},
      {"tree: no validation", tree, {Select(Tree::kInputFile, 2), Click(Tree::kNoValidation)},
       {{"in", "s1"}, {"file", "2"}, {"validation", "2"}}},
      {"tree: the first matrix", tree, {Select(Tree::kInputFile, 0)}, {{"in", "m1"}, {"file", "0"}}},
      {"tree: a refused count in a closed section does not hold OK", tree,
       {Select(Tree::kInputFile, 2), Type(Tree::kReplicates, "0"), Select(Tree::kInputFile, 0)},
       {{"in", "m1"}, {"file", "0"}}},
      {"tree: a change of input sets a refused count back", tree,
       {Select(Tree::kInputFile, 2), Type(Tree::kReplicates, "0"), Select(Tree::kInputFile, 0),
        Select(Tree::kInputFile, 2)},
       {{"in", "s1"}, {"file", "2"}}},
      {"reticulogram: K reticulations", ret,
       {Click(Ret::kStopK), Type(Ret::kMaxReticulations, "12"), Click(Ret::kMethodUnj)},
       {{"stop", "2"}, {"K", "12"}, {"method", "2"}}},
      {"reticulogram: Q2 after a refused K keeps the last good K", ret,
       {Click(Ret::kStopK), Type(Ret::kMaxReticulations, "0"), Click(Ret::kStopQ2)}, {{"stop", "1"}}},
      {"reticulogram: MW, weights in a file", ret,
       {Click(Ret::kMethodMw), Click(Ret::kWeightInFile), Click(Ret::kMwLocal)},
       {{"method", "4"}, {"w", "-1,0"}, {"mw", "0,-1"}}},
      {"reticulogram: radial", ret, {Click(Ret::kMapRadial)}, {{"map", "-1,-1,-1,0"}}},
      {"partial: triangle and a root", partial, {Click(CPartialDlg::kTriangle), Type(CPartialDlg::kRootVertex, "5")},
       {{"method", "0"}, {"root", "5"}}},
      {"partial: ultrametric", partial, {Click(CPartialDlg::kUltrametricNj)}, {{"method", "1"}}},
      {"partial: additive", partial, {Click(CPartialDlg::kAdditiveNj), Click(CPartialDlg::kMapAxial)},
       {{"method", "2"}, {"map", "-1,-1,0,-1"}}},
      {"partial: root off", partial, {Click(CPartialDlg::kRootLeaf)}, {{"rootLeaf", "0"}, {"root", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = Open(c.opening, c.actions, true);
    // Asserted because the fields stand for the user's choices after OK; comparing them after a
    // cancelled run would just add noise.
    ASSERT_EQ(s->result, DialogResult::Ok);
    EXPECT_EQ(Read(*s->dialog), With(Defaults(c.opening.kind), c.changes));
  }
}

// A value typed digit by digit reaches the dialog as typed, and a refresh loses no digit of it.
TEST(MethodDialogs, TypedTextIsNotRewritten) {
  // Typing passes through unfinished text. If the edit were rewritten from the value taken, "0."
  // would turn back into "0" and the user could not go on to "0.5".
  const auto s = Open({Kind::Tree, 2, 1, 1},
                     {Click(Tree::kMethodMw), Type(Tree::kP, "0"), Type(Tree::kP, "0.")}, false);
  EXPECT_EQ(s->dialog->Text(Tree::kP), "0.");

  // Each refresh (a click on a check, a change of input) rewrites p from the value taken.
  for (const char* typed : {"1.23456789", "0.30000000000000004", "-99.999999999999986", "1e-300"}) {
    SCOPED_TRACE(typed);
    // The click on the check and the selection of m1 are two separate refreshes, so a loss through
    // repeated rewriting would show too.
    const auto t = Open({Kind::Tree, 2, 1, 1},
                        {Click(Tree::kMethodMw), Type(Tree::kP, typed), Click(Tree::kSaveDa),
                         Select(Tree::kInputFile, 0)},
                        true);
    ASSERT_EQ(t->result, DialogResult::Ok);
    const double value = std::strtod(typed, nullptr);
    // Compared for exact equality on purpose: the value must survive going to text and back bit
    // for bit.
    EXPECT_EQ(static_cast<CBoxKauriDlg&>(*t->dialog).m_dP, value);
    // The text is compared as a number, since a refresh may spell the same double differently.
    EXPECT_EQ(std::strtod(t->dialog->Text(Tree::kP).c_str(), nullptr), value);
  }
}

// Covers one dialog opened from another: the model dialog starts with the tree dialog's current
// parameters and changes them when closed with OK, not with Cancel.
TEST(MethodDialogs, UpdateParametersRunsTheModelDialog) {
  struct Case {
    const char* name;
    std::vector<Action> before;
    std::vector<DialogScript> parameterRuns;  // one per click of "Update parameters"
    std::string caption;
    std::string model;
  };
  // In the second case the first run sets the missing mode to 1 and confirms; the next run must
  // show that choice, then changes it and cancels, so 1 remains. In the third the penalty of 2.5
  // is cancelled and 0.5 remains. The caption follows the model selected before the click.
  const Case cases[] = {
      {"Jin-Nei Gamma with a given a",
       {Select(Tree::kSeqModel, 5)},
       {[](Dialog& d) {
         d.UserClicked(CParamSeqModel::kDontComputeA);
         d.UserEdited(CParamSeqModel::kA, "0.7");
         d.UserClicked(kIdOk);
       }},
       "Update parameters for Jin-Nei Gamma model", "32892,0,1,0.5,0.7"},
      {"the values go back in at the next run",
       {},
       {[](Dialog& d) {
          d.UserClicked(CParamSeqModel::kIgnoreMissing);
          d.UserClicked(kIdOk);
        },
        [](Dialog& d) {
          EXPECT_EQ(d.GetCheck(CParamSeqModel::kIgnoreMissing), 1);
          d.UserClicked(CParamSeqModel::kEstimateMissing);
          d.UserClicked(kIdCancel);
        }},
       "Update parameters for Kimura 2-Parameter model", "32890,1,0,0.5,-1"},
      {"Cancel keeps them",
       {Select(Tree::kSeqModel, 0)},
       {[](Dialog& d) {
         d.UserEdited(CParamSeqModel::kPenalty, "2.5");
         d.UserClicked(kIdCancel);
       }},
       "Update parameters for Uncorrected distance model", "32887,0,0,0.5,-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    // Index 2 is the sequence file s1; with a matrix chosen the "Update parameters" button would
    // be closed.
    s.dialog = Make({Kind::Tree, 2, 1, 2});
    s.ui.QueueDialog([&](Dialog& d) {
      Perform(d, c.before);
      for (std::size_t i = 0; i < c.parameterRuns.size(); ++i) d.UserClicked(Tree::kUpdateParameters);
      d.UserClicked(kIdOk);
    });
    // Queued after the tree dialog's own script and before it runs. Scripts are taken in the order
    // dialogs open, so the first goes to the tree dialog and each click on the button takes the
    // next.
    for (const DialogScript& run : c.parameterRuns) s.ui.QueueDialog(run);
    ASSERT_EQ(s.ui.RunDialog(*s.dialog), DialogResult::Ok);
    ASSERT_EQ(s.ui.Dialogs().size(), c.parameterRuns.size() + 1);
    // The front record is the first parameter dialog, not the tree dialog that opened it; the tree
    // dialog accounts for the extra one in the count above.
    EXPECT_EQ(s.ui.Dialogs().front().caption, c.caption);
    EXPECT_EQ(Read(*s.dialog).at("model"), c.model);
  }
}

// Matrices and sequence files are capped separately at 200 names, so the tree's input list can
// reach 400, while the weight list holds matrices alone.
TEST(MethodDialogs, ListsHoldAtMost200Names) {
  struct Case {
    const char* name;
    Kind kind;
    std::vector<std::string> matrices, sequences;
    int selected;
    std::vector<std::string> inputs;  // first, last
    std::size_t inputCount;
    int inputSelection;
    int weightCount;  // -1: no weight list
    int matrixCount;  // tree: m_nMatrixCount after opening, else -1
  };
  // With 250 of each, entries 0 to 199 are matrices and 200 to 399 sequence files, so preset 399
  // is s200. Preset 999 lies past the end and falls back to entry 0. An empty name ends its own
  // list: m3 and s3 are dropped, leaving m1 and s1, where preset 1 is s1.
  const Case cases[] = {
      {"tree, 250 of each", Kind::Tree, Names("m", 250), Names("s", 250), 399, {"m1", "s200"}, 400, 399, 200, 200},
      {"tree, the 200th matrix then the sequences", Kind::Tree, Names("m", 250), Names("s", 1), 199, {"m1", "s1"},
       201, 199, 200, 200},
      {"tree, a preset beyond the list chooses the first", Kind::Tree, Names("m", 2), Names("s", 1), 999,
       {"m1", "s1"}, 3, 0, 2, 2},
      {"tree, an empty name ends a list", Kind::Tree, {"m1", "", "m3"}, {"s1", "", "s3"}, 1, {"m1", "s1"}, 2, 1, 1,
       1},
      {"reticulogram, 250 matrices", Kind::Reticulogram, Names("m", 250), {}, 0, {"m1", "m200"}, 200, 199, 200, -1},
      {"partial, 250 matrices", Kind::Partial, Names("m", 250), {}, 0, {"m1", "m200"}, 200, 199, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.dialog = Make({c.kind, 0, 0, c.selected});
    // Replaces the empty list from Make, because Opening can describe just numbered names and not
    // a list with a gap.
    s.dialog->m_matrixNames = c.matrices;
    if (auto* tree = dynamic_cast<CBoxKauriDlg*>(s.dialog.get())) tree->m_sequenceNames = c.sequences;
    // No script is queued: opening the dialog is enough to fill the lists, and how it closes does
    // not matter here.
    s.ui.RunDialog(*s.dialog);
    const DialogControl& input = *s.dialog->Find(CMethodDialog::kInputFile);
    ASSERT_EQ(input.items.size(), c.inputCount);
    EXPECT_EQ(input.items.front(), c.inputs[0]);
    EXPECT_EQ(input.items.back(), c.inputs[1]);
    EXPECT_EQ(input.selection, c.inputSelection);
    if (c.weightCount >= 0) {
      EXPECT_EQ(s.dialog->Find(Tree::kWeightFile)->items.size(), static_cast<std::size_t>(c.weightCount));
    }
    if (auto* tree = dynamic_cast<CBoxKauriDlg*>(s.dialog.get())) {
      // This is the count of matrices actually listed, after the cap or the empty name, and not
      // the size of the vector passed in.
      EXPECT_EQ(tree->m_nMatrixCount, c.matrixCount);
    }
  }
}

// Context help has something to say about every control the user can act on, in every dialog of
// the method commands, the map and the distances.
TEST(MethodDialogs, EveryControlTheUserActsOnHasAPrompt) {
  const std::vector<std::string> paths = {"a.phy"};
  const int count = 1, index = 0;
  // The dialogs are constructed but not run, so this reads the controls and prompts as the
  // constructors leave them. A dialog added to these commands has to be added here to be covered.
  std::vector<std::unique_ptr<Dialog>> dialogs;
  dialogs.push_back(std::make_unique<CBoxKauriDlg>());
  dialogs.push_back(std::make_unique<CBoxKauriDialogRet>());
  dialogs.push_back(std::make_unique<CPartialDlg>());
  dialogs.push_back(std::make_unique<CDialog_HGT>());
  dialogs.push_back(std::make_unique<CRedrawMapDlg>());
  dialogs.push_back(std::make_unique<CCalcDistDlg>(paths, count, index, 32888, [](const std::string&) {}));
  dialogs.push_back(std::make_unique<CParamSeqModel>(SequenceModelParameters{}));
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog->Caption());
    for (const DialogControl& c : dialog->Controls()) {
      // Labels and group boxes take no input, and OK and Cancel are exempt; any other control
      // without a prompt is reported with its id and label.
      if (c.kind == ControlKind::Label || c.kind == ControlKind::GroupBox || c.id == kIdOk || c.id == kIdCancel) {
        continue;
      }
      EXPECT_FALSE(c.prompt.empty()) << "control " << c.id << " \"" << c.label << "\"";
    }
  }
}

}  // namespace
}  // namespace kauri
