/*
 * Drives the two sequence dialogs CCalcDistDlg and CParamSeqModel as a user would: RecordingUi
 * plays queued scripts and records the messages and file dialogs, which the tests compare with
 * expected text. The fixture writes a small alignment into a per-process folder, and RunWith
 * builds a dialog on it, plays one script and keeps the focus and the paths given to the callback.
 * Scripts and file names have to be queued before the action that uses them. CCalcDistDlg writes a
 * matrix, so its tests look at the disk, whereas those of CParamSeqModel compare the values left
 * in m_values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "SequenceTestUtil.h"
#include "sequences/CalcDistDlg.h"
#include "sequences/ParamSeqModel.h"
#include "sequences/SequencePipeline.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;
using D = CCalcDistDlg;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ids of the visible parameter controls, in declaration order.
std::vector<int> VisibleParameters(const Dialog& dlg) {
  // The id test drops controls numbered 1000 or below, and the file list is left out by its number
  // even when the dialog is a CParamSeqModel. The result keeps the order of Controls(), so an
  // expected list with the same ids in another order fails.
  std::vector<int> ids;
  for (const DialogControl& c : dlg.Controls())
    if (c.visible && c.id > 1000 && c.id != D::kFiles) ids.push_back(c.id);
  return ids;
}

class CalcDistDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder;
    // TearDown removes the folder with whatever a test wrote into it.
    dir_ = fs::temp_directory_path() / ("seq_dialogs_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    input_ = (dir_ / "seq_input.phy").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a dialog reads it.
    std::ofstream(input_) << kText;
    // The input stands between two empty entries, in line with index_ = 1 and count_ = 3.
    paths_ = {"", input_, ""};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the dialog of `model` with `script`; returns its result.
  DialogResult RunWith(int model, DialogScript script) {
    D dlg(paths_, count_, index_, model, [this](const std::string& p) { opened_.push_back(p); }, 1);
    // The script must be queued before RunDialog, which plays it as the user's actions. The focus
    // is read afterwards, while dlg still exists.
    ui_.QueueDialog(std::move(script));
    const DialogResult r = ui_.RunDialog(dlg);
    focus_ = dlg.FocusControl();
    return r;
  }

  static constexpr const char* kText = "3 8\na ACGTAC?T\nb ACG?ACGA\nc ACGTTCGT\n";
  fs::path dir_;
  std::string input_;
  std::vector<std::string> paths_;
  int count_ = 3;
  int index_ = 1;
  RecordingUi ui_;
  std::vector<std::string> opened_;
  int focus_ = 0;
};

TEST_F(CalcDistDlgTest, OpensWithTheControlsOfItsModel) {
  struct Row {
    int model;
    std::string caption;
    std::vector<int> visible;
    std::string penalty;
    std::vector<int> checked;
  };
  const std::vector<Row> rows = {
      {kModelUncorrected, "Computation of distances with Uncorrected distance model", {D::kPenaltyLabel, D::kPenalty},
       "0.5", {}},
      {kModelJukesCantor, "Computation of distances with Jukes-Cantor model",
       {D::kPenaltyLabel, D::kPenalty, D::kIgnoreMissing, D::kEstimateMissing}, "0.5", {D::kEstimateMissing}},
      {kModelTajimaNei, "Computation of distances with Tajima-Nei model", {}, "", {}},
      {kModelKimura2p, "Computation of distances with Kimura 2-Parameter model",
       {D::kIgnoreMissing, D::kEstimateMissing}, "", {D::kEstimateMissing}},
      {kModelTamura, "Computation of distances with Tamura model", {}, "", {}},
      {kModelJinNeiGamma, "Computation of distances with Jin-Nei Gamma model",
       {D::kComputeALabel, D::kComputeAYes, D::kComputeANo}, "", {D::kComputeAYes}},
      {kModelKimuraProtein, "Computation of distances with Kimura Protein model", {}, "", {}},
      {kModelLogDet, "Computation of distances with LogDet model", {}, "", {}},
      {kModelF84, "Computation of distances with F84 model", {}, "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.caption);
    D dlg(paths_, count_, index_, r.model, {}, 1);
    dlg.BeginRun(ui_);
    EXPECT_EQ(dlg.Caption(), r.caption);
    EXPECT_EQ(VisibleParameters(dlg), r.visible);
    EXPECT_EQ(dlg.Text(D::kPenalty), r.penalty);
    std::vector<int> checked;
    // Visibility is not asked here, so a hidden radio button left checked by a model that does not
    // show it would fail the row.
    for (const DialogControl& c : dlg.Controls())
      if (c.kind == ControlKind::Radio && c.check) checked.push_back(c.id);
    EXPECT_EQ(checked, r.checked);
    // Empty entries are not listed; the current file is selected.
    EXPECT_EQ(dlg.Find(D::kFiles)->items, std::vector<std::string>{input_});
    EXPECT_EQ(dlg.Text(D::kFiles), input_);
  }
  // Kimura 2-parameter moves the two buttons up into the room of the penalty row.
  D k2(paths_, count_, index_, kModelKimura2p, {}, 1);
  k2.BeginRun(ui_);
  EXPECT_LT(k2.Find(D::kIgnoreMissing)->y, 58);
}

TEST_F(CalcDistDlgTest, JukesCantorAtOnceEstimatesMissingBasesWithPenaltyHalf) {
  const std::string out = (dir_ / "jc.txt").string();
  ui_.QueueFileName(out);
  EXPECT_EQ(RunWith(kModelJukesCantor, RecordingUi::PressOk()), DialogResult::Ok);
  EXPECT_TRUE(ui_.Messages().empty());
  ASSERT_EQ(ui_.FileDialogs().size(), 1u);
  EXPECT_TRUE(ui_.FileDialogs()[0].save);
  EXPECT_EQ(ui_.FileDialogs()[0].request.filter, "All files (*.*)|*.*||");
  EXPECT_EQ(ui_.FileDialogs()[0].request.initialName, "");
  EXPECT_EQ(opened_, std::vector<std::string>{out});
  // The same as the pipeline with estimation and penalty 0.5.
  std::istringstream in(kText);
  // ReadSequenceCounts takes the counts 3 and 8 from the stream and ComputeSequenceDistances goes
  // on reading the same stream, so the order matters. Mode 0 estimates the missing bases, and -1.0
  // stands for an a that is not given.
  int n = 0, length = 0;
  ASSERT_EQ(ReadSequenceCounts(in, n, length, ui_), 0);
  AlignedSequences expected;
  ASSERT_TRUE(expected.Allocate(n, length));
  ASSERT_EQ(ComputeSequenceDistances(in, expected, n, length, kModelJukesCantor, 0.5, 0, -1.0, false, ui_, 1), 0);
  const std::string expectedFile = (dir_ / "expected.txt").string();
  std::string error;
  ASSERT_TRUE(CCalculDistances::WriteMatrix(expected, n, expectedFile, error)) << error;
  EXPECT_EQ(Slurp(out), Slurp(expectedFile));
}

// Each row makes one press of OK fail: the dialog must stay open, show exactly one message, put
// the focus on the refused field (0 where the message concerns no field) and not reach the file
// dialog.
TEST_F(CalcDistDlgTest, RefusedValuesKeepTheDialogOpen) {
  struct Row {
    const char* label;
    int model;
    std::function<void(Dialog&)> set;
    std::string message;
    MessageIcon icon;
    int focus;
  };
  // The returned lambda holds its own copy of the text, because it runs after this factory has
  // returned.
  auto penalty = [](std::string t) { return [t](Dialog& d) { d.UserEdited(D::kPenalty, t); }; };
  auto givenA = [](std::string t) {
    return [t](Dialog& d) {
      // The field for a is hidden until No is clicked, so the script follows the order in which a
      // user could fill it.
      d.UserClicked(D::kComputeANo);
      d.UserEdited(D::kA, t);
    };
  };
  const std::vector<Row> rows = {
      {"empty penalty", kModelUncorrected, penalty(""), "The penalty is not seized.", MessageIcon::None, D::kPenalty},
      {"blank after the penalty", kModelJukesCantor, penalty("0.5 "), "The penalty is not valid.", MessageIcon::Stop,
       D::kPenalty},
      {"penalty not a number", kModelUncorrected, penalty("x"), "The penalty is not valid.", MessageIcon::Stop,
       D::kPenalty},
      {"empty a", kModelJinNeiGamma, givenA(""), "Parameter a is not seized.", MessageIcon::None, D::kA},
      {"a not a number", kModelJinNeiGamma, givenA("1.5x"), "Parameter a is not valid.", MessageIcon::Stop, D::kA},
      {"a of 0", kModelJinNeiGamma, givenA("0"), "Parameter a should not be null.", MessageIcon::None, D::kA},
      {"a file that cannot be opened", kModelTamura,
       [this](Dialog&) { paths_[1] = (dir_ / "gone.phy").string(); },
       "Impossible d'ouvrir le fichier " + (dir_ / "gone.phy").string(), MessageIcon::None, 0},
      {"Kimura protein on nucleotides", kModelKimuraProtein, [](Dialog&) {},
       "This method is not applicable with nucleotides", MessageIcon::None, 0},
      {"LogDet on proteins", kModelLogDet,
       [this](Dialog&) {
         // The rows MKLV and MKIV hold letters that are no bases; the expected message names the
         // first one, M of object a.
         paths_[1] = (dir_ / "prot.phy").string();
         std::ofstream(paths_[1]) << "2 4\na MKLV\nb MKIV\n";
       },
       "This method is not applicable with proteins\nThe letter 'M' of object a is not a base.", MessageIcon::None, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    ui_.Clear();
    // Rows may have replaced paths_[1], so it goes back to the fixture's input before each run.
    // opened_ is not cleared, which lets the check after the loop cover all rows.
    paths_[1] = input_;
    // Starting from true makes the check below fail if the script is never played.
    bool endedByOk = true;
    RunWith(r.model, [&](Dialog& d) {
      r.set(d);
      if (paths_[1] != input_) {
        // The list is filled when the dialog opens; point it at the row's file.
        d.SetItems(D::kFiles, {paths_[1]});
        d.SetSelection(D::kFiles, 0);
      }
      d.UserClicked(kIdOk);
      endedByOk = d.Ended();
    });
    EXPECT_FALSE(endedByOk);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, r.message);
    EXPECT_EQ(ui_.Messages()[0].icon, r.icon);
    EXPECT_EQ(focus_, r.focus);
    EXPECT_TRUE(ui_.FileDialogs().empty());
  }
  EXPECT_TRUE(opened_.empty());
}

TEST_F(CalcDistDlgTest, BlankBeforePenaltyAcceptedAndSaveCancelledRecomputes) {
  const std::string out = (dir_ / "unc.txt").string();
  // The first OK meets a cancelled file dialog (nullopt), which leaves the parameter dialog open;
  // the second OK asks again and gets a name. The names are handed out in the order in which they
  // are queued.
  ui_.QueueFileName(std::nullopt);
  ui_.QueueFileName(out);
  bool endedAfterFirst = true;
  EXPECT_EQ(RunWith(kModelUncorrected,
                    [&](Dialog& d) {
                      // A blank before the number is accepted, whereas the refused text "0.5 "
                      // shows that one after it is not.
                      d.UserEdited(D::kPenalty, " 1");
                      d.UserClicked(kIdOk);
                      endedAfterFirst = d.Ended();
                      d.UserClicked(kIdOk);
                    }),
            DialogResult::Ok);
  EXPECT_FALSE(endedAfterFirst);
  EXPECT_EQ(ui_.FileDialogs().size(), 2u);
  EXPECT_EQ(opened_, std::vector<std::string>{out});
  // Penalty 1: a '?' counts as a full mismatch; a and c differ at site 7 and 8 ('?', then T = T).
  EXPECT_NE(Slurp(out).find("a 0.000000 "), std::string::npos);
}

TEST_F(CalcDistDlgTest, NoFileAndUnwritableTarget) {
  paths_ = {"", ""};
  RunWith(kModelTamura, RecordingUi::PressOk());
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_EQ(ui_.Messages()[0].text, "No file is selected.");

  ui_.Clear();
  paths_ = {input_};
  index_ = 0;
  count_ = 1;
  const std::string target = (dir_ / "no-such-folder" / "out.txt").string();
  ui_.QueueFileName(target);
  // With the folder missing, the write fails after the name was chosen: the run does not end with
  // Ok, the message joins the path and the system's error text, and the callback is not called.
  EXPECT_EQ(RunWith(kModelTamura, RecordingUi::PressOk()), DialogResult::Cancel);
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_EQ(ui_.Messages()[0].text, "The distance file " + target + " cannot be written.\nNo such file or directory.");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(CalcDistDlgTest, JinNeiRadiosShowAndHideTheValue) {
  D dlg(paths_, count_, index_, kModelJinNeiGamma, {}, 1);
  dlg.BeginRun(ui_);
  EXPECT_FALSE(dlg.Find(D::kA)->visible);
  dlg.UserClicked(D::kComputeANo);
  EXPECT_TRUE(dlg.Find(D::kA)->visible);
  EXPECT_TRUE(dlg.Find(D::kALabel)->visible);
  EXPECT_EQ(dlg.Text(D::kA), "1.0");
  // With No still chosen this text would be refused, as 1.5x is in the table of refused values.
  dlg.UserEdited(D::kA, "junk");
  dlg.UserClicked(D::kComputeAYes);
  EXPECT_FALSE(dlg.Find(D::kA)->visible);
  // The text is ignored once a is estimated again.
  ui_.QueueFileName((dir_ / "jn.txt").string());
  dlg.UserClicked(kIdOk);
  EXPECT_TRUE(dlg.Ended());
  EXPECT_TRUE(ui_.Messages().empty());
}

using P = CParamSeqModel;

TEST(ParamSeqModel, OpensAndReadsBackItsValues) {
  struct Row {
    const char* label;
    // The fields are model, missingMode, aGiven, penalty and a, in that order. missingMode 0
    // estimates missing bases and 1 ignores them; a is -1.0 while it is to be estimated.
    SequenceModelParameters in;
    std::function<void(Dialog&)> act;
    bool ok;
    std::vector<int> visible;
    std::string penaltyText, aText;
    SequenceModelParameters out;
  };
  const auto none = [](Dialog&) {};
  // Values pass through text with two decimals, so OK can change a value that nobody edited: a =
  // 1.2345 opens as 1.23 and comes back as 1.23. Reading is laxer than in CCalcDistDlg: an empty
  // penalty gives 0, 0.75abc gives 0.75 and an a of 0 is accepted, without a message.
  const std::vector<Row> rows = {
      {"uncorrected, penalty unchanged", {kModelUncorrected, 1, 0, 0.5, -1.0}, none, true,
       {P::kPenaltyLabel, P::kPenalty}, "0.50", "", {kModelUncorrected, 1, 0, 0.5, -1.0}},
      {"uncorrected, empty penalty gives 0", {kModelUncorrected, 1, 0, 0.5, -1.0},
       [](Dialog& d) { d.UserEdited(P::kPenalty, ""); }, true, {P::kPenaltyLabel, P::kPenalty}, "0.50", "",
       {kModelUncorrected, 1, 0, 0.0, -1.0}},
      {"Jukes-Cantor, ignore chosen, penalty with trailing text", {kModelJukesCantor, 0, 0, 0.25, -1.0},
       [](Dialog& d) {
         d.UserClicked(P::kIgnoreMissing);
         d.UserEdited(P::kPenalty, "0.75abc");
       },
       true, {P::kPenaltyLabel, P::kPenalty, P::kEstimateMissing, P::kIgnoreMissing}, "0.25", "",
       {kModelJukesCantor, 1, 0, 0.75, -1.0}},
      {"Kimura 2-parameter shows only the two buttons", {kModelKimura2p, 1, 0, 0.5, -1.0},
       [](Dialog& d) { d.UserClicked(P::kEstimateMissing); }, true, {P::kEstimateMissing, P::kIgnoreMissing}, "", "",
       {kModelKimura2p, 0, 0, 0.5, -1.0}},
      {"Jin-Nei, given a shown with two decimals", {kModelJinNeiGamma, 1, 1, 0.5, 1.2345}, none, true,
       {P::kComputeALabel, P::kComputeA, P::kDontComputeA, P::kALabel, P::kA}, "", "1.23",
       {kModelJinNeiGamma, 1, 1, 0.5, 1.23}},
      {"Jin-Nei, estimated a; No puts 1.0; an a of 0 is accepted", {kModelJinNeiGamma, 1, 0, 0.5, -1.0},
       [](Dialog& d) {
         d.UserClicked(P::kDontComputeA);
         EXPECT_EQ(d.Text(P::kA), "1.0");
         d.UserEdited(P::kA, "0");
       },
       true, {P::kComputeALabel, P::kComputeA, P::kDontComputeA, P::kALabel, P::kA}, "", "-1.00",
       {kModelJinNeiGamma, 1, 1, 0.5, 0.0}},
      {"Jin-Nei, back to Yes", {kModelJinNeiGamma, 1, 1, 0.5, 2.0}, [](Dialog& d) { d.UserClicked(P::kComputeA); },
       true, {P::kComputeALabel, P::kComputeA, P::kDontComputeA}, "", "2.00", {kModelJinNeiGamma, 1, 0, 0.5, -1.0}},
      {"Cancel after changes leaves the values", {kModelJukesCantor, 0, 0, 0.5, -1.0},
       [](Dialog& d) {
         d.UserClicked(P::kIgnoreMissing);
         d.UserEdited(P::kPenalty, "3");
       },
       false, {P::kPenaltyLabel, P::kPenalty, P::kEstimateMissing, P::kIgnoreMissing}, "0.50", "",
       {kModelJukesCantor, 0, 0, 0.5, -1.0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    RecordingUi ui;
    P dlg(r.in);
    // Until the dialog opens neither radio group has a choice, which -1 stands for.
    EXPECT_EQ(dlg.m_missingChoice, -1);
    EXPECT_EQ(dlg.m_aChoice, -1);
    std::vector<int> visible;
    std::string penalty, a;
    ui.QueueDialog([&](Dialog& d) {
      // The texts are taken before the row's action and the visible controls after it, so
      // `visible` in the table describes the state at OK or Cancel, while the two texts describe
      // the opening.
      penalty = d.Text(P::kPenalty);
      a = d.Text(P::kA);
      r.act(d);
      visible = VisibleParameters(d);
      d.UserClicked(r.ok ? kIdOk : kIdCancel);
    });
    EXPECT_EQ(ui.RunDialog(dlg), r.ok ? DialogResult::Ok : DialogResult::Cancel);
    EXPECT_EQ(dlg.Caption(), P::TitleFor(r.in.model));
    EXPECT_EQ(visible, r.visible);
    // The texts as the dialog opened.
    EXPECT_EQ(penalty, r.penaltyText);
    EXPECT_EQ(a, r.aText);
    EXPECT_EQ(dlg.m_values.model, r.out.model);
    EXPECT_EQ(dlg.m_values.missingMode, r.out.missingMode);
    EXPECT_EQ(dlg.m_values.aGiven, r.out.aGiven);
    EXPECT_DOUBLE_EQ(dlg.m_values.penalty, r.out.penalty);
    EXPECT_DOUBLE_EQ(dlg.m_values.a, r.out.a);
    EXPECT_TRUE(ui.Messages().empty());
  }
}

TEST(ParamSeqModel, EstimatedAHoldsMinusOneInTheHiddenEdit) {
  RecordingUi ui;
  P dlg({kModelJinNeiGamma, 1, 0, 0.5, -1.0});
  dlg.BeginRun(ui);
  EXPECT_EQ(dlg.Text(P::kA), "-1.00");
  EXPECT_FALSE(dlg.Find(P::kA)->visible);
  EXPECT_EQ(dlg.GetCheck(P::kComputeA), 1);
}

// Whichever model it shows, the dialog's first row sits at the top, as the penalty row does,
// with no empty band above it, and every shown control stays inside the dialog.
TEST(ParamSeqModel, TheShownRowsStartAtTheTopOfTheDialog) {
  for (int model : {kModelUncorrected, kModelJukesCantor, kModelKimura2p, kModelJinNeiGamma}) {
    SCOPED_TRACE(P::TitleFor(model));
    RecordingUi ui;
    // aGiven = 1 makes the Jin-Nei dialog show the field for a as well, so the width check covers
    // it too.
    P dlg({model, 1, 1, 0.5, 1.0});
    dlg.BeginRun(ui);
    int top = dlg.Height();
    for (const DialogControl& c : dlg.Controls()) {
      // OK and Cancel are left out because the rule concerns the parameter rows; a button placed
      // higher would hide a gap above them.
      if (!c.visible || c.id == kIdOk || c.id == kIdCancel) continue;
      top = std::min(top, c.y);
      EXPECT_LE(c.x + c.width, dlg.Width()) << "control " << c.id;
    }
    EXPECT_LE(top, 11);
  }
}

}  // namespace
}  // namespace kauri
