// The complete-transfer command as a user runs it: its dialog driven by scripts, runs from matrices
// and from sequence files with bootstrap or jackknife validation of the gene tree, the report with
// its supports and gene-branch scores, the maps of the transfer steps, the files of the current
// folder, saving and reopening, "Construct an HGT tree", and the Newick text of the replicates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "TransferTestUtil.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT_Complete.h"
#include "app/Kauri14Doc.h"
#include "app/ResultReport.h"
#include "hgt/TransferDialogs.h"
#include "hgt/TransferNewick.h"
#include "map/LigneHGT.h"
#include "map/Numero.h"
#include "platform/RecordingSurface.h"
#include "sequences/ParamSeqModel.h"
#include "tests/NewickLengths.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;
using testing::kGene;
using testing::kSpecies;
using testing::Results;
using testing::Titles;
using Dlg = CDialog_HGT_Complete;

// Aligned sequences of six species in three pairs; the gene file gives two of them each other's
// sequence, so that its tree differs.
std::string Sequences(bool gene, const std::string& badName = "") {
  std::mt19937 rng(3);
  const char bases[] = "ACGT";
  std::string root(80, 'A');
  for (char& c : root) c = bases[rng() % 4];
  std::vector<std::string> seqs(6, root);
  // Each pair shares changes of its own, each species a few of its own.
  for (int s = 0; s < 6; ++s) {
    for (int k = 0; k < 8; ++k) seqs[static_cast<std::size_t>(s)][static_cast<std::size_t>(20 * (s / 2) + k)] = bases[(s / 2 + k) % 4];
    for (int k = 0; k < 3; ++k) {
      char& c = seqs[static_cast<std::size_t>(s)][static_cast<std::size_t>(60 + 3 * s + k)];
      c = c == 'A' ? 'C' : 'A';
    }
  }
  std::vector<std::string> names = {"Agathis", "Wollemia", "Araucaria", "Podocarp", "Pinus", "Taxus"};
  if (gene) std::swap(seqs[1], seqs[5]);
  if (!badName.empty()) names[2] = badName;
  std::string text = "6 80\n";
  for (int s = 0; s < 6; ++s) {
    std::string name = names[static_cast<std::size_t>(s)];
    name.resize(10, ' ');
    text += name + seqs[static_cast<std::size_t>(s)] + "\n";
  }
  return text;
}

// The current folder moved to the test's own for its length.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a script chooses in the dialog.
struct Choice {
  int species = 0, gene = 1;
  std::string K = "3";
  int criterion = 0, scenario = 0;
  bool speciesRoot = false, geneRoot = false;
  int validation = 2;
  std::string replicates = "10";
};

DialogScript Choose(const Choice& c) {
  return [=](Dialog& d) {
    d.UserSelected(Dlg::kSpeciesFile, c.species);
    d.UserSelected(Dlg::kGeneFile, c.gene);
    d.UserEdited(Dlg::kK, c.K);
    d.UserClicked(c.criterion == 0 ? Dlg::kRobinsonFoulds : Dlg::kLeastSquares);
    d.UserClicked(c.scenario == 0 ? Dlg::kUnique : Dlg::kMultiple);
    if (d.GetCheck(Dlg::kSpeciesRoot) != (c.speciesRoot ? 1 : 0)) d.UserClicked(Dlg::kSpeciesRoot);
    if (d.GetCheck(Dlg::kGeneRoot) != (c.geneRoot ? 1 : 0)) d.UserClicked(Dlg::kGeneRoot);
    d.UserClicked(c.validation == 0 ? Dlg::kBootstrap : (c.validation == 1 ? Dlg::kJackknife : Dlg::kNoValidation));
    if (c.validation != 2) d.UserEdited(Dlg::kReplicates, c.replicates);
    d.UserClicked(kIdOk);
  };
}

struct Opened {
  TempFolder folder;
  StartedApp s;
  // Two matrices, or two sequence files.
  explicit Opened(bool sequences = false, const std::string& badName = "") {
    if (sequences) {
      s.FileOpen(folder.Write("species.seq", Sequences(false, badName)));
      s.FileOpen(folder.Write("gene.seq", Sequences(true, badName)));
    } else {
      s.FileOpen(folder.Write("species.phy", kSpecies));
      s.FileOpen(folder.Write("gene.phy", kGene));
    }
  }
};

TEST(CompleteTransferDialog, StatesFollowTheInputsAndTheClicks) {
  const std::vector<int> sequenceOptions = {Dlg::kSeqModel, Dlg::kSeqModelLabel, Dlg::kUpdateParameters};
  const std::vector<int> validationOptions = {Dlg::kBootstrap, Dlg::kJackknife, Dlg::kNoValidation,
                                              Dlg::kReplicatesLabel, Dlg::kReplicates};
  auto expect = [](Dialog& d, const std::vector<int>& ids, bool enabled) {
    for (int id : ids) EXPECT_EQ(d.Find(id)->enabled, enabled) << id;
  };
  {
    // Only matrices open: no sequence or validation option, whatever is chosen.
    RecordingUi ui;
    Dlg dialog;
    dialog.m_matrixNames = {"m1", "m2", ""};
    ui.QueueDialog([&](Dialog& d) {
      EXPECT_EQ(d.Caption(), "Horizontal Gene Tranfers in the species tree - Complete Transfer");
      EXPECT_EQ(d.Find(Dlg::kSpeciesFile)->items, (std::vector<std::string>{"m1", "m2"}));
      EXPECT_EQ(d.GetCheck(Dlg::kRobinsonFoulds), 1);
      EXPECT_EQ(d.GetCheck(Dlg::kUnique), 1);
      EXPECT_EQ(d.GetCheck(Dlg::kSpeciesRoot), 1);
      EXPECT_EQ(d.GetCheck(Dlg::kGeneRoot), 1);
      EXPECT_EQ(d.GetCheck(Dlg::kSubtreeConstraint), 1);
      EXPECT_EQ(d.GetCheck(Dlg::kNoValidation), 1);
      EXPECT_EQ(d.Text(Dlg::kK), "10");
      EXPECT_EQ(d.Text(Dlg::kReplicates), "10");
      EXPECT_EQ(d.Text(Dlg::kSeqModel), "Kimura 2-Parameters");
      expect(d, sequenceOptions, false);
      expect(d, validationOptions, false);
      d.UserSelected(Dlg::kGeneFile, 1);
      expect(d, sequenceOptions, false);
      expect(d, validationOptions, false);
      // "Multiple" greys the constraint and keeps its check.
      d.UserClicked(Dlg::kMultiple);
      EXPECT_FALSE(d.Find(Dlg::kSubtreeConstraint)->enabled);
      // The map options follow the draw-map check, twice.
      for (int pass = 0; pass < 2; ++pass) {
        d.UserClicked(Dlg::kDrawMap);
        EXPECT_FALSE(d.Find(Dlg::kMapRadial)->enabled);
        d.UserClicked(Dlg::kDrawMap);
        EXPECT_TRUE(d.Find(Dlg::kMapRadial)->enabled);
      }
      // Out of range: the dialog stays open with the message.
      for (const char* K : {"0", "10001"}) {
        const std::size_t before = ui.Messages().size();
        d.UserEdited(Dlg::kK, K);
        d.UserClicked(kIdOk);
        EXPECT_FALSE(d.Ended()) << K;
        EXPECT_GT(ui.Messages().size(), before) << K;
      }
      d.UserEdited(Dlg::kK, "7");
      d.UserClicked(kIdOk);
    });
    ASSERT_EQ(ui.RunDialog(dialog), DialogResult::Ok);
    EXPECT_EQ(dialog.m_strSpeciesFile, "m1");
    EXPECT_EQ(dialog.m_strGeneFile, "m2");
    EXPECT_EQ(dialog.m_geneIndex, 1);
    EXPECT_EQ(dialog.m_K, 7);
    EXPECT_EQ(dialog.m_scenario, 1);
    EXPECT_EQ(dialog.m_subtreeConstraint, 1);
    EXPECT_EQ(dialog.m_validation, 2);
    EXPECT_FALSE(dialog.m_geneIsSequence);
  }
  {
    // A species sequence file and a gene matrix, then a gene sequence file.
    RecordingUi ui;
    Dlg dialog;
    dialog.m_matrixNames = {"m1", ""};
    dialog.m_seqFileNames = {"s1.phy", "s2.phy", ""};
    dialog.m_speciesIndex = 1;
    ui.QueueDialog([&](Dialog& d) {
      EXPECT_EQ(d.Find(Dlg::kGeneFile)->items, (std::vector<std::string>{"m1", "s1.phy", "s2.phy"}));
      EXPECT_EQ(d.Find(Dlg::kSpeciesFile)->selection, 1);
      d.UserSelected(Dlg::kGeneFile, 0);
      expect(d, sequenceOptions, true);
      expect(d, validationOptions, false);
      d.UserSelected(Dlg::kGeneFile, 2);
      expect(d, {Dlg::kBootstrap, Dlg::kJackknife, Dlg::kNoValidation, Dlg::kReplicatesLabel}, true);
      EXPECT_FALSE(d.Find(Dlg::kReplicates)->enabled);
      d.UserClicked(Dlg::kJackknife);
      EXPECT_TRUE(d.Find(Dlg::kReplicates)->enabled);
      d.UserEdited(Dlg::kReplicates, "10001");
      d.UserClicked(kIdOk);
      EXPECT_FALSE(d.Ended());
      d.UserEdited(Dlg::kReplicates, "25");
      // "Tamura" has no parameters to edit.
      d.UserSelected(Dlg::kSeqModel, 4);
      EXPECT_FALSE(d.Find(Dlg::kUpdateParameters)->enabled);
      // Jukes-Cantor: the parameter dialog, cancelled, changes nothing.
      d.UserSelected(Dlg::kSeqModel, 1);
      EXPECT_TRUE(d.Find(Dlg::kUpdateParameters)->enabled);
      ui.QueueDialog([](Dialog& p) {
        p.UserEdited(CParamSeqModel::kPenalty, "0.9");
        p.UserClicked(kIdCancel);
      });
      d.UserClicked(Dlg::kUpdateParameters);
      d.UserClicked(kIdOk);
    });
    ASSERT_EQ(ui.RunDialog(dialog), DialogResult::Ok);
    EXPECT_TRUE(dialog.m_speciesIsSequence);
    EXPECT_TRUE(dialog.m_geneIsSequence);
    EXPECT_EQ(dialog.m_validation, 1);
    EXPECT_EQ(dialog.m_replicates, 25);
    EXPECT_EQ(dialog.m_model.model, kModelJukesCantor);
    EXPECT_EQ(dialog.m_model.penalty, 0.5);
  }
  {
    // Nothing to choose: OK is refused with a message.
    RecordingUi ui;
    Dlg dialog;
    ui.QueueDialog([&](Dialog& d) {
      d.UserClicked(kIdOk);
      EXPECT_FALSE(d.Ended());
      EXPECT_EQ(ui.Messages().back().text, "No input file was chosen.");
      d.UserClicked(kIdCancel);
    });
    EXPECT_EQ(ui.RunDialog(dialog), DialogResult::Cancel);
  }
}

TEST(CompleteTransferCommand, FromMatricesAReportAndAMapPerTransfer) {
  Opened p;
  StartedApp& s = p.s;
  Choice c;
  c.K = "500";
  s.ui.QueueDialog(Choose(c));
  s.frame.RunCommand(cmd::kHgtCompleteTransfer);
  const std::vector<CKauri14Doc*> docs = Results(s);
  ASSERT_GE(docs.size(), 2u) << (s.ui.Messages().empty() ? "" : s.ui.Messages().back().text);
  CKauri14Doc& report = *docs[0];
  EXPECT_EQ(report.m_nKind, kKindCompleteTransferReport);
  EXPECT_EQ(report.m_nStatus, 1);
  EXPECT_EQ(report.m_nObjects, 6);
  const int H = report.m_nK;
  ASSERT_GE(H, 1);
  EXPECT_EQ(report.m_nTransfersFound, H);
  // One map per transfer step, numbered from the run's counter.
  ASSERT_EQ(docs.size(), static_cast<std::size_t>(H) + 1);
  const std::vector<std::string> titles = Titles(s);
  EXPECT_EQ(titles[2], "Fitting_Statistics_TLG1");
  for (int m = 0; m < H; ++m) {
    EXPECT_EQ(titles[static_cast<std::size_t>(3 + m)], "Species_Tree_with_Gene_Transfers" + std::to_string(1 + m));
    CKauri14Doc& map = *docs[static_cast<std::size_t>(1 + m)];
    EXPECT_EQ(map.m_nKind, kKindTransferMap);
    EXPECT_EQ(map.m_nShownTransfer, m);
    FixedTextMeasurer measurer;
    ASSERT_TRUE(map.LayOutMap(measurer, Rect{0, 0, 800, 600}));
    EXPECT_EQ(map.Elements().TransferElements().size(), 1u) << m;
  }
  EXPECT_EQ(s.app.m_nCompleteTransferRuns, 1 + H);
  const std::string text = ReportText(report);
  EXPECT_NE(text.find("complete horizontal gene transfers"), std::string::npos) << text;

  // The next run's windows start after the last map.
  s.ui.QueueDialog(Choose(c));
  s.frame.RunCommand(cmd::kHgtCompleteTransfer);
  EXPECT_EQ(Titles(s)[static_cast<std::size_t>(3 + H)], "Fitting_Statistics_TLG" + std::to_string(H + 2));
}

TEST(CompleteTransferCommand, TheRootChoicesOpenTheirTreesAndTheGeneRootAddsROOT) {
  Opened p;
  StartedApp& s = p.s;
  Choice c;
  c.speciesRoot = c.geneRoot = true;
  s.ui.QueueDialog(Choose(c));
  // The two root-choice dialogs take their first branch.
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.frame.RunCommand(cmd::kHgtCompleteTransfer);
  const std::vector<std::string> titles = Titles(s);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Species_Tree_Without_Root"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Gene_Tree_Without_Root"), titles.end());
  std::vector<CKauri14Doc*> maps;
  const CKauri14Doc* report = nullptr;
  for (CKauri14Doc* d : Results(s)) {
    if (d->m_nKind == kKindTransferMap) maps.push_back(d);
    if (d->m_nKind == kKindCompleteTransferReport) report = d;
  }
  ASSERT_NE(report, nullptr);
  ASSERT_FALSE(maps.empty()) << (s.ui.Messages().empty() ? "" : s.ui.Messages().back().text);
  for (CKauri14Doc* map : maps) {
    EXPECT_EQ(map->m_nObjects, 7);
    EXPECT_EQ(map->m_nRoot, 7);
    ASSERT_TRUE(map->m_pNames);
    ASSERT_EQ(map->m_pNames->size(), 7u);
    EXPECT_EQ(map->m_pNames->back(), "ROOT");
  }
  // The report names the root leaf too, on a list of its own: the registry's is left as it was.
  EXPECT_EQ(report->m_nObjects, 7);
  ASSERT_EQ(report->m_pNames->size(), 7u);
  EXPECT_EQ(report->m_pNames->back(), "ROOT");
  const RegisteredMatrix* species = s.app.FindMatrix(s.app.MatrixNameList.front());
  ASSERT_NE(species, nullptr);
  EXPECT_EQ(species->names->size(), 6u);
  EXPECT_NE(ReportText(*report).find("--ROOT"), std::string::npos);
}

// Every criterion, scenario and root option: the maps draw the tree with an arrow per transfer they
// show, the root leaf named whenever the gene root is on, and the report lists every edge of the
// scenario's trees.
TEST(CompleteTransferCommand, EveryOptionGivesMapsWithTheirArrowsAndTheWholeTree) {
  for (int criterion : {0, 1})
    for (int scenario : {0, 1})
      for (int roots = 0; roots < 4; ++roots) {
        SCOPED_TRACE("criterion " + std::to_string(criterion) + " scenario " + std::to_string(scenario) + " roots " +
                     std::to_string(roots));
        Opened p;
        StartedApp& s = p.s;
        Choice c;
        c.criterion = criterion;
        c.scenario = scenario;
        c.speciesRoot = (roots & 1) != 0;
        c.geneRoot = (roots & 2) != 0;
        s.ui.QueueDialog(Choose(c));
        if (c.speciesRoot) s.ui.QueueDialog(RecordingUi::PressOk());
        if (c.geneRoot) s.ui.QueueDialog(RecordingUi::PressOk());
        s.frame.RunCommand(cmd::kHgtCompleteTransfer);
        const CKauri14Doc* report = nullptr;
        std::vector<CKauri14Doc*> maps;
        for (CKauri14Doc* d : Results(s)) {
          if (d->m_nKind == kKindTransferMap) maps.push_back(d);
          if (d->m_nKind == kKindCompleteTransferReport) report = d;
        }
        ASSERT_NE(report, nullptr) << (s.ui.Messages().empty() ? "" : s.ui.Messages().back().text);
        const int K = report->m_nK;
        ASSERT_GE(K, 1);
        const int leaves = c.geneRoot ? 7 : 6;
        EXPECT_EQ(report->m_nObjects, leaves);
        EXPECT_EQ(report->m_nEdges, 2 * leaves - 3);
        ASSERT_TRUE(report->m_pTransfers);
        EXPECT_EQ((*report->m_pTransfers)[0].treeLengths.size(), static_cast<std::size_t>(2 * leaves - 3));
        ASSERT_FALSE(maps.empty());
        EXPECT_EQ(maps.size(), scenario == 0 ? static_cast<std::size_t>(K) : 1u);
        for (CKauri14Doc* map : maps) {
          EXPECT_EQ(map->m_nObjects, leaves);
          if (c.geneRoot) {
            ASSERT_TRUE(map->m_pNames);
            EXPECT_EQ(map->m_pNames->back(), "ROOT");
          }
          FixedTextMeasurer measurer;
          ASSERT_TRUE(map->LayOutMap(measurer, Rect{0, 0, 800, 600}));
          EXPECT_FALSE(map->Elements().EdgeElements().empty());
          EXPECT_EQ(map->Elements().TransferElements().size(), scenario == 0 ? 1u : static_cast<std::size_t>(K));
        }
      }
}

// A run that asks for both roots leaves nothing behind that keeps the command from running again:
// the second run asks for the roots again and opens its windows.
TEST(CompleteTransferCommand, RunsTwiceInARowWithTheRootChoices) {
  Opened p;
  StartedApp& s = p.s;
  Choice c;
  c.speciesRoot = c.geneRoot = true;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const std::size_t dialogs = s.ui.Dialogs().size(), results = Results(s).size();
    s.ui.QueueDialog(Choose(c));
    s.ui.QueueDialog(RecordingUi::PressOk());
    s.ui.QueueDialog(RecordingUi::PressOk());
    s.frame.RunCommand(cmd::kHgtCompleteTransfer);
    EXPECT_EQ(s.ui.Dialogs().size(), dialogs + 3);
    EXPECT_GT(Results(s).size(), results + 1) << (s.ui.Messages().empty() ? "" : s.ui.Messages().back().text);
    EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);
  }
  const std::vector<std::string> titles = Titles(s);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Gene_Tree_Without_Root"), 2);
}

TEST(CompleteTransferCommand, BootstrapFromSequencesInTheCurrentFolder) {
  Opened p(true);
  StartedApp& s = p.s;
  const std::string here = p.folder.Path("work");
  std::filesystem::create_directories(here);
  CurrentFolder cd(here);
  std::ofstream("result.txt") << "mine\n";
  std::ofstream("OutFile.txt") << "mine too\n";
  Choice c;
  c.validation = 0;
  c.replicates = "8";
  s.ui.QueueDialog(Choose(c));
  s.frame.RunCommand(cmd::kHgtCompleteTransfer);
  const std::vector<CKauri14Doc*> docs = Results(s);
  ASSERT_GE(docs.size(), 2u) << (s.ui.Messages().empty() ? "" : s.ui.Messages().back().text);
  CKauri14Doc& report = *docs[0];
  EXPECT_EQ(report.m_nHgtValidation, 1);
  EXPECT_EQ(report.m_nHgtReplicates, 8);
  ASSERT_TRUE(report.m_pGeneTrees);
  EXPECT_EQ(report.m_pGeneTrees->size(), 8u);
  const int H = report.m_nK;
  ASSERT_GE(H, 1);
  const TransferRecord& last = (*report.m_pTransfers)[static_cast<std::size_t>(H)];
  EXPECT_EQ(last.geneBootstrap.size(), 9u);
  const std::string text = ReportText(report);
  EXPECT_NE(text.find("(8 replicates)"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string((*report.m_pTransfers)[1].support) + " %"), std::string::npos) << text;

  // The files: the trees and the report written, the user's files untouched, no replicate file left.
  std::string trees;
  for (const std::string& t : *report.m_pGeneTrees) trees += t + "\n";
  EXPECT_EQ(ReadFile("BootstrapHGT.txt"), trees);
  EXPECT_NE(ReadFile("BootstrapHGT_Out.txt").find("Number of gene trees for bootstrap : 8"), std::string::npos);
  EXPECT_EQ(ReadFile("result.txt"), "mine\n");
  EXPECT_EQ(ReadFile("OutFile.txt"), "mine too\n");
  for (const auto& entry : std::filesystem::directory_iterator(p.folder.Path("")))
    EXPECT_EQ(entry.path().string().find("out"), std::string::npos) << entry.path();

  // The progress windows of the replicates and of the validation, all closed again.
  std::vector<std::string> captions;
  for (const ProgressEvent& e : s.ui.ProgressEvents())
    if (e.what == "title") captions.push_back(e.text);
  for (const char* caption : {"Computation in progress. Generating bootstrap sequences ...",
                              "Computation in progress. Validation procedure running ..."})
    EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end()) << caption;
  EXPECT_EQ(s.ui.ProgressWindowsAlive(), 0);

  // The map arrow carries its support.
  CKauri14Doc& map = *docs[1];
  FixedTextMeasurer measurer;
  ASSERT_TRUE(map.LayOutMap(measurer, Rect{0, 0, 800, 600}));
  ASSERT_EQ(map.Elements().TransferElements().size(), 1u);
  const auto* arrow = dynamic_cast<const CLigneHGT*>(map.Elements().TransferElements().front());
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->GetScoreText(), std::to_string((*report.m_pTransfers)[1].support) + "%");

  // Saved and reopened with its transfers, supports and scores.
  const std::string path = p.folder.Path("report.kri");
  ASSERT_TRUE(s.app.SaveDocument(report, path));
  ASSERT_TRUE(s.app.OpenDocumentFile(path));
  const auto* back = dynamic_cast<const CKauri14Doc*>(s.app.Documents().back().get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_nK, H);
  for (int m = 1; m <= H; ++m)
    EXPECT_EQ((*back->m_pTransfers)[static_cast<std::size_t>(m)].support,
              (*report.m_pTransfers)[static_cast<std::size_t>(m)].support);
  EXPECT_EQ((*back->m_pTransfers)[static_cast<std::size_t>(H)].geneBootstrap, last.geneBootstrap);
  const std::string reread = ReportText(*back);
  EXPECT_EQ(reread.substr(reread.find("Added reticulations")), text.substr(text.find("Added reticulations")));
}

TEST(CompleteTransferCommand, JackknifeSupportsSurviveSaving) {
  Opened p(true);
  StartedApp& s = p.s;
  CurrentFolder cd(p.folder.Path(""));
  Choice c;
  c.validation = 1;
  c.replicates = "4";
  s.ui.QueueDialog(Choose(c));
  s.frame.RunCommand(cmd::kHgtCompleteTransfer);
  const std::vector<CKauri14Doc*> docs = Results(s);
  ASSERT_GE(docs.size(), 2u);
  for (CKauri14Doc* doc : {docs[0], docs[1]}) {
    SCOPED_TRACE(doc->m_nKind);
    EXPECT_EQ(doc->m_nHgtValidation, 2);
    const std::string path = p.folder.Path(std::to_string(doc->m_nKind) + ".kri");
    ASSERT_TRUE(s.app.SaveDocument(*doc, path));
    ASSERT_TRUE(s.app.OpenDocumentFile(path));
    const auto* back = dynamic_cast<const CKauri14Doc*>(s.app.Documents().back().get());
    ASSERT_NE(back, nullptr);
    for (int m = 1; m <= doc->m_nK; ++m)
      EXPECT_EQ((*back->m_pTransfers)[static_cast<std::size_t>(m)].support,
                (*doc->m_pTransfers)[static_cast<std::size_t>(m)].support);
  }
}

TEST(CompleteTransferCommand, RefusalsWithTheirMessages) {
  {
    // A name the Newick text of a replicate would change: none (a line that begins with a blank).
    Opened p(true, " ");
    CurrentFolder cd(p.folder.Path(""));
    Choice c;
    c.validation = 0;
    p.s.ui.QueueDialog(Choose(c));
    p.s.frame.RunCommand(cmd::kHgtCompleteTransfer);
    ASSERT_FALSE(p.s.ui.Messages().empty());
    EXPECT_EQ(p.s.ui.Messages().back().text.rfind("The sequence \"\" cannot be named in the Newick text", 0), 0u)
        << p.s.ui.Messages().back().text;
    EXPECT_TRUE(Results(p.s).empty());
    EXPECT_FALSE(std::filesystem::exists("BootstrapHGT.txt"));
  }
  {
    // A name that the Newick text of a replicate gives a meaning to (the resampling refuses the
    // other marks) is quoted there, and reads back with it.
    Opened p(true, "'Bad%");
    CurrentFolder cd(p.folder.Path(""));
    Choice c;
    c.validation = 0;
    c.replicates = "3";
    p.s.ui.QueueDialog(Choose(c));
    p.s.frame.RunCommand(cmd::kHgtCompleteTransfer);
    EXPECT_TRUE(p.s.ui.Messages().empty()) << p.s.ui.MessageTexts().front();
    ASSERT_FALSE(Results(p.s).empty());
    std::ifstream in("BootstrapHGT.txt");
    const std::string trees((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trees.find("'''Bad%':"), std::string::npos) << trees;
    EXPECT_EQ(Results(p.s).front()->m_nHgtValidation, 1);
    // Every replicate counted.
    std::ifstream out("BootstrapHGT_Out.txt");
    const std::string report((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Number of gene trees for bootstrap : 3\nNumber of HGTs"), std::string::npos) << report;
  }
  {
    // The same data twice: identical topologies, no window.
    Opened p;
    Choice c;
    c.gene = 0;
    p.s.ui.QueueDialog(Choose(c));
    p.s.frame.RunCommand(cmd::kHgtCompleteTransfer);
    ASSERT_FALSE(p.s.ui.Messages().empty());
    EXPECT_EQ(p.s.ui.Messages().back().text,
              "The topologies of the Species and Gene trees are identical. No Horizontal Gene Transfers are indicated");
    EXPECT_EQ(Titles(p.s).size(), 2u);
  }
  {
    // Nothing open (the menu greys the command; a direct call says why).
    StartedApp s;
    s.app.OnHgtCompleteTransfer();
    ASSERT_FALSE(s.ui.Messages().empty());
    EXPECT_EQ(s.ui.Messages().back().text,
              "You have to open at least one distance or sequence file before this operation");
  }
}

// A name given to two species, in the species or the gene data: refused with the name, no window.
TEST(CompleteTransferCommand, ANameTwiceIsRefusedWithIt) {
  std::string species = kSpecies, gene = kGene;
  species.replace(species.find("Taxus"), 5, "Pinus");
  gene.replace(gene.find("Wollemia"), 8, "Agathis ");
  struct Case {
    const char* what;
    std::string species, gene, message;
  };
  const Case cases[] = {
      {"species", species, kGene, "The name \"Pinus\" occurs more than once in the species data"},
      {"gene", kSpecies, gene, "The name \"Agathis\" occurs more than once in the gene data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    StartedApp s;
    s.FileOpen(folder.Write("species.phy", c.species));
    s.FileOpen(folder.Write("gene.phy", c.gene));
    s.ui.QueueDialog(Choose(Choice{}));
    const std::size_t before = s.ui.Messages().size();
    s.frame.RunCommand(cmd::kHgtCompleteTransfer);
    ASSERT_EQ(s.ui.Messages().size(), before + 1);
    EXPECT_NE(s.ui.Messages().back().text.find(c.message), std::string::npos) << s.ui.Messages().back().text;
    EXPECT_TRUE(Results(s).empty());
  }
}

TEST(CompleteTransferCommand, ConstructAnHgtTreeAsksForTheKind) {
  Opened p;
  StartedApp& s = p.s;
  // Complete chosen: the complete-transfer dialog follows (cancelled here).
  s.ui.QueueDialog([](Dialog& d) {
    EXPECT_TRUE(d.Find(CFormTypeHGTTransfert::kPartial)->enabled);
    d.UserClicked(kIdOk);
  });
  s.ui.QueueDialog([](Dialog& d) {
    EXPECT_EQ(d.Caption(), "Horizontal Gene Tranfers in the species tree - Complete Transfer");
    d.UserClicked(kIdCancel);
  });
  s.frame.RunCommand(cmd::kHgtTransferType);
  EXPECT_EQ(s.ui.Dialogs().size(), 2u);
  // Partial chosen: its dialog.
  s.ui.QueueDialog([](Dialog& d) {
    d.UserClicked(CFormTypeHGTTransfert::kPartial);
    d.UserClicked(kIdOk);
  });
  s.ui.QueueDialog([](Dialog& d) {
    EXPECT_EQ(d.Caption(), "Horizontal Gene Tranfers in the species tree - Partial Transfer");
    d.UserClicked(kIdCancel);
  });
  s.frame.RunCommand(cmd::kHgtTransferType);
  EXPECT_EQ(s.ui.Dialogs().size(), 4u);
}

TEST(WriteNewickTree, TextsOfEveryLeaf) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::string text;
  ASSERT_TRUE(CKauri14App::WriteNewickTree(text, std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5},
                                           std::vector<std::int32_t>{5, 1, 5, 2, 6, 3, 6, 4, 5, 6}, names, 4));
  EXPECT_EQ(text, "(c:0.3,d:0.4,(a:0.1,b:0.2):0.5);");
  // Three leaves whose peeling ends on a leaf: the leaf is kept.
  ASSERT_TRUE(CKauri14App::WriteNewickTree(text, std::vector<double>{1, 2, 3}, std::vector<std::int32_t>{4, 1, 4, 2, 4, 3},
                                           names, 3));
  EXPECT_EQ(text, "(a:1,b:2,c:3);");
  // Names that hold the marks of the format are quoted, and read back the same.
  const std::vector<std::string> marked = {"a(1)", "'b", "c;d", "O'Brien"};
  ASSERT_TRUE(CKauri14App::WriteNewickTree(text, std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5},
                                           std::vector<std::int32_t>{5, 1, 5, 2, 6, 3, 6, 4, 5, 6}, marked, 4));
  EXPECT_EQ(text, "('c;d':0.3,'O''Brien':0.4,('a(1)':0.1,'''b':0.2):0.5);");
  TransferNewickTree back;
  std::string why;
  ASSERT_EQ(ReadNewickText(text, back, why), 0) << why;
  EXPECT_EQ(back.names, (std::vector<std::string>{"a(1)", "'b", "c;d", "O'Brien"}));
  // Every length reads back as the same double, short ones too (four decimals made 0 of them).
  ASSERT_TRUE(CKauri14App::WriteNewickTree(text, std::vector<double>{4e-5, 1e-7, 0.1 + 0.2, 1.0 / 3, 1234.5678},
                                           std::vector<std::int32_t>{5, 1, 5, 2, 6, 3, 6, 4, 5, 6}, names, 4));
  EXPECT_EQ(text, "(c:0.30000000000000004,d:0.3333333333333333,(a:4e-05,b:1e-07):1234.5678);");
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const testing::LengthTree t = testing::WideLengthTree(12, seed);
    ASSERT_TRUE(CKauri14App::WriteNewickTree(text, t.lengths, t.vertices, t.names, t.n));
    TransferNewickTree read;
    ASSERT_EQ(ReadNewickText(text, read, why), 0) << why;
    EXPECT_EQ(testing::LengthsBySplit(read.n, read.vertices, read.lengths, read.names), testing::LengthsBySplit(t))
        << text;
  }
  // Edges that form no tree.
  EXPECT_FALSE(CKauri14App::WriteNewickTree(text, std::vector<double>{1, 1, 1, 1, 1},
                                            std::vector<std::int32_t>{5, 1, 5, 2, 5, 3, 5, 4, 6, 6}, names, 4));
  EXPECT_TRUE(text.empty());
  // Random trees come back from the transfer reader with every leaf.
  std::mt19937 rng(4);
  for (int n = 3; n <= 30; ++n) {
    std::vector<std::int32_t> edges = {static_cast<std::int32_t>(n + 1), 1, static_cast<std::int32_t>(n + 1), 2,
                                       static_cast<std::int32_t>(n + 1), 3};
    for (int leaf = 4, inner = n + 2; leaf <= n; ++leaf, ++inner) {
      // Split a random edge with a new inner vertex carrying the new leaf.
      const std::size_t e = rng() % (edges.size() / 2);
      const std::int32_t far = edges[2 * e + 1];
      edges[2 * e + 1] = inner;
      edges.insert(edges.end(), {inner, far, inner, leaf});
    }
    std::vector<double> lengths(edges.size() / 2, 0.25);
    std::vector<std::string> leafNames;
    for (int i = 1; i <= n; ++i) leafNames.push_back(std::string(1, 't').append(std::to_string(i)));
    ASSERT_TRUE(CKauri14App::WriteNewickTree(text, lengths, edges, leafNames, n)) << n;
    TransferNewickTree tree;
    std::string reason;
    ASSERT_EQ(ReadNewickText(text, tree, reason), 0) << text << reason;
    std::vector<std::string> read = tree.names;
    std::sort(read.begin(), read.end());
    std::sort(leafNames.begin(), leafNames.end());
    EXPECT_EQ(read, leafNames) << text;
  }
}

}  // namespace
}  // namespace kauri
