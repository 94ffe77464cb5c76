// "Multiple Alignment" end to end: the command's dialog aligns a file of unaligned sequences,
// the alignment opens as a text grid and joins the open sequence files, and the distance and
// tree commands take it from there.
#include <gtest/gtest.h>

#include "AppTestUtil.h"
#include "alignment/FormAlignment.h"
#include "app/CommandIds.h"
#include "app/FormCalcDistView.h"

namespace kauri {
namespace {

using alignment::CFormAlignment;
using testing::StartedApp;
using testing::TempFolder;

const char* const kUnaligned =
    ">Agathis\nMKVLAAGIVGLLWTEHKRDSPQ\n>Wollemia\nMKVLAGIVGLLWTEHKRDSPQ\n>Araucaria\nMKVLSAGIVGLWTEHKKDSPQ\n"
    ">Podocarpus\nMKILSAGIVGLWSEHKKDAPQ\n>Pinus\nMRILSAGLVGLWSEHRKDAPQ\n";

// Chooses `input`, writes to `output`, aligns.
DialogScript AlignScript(RecordingUi& ui, const std::string& input, const std::string& output) {
  return [&ui, input, output](Dialog& d) {
    ui.QueueFileName(input);
    d.UserClicked(CFormAlignment::kInputFile);
    d.UserEdited(CFormAlignment::kOutputPath, output);
    d.UserClicked(kIdOk);
  };
}

TEST(MultipleAlignmentCommand, TheAlignmentOpensAndGoesOnToDistancesAndATree) {
  TempFolder folder;
  StartedApp s;
  const std::string input = folder.Write("conifers.fasta", kUnaligned);
  const std::string output = folder.Path("conifers.phy");
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kMultipleAlignment).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kSequenceModelFirst).enabled);
  s.ui.QueueDialog(AlignScript(s.ui, input, output));
  s.frame.RunCommand(cmd::kMultipleAlignment);
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.Messages()[0].text;

  // The output in a text grid titled by its path, listed as an open sequence file.
  ASSERT_EQ(s.window.Children().size(), 1u);
  EXPECT_EQ(s.window.Children()[0].title, output);
  const auto* grid = dynamic_cast<const CFormCalcDistViewDoc*>(s.app.Documents().back().get());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Grid()->CellText(0, 0), "     5     22");
  EXPECT_EQ(s.app.SequenceFileList.count, 1);
  EXPECT_EQ(s.app.SequenceFileList.paths[0], output);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kSequenceModelFirst).enabled);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kReconstructTree).enabled);

  // Kimura protein distances of the alignment, written and opened as a matrix.
  const std::string distances = folder.Path("distances.txt");
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.ui.QueueFileName(distances);
  s.frame.RunCommand(cmd::kSequenceModelFirst + 6);
  ASSERT_TRUE(s.ui.Messages().empty()) << s.ui.Messages()[0].text;
  ASSERT_EQ(s.app.MatrixNameList.size(), 1u);
  EXPECT_EQ(s.app.FindMatrix(distances)->n, 5);

  // A tree of it: the report and the map open.
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.frame.RunCommand(cmd::kReconstructTree);
  ASSERT_EQ(s.window.Children().size(), 4u);
  EXPECT_EQ(s.window.Children()[2].title, "Fitting_Statistics_T1");
  EXPECT_EQ(s.window.Children()[3].title, "Tree1");

  // A second alignment takes the next slot; the dialog remembers the run's settings.
  s.ui.QueueDialog(AlignScript(s.ui, input, folder.Path("again.phy")));
  s.frame.RunCommand(cmd::kMultipleAlignment);
  EXPECT_EQ(s.app.SequenceFileList.count, 2);
  EXPECT_EQ(s.app.SequenceFileList.current, 1);
}

TEST(MultipleAlignmentCommand, AFullListIsRefusedBeforeTheRun) {
  TempFolder folder;
  StartedApp s;
  for (int i = 0; i < SequenceFiles::kMaxFiles; ++i) s.app.SequenceFileList.Add(folder.Path(std::to_string(i)));
  const std::string output = folder.Path("out.phy");
  s.ui.QueueDialog(AlignScript(s.ui, folder.Write("in.fasta", kUnaligned), output));
  s.frame.RunCommand(cmd::kMultipleAlignment);
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{"You reached the maximum number of open files (50) !"});
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(s.ui.ProgressWindowsCreated(), 0);
  EXPECT_TRUE(s.window.Children().empty());
  // A freed slot is taken again.
  s.app.SequenceFileList.paths[7].clear();
  s.ui.QueueDialog(AlignScript(s.ui, folder.Path("in.fasta"), output));
  s.frame.RunCommand(cmd::kMultipleAlignment);
  EXPECT_EQ(s.app.SequenceFileList.paths[7], output);
  EXPECT_EQ(s.app.SequenceFileList.count, SequenceFiles::kMaxFiles);
}

}  // namespace
}  // namespace kauri
