// The "Multiple Alignment" dialog driven as a user drives it: its state at the first and later
// openings, the pairwise-mode and sequence-type switches, the checks of its fields when they are
// left and when "&Align sequences" is pressed, the user matrices, and the runs that must leave
// the target as it was (refused, failed, cancelled).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "AlignmentTestUtil.h"
#include "alignment/FormAlignment.h"
#include "platform/RecordingUi.h"
#include "tests/Fifo.h"

namespace kauri::alignment {
namespace {

using Form = CFormAlignment;
using test::Slurp;
using test::TempFolder;

const char* const kProtein = ">p1\nMKVLAAGIVGLLW\n>p2\nMKVLAGIVGLLW\n>p3\nMKVLSAGIVGLW\n";
const char* const kDna = ">d1\nACGTACGTTTGCAACGT\n>d2\nACGTACGTGCAACGT\n>d3\nACGTACCTGCAACGA\n";

// One opening of the dialog on a recording Ui; Run plays the user's actions after OnInitDialog.
struct Opening {
  explicit Opening(AlignmentContext& context, std::vector<std::string> open = {}, bool full = false)
      : dialog(context, std::move(open), full, [this](const std::string& path) { opened.push_back(path); }) {}
  DialogResult Run(const std::function<void(Form&)>& script) {
    ui.QueueDialog([script](Dialog& d) { script(static_cast<Form&>(d)); });
    return ui.RunDialog(dialog);
  }
  RecordingUi ui;
  Form dialog;
  std::vector<std::string> opened;
};

std::vector<int> Visible(const Form& f, const std::vector<int>& ids) {
  std::vector<int> shown;
  for (const int id : ids)
    if (f.Find(id)->visible) shown.push_back(id);
  return shown;
}

TEST(FormAlignment, FirstOpeningAndModeSwitch) {
  AlignmentContext context;
  Opening o(context);
  const DialogResult result = o.Run([](Form& f) {
    EXPECT_EQ(f.Text(Form::kPairwiseMode), "Slow-Accurate");
    EXPECT_EQ(f.Text(Form::kNegative), "OFF");
    const std::vector<std::pair<int, const char*>> fields = {
        {Form::kGapOpening, "10"}, {Form::kGapExtension, "0.2"}, {Form::kDelay, "30"}, {Form::kTransition, "0.5"},
        {Form::kGapPenalty, "3"},  {Form::kKtuple, "1"},         {Form::kTopDiagonals, "5"}, {Form::kWindow, "5"}};
    for (const auto& [id, text] : fields) EXPECT_EQ(f.Text(id), text) << id;
    EXPECT_EQ(f.GetCheck(Form::kGonnet), 1);
    EXPECT_EQ(f.GetCheck(Form::kIub), 1);
    EXPECT_EQ(f.Text(Form::kInputPath), "");
    EXPECT_EQ(f.Text(Form::kOutputPath), (std::filesystem::current_path() / "Output.txt").string());
    EXPECT_TRUE(f.Find(Form::kInputPath)->readOnly);
    const std::vector<int> both = {Form::kGapOpening, Form::kBlosum, Form::kLoadDna, Form::kGapPenalty, Form::kWindow};
    EXPECT_EQ(Visible(f, both), (std::vector<int>{Form::kGapOpening, Form::kBlosum, Form::kLoadDna}));
    f.UserSelected(Form::kPairwiseMode, 0);
    EXPECT_EQ(Visible(f, both), (std::vector<int>{Form::kGapPenalty, Form::kWindow}));
    f.UserSelected(Form::kPairwiseMode, 1);
    EXPECT_EQ(Visible(f, both), (std::vector<int>{Form::kGapOpening, Form::kBlosum, Form::kLoadDna}));
    f.UserSelected(Form::kPairwiseMode, 0);
  });
  EXPECT_EQ(result, DialogResult::Cancel);
  EXPECT_FALSE(context.settings.quicktree);  // the mode changes only when the user aligns
}

TEST(FormAlignment, FieldsAreCheckedWhenLeftNotWhileTyped) {
  struct Case {
    int id;
    const char* text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {Form::kGapOpening, "0", true},       {Form::kGapOpening, "100", true},    {Form::kGapOpening, "100.5", false},
      {Form::kGapExtension, "-0.1", false}, {Form::kDelay, "30.9", true},        {Form::kTransition, "1", true},
      {Form::kTransition, "1.01", false},   {Form::kGapPenalty, "0.5", false},   {Form::kGapPenalty, "500", true},
      {Form::kKtuple, "2", true},           {Form::kKtuple, "2.5", false},       {Form::kTopDiagonals, "51", false},
      {Form::kWindow, "", false},           {Form::kWindow, "abc", false},       {Form::kWindow, "50", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
    AlignmentContext context;
    Opening o(context);
    o.Run([&](Form& f) {
      if (c.id == Form::kGapPenalty || c.id == Form::kKtuple || c.id == Form::kTopDiagonals || c.id == Form::kWindow)
        f.UserSelected(Form::kPairwiseMode, 0);
      f.UserEdited(c.id, c.text);
      EXPECT_TRUE(o.ui.Messages().empty());  // nothing while typing
      f.UserLeftField(c.id);
      EXPECT_EQ(o.ui.Messages().empty(), c.valid);
      EXPECT_EQ(f.FocusRequest(), c.valid ? 0 : c.id);
      if (!c.valid) {
        EXPECT_EQ(o.ui.Messages()[0].icon, MessageIcon::Exclamation);
        // Pressing "&Align sequences" checks it again and stays open.
        f.UserClicked(kIdOk);
        EXPECT_FALSE(f.Ended());
        EXPECT_EQ(o.ui.Messages().size(), 2u);
      }
    });
  }
}

TEST(FormAlignment, TypeSwitchKeepsWhatWasTypedForEachType) {
  const TempFolder folder;
  const std::string protein = folder.Write("p.fa", kProtein), dna = folder.Write("d.fa", kDna);
  AlignmentContext context;
  Opening o(context);
  o.Run([&](Form& f) {
    f.UserEdited(Form::kGapOpening, "12");
    f.UserLeftField(Form::kGapOpening);
    o.ui.QueueFileName(dna);
    f.UserClicked(Form::kInputFile);
    EXPECT_EQ(f.Text(Form::kInputPath), dna);
    // The stored DNA values at the first use.
    EXPECT_EQ(f.Text(Form::kGapOpening), "15");
    EXPECT_EQ(f.Text(Form::kGapExtension), "6.66");
    EXPECT_EQ(f.Text(Form::kGapPenalty), "5");
    EXPECT_EQ(f.Text(Form::kKtuple), "2");
    EXPECT_EQ(f.Text(Form::kTopDiagonals), "4");
    EXPECT_EQ(f.Text(Form::kWindow), "4");
    f.UserEdited(Form::kGapExtension, "3");
    o.ui.QueueFileName(protein);
    f.UserClicked(Form::kInputFile);
    EXPECT_EQ(f.Text(Form::kGapOpening), "12");  // typed for proteins, kept
    o.ui.QueueFileName(dna);
    f.UserClicked(Form::kInputFile);
    EXPECT_EQ(f.Text(Form::kGapExtension), "3");  // typed for DNA, kept
    // A choice that cannot be read leaves no input in use.
    o.ui.QueueFileName(folder.Path("absent.fa"));
    f.UserClicked(Form::kInputFile);
    EXPECT_EQ(f.Text(Form::kInputPath), "");
    EXPECT_EQ(f.FocusRequest(), Form::kInputFile);
    f.UserClicked(kIdOk);
    EXPECT_FALSE(f.Ended());
  });
  const std::vector<RecordedMessage>& m = o.ui.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "Could not open sequence file " + folder.Path("absent.fa"));
  EXPECT_EQ(m[0].icon, MessageIcon::Stop);
  EXPECT_EQ(m[1].text, "No sequences loaded");
  // Cancelled: the settings keep their defaults.
  EXPECT_EQ(context.settings.gapopen_protein, 10.0f);
}

TEST(FormAlignment, UserMatrices) {
  const TempFolder folder;
  std::string matrix = "   A  C  G  T  *\n";
  for (const char* row : {"A 5 -4 -4 -4 0", "C -4 5 -4 -4 0", "G -4 -4 5 -4 0", "T -4 -4 -4 5 0", "* 0 0 0 0 0"})
    matrix += std::string(row) + "\n";
  const std::string good = folder.Write("dna.mat", matrix);
  const std::string fifo = folder.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder.Path("sub"));
  AlignmentContext context;
  Opening o(context);
  o.Run([&](Form& f) {
    // A file that does not exist, through the radio: the message, and the radio goes back.
    o.ui.QueueFileName(folder.Path("none.mat"));
    f.UserClicked(Form::kUserProtein);
    EXPECT_EQ(f.GetCheck(Form::kGonnet), 1);
    EXPECT_EQ(f.GetCheck(Form::kUserProtein), 0);
    // A cancelled choice puts the radio back too.
    f.UserClicked(Form::kUserDna);
    EXPECT_EQ(f.GetCheck(Form::kIub), 1);
    // A FIFO, a folder or a device is no matrix file, and choosing one does not wait for a writer.
    for (const std::string& path : {fifo, folder.Path("sub"), std::string("/dev/zero")}) {
      SCOPED_TRACE(path);
      o.ui.QueueFileName(path);
      EXPECT_TRUE(kauri::testing::EndsWithoutAWriter(fifo, [&] { f.UserClicked(Form::kLoadProtein); }));
      EXPECT_EQ(f.GetCheck(Form::kGonnet), 1);
      EXPECT_EQ(f.Find(Form::kProteinFile)->label, "");
    }
    // Through the load button: the radio of the user matrix, its path shown.
    o.ui.QueueFileName(good);
    f.UserClicked(Form::kLoadDna);
    EXPECT_EQ(f.GetCheck(Form::kUserDna), 1);
    EXPECT_EQ(f.Find(Form::kDnaFile)->label, good);
    f.UserClicked(Form::kBlosum);
  });
  EXPECT_EQ(o.ui.MessageTexts(),
            (std::vector<std::string>{"Cannot find matrix file " + folder.Path("none.mat"),
                                      "Cannot find matrix file " + fifo,
                                      "Cannot find matrix file " + folder.Path("sub"),
                                      "Cannot find matrix file /dev/zero"}));
  ASSERT_FALSE(o.ui.Messages().empty());
  EXPECT_EQ(o.ui.Messages()[0].icon, MessageIcon::None);
  // The matrix choices take effect at once, even when the dialog is cancelled.
  EXPECT_EQ(context.settings.dnamatrix.name, good);
  EXPECT_EQ(context.settings.dnamatrix.menu, 3);
  EXPECT_EQ(context.settings.matrix.name, "blosum");
  EXPECT_EQ(context.user_dna_xref[0], residue_index(residue_alphabet, 'A'));
}

// The dialog with an input and an output chosen, then "&Align sequences".
std::function<void(Form&)> Align(RecordingUi& ui, const std::string& input, const std::string& output,
                                 std::function<void(Form&)> before = {}) {
  return [&ui, input, output, before](Form& f) {
    ui.QueueFileName(input);
    f.UserClicked(Form::kInputFile);
    f.UserEdited(Form::kOutputPath, output);
    if (before) before(f);
    f.UserClicked(kIdOk);
  };
}

TEST(FormAlignment, AlignWritesOpensAndRemembers) {
  const TempFolder folder;
  const std::string input = folder.Write("p.fa", kProtein), output = folder.Path("out.phy");
  AlignmentContext context;
  {
    Opening o(context);
    EXPECT_EQ(o.Run(Align(o.ui, input, output,
                          [](Form& f) {
                            f.UserEdited(Form::kDelay, "30.9");
                            f.UserClicked(Form::kPam);
                            f.UserSelected(Form::kPairwiseMode, 0);
                            f.UserEdited(Form::kKtuple, "1.5");
                          })),
              DialogResult::Ok);
    EXPECT_EQ(o.opened, std::vector<std::string>{output});
    EXPECT_TRUE(o.ui.Messages().empty());
    EXPECT_EQ(o.ui.ProgressWindowsCreated(), 1);
    EXPECT_EQ(o.ui.ProgressWindowsAlive(), 0);
    const std::vector<ProgressEvent>& e = o.ui.ProgressEvents();
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[1].what, "title");
    EXPECT_EQ(e[1].text, "Aligning in progress...");
  }
  EXPECT_EQ(Slurp(output).substr(0, 13), "     3     13");
  const EngineSettings& s = context.settings;
  EXPECT_TRUE(s.quicktree);
  EXPECT_EQ(s.maxdiv, 30);
  EXPECT_EQ(s.ktuple_protein, 1);
  EXPECT_EQ(s.matrix.name, "pam");
  EXPECT_EQ(s.matrix.menu, 2);
  // The next opening shows that run's values, with no input.
  Opening again(context);
  again.Run([](Form& f) {
    EXPECT_EQ(f.Text(Form::kPairwiseMode), "Fast-Approximate");
    EXPECT_EQ(f.Text(Form::kDelay), "30");
    EXPECT_EQ(f.Text(Form::kKtuple), "1");
    EXPECT_EQ(f.GetCheck(Form::kPam), 1);
    EXPECT_EQ(f.Text(Form::kInputPath), "");
  });
}

TEST(FormAlignment, RefusedFailedAndCancelledRunsLeaveTheTarget) {
  const TempFolder folder;
  const std::string input = folder.Write("p.fa", kProtein);
  const std::string target = folder.Write("target.phy", "keep me\n");
  struct Case {
    const char* label;
    std::vector<std::string> open;  // the open sequence files
    bool full = false;
    std::string output;
    std::vector<MessageResult> answers;
    bool cancel = false;
    std::function<void(AlignmentContext&)> setup;
    std::vector<std::string> messages;
  };
  const std::string dotted = folder.Path("./target.phy");
  // What is no regular file is not offered for replacing, and the run that cannot write there
  // says so; a FIFO without a reader is not waited on.
  const std::string fifo = folder.Path("pipe"), sub = folder.Path("sub");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(sub);
  const std::vector<Case> cases = {
      {"empty output", {}, false, "", {}, false, {}, {"No output file"}},
      {"open already, spelt otherwise", {target}, false, dotted, {}, false, {},
       {dotted + " is already open\nChange the name of Output file"}},
      {"the input", {}, false, input, {}, false, {}, {input + " is the input file\nChange the name of Output file"}},
      {"list full", {}, true, target, {}, false, {}, {"You reached the maximum number of open files (50) !"}},
      {"not replaced", {}, false, target, {MessageResult::No}, false, {},
       {target + " already exists. \nDo you want to replace it ?"}},
      {"matrix that holds nothing", {}, false, target, {}, false,
       [](AlignmentContext& c) { c.settings.matrix.name = "/no/such.mat"; },
       {target + " already exists. \nDo you want to replace it ?", "Matrix /no/such.mat not found."}},
      {"cancelled", {}, false, target, {}, true, {}, {target + " already exists. \nDo you want to replace it ?"}},
      {"a FIFO", {}, false, fifo, {}, false, {}, {"Cannot open output file " + fifo}},
      {"a folder", {}, false, sub, {}, false, {}, {"Cannot open output file " + sub}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AlignmentContext context;
    if (c.setup) c.setup(context);
    Opening o(context, c.open, c.full);
    for (const MessageResult a : c.answers) o.ui.QueueAnswer(a);
    if (c.cancel) o.ui.CancelProgress();
    DialogResult result = DialogResult::Ok;
    EXPECT_TRUE(kauri::testing::EndsWithoutAWriter(fifo, [&] { result = o.Run(Align(o.ui, input, c.output)); }));
    EXPECT_EQ(result, DialogResult::Cancel);
    EXPECT_EQ(o.ui.MessageTexts(), c.messages);
    EXPECT_TRUE(o.opened.empty());
    EXPECT_EQ(Slurp(target), "keep me\n");
    EXPECT_EQ(o.ui.ProgressWindowsAlive(), 0);
  }
}

}  // namespace
}  // namespace kauri::alignment
