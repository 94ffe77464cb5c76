// Every stage of a replicate's computation looks at the run's window as it goes: once the user has
// pressed Cancel there, the stage stops with RunCancelled instead of running to its end, and the
// resampling leaves no replicate folder behind. A run that is not cancelled computes what a
// computation without a run computes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SequenceTestUtil.h"
#include "engine/EngineContext.h"
#include "engine/ProgressDlg.h"
#include "sequences/Resampling.h"
#include "sequences/SequencePipeline.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

// n related sequences of `sites` sites on one line each, named s1..sn, a tenth of them missing
// ('?') so that the estimation of missing bases has work.
std::string Related(int n, int sites, bool protein, unsigned seed = 11) {
  std::mt19937 rng(seed);
  const std::string letters = protein ? "ARNDCQEGHILKMFPSTWYV" : "ACGT";
  std::string root(static_cast<std::size_t>(sites), 'A');
  for (char& c : root) c = letters[rng() % letters.size()];
  std::string text = std::to_string(n) + " " + std::to_string(sites) + "\n";
  for (int i = 1; i <= n; ++i) {
    std::string s = root;
    for (char& c : s) {
      const unsigned x = rng() % 100;
      if (x < 10 * static_cast<unsigned>(i)) c = letters[rng() % letters.size()];
      else if (x >= 90 && !protein) c = '?';
    }
    text += 's';
    text += std::to_string(i);
    text += ' ';
    text += s;
    text += '\n';
  }
  return text;
}

// A run whose window the user has already cancelled, or not.
struct WatchedRun {
  explicit WatchedRun(bool cancelled) : context(ui) {
    dialog = CProgressDlg::Open(ui, "Computation in progress");
    context.progressDlg = dialog.get();
    if (cancelled) ui.CancelProgress();
  }
  RecordingUi ui;
  std::unique_ptr<CProgressDlg> dialog;
  EngineContext context;
};

// The text read into buffers, without a run.
AlignedSequences Read(const std::string& text, RecordingUi& ui, bool& nucleotide) {
  std::istringstream in(text);
  int n = 0, length = 0;
  AlignedSequences data;
  EXPECT_EQ(ReadSequenceCounts(in, n, length, ui), 0);
  EXPECT_TRUE(data.Allocate(n, length));
  CCalculDistances calc(ui, 1);
  nucleotide = true;
  EXPECT_EQ(calc.ReadPhylipSequences(in, data, n, length, nucleotide, kModelUncorrected, true), 0);
  return data;
}

// The upper triangle of a model's matrix from `data`, computed with `run` (or without one).
std::vector<double> Distances(AlignedSequences data, bool nucleotide, int model, int missing, int threads,
                              EngineContext* run) {
  RecordingUi ui;
  CCalculDistances calc(ui, threads, run);
  EXPECT_EQ(ComputeModelDistances(calc, data, data.n, data.length, model, nucleotide, missing, 0.5, -1.0, true), 0);
  std::vector<double> triangle;
  for (int i = 1; i <= data.n; ++i)
    for (int j = i + 1; j <= data.n; ++j) triangle.push_back(data.matrix[i][j]);
  return triangle;
}

// The replicate folders that the resampling made under `dir`.
int ReplicateFolders(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("kauri-replicates-", 0) == 0) ++count;
  return count;
}

class ScopedTempDir {
 public:
  explicit ScopedTempDir(const fs::path& dir) : dir_(dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    fs::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTempDir() {
    if (old_) setenv("TMPDIR", old_->c_str(), 1);
    else unsetenv("TMPDIR");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_;
  std::optional<std::string> old_;
};

// Four sequences of 20 000 sites: the reading, the resampling and the replicate file each pass
// several looks' worth of sites.
const std::string& Dna() {
  static const std::string text = Related(4, 20000, false);
  return text;
}

// A resampling run on `text`, its clock fixed.
struct Resampling {
  explicit Resampling(const std::string& text) : in(text) {
    run.settings.resample_input_name = "data.phy";
    run.settings.resample_input = &in;
    run.settings.resample_use_bootstrap = true;
    run.clock = [] { return 1000000000; };
  }
  std::istringstream in;
  ResampleRun run;
};

// The tree of 8 leaves ((1,2),(3,4)),((5,6),(7,8)) as an edge list.
const std::vector<std::int32_t> kTree8 = {9, 1, 9, 2, 10, 3, 10, 4, 11, 5, 11, 6, 12, 7, 12, 8, 13, 9, 13, 10, 14, 11, 14, 12, 13, 14};

TEST(CancelledStages, EveryStageOfAReplicateStopsAtTheCancel) {
  struct Stage {
    std::string name;
    std::function<void(EngineContext&)> run;
  };
  RecordingUi quiet;
  bool dna = true, protein = true;
  const AlignedSequences dnaData = Read(Dna(), quiet, dna);
  const AlignedSequences proteinData = Read(Related(4, 20000, true), quiet, protein);
  ASSERT_TRUE(dna);
  ASSERT_FALSE(protein);
  std::vector<Stage> stages = {
      {"reading the sequences",
       [](EngineContext& run) {
         std::istringstream in(Dna());
         int n = 0, length = 0;
         AlignedSequences data;
         ASSERT_EQ(ReadSequenceCounts(in, n, length, run.ui), 0);
         ASSERT_TRUE(data.Allocate(n, length));
         CCalculDistances calc(run.ui, 1, &run);
         bool nucleotide = true;
         (void)calc.ReadPhylipSequences(in, data, n, length, nucleotide, kModelUncorrected, true);
       }},
      {"reading the data to resample",
       [](EngineContext& run) {
         Resampling r(Dna());
         r.run.run = &run;
         (void)resample_setup(r.run);
       }},
      {"writing a replicate",
       [](EngineContext& run) {
         Resampling r(Dna());
         ASSERT_EQ(resample_setup(r.run), 0);
         r.run.run = &run;
         (void)resample_write_replicate(r.run);
       }},
      {"the split table",
       [](EngineContext& run) {
         SplitTable table;
         ComputeSplits(kTree8, table, 8, &run);
       }},
      {"counting the splits",
       [](EngineContext& run) {
         SplitTable table;
         ComputeSplits(kTree8, table, 8);
         std::vector<int> supports(14, 0);
         CountMatchingSplits(table, table, supports, 8, &run);
       }},
  };
  struct ModelCase {
    int model;
    int missing;
  };
  for (const ModelCase m : {ModelCase{kModelUncorrected, 1}, {kModelJukesCantor, 1}, {kModelJukesCantor, 0},
                            {kModelTajimaNei, 1}, {kModelKimura2p, 1}, {kModelKimura2p, 0}, {kModelTamura, 1},
                            {kModelJinNeiGamma, 1}, {kModelLogDet, 1}, {kModelF84, 1}, {kModelKimuraProtein, 1}}) {
    const bool onProteins = m.model == kModelKimuraProtein;
    stages.push_back({"model " + std::to_string(m.model) + (m.missing == 0 ? " estimating missing bases" : ""),
                      [&, m, onProteins](EngineContext& run) {
                        (void)Distances(onProteins ? proteinData : dnaData, !onProteins, m.model, m.missing, 1,
                                        &run);
                      }});
  }
  const fs::path temp = fs::temp_directory_path() / ("kauri-cancelled-stages-" + std::to_string(getpid()));
  const ScopedTempDir scoped(temp);
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    {
      WatchedRun going(false);
      EXPECT_NO_THROW(stage.run(going.context));
    }
    WatchedRun cancelled(true);
    EXPECT_THROW(stage.run(cancelled.context), RunCancelled);
    EXPECT_TRUE(cancelled.ui.Messages().empty());
    EXPECT_EQ(ReplicateFolders(temp), 0);
  }
}

TEST(CancelledStages, ARunThatGoesOnComputesWhatAComputationWithoutOneComputes) {
  RecordingUi quiet;
  bool nucleotide = true;
  const AlignedSequences data = Read(Related(40, 3000, false), quiet, nucleotide);
  for (const int model : {kModelJukesCantor, kModelKimura2p, kModelLogDet, kModelF84}) {
    for (const int missing : {0, 1}) {
      for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(model) + " missing " + std::to_string(missing) + " threads " +
                     std::to_string(threads));
        WatchedRun going(false);
        EXPECT_EQ(Distances(data, nucleotide, model, missing, threads, &going.context),
                  Distances(data, nucleotide, model, missing, threads, nullptr));
      }
    }
  }
}

}  // namespace
}  // namespace kauri
