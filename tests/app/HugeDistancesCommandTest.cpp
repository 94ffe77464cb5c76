// The transfer commands on matrices whose distances are near the top of the double range, read
// through the application's reader: a run whose numbers overflow ends at once with its message
// and opens no window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "TransferTestUtil.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT.h"
#include "app/Dialog_HGT_Complete.h"

namespace kauri {
namespace {

using testing::kGene;
using testing::kSpecies;
using testing::Results;
using testing::StartedApp;
using testing::TempFolder;
using testing::Titles;

constexpr const char* kTooLarge = "the distances are too large to be computed";

// The six species of the command tests, every two `value` apart.
std::string EqualMatrix(const std::string& value) {
  const char* names[] = {"Agathis", "Wollemia", "Araucaria", "Podocarp", "Pinus", "Taxus"};
  std::string text = "6\n";
  for (int i = 0; i < 6; ++i) {
    std::string name = names[i];
    name.resize(10, ' ');
    text += name;
    for (int j = 0; j < 6; ++j) text += (i == j ? "0" : value) + (j < 5 ? " " : "\n");
  }
  return text;
}

// The last message, or "" when none was shown.
std::string LastMessage(const StartedApp& s) { return s.ui.Messages().empty() ? "" : s.ui.Messages().back().text; }

TEST(HugeDistancesCommand, TheCompleteTransferEndsWithTheMessage) {
  using Dlg = CDialog_HGT_Complete;
  for (const char* value : {"3e307", "1e308"}) {
    for (bool hugeGene : {false, true}) {
      for (int criterion : {0, 1}) {
        for (int scenario : {0, 1}) {
          for (int roots : {0, 1, 2}) {
            SCOPED_TRACE(std::string(value) + (hugeGene ? " gene" : " species") + " criterion " +
                         std::to_string(criterion) + " scenario " + std::to_string(scenario) + " roots " +
                         std::to_string(roots));
            TempFolder folder;
            StartedApp s;
            s.FileOpen(folder.Write("species.phy", hugeGene ? std::string(kSpecies) : EqualMatrix(value)));
            s.FileOpen(folder.Write("gene.phy", hugeGene ? EqualMatrix(value) : std::string(kGene)));
            ASSERT_EQ(Titles(s).size(), 2u) << LastMessage(s);
            s.ui.QueueDialog([=](Dialog& d) {
              d.UserSelected(Dlg::kSpeciesFile, 0);
              d.UserSelected(Dlg::kGeneFile, 1);
              d.UserClicked(criterion == 0 ? Dlg::kRobinsonFoulds : Dlg::kLeastSquares);
              d.UserClicked(scenario == 0 ? Dlg::kUnique : Dlg::kMultiple);
              if (roots == 1) d.UserClicked(Dlg::kSpeciesRoot);
              if (roots == 2) d.UserClicked(Dlg::kGeneRoot);
              d.UserClicked(kIdOk);
            });
            // Root choices, should the run get so far.
            s.ui.QueueDialog(RecordingUi::PressOk());
            s.frame.RunCommand(cmd::kHgtCompleteTransfer);
            EXPECT_NE(LastMessage(s).find(kTooLarge), std::string::npos) << LastMessage(s);
            for (const CKauri14Doc* d : Results(s)) EXPECT_EQ(d->m_nStatus, -1);
            EXPECT_EQ(Titles(s).size(), 2u) << "a window was opened";
          }
        }
      }
    }
  }
}

TEST(HugeDistancesCommand, ThePartialTransferEndsWithTheMessage) {
  using Hgt = CDialog_HGT;
  for (const char* value : {"3e307", "1e308"}) {
    for (bool hugeGene : {false, true}) {
      for (int level : {0, 1}) {
        SCOPED_TRACE(std::string(value) + (hugeGene ? " gene" : " species") + " level " + std::to_string(level));
        TempFolder folder;
        StartedApp s;
        s.FileOpen(folder.Write("species.phy", hugeGene ? std::string(kSpecies) : EqualMatrix(value)));
        s.FileOpen(folder.Write("gene.phy", hugeGene ? EqualMatrix(value) : std::string(kGene)));
        s.ui.QueueDialog([=](Dialog& d) {
          d.UserSelected(Hgt::kSpeciesFile, 0);
          d.UserSelected(Hgt::kGeneFile, 1);
          d.UserSelected(Hgt::kOptimizationLevel, level);
          d.UserClicked(kIdOk);
        });
        s.frame.RunCommand(cmd::kHgtPartialTransfer);
        // With huge species data the species tree is the engine's, built on scaled distances, and
        // its lengths are fitted to the gene data: a result, unless its path lengths overflow. Every
        // number of a result is then finite: the transfers it lists and the tree they are drawn on.
        if (!hugeGene && !Results(s).empty() && Results(s).front()->m_nStatus == 1) {
          const CKauri14Doc& report = *Results(s).front();
          ASSERT_TRUE(report.m_pTransfers);
          ASSERT_GE(report.m_nK, 1);
          ASSERT_LE(static_cast<std::size_t>(report.m_nK), report.m_pTransfers->size());
          for (int m = 0; m < report.m_nK; ++m) {
            SCOPED_TRACE("transfer " + std::to_string(m + 1));
            const TransferRecord& r = (*report.m_pTransfers)[static_cast<std::size_t>(m)];
            EXPECT_TRUE(std::isfinite(r.leastSquares)) << r.leastSquares;
            EXPECT_TRUE(std::isfinite(r.lengthA)) << r.lengthA;
            EXPECT_TRUE(std::isfinite(r.lengthB)) << r.lengthB;
            for (double l : r.treeLengths) EXPECT_TRUE(std::isfinite(l)) << l;
          }
          ASSERT_TRUE(report.m_pEdgeLengths);
          for (double l : *report.m_pEdgeLengths) EXPECT_TRUE(std::isfinite(l)) << l;
          continue;
        }
        EXPECT_NE(LastMessage(s).find(kTooLarge), std::string::npos) << LastMessage(s);
        for (const CKauri14Doc* d : Results(s)) EXPECT_EQ(d->m_nStatus, -1);
        EXPECT_EQ(Titles(s).size(), 2u) << "a window was opened";
      }
    }
  }
}

}  // namespace
}  // namespace kauri
