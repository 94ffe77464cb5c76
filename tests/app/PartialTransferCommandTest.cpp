// The partial-transfer command as a user runs it: its dialog driven by scripts, the data checks,
// the report with its transfer lines, the species tree map with its arrows, saving and reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "TransferTestUtil.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT.h"
#include "app/Kauri14Doc.h"
#include "app/ResultReport.h"
#include "engine/MyFunctions.h"
#include "map/LigneHGT.h"
#include "map/Numero.h"
#include "platform/RecordingSurface.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;
using testing::kGene;
using testing::kSpecies;
using testing::kSpeciesReordered;
using testing::Results;
using testing::Titles;
using Hgt = CDialog_HGT;

// A dialog script: species matrix `species`, gene matrix `gene` (list positions), the level, K.
DialogScript Choose(int species, int gene, int level = 3, const std::string& K = "3") {
  // The captures are copies because the script runs later, when the command opens its dialog and
  // the arguments of this call are gone. The closing click on OK ends the dialog, so settings that
  // a test needs have to come before it.
  return [=](Dialog& d) {
    d.UserSelected(Hgt::kSpeciesFile, species);
    d.UserSelected(Hgt::kGeneFile, gene);
    // The level is a list position: in these tests 0 comes back as "NONE", 1 as "LOW" and 3, the
    // default here, as "HIGH".
    d.UserSelected(Hgt::kOptimizationLevel, level);
    d.UserEdited(Hgt::kK, K);
    d.UserClicked(kIdOk);
  };
}

// Opens the species matrix first and the gene matrix second, which is why the tests pass list
// positions 0 and 1 to Choose. The folder is declared before the application, so it is constructed
// first and destroyed last, and the files stay in place for as long as the application lives.
struct OpenedPair {
  TempFolder folder;
  StartedApp s;
  OpenedPair(const std::string& species = kSpecies, const std::string& gene = kGene) {
    s.FileOpen(folder.Write("species.phy", species));
    s.FileOpen(folder.Write("gene.phy", gene));
  }
};

TEST(PartialTransferDialog, StatesFollowTheClicks) {
  RecordingUi ui;
  Hgt dialog;
  // The fourth name is empty. The script expects position 2, "m3", in all three lists, so the last
  // name that is not empty is the one preselected.
  dialog.m_matrixNames = {"m1", "m2", "m3", ""};
  struct Step {
    const char* what;
    std::function<void(Dialog&)> act;
    std::vector<int> enabled, disabled;
  };
  // These controls belong to the MW method and are enabled and disabled together. The power field
  // and the weight file list are left out, since which of the two is enabled also depends on the
  // choice between power and file.
  const std::vector<int> mw = {Hgt::kMwLocal, Hgt::kMwGlobal, Hgt::kWeightPower, Hgt::kWeightInFile, Hgt::kPLabel,
                               Hgt::kWeightLabel};
  // The first list is taken by value, so `mw` itself stays as it is and can be extended again for
  // the next step.
  auto with = [](std::vector<int> a, std::initializer_list<int> b) {
    a.insert(a.end(), b);
    return a;
  };
  // The steps build on each other, so their order matters. "in file" enables the weight file list,
  // "back to NJ" disables it together with the MW controls, and "MW again" must bring back the
  // list and not the power field, because the choice of the file outlives the change of method.
  const Step steps[] = {
      {"opening", [](Dialog&) {}, {Hgt::kK, Hgt::kKLabel, Hgt::kMethodMw}, with(mw, {Hgt::kP, Hgt::kWeightFile})},
      {"MW", [](Dialog& d) { d.UserClicked(Hgt::kMethodMw); }, with(mw, {Hgt::kP}), {Hgt::kWeightFile}},
      {"in file", [](Dialog& d) { d.UserClicked(Hgt::kWeightInFile); }, {Hgt::kWeightFile}, {Hgt::kP}},
      {"back to NJ", [](Dialog& d) { d.UserClicked(Hgt::kMethodNj); }, {}, with(mw, {Hgt::kP, Hgt::kWeightFile})},
      {"MW again keeps the file", [](Dialog& d) { d.UserClicked(Hgt::kMethodMw); }, {Hgt::kWeightFile}, {Hgt::kP}},
      {"no map",
       [](Dialog& d) { d.UserClicked(Hgt::kDrawMap); },
       {Hgt::kSaveStatistics},
       {Hgt::kMapVertical, Hgt::kMapHorizontal, Hgt::kMapAxial, Hgt::kMapRadial, Hgt::kProportional,
        Hgt::kLabelInternal, Hgt::kLeafNames}},
  };
  // The script has to be queued before RunDialog, which plays it. Capturing by reference works
  // because that call is made further down in this same test, while `ui` and `steps` still exist.
  ui.QueueDialog([&](Dialog& d) {
    // Three matrices: the third is chosen in all three lists, "LOW", "2. Neighbor Joining".
    for (int id : {Hgt::kSpeciesFile, Hgt::kGeneFile, Hgt::kWeightFile}) EXPECT_EQ(d.Find(id)->selection, 2) << id;
    EXPECT_EQ(d.Text(Hgt::kOptimizationLevel), "LOW");
    EXPECT_EQ(d.GetCheck(Hgt::kMethodNj), 1);
    EXPECT_EQ(d.Text(Hgt::kK), "10");
    EXPECT_EQ(d.Find(CMethodDialog::kSaveDa), nullptr);
    EXPECT_EQ(d.Find(CMethodDialog::kRootVertex), nullptr);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act(d);
      for (int id : step.enabled) EXPECT_TRUE(d.Find(id)->enabled) << id;
      for (int id : step.disabled) EXPECT_FALSE(d.Find(id)->enabled) << id;
    }
    // Out of range: the dialog stays open with the message; clearing K shows it while typing.
    d.UserClicked(Hgt::kWeightPower);
    // The click on the power option just before this loop enables the P field again, which the
    // earlier choice of the file had disabled. P = 100.5 is refused, while another test below
    // passes 100 through the dialog.
    for (const auto& [id, text] : {std::pair{Hgt::kK, "0"}, std::pair{Hgt::kK, ""}, std::pair{Hgt::kP, "100.5"}}) {
      // Counted afresh for each text and compared before OK is clicked, so that exactly the
      // message shown by the edit is measured, whatever the click adds.
      const std::size_t before = ui.Messages().size();
      d.UserEdited(id, text);
      EXPECT_EQ(ui.Messages().size(), before + 1) << text;
      d.UserClicked(kIdOk);
      EXPECT_FALSE(d.Ended()) << text;
      // A valid value has to replace the refused one, or the final OK could not end the dialog.
      // These are the values read back at the end: K = 25 and P = 2.
      d.UserEdited(id, id == Hgt::kK ? "25" : "2");
    }
    d.UserSelected(Hgt::kSpeciesFile, 0);
    d.UserSelected(Hgt::kGeneFile, 1);
    d.UserSelected(Hgt::kOptimizationLevel, 3);
    d.UserClicked(kIdOk);
  });
  ASSERT_EQ(ui.RunDialog(dialog), DialogResult::Ok);
  EXPECT_EQ(dialog.m_strSpeciesFile, "m1");
  EXPECT_EQ(dialog.m_strGeneFile, "m2");
  // The script never touches the weight list, so the preselected third matrix is what comes back.
  EXPECT_EQ(dialog.m_strWeightName, "m3");
  EXPECT_EQ(dialog.m_strOptimizationLevel, "HIGH");
  EXPECT_EQ(dialog.m_nK, 25);
  // The last method clicked was MW, whose index is 4. The weight option is 0 because the power was
  // clicked after the file, and the map flag is 0 because one click turned off a box that starts
  // checked.
  EXPECT_EQ(dialog.m_nMethodIndex, 4);
  EXPECT_EQ(dialog.m_nWeightPower, 0);
  EXPECT_DOUBLE_EQ(dialog.m_dP, 2.0);
  EXPECT_EQ(dialog.m_bDrawMap, 0);
  EXPECT_EQ(dialog.m_bSaveDA, 0);
}

TEST(PartialTransferCommand, ReportAndMapOfTheBestTransfers) {
  OpenedPair p;
  StartedApp& s = p.s;
  s.ui.QueueDialog(Choose(0, 1));
  s.frame.RunCommand(cmd::kHgtPartialTransfer);
  // Two windows for the opened matrices, then the report, then the map. The test stops here on
  // another count because the titles are read by position next.
  ASSERT_EQ(Titles(s).size(), 4u) << s.ui.Messages().size();
  EXPECT_EQ(Titles(s)[2], "Fitting_Statistics_TLG1");
  EXPECT_EQ(Titles(s)[3], "Species_Tree_with_Gene_Transfers1");
  const std::vector<CKauri14Doc*> docs = Results(s);
  ASSERT_EQ(docs.size(), 2u);
  CKauri14Doc& report = *docs[0];
  CKauri14Doc& map = *docs[1];
  EXPECT_EQ(report.m_nKind, kKindPartialTransferReport);
  EXPECT_EQ(report.m_nStatus, 1);
  EXPECT_EQ(report.m_nObjects, 6);
  // An unrooted binary tree with n leaves has 2n-3 edges, 9 for n = 6. Each edge takes two entries
  // of the vertex array, so the ninth lies at 16 and 17, and the root's ends A and B are expected
  // in swapped order, 17 and 16.
  EXPECT_EQ(report.m_nEdges, 9);
  EXPECT_GT(report.m_nTopologyDistance, 0);
  EXPECT_EQ(report.m_nK, 3);
  EXPECT_EQ(report.m_strOptimizationLevel, "HIGH");
  // The root edge is the species tree's last edge.
  EXPECT_EQ(report.m_nRootEdgeA, (*report.m_pEdgeVertices)[17]);
  EXPECT_EQ(report.m_nRootEdgeB, (*report.m_pEdgeVertices)[16]);

  const std::string text = ReportText(report);
  for (const char* line : {"Input File for Species tree data:  ", "Input File for Gene Tree data:  ",
                           "Optimization level:  HIGH", "Number of objects n = 6",
                           "Reconstruction method: Neighbor Joining", "User has chosen to represent 3 transfers",
                           "Added reticulations (supplementary edges) representing partial horizontal gene transfers"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  for (int m = 1; m <= 3; ++m) {
    const TransferRecord& r = (*report.m_pTransfers)[static_cast<std::size_t>(m) - 1];
    EXPECT_NE(text.find("    " + std::to_string(m) + "\t("), std::string::npos);
    char sum[32];
    // The record's sum is formatted here with the report's six decimals, so the comparison is with
    // the stored value and needs no fixed number. The records count from 0 and the printed
    // transfers from 1.
    std::snprintf(sum, sizeof sum, "\t  %f \n", r.leastSquares);
    EXPECT_NE(text.find(sum), std::string::npos) << sum;
    if (m > 1) {
      // The transfers are listed from the smallest sum of squares upwards; equal sums are allowed.
      // The first one has no predecessor to compare with.
      EXPECT_LE((*report.m_pTransfers)[m - 2].leastSquares, r.leastSquares);
    }
  }

  // The map: the species tree with one arrow per transfer, the "ROOT" label, no supports.
  EXPECT_EQ(map.m_nKind, kKindTransferMap);
  EXPECT_EQ(map.m_nK, 3);
  EXPECT_EQ(map.m_nRootEdgeA, report.m_nRootEdgeA);
  EXPECT_EQ(map.m_nRootEdgeB, report.m_nRootEdgeB);
  // Compares pointers: the map and the report share one array of records instead of holding equal
  // copies.
  EXPECT_EQ(map.m_pTransfers, report.m_pTransfers);
  FixedTextMeasurer measurer;
  // The arrows and labels come into being with the layout, so the elements can be counted only
  // after it.
  ASSERT_TRUE(map.LayOutMap(measurer, Rect{0, 0, 800, 600}));
  EXPECT_EQ(map.Elements().TransferElements().size(), 3u);
  int root = 0;
  for (const CElement* e : map.Elements().LabelElements())
    root += dynamic_cast<const CNumero*>(e)->GetText() == "ROOT" ? 1 : 0;
  EXPECT_EQ(root, 1);
  RecordingSurface surface;
  map.DrawElements(surface, map.m_dFitScale);
  EXPECT_FALSE(surface.PrimitivesOf(PrimitiveKind::Polygon).empty());  // the arrow heads
}

TEST(PartialTransferCommand, DataChecksRefuseWithTheirMessages) {
  const std::string five = "5\na 0 1 2 3 4\nb 1 0 2 3 4\nc 2 2 0 3 4\nd 3 3 3 0 4\ne 4 4 4 4 0\n";
  std::string renamed = kGene;
  // The new names here and in the next edit are as long as "Taxus", so the values of the row keep
  // their columns.
  renamed.replace(renamed.find("Taxus"), 5, "Tilia");
  std::string twice = kGene;
  twice.replace(twice.find("Taxus"), 5, "Pinus");
  std::string missing = kGene;
  // "Agathis" and its three spaces take 10 characters, so the offset leads to the row's first
  // value. Four characters replace four, which keeps the row's width; the negative value below is
  // placed in the same way.
  missing.replace(missing.find("Agathis   3.60") + 10, 4, " -99");  // the lower triangle is read
  std::string negative = kGene;
  negative.replace(negative.find("Wollemia  2.40") + 10, 4, "-2.4");
  std::string speciesTwice = kSpecies;
  speciesTwice.replace(speciesTwice.find("Taxus"), 5, "Agathis");
  struct Case {
    const char* what;
    std::string gene;
    std::string message;
    // A case without a fifth entry gets the ordinary species matrix, so just the case that damages
    // the species data names one.
    std::string species = kSpecies;
  };
  const std::string reordered = kSpeciesReordered;
  const Case cases[] = {
      {"sizes", five, "The size of species and gene data are different"},
      {"a name missing", renamed, "Object names are different for species and gene data"},
      {"a gene name twice", twice, "The name \"Pinus\" occurs more than once in the gene data"},
      {"a species name twice", kGene, "The name \"Agathis\" occurs more than once in the species data", speciesTwice},
      {"missing value", missing, "missing (-99) or negative value"},
      {"negative value", negative, "missing (-99) or negative value"},
      {"same topology", kSpecies, "The topologies of the Species and Gene trees are identical. No Horizontal Gene "
                                  "Transfers are indicated"},
      {"same topology, rows in another order", reordered,
       "The topologies of the Species and Gene trees are identical. No Horizontal Gene Transfers are indicated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new application for each case, so that the windows and the run counter start from the same
    // state.
    OpenedPair p(c.species, c.gene);
    p.s.ui.QueueDialog(Choose(0, 1));
    const std::size_t before = p.s.ui.Messages().size();
    p.s.frame.RunCommand(cmd::kHgtPartialTransfer);
    ASSERT_EQ(p.s.ui.Messages().size(), before + 1) << (p.s.ui.Messages().empty() ? "" : p.s.ui.Messages().back().text);
    EXPECT_NE(p.s.ui.Messages().back().text.find(c.message), std::string::npos) << p.s.ui.Messages().back().text;
    EXPECT_EQ(Titles(p.s).size(), 2u);  // no statistics window, no map window
    // A refused run still counts: the data are checked after the dialog has been accepted, within
    // the run.
    EXPECT_EQ(p.s.app.m_nPartialTransferRuns, 1);
  }
  // One matrix open: the command says so and no dialog opens.
  TempFolder folder;
  StartedApp s;
  s.FileOpen(folder.Write("species.phy", kSpecies));
  s.frame.RunCommand(cmd::kHgtPartialTransfer);
  EXPECT_EQ(s.ui.Messages().back().text, "You have to open at least two distance files before this operation");
  EXPECT_TRUE(s.ui.Dialogs().empty());
}

TEST(PartialTransferCommand, KIsCappedAndLoweredToTheCandidatesFound) {
  // Six species: Kmax = (2n-3)(n-2) = 36; a binary tree of 6 leaves has 4 (n-2)(n-3) = 48 ordered
  // pairs of edges without a shared vertex, so K = 36 is delivered whole.
  OpenedPair p;
  // The dialog takes 500 without refusing it; the limit of 36 shows in the result's K.
  p.s.ui.QueueDialog(Choose(0, 1, 0, "500"));
  p.s.frame.RunCommand(cmd::kHgtPartialTransfer);
  const std::vector<CKauri14Doc*> docs = Results(p.s);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]->m_nK, 36);
  EXPECT_EQ(docs[0]->m_strOptimizationLevel, "NONE");
  EXPECT_EQ(docs[1]->Elements().TransferElements().size(), 0u);  // laid out at its first paint
}

// The species tree by MW with weights (1/D)^p, on the examples: it is built in the rooted run
// mode, the auxiliary root 10000 from every species. With p = 100 the root's weights lie about
// 1e493 below the others, beyond any unit of the doubles: the run is refused, and says why.
TEST(PartialTransferCommand, SpeciesTreeByMwWithWeightsFarApartIsBuiltOrRefused) {
  constexpr int kGlobal = CDialog_HGT::kMwGlobal, kLocal = CDialog_HGT::kMwLocal;
  // (With p = 80 and the global option the two trees have the same topology, and the run stops
  // before the rooted tree.)
  const struct {
    const char* p;
    int option;
    bool refused;
  } cases[] = {{"100", kGlobal, true}, {"100", kLocal, true}, {"-100", kGlobal, true},
               {"80", kLocal, false},  {"12", kGlobal, false}, {"12", kLocal, false}};
  for (const auto& c : cases) {
    {
      const int option = c.option;
      SCOPED_TRACE(::testing::Message() << "p = " << c.p << (option == kLocal ? ", local" : ", global"));
      StartedApp s;
      s.FileOpen(std::string(KAURI_SOURCE_DIR) + "/examples/sample.phy");
      s.FileOpen(std::string(KAURI_SOURCE_DIR) + "/examples/gene.phy");
      // Drops what was recorded while the files were opened, so that the message counts below
      // start at zero.
      s.ui.Clear();
      const char* p = c.p;
      s.ui.QueueDialog([=](Dialog& d) {
        d.UserSelected(Hgt::kSpeciesFile, 0);
        d.UserSelected(Hgt::kGeneFile, 1);
        // The method comes first because the MW options and the power field are disabled under
        // Neighbor Joining.
        d.UserClicked(Hgt::kMethodMw);
        d.UserClicked(option);
        d.UserEdited(Hgt::kP, p);
        d.UserClicked(kIdOk);
      });
      s.frame.RunCommand(cmd::kHgtPartialTransfer);
      // A refused run leaves a result document too. It carries status -1 and opens without a map,
      // so the pointer must be set in both kinds of case.
      ASSERT_NE(s.app.m_pResultDoc, nullptr);
      const CKauri14Doc& report = *s.app.m_pResultDoc;
      if (c.refused) {
        EXPECT_EQ(report.m_nStatus, -1);
        ASSERT_EQ(s.ui.Messages().size(), 1u);
        EXPECT_EQ(s.ui.Messages()[0].text, MwWeightsTooFarApart(std::stod(p)));
        EXPECT_EQ(Results(s).size(), 1u) << "a map opened for a refused run";
        continue;
      }
      EXPECT_TRUE(s.ui.Messages().empty()) << s.ui.Messages()[0].text;
      EXPECT_EQ(report.m_nStatus, 1);
      ASSERT_EQ(Results(s).size(), 2u);
      ASSERT_TRUE(report.m_pEdgeLengths);
      // A weight that overflowed or vanished would show here as an infinite or NaN length, even
      // though the run reports success.
      for (int k = 0; k < report.m_nEdges; ++k) EXPECT_TRUE(std::isfinite((*report.m_pEdgeLengths)[k])) << k;
      EXPECT_EQ(ReportText(report).find("nan"), std::string::npos);
    }
  }
}

TEST(PartialTransferCommand, ReportAndMapAreSavedAndReopened) {
  OpenedPair p;
  StartedApp& s = p.s;
  s.ui.QueueDialog(Choose(0, 1, 1));
  s.frame.RunCommand(cmd::kHgtPartialTransfer);
  const std::vector<CKauri14Doc*> docs = Results(s);
  ASSERT_EQ(docs.size(), 2u);
  FixedTextMeasurer measurer;
  // The map is laid out before it is saved, so that the reopened one has arrows to be compared
  // with at the end of the loop.
  ASSERT_TRUE(docs[1]->LayOutMap(measurer, Rect{0, 0, 800, 600}));
  for (CKauri14Doc* doc : docs) {
    SCOPED_TRACE(doc->m_nKind);
    const std::string path = p.folder.Path(doc->m_nKind == kKindTransferMap ? "map.kri" : "report.kri");
    ASSERT_TRUE(s.app.SaveDocument(*doc, path));
    ASSERT_TRUE(s.app.OpenDocumentFile(path));
    // The document just opened is the last in the application's list.
    const auto* back = dynamic_cast<const CKauri14Doc*>(s.app.Documents().back().get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_nKind, doc->m_nKind);
    EXPECT_EQ(back->m_nStatus, 1);
    EXPECT_EQ(back->m_nK, doc->m_nK);
    EXPECT_EQ(back->m_nRootEdgeA, doc->m_nRootEdgeA);
    EXPECT_EQ(back->m_nRootEdgeB, doc->m_nRootEdgeB);
    EXPECT_EQ(back->m_strOptimizationLevel, "LOW");
    // Nine edges take 18 entries. The array in memory may be longer than the tree, but the
    // reopened one must hold exactly these 18.
    EXPECT_EQ(*back->m_pEdgeVertices, std::vector<std::int32_t>(doc->m_pEdgeVertices->begin(),
                                                                doc->m_pEdgeVertices->begin() + 18));
    for (int r = 0; r < doc->m_nK; ++r) {
      const TransferRecord& x = (*doc->m_pTransfers)[static_cast<std::size_t>(r)];
      const TransferRecord& y = (*back->m_pTransfers)[static_cast<std::size_t>(r)];
      EXPECT_EQ(y.edgeA1, x.edgeA1);
      EXPECT_EQ(y.edgeB2, x.edgeB2);
      // Compared without a tolerance: saving must keep every bit of the doubles, not a rounded
      // decimal form.
      EXPECT_EQ(y.leastSquares, x.leastSquares);
      EXPECT_EQ(y.criterion, x.criterion);
      EXPECT_EQ(y.relativeB, x.relativeB);
    }
    if (doc->m_nKind == kKindPartialTransferReport) {
      // The saved form keeps no gene file name; the rest of the report reads the same.
      const std::string was = ReportText(*doc), is = ReportText(*back);
      // The input file lines come before "Optimization level", so cutting both texts there leaves
      // the missing gene name out of the comparison.
      EXPECT_EQ(is.substr(is.find("Optimization level")), was.substr(was.find("Optimization level")));
    } else {
      EXPECT_EQ(back->Elements().TransferElements().size(), doc->Elements().TransferElements().size());
    }
  }
}

}  // namespace
}  // namespace kauri
