// The transfer commands on the six species of the command tests with every distance multiplied by a
// factor, as a user would open them: the same transfers as on the matrices as given, with the
// sums, criteria and lengths of the report and the trees, and the fit statistics the document
// saves, in the user's unit. Then either matrix alone in another unit, against the pair as given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "AppTestUtil.h"
#include "TransferTestUtil.h"
#include "app/CommandIds.h"
#include "app/Dialog_HGT.h"
#include "app/Dialog_HGT_Complete.h"
#include "app/Kauri14Doc.h"
#include "app/ResultReport.h"

namespace kauri {
namespace {

using testing::kGene;
using testing::kSpecies;
using testing::Results;
using testing::StartedApp;
using testing::TempFolder;

struct CommandRun {
  int status = 0, K = 0;
  int startingDistance = 0;  // the Robinson and Foulds distance of the two trees before the search
  std::vector<TransferRecord> records;
  std::vector<std::int32_t> edgeVertices;  // the species tree of the report
  std::vector<double> edgeLengths;
  std::string report;
  std::vector<std::string> messages;
  FitStatistics stats, reopenedStats;  // the report's, and those of its saved copy opened again
};

// The command on the two matrix texts.
CommandRun RunOn(const std::string& species, const std::string& gene, int command, const DialogScript& script,
                 int rootWindows) {
  TempFolder folder;
  StartedApp s;
  s.FileOpen(folder.Write("species.phy", species));
  s.FileOpen(folder.Write("gene.phy", gene));
  s.ui.QueueDialog(script);
  for (int k = 0; k < rootWindows; ++k) s.ui.QueueDialog(RecordingUi::PressOk());
  s.frame.RunCommand(command);
  CommandRun run;
  run.messages = s.ui.MessageTexts();
  const std::vector<CKauri14Doc*> docs = Results(s);
  if (docs.empty()) return run;
  CKauri14Doc& report = *docs.front();
  run.status = report.m_nStatus;
  run.K = report.m_nK;
  run.startingDistance = report.m_nTopologyDistance;
  if (report.m_pTransfers) run.records = *report.m_pTransfers;
  const std::size_t edges = report.m_nEdges > 0 ? static_cast<std::size_t>(report.m_nEdges) : 0;
  if (report.m_pEdgeVertices && report.m_pEdgeVertices->size() >= 2 * edges)
    run.edgeVertices.assign(report.m_pEdgeVertices->begin(), report.m_pEdgeVertices->begin() + 2 * edges);
  if (report.m_pEdgeLengths && report.m_pEdgeLengths->size() >= edges)
    run.edgeLengths.assign(report.m_pEdgeLengths->begin(), report.m_pEdgeLengths->begin() + edges);
  run.report = ReportText(report);
  run.stats = report.m_stats;
  const std::string saved = folder.Path("report.kri");
  if (s.app.SaveDocument(report, saved) && s.app.OpenDocumentFile(saved)) {
    if (const auto* back = dynamic_cast<const CKauri14Doc*>(s.app.Documents().back().get())) run.reopenedStats = back->m_stats;
  }
  return run;
}

// The command on the six species with every distance multiplied by `factor`.
CommandRun RunCommand(double factor, int command, const DialogScript& script, int rootWindows) {
  return RunOn(testing::MatrixTimes(kSpecies, factor), testing::MatrixTimes(kGene, factor), command, script,
               rootWindows);
}

// The factors of the data. From 1e-5 down the document's trees come out right only in the run's
// unit: built in the user's, the trees compare as identical or the transfers go to other places.
const double kFactors[] = {1e-3, 1e-5, 1e-7, 1e-100, 1e6, 1e100};

std::vector<double> Values(const FitStatistics& s) {
  return {s.leastSquares, s.meanDeviation, s.maxDeviation, s.totalLength};
}

std::string FactorText(double factor) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", factor);
  return text;
}

// A sum as the report prints it (at 1e100 times the data, some 140 characters).
std::string Sum(double value) {
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "  %f ", value)) + 1, '\0');
  std::snprintf(text.data(), text.size(), "  %f ", value);
  text.pop_back();
  return text;
}

// b at `factor` times the data against a: the transfers of a, their sums by the factor squared,
// and the report lists each sum as the record holds it.
void ExpectSameTransfers(const CommandRun& a, const CommandRun& b, double factor) {
  ASSERT_EQ(b.status, 1) << (b.messages.empty() ? "" : b.messages.back());
  ASSERT_EQ(b.K, a.K);
  for (int m = 0; m < a.K; ++m) {
    const TransferRecord &x = a.records[static_cast<std::size_t>(m)], &y = b.records[static_cast<std::size_t>(m)];
    EXPECT_EQ(y.rfDistance, x.rfDistance) << "transfer " << m + 1;
    EXPECT_NEAR(y.leastSquares / (factor * factor), x.leastSquares, 2e-3 * x.leastSquares + 1e-9) << m + 1;
    EXPECT_NE(b.report.find(Sum(y.leastSquares)), std::string::npos) << Sum(y.leastSquares);
  }
}

// The report's transfer lines without their sums: the edges named and the node moved.
std::vector<std::string> TransferLines(const CommandRun& r) {
  std::vector<std::string> lines;
  std::istringstream in(r.report);
  for (std::string line; std::getline(in, line);) {
    if (line.find("-->") == std::string::npos) continue;
    const std::size_t m = lines.size();
    if (m < r.records.size()) {
      const std::string sum = Sum(r.records[m].leastSquares);
      const std::size_t at = line.find(sum);
      if (at != std::string::npos) line.erase(at, sum.size());
    }
    lines.push_back(line);
  }
  return lines;
}

// Units in which moves as good as each other (a move and its reverse) once came out otherwise,
// besides those of the table above.
const double kMoveFactors[] = {1e-2, 0.1, 0.5, 2.0, 3.0, 10.0, 100.0, 1e3, 1e12};

// The complete command's dialog: the two files, the criterion and, when asked, both roots.
DialogScript CompleteScript(int criterion, bool roots) {
  using Dlg = CDialog_HGT_Complete;
  return [=](Dialog& d) {
    d.UserSelected(Dlg::kSpeciesFile, 0);
    d.UserSelected(Dlg::kGeneFile, 1);
    d.UserClicked(criterion == 0 ? Dlg::kRobinsonFoulds : Dlg::kLeastSquares);
    if (roots) {
      d.UserClicked(Dlg::kSpeciesRoot);
      d.UserClicked(Dlg::kGeneRoot);
    }
    d.UserClicked(kIdOk);
  };
}

TEST(TransferUnitsCommand, CompleteTransfersOfTheSixSpeciesInOtherUnits) {
  for (int criterion : {0, 1}) {
    for (bool roots : {false, true}) {
      const DialogScript script = CompleteScript(criterion, roots);
      const CommandRun a = RunCommand(1.0, cmd::kHgtCompleteTransfer, script, roots ? 2 : 0);
      ASSERT_EQ(a.status, 1);
      ASSERT_GT(a.K, 0);
      std::vector<double> factors(std::begin(kFactors), std::end(kFactors));
      factors.insert(factors.end(), std::begin(kMoveFactors), std::end(kMoveFactors));
      for (double factor : factors) {
        SCOPED_TRACE("criterion " + std::to_string(criterion) + (roots ? ", both roots" : "") + ", factor " +
                     FactorText(factor));
        const CommandRun b = RunCommand(factor, cmd::kHgtCompleteTransfer, script, roots ? 2 : 0);
        ExpectSameTransfers(a, b, factor);
        if (b.status != 1 || b.K != a.K) continue;
        // The same edges, named alike, and the same nodes moved.
        EXPECT_EQ(TransferLines(b), TransferLines(a));
        for (int m = 0; m < a.K; ++m) {
          const TransferRecord &x = a.records[static_cast<std::size_t>(m)], &y = b.records[static_cast<std::size_t>(m)];
          EXPECT_EQ(std::make_tuple(y.edgeA1, y.edgeA2, y.edgeB1, y.edgeB2), std::make_tuple(x.edgeA1, x.edgeA2, x.edgeB1, x.edgeB2))
              << "transfer " << m + 1;
          // A sum that is 0 but for rounding is 0 in every unit, and the report says so.
          EXPECT_EQ(y.leastSquares == 0.0, x.leastSquares == 0.0) << "transfer " << m + 1;
        }
        // The starting tree in the user's unit.
        const std::vector<double>& x = a.records[0].treeLengths;
        const std::vector<double>& y = b.records[0].treeLengths;
        ASSERT_EQ(y.size(), x.size());
        // The root leaf's edge (10 of the run's unit and a fitted part) is not in proportion.
        for (std::size_t e = 0; e < x.size(); ++e) {
          if (x[e] < 5.0) {
            EXPECT_NEAR(y[e] / factor, x[e], 2e-3 * x[e] + 1e-3) << "edge " << e + 1;
          }
        }
      }
    }
  }
}

TEST(TransferUnitsCommand, PartialTransfersOfTheSixSpeciesInOtherUnits) {
  using Hgt = CDialog_HGT;
  for (int level : {0, 3}) {
    auto script = [=](Dialog& d) {
      d.UserSelected(Hgt::kSpeciesFile, 0);
      d.UserSelected(Hgt::kGeneFile, 1);
      d.UserSelected(Hgt::kOptimizationLevel, level);
      d.UserEdited(Hgt::kK, "5");
      d.UserClicked(kIdOk);
    };
    const CommandRun a = RunCommand(1.0, cmd::kHgtPartialTransfer, script, 0);
    ASSERT_EQ(a.status, 1);
    for (double factor : kFactors) {
      SCOPED_TRACE("level " + std::to_string(level) + ", factor " + FactorText(factor));
      const CommandRun b = RunCommand(factor, cmd::kHgtPartialTransfer, script, 0);
      ExpectSameTransfers(a, b, factor);
      for (int m = 0; m < a.K; ++m) {
        const TransferRecord &x = a.records[static_cast<std::size_t>(m)], &y = b.records[static_cast<std::size_t>(m)];
        EXPECT_EQ(std::vector<int>({y.edgeA1, y.edgeA2, y.edgeB1, y.edgeB2}),
                  std::vector<int>({x.edgeA1, x.edgeA2, x.edgeB1, x.edgeB2}));
        EXPECT_NEAR(y.lengthA / factor, x.lengthA, 2e-3 * x.lengthA + 1e-4);
        EXPECT_NEAR(y.attachB / factor, x.attachB, 2e-3 * x.attachB + 1e-4);
      }
    }
  }
}

// The fit statistics of the species tree on data at 2^k times: the run computes them in its unit,
// where these data are one and the same, and the document holds, saves and reopens them in the
// user's unit, a sum by 2^2k and the deviations and the total length by 2^k.
TEST(TransferUnitsCommand, FitStatisticsAreHeldAndSavedInTheUsersUnit) {
  auto partial = [](Dialog& d) {
    d.UserSelected(CDialog_HGT::kSpeciesFile, 0);
    d.UserSelected(CDialog_HGT::kGeneFile, 1);
    d.UserClicked(kIdOk);
  };
  auto complete = [](Dialog& d) {
    d.UserSelected(CDialog_HGT_Complete::kSpeciesFile, 0);
    d.UserSelected(CDialog_HGT_Complete::kGeneFile, 1);
    d.UserClicked(kIdOk);
  };
  const struct {
    const char* name;
    int command;
    DialogScript script;
  } commands[] = {{"partial", cmd::kHgtPartialTransfer, partial}, {"complete", cmd::kHgtCompleteTransfer, complete}};
  for (const auto& [name, command, script] : commands) {
    const CommandRun a = RunCommand(std::ldexp(1.0, -20), command, script, 0);
    ASSERT_EQ(a.status, 1) << (a.messages.empty() ? "" : a.messages.back());
    ASSERT_GT(a.stats.leastSquares, 0.0);
    ASSERT_GT(a.stats.maxDeviation, 0.0);
    for (int k : {-40, 20, 300}) {
      SCOPED_TRACE(std::string(name) + ", factor 2^" + std::to_string(k));
      const CommandRun b = RunCommand(std::ldexp(1.0, k), command, script, 0);
      ASSERT_EQ(b.status, 1) << (b.messages.empty() ? "" : b.messages.back());
      const int e = k + 20;
      const FitStatistics& x = a.stats;
      EXPECT_EQ(Values(b.stats), (std::vector<double>{std::ldexp(x.leastSquares, 2 * e), std::ldexp(x.meanDeviation, e),
                                                      std::ldexp(x.maxDeviation, e), std::ldexp(x.totalLength, e)}));
      EXPECT_EQ(Values(b.reopenedStats), Values(b.stats));
    }
  }
}

std::string Example(const char* name) {
  std::ifstream in(std::string(KAURI_SOURCE_DIR) + "/examples/" + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DialogScript PartialScript(int level) {
  using Hgt = CDialog_HGT;
  return [=](Dialog& d) {
    d.UserSelected(Hgt::kSpeciesFile, 0);
    d.UserSelected(Hgt::kGeneFile, 1);
    d.UserSelected(Hgt::kOptimizationLevel, level);
    d.UserEdited(Hgt::kK, "5");
    d.UserClicked(kIdOk);
  };
}

struct TransferCommand {
  const char* name;
  int command;
  DialogScript script;
  int rootWindows;
};

// y against x, lengths found on the gene data at `factor` times (x at 1): the species tree is the
// species data's, its lengths are refitted to the gene data from the species tree's own. A length
// at the floor of 0.00002 and the root leaf's edge (10 and a fitted part) hold in the run's unit:
// they are not in proportion.
void ExpectLengthsTimes(const std::vector<double>& x, const std::vector<double>& y, double factor) {
  ASSERT_EQ(y.size(), x.size());
  for (std::size_t e = 0; e < x.size(); ++e) {
    if (x[e] > 0.000021 && x[e] < 5.0) {
      EXPECT_NEAR(y[e] / factor, x[e], 1e-9 * x[e]) << "edge " << e + 1;
    }
  }
}

// The examples, either matrix alone at 10^-6, 10^-4, 10^4 and 10^6 times, the other as given: the
// trees start at the distance of the data as given, the species tree with its topology, its edge
// numbers, its root and its lengths in the gene data's unit, the gene tree as it was in that unit.
TEST(TransferUnitsCommand, EitherMatrixAloneInAnotherUnitStartsFromTheTreesOfTheExamples) {
  const std::string species = Example("sample.phy"), gene = Example("gene.phy");
  const TransferCommand commands[] = {
      {"complete, least squares", cmd::kHgtCompleteTransfer, CompleteScript(1, false), 0},
      {"complete, Robinson and Foulds, both roots", cmd::kHgtCompleteTransfer, CompleteScript(0, true), 2},
      {"partial", cmd::kHgtPartialTransfer, PartialScript(0), 0},
  };
  for (const TransferCommand& c : commands) {
    const CommandRun a = RunOn(species, gene, c.command, c.script, c.rootWindows);
    ASSERT_EQ(a.status, 1) << (a.messages.empty() ? "" : a.messages.back());
    ASSERT_EQ(a.startingDistance, 2);
    for (double factor : {1e-6, 1e-4, 1e4, 1e6}) {
      for (bool speciesAlone : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (speciesAlone ? ", species " : ", gene ") + FactorText(factor));
        const double geneFactor = speciesAlone ? 1.0 : factor;
        const CommandRun b =
            RunOn(testing::MatrixTimes(species, speciesAlone ? factor : 1.0), testing::MatrixTimes(gene, geneFactor),
                  c.command, c.script, c.rootWindows);
        ASSERT_EQ(b.status, 1) << (b.messages.empty() ? "" : b.messages.back());
        EXPECT_EQ(b.startingDistance, a.startingDistance);
        EXPECT_EQ(b.edgeVertices, a.edgeVertices);
        ExpectLengthsTimes(a.edgeLengths, b.edgeLengths, geneFactor);
        if (c.command != cmd::kHgtCompleteTransfer) continue;
        // Record 0: the starting species tree; the last record: the gene tree.
        for (const auto& [x, y] : {std::make_pair(&a.records.front(), &b.records.front()),
                                   std::make_pair(&a.records[static_cast<std::size_t>(a.K)],
                                                  &b.records[static_cast<std::size_t>(b.K)])}) {
          EXPECT_EQ(y->treeVertices, x->treeVertices);
          EXPECT_EQ(std::make_pair(y->rootEdgeA, y->rootEdgeB), std::make_pair(x->rootEdgeA, x->rootEdgeB));
          ExpectLengthsTimes(x->treeLengths, y->treeLengths, geneFactor);
        }
      }
    }
  }
}

// A pair whose matrices have their largest values in [1, 2) (the six species at 1/4, the examples
// at 4 times), either matrix alone at 2^-30 or 2^30 times: each matrix is computed in a unit of its
// own, where the run is the pair's own, so that the report lists the pair's transfers, with its
// Robinson and Foulds distances and its sums in the gene matrix's unit: the pair's own when the
// species matrix is the one scaled, at 2^-60 or 2^60 times when the gene matrix is.
TEST(TransferUnitsCommand, EitherMatrixAloneInAnotherUnitListsThePairsOwnTransfers) {
  const struct {
    const char* name;
    std::string species, gene;
  } pairs[] = {{"six species", testing::MatrixTimes(kSpecies, 0.25), testing::MatrixTimes(kGene, 0.25)},
               {"examples", testing::MatrixTimes(Example("sample.phy"), 4.0),
                testing::MatrixTimes(Example("gene.phy"), 4.0)}};
  const TransferCommand commands[] = {
      {"complete, Robinson and Foulds", cmd::kHgtCompleteTransfer, CompleteScript(0, false), 0},
      {"complete, least squares", cmd::kHgtCompleteTransfer, CompleteScript(1, false), 0},
      {"complete, least squares, both roots", cmd::kHgtCompleteTransfer, CompleteScript(1, true), 2},
      {"partial", cmd::kHgtPartialTransfer, PartialScript(0), 0},
      {"partial, medium", cmd::kHgtPartialTransfer, PartialScript(2), 0},
  };
  for (const auto& pair : pairs) {
    for (const TransferCommand& c : commands) {
      const CommandRun a = RunOn(pair.species, pair.gene, c.command, c.script, c.rootWindows);
      ASSERT_EQ(a.status, 1) << (a.messages.empty() ? "" : a.messages.back());
      ASSERT_GT(a.K, 0);
      for (int k : {-30, 30}) {
        for (bool speciesAlone : {true, false}) {
          SCOPED_TRACE(std::string(pair.name) + ", " + c.name + (speciesAlone ? ", species 2^" : ", gene 2^") +
                       std::to_string(k));
          const int g = speciesAlone ? 0 : k;
          const CommandRun b =
              RunOn(testing::MatrixTimes(pair.species, std::ldexp(1.0, speciesAlone ? k : 0)),
                    testing::MatrixTimes(pair.gene, std::ldexp(1.0, g)), c.command, c.script, c.rootWindows);
          ASSERT_EQ(b.status, 1) << (b.messages.empty() ? "" : b.messages.back());
          ASSERT_EQ(b.K, a.K);
          EXPECT_EQ(TransferLines(b), TransferLines(a));
          for (int m = 0; m < a.K; ++m) {
            const TransferRecord &x = a.records[static_cast<std::size_t>(m)], &y = b.records[static_cast<std::size_t>(m)];
            EXPECT_EQ(std::make_tuple(y.edgeA1, y.edgeA2, y.edgeB1, y.edgeB2, y.rfDistance),
                      std::make_tuple(x.edgeA1, x.edgeA2, x.edgeB1, x.edgeB2, x.rfDistance))
                << "transfer " << m + 1;
            EXPECT_EQ(y.leastSquares, std::ldexp(x.leastSquares, 2 * g)) << "transfer " << m + 1;
            EXPECT_NE(b.report.find(Sum(y.leastSquares)), std::string::npos) << Sum(y.leastSquares);
          }
          EXPECT_EQ(b.edgeVertices, a.edgeVertices);
          std::vector<double> lengths = a.edgeLengths;
          for (double& l : lengths) l = std::ldexp(l, g);
          EXPECT_EQ(b.edgeLengths, lengths);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kauri
