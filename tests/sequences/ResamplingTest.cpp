/*
 * Checks the resampling of aligned sequences from the random generator up to the replicate file.
 * Runs are set up on a text in memory with a fixed clock, which fixes the seed and so lets whole
 * replicates be compared as text. The order of calls matters throughout: resample_setup reads the
 * data and makes the output file, a replicate is then written, rewound and read back, and the
 * output is reopened before the next one. Other tests check the sums of the drawn weights, the
 * line layout, the refusal of malformed data, and that the file disappears while the input stays
 * as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "SequenceTestUtil.h"
#include "sequences/Resampling.h"
#include "sequences/SequencePipeline.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

// Puts the seed back together from six base-64 digits, lowest first, by working down from the
// highest. For digits 13, 24, 22, 6, 0, 0 the steps give 6, then 6 * 64 + 22 = 406, then 26008,
// then 1664525.
std::uint32_t SeedValue(const ResampleSeed& s) {
  std::uint32_t v = 0;
  for (int i = 5; i >= 0; --i) v = v * 64 + static_cast<std::uint32_t>(s[i]);
  return v;
}

TEST(ResampleGenerator, FirstStatesFromFixedSeeds) {
  ResampleSeed s{};
  s[0] = 1;
  // From state 1 the next state is the multiplier itself, so this pins both the constant and the
  // division by 2^32. Nothing is added after the product.
  EXPECT_EQ(random_uniform(s), 1664525.0 / 4294967296.0);
  EXPECT_EQ(SeedValue(s), 1664525u);
  // The digit-by-digit product is the product modulo 2^32.
  std::uint32_t ref = 1664525u;
  for (int k = 0; k < 1000; ++k) {
    // Unsigned 32-bit arithmetic wraps by itself and so serves as the reference for the product
    // made on digits.
    ref *= 1664525u;
    const double u = random_uniform(s);
    ASSERT_EQ(SeedValue(s), ref);
    ASSERT_EQ(u, ref / 4294967296.0);
    // An odd state times the odd multiplier stays odd, so a series begun from an odd seed cannot
    // fall to 0 and stay there.
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  // An even clock is raised to the next odd number and an odd one is taken as it is, which keeps
  // the state from ever reaching 0.
  seed_from_clock(s, 1000000000);
  EXPECT_EQ(SeedValue(s), 1000000001u);
  seed_from_clock(s, 999999999);
  EXPECT_EQ(SeedValue(s), 999999999u);
  for (int d : s) {
    EXPECT_GE(d, 0);
    EXPECT_LT(d, 64);
  }
}

// A run on a text held in memory, with the clock fixed.
struct ScriptedRun {
  // The run holds a pointer to `in`, not a copy, and just one of the two methods is switched on.
  // The default clock gives seed 1000000001; the expected replicates below depend on it.
  explicit ScriptedRun(const std::string& text, bool jackknife = false, std::int64_t clock = 1000000000) : in(text) {
    run.settings.resample_input_name = "data.phy";
    run.settings.resample_input = &in;
    run.settings.resample_use_bootstrap = !jackknife;
    run.settings.resample_use_jackknife = jackknife;
    run.clock = [clock] { return clock; };
  }
  // Returns the whole text of the next replicate and leaves the output ready for another. A
  // failure comes back as text, so that the comparison in the caller prints the run's error.
  std::string Replicate() {
    if (resample_write_replicate(run) != 0) return "failed: " + run.error;
    std::stringstream s;
    s << run.RewindOutput().rdbuf();
    EXPECT_TRUE(run.ReopenOutput());
    return s.str();
  }
  // Declared before `run` so that it is destroyed after it: the run's pointer stays valid for the
  // run's whole life.
  std::istringstream in;
  ResampleRun run;
};

const std::string kData = "3 12\nalpha      ACGTACGTAC GT\nbeta       ACGTTCGTAC GA\ngamma      TCGTACGAAC GG\n";

TEST(Resampling, BootstrapAndJackknifeReplicatesFromAFixedSeed) {
  ScriptedRun boot(kData);
  ASSERT_EQ(resample_setup(boot.run), 0) << boot.run.error;
  EXPECT_EQ(boot.run.settings.resample_replicates, 10);
  EXPECT_EQ(boot.run.settings.resample_fraction, 1.0);
  // Whole columns are drawn and written in their original order. Here site 1 comes once, 4 once, 6
  // three times, 8 once, 9 twice, 10 and 11 once and 12 twice, 12 in all. The last column shows
  // it: T, A, G in the three species is site 12, and it stands there twice.
  EXPECT_EQ(boot.Replicate(),
            "    3    12\n"
            "alpha                ATCCCTAACG TT\n"
            "beta                 ATCCCTAACG AA\n"
            "gamma                TTCCCAAACG GG\n");
  // The series goes on with the next replicate.
  EXPECT_EQ(boot.Replicate(),
            "    3    12\n"
            "alpha                ACCCGTAAAC CC\n"
            "beta                 ACCCGTAAAC CC\n"
            "gamma                TCCCGAAAAC CC\n");

  ScriptedRun jack(kData, true);
  ASSERT_EQ(resample_setup(jack.run), 0);
  EXPECT_EQ(jack.run.settings.resample_fraction, 0.5);
  // Half of the 12 sites are kept, none twice, and the header announces 6 so that a reader of the
  // file gets the right length.
  EXPECT_EQ(jack.Replicate(),
            "    3     6\n"
            "alpha                ACGCGT\n"
            "beta                 ACGCGA\n"
            "gamma                TCGCGG\n");
  // Two runs set up within the same second draw the same series.
  ScriptedRun again(kData, true);
  ASSERT_EQ(resample_setup(again.run), 0);
  EXPECT_EQ(again.Replicate(), "    3     6\nalpha                ACGCGT\nbeta                 ACGCGA\ngamma                TCGCGG\n");
}

// Checks the weights directly, without writing a replicate. A site's weight is the number of times
// it is taken.
TEST(Resampling, DrawsKeepTheirShape) {
  std::string even = "2 40\na " + std::string(40, 'A') + "\nb " + std::string(40, 'C') + "\n";
  std::string odd = "2 41\na " + std::string(41, 'A') + "\nb " + std::string(41, 'C') + "\n";
  // Odd clocks only: an even one is raised to the next odd value and would repeat that seed.
  for (std::int64_t clock = 1; clock < 40; clock += 2) {
    SCOPED_TRACE(clock);
    ScriptedRun jack(even, true, clock);
    ASSERT_EQ(resample_setup(jack.run), 0);
    resample_draw_weights(jack.run);
    int sum = 0;
    for (int w : jack.run.data.replicate_weights) {
      EXPECT_LE(w, 1);
      sum += w;
    }
    // Half of 40 is whole, so each draw must keep exactly 20 sites.
    EXPECT_EQ(sum, 20);
    ScriptedRun jackOdd(odd, true, clock);
    ASSERT_EQ(resample_setup(jackOdd.run), 0);
    resample_draw_weights(jackOdd.run);
    sum = 0;
    for (int w : jackOdd.run.data.replicate_weights) sum += w;
    // Half of 41 is 20.5, so the number kept may fall on either side.
    EXPECT_TRUE(sum == 20 || sum == 21);
    ScriptedRun boot(odd, false, clock);
    ASSERT_EQ(resample_setup(boot.run), 0);
    resample_draw_weights(boot.run);
    sum = 0;
    for (int w : boot.run.data.replicate_weights) sum += w;
    // The bootstrap draws as many sites as there are, with repeats, so the weights add up to 41
    // whatever the seed.
    EXPECT_EQ(sum, 41);
  }
}

TEST(Resampling, ReplicateFileBlocks) {
  // 61 sites: a block of 60 in six groups, an empty line, a block of one site, an empty line.
  const std::string name20 = "abcdefghijklmnopqrst";
  // Each species has one letter throughout, so a bootstrap yields the same text for any draw and
  // the test looks at the layout alone. The 20-character name fills its field without padding.
  std::string text = "2 61\n" + name20 + " " + std::string(61, 'A') + "\nb " + std::string(61, 'C') + "\n";
  ScriptedRun r(text);
  ASSERT_EQ(resample_setup(r.run), 0);
  const std::string rep = r.Replicate();
  const std::string groups = "AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA";
  std::string cgroups = groups;
  for (char& c : cgroups)
    if (c == 'A') c = 'C';
  EXPECT_EQ(rep, "    2    61\n" + name20 + " " + groups + "\nb                    " + cgroups + "\n\n" +
                     std::string(20, ' ') + "A\n" + std::string(20, ' ') + "C\n\n");
  // 60 sites: one block, no empty line; a line of 30 sites ends with a blank.
  ScriptedRun sixty("2 30\na " + std::string(30, 'G') + "\nb " + std::string(30, 'T') + "\n");
  ASSERT_EQ(resample_setup(sixty.run), 0);
  // A blank follows each group of ten sites unless the line is full at 60, hence the blank at the
  // end here and none after the sixth group above.
  EXPECT_EQ(sixty.Replicate(), "    2    30\na                    GGGGGGGGGG GGGGGGGGGG GGGGGGGGGG \n"
                               "b                    TTTTTTTTTT TTTTTTTTTT TTTTTTTTTT \n");
}

TEST(Resampling, ReadingOfTheData) {
  // An empty `error` marks a row that must succeed; `rows` is then compared.
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> rows;  // on success
    std::string error;              // on failure
    bool nothingRead = false;       // refused before any species was read
  };
  // In the first row b reads ..GT.G; its points take A, C and A from the same sites of the first
  // species, giving ACGTAG. After a name of 20 characters the next character is passed over as the
  // separator even if it is a letter, so of AC just C is kept. Unlike the reader of distances,
  // this one raises lower case and asks for at least 2 species and 1 site.
  const std::vector<Case> cases = {
      {"digits and blanks ignored, lower case raised, '.' copies the first species",
       "2 6\r\na    1 acg tac\nb\t  2 ..G T.G\n", {"ACGTAC", "ACGTAG"}, ""},
      {"one empty line between blocks", "2 6\na ACG\nb ACG\n\nTTT\nGGG\n", {"ACGTTT", "ACGGGG"}, ""},
      {"surplus on a line ignored", "2 3\na ACGTT\nb ACGAA\n", {"ACG", "ACG"}, ""},
      {"20-character name followed by a site", "2 1\nabcdefghijklmnopqrstAC\nb  C\n", {"C", "C"}, ""},
      {"two empty lines put the next block out of alignment", "2 6\na ACG\nb ACG\n\n\nTTT\nGGG\n", {},
       "ERROR: sequences out of alignment at site 7 of species 2"},
      {"end of file where a name should begin", "2 3\na ACG\n", {}, "Unexpected End of File"},
      {"end of file in a later block", "2 6\na ACG\nb ACG\nTTT\n", {},
       "ERROR: sequences out of alignment at site 4 of species 2"},
      {"name ended by the line end", "2 3\na ACG\nbeta\nACG\n", {},
       "ERROR: end-of-line or end-of-file in the middle of species name for species 2"},
      {"forbidden name character", "2 3\na(1 ACG\nb ACG\n", {},
       "ERROR: Species name may not contain characters ( ) : ; , [ ]\nIn name of species number 1 there is "
       "character ("},
      {"one species", "1 3\na ACG\n", {},
       "ERROR: the first line must give the number of species (at least 2) and the number of sites (at least 1)"},
      {"no site", "2 0\n", {},
       "ERROR: the first line must give the number of species (at least 2) and the number of sites (at least 1)"},
      {"counts beyond the file", "2 100000000\na AC\n", {}, "Unexpected End of File", true},
      {"counts that end the file", "200000 50", {}, "Unexpected End of File", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedRun r(c.text);
    const int result = resample_setup(r.run);
    if (c.error.empty()) {
      ASSERT_EQ(result, 0) << r.run.error;
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        // Only the expected length is compared, so a row buffer may be longer than the sites it
        // holds.
        EXPECT_EQ(r.run.data.site_rows[i].substr(0, c.rows[i].size()), c.rows[i]);
      }
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(r.run.error, c.error);
      // A refused setup must not leave the name of a replicate file behind.
      EXPECT_TRUE(r.run.settings.resample_output_name.empty());
      if (c.nothingRead) {
        // Counts too large for the text have to be refused on the first line, before memory is
        // taken for that many species.
        EXPECT_TRUE(r.run.data.species_names.empty());
      }
    }
  }
}

class ReplicateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number in the name keeps test processes running side by side out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("seq_resample_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The replicate file is made in a private folder, never beside (or over) the input, and is gone
// after the run whatever its end.
TEST_F(ReplicateFile, NeverTouchesTheInputAndIsRemovedOnEveryPath) {
  // The input is named x.out on purpose: the output name asked for below comes out the same, so a
  // run that used it as given would overwrite its own input.
  const fs::path input = dir_ / "x.out";
  { std::ofstream(input) << kData; }
  // Kept outside the block so that the path can still be checked once the run is destroyed.
  std::string replicate;
  {
    std::ifstream in(input, std::ios::binary);
    ResampleRun run;
    run.settings.resample_input_name = input.string();
    run.settings.resample_output_name = file_name_stem(input.string()) + "out";
    run.settings.resample_input = &in;
    run.settings.resample_use_bootstrap = true;
    run.clock = [] { return 77; };
    ASSERT_EQ(resample_setup(run), 0);
    // Read back after setup, which replaces the name asked for by one in another folder and keeps
    // just the file name.
    replicate = run.settings.resample_output_name;
    EXPECT_NE(fs::path(replicate).parent_path(), dir_);
    EXPECT_EQ(fs::path(replicate).filename(), "x.out");
    ASSERT_TRUE(fs::exists(replicate));
    run.settings.resample_replicates = 3;
    // The calling protocol: write, rewind, read back with the sequence reader, reopen.
    for (int i = 1; i <= run.settings.resample_replicates; ++i) {
      ASSERT_EQ(resample_write_replicate(run), 0);
      std::istream& back = run.RewindOutput();
      RecordingUi ui;
      int n = 0, length = 0;
      // The counts are taken off the stream first; the distance computation goes on from the line
      // after them.
      ASSERT_EQ(ReadSequenceCounts(back, n, length, ui), 0);
      AlignedSequences data;
      ASSERT_TRUE(data.Allocate(n, length));
      ASSERT_EQ(ComputeSequenceDistances(back, data, n, length, kModelKimura2p, 0.5, 1, -1.0, true, ui), 0);
      EXPECT_EQ(data.names[1], "alpha");
      EXPECT_TRUE(ui.Messages().empty());
      // Not reopened after the last replicate, so the run ends while its output is still in the
      // rewound state and must remove the file from there.
      if (i < run.settings.resample_replicates) {
        ASSERT_TRUE(run.ReopenOutput());
      }
    }
  }
  // The run ended with the block above; its end must remove both the file and the folder made for
  // it.
  EXPECT_FALSE(fs::exists(replicate));
  EXPECT_FALSE(fs::exists(fs::path(replicate).parent_path()));
  std::ifstream check(input);
  std::string kept((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, kData);

  // Failure paths: malformed data, and a one-site jackknife that draws no site.
  for (const std::string& text : {std::string("2 6\na ACG\nb AC\n"), std::string("2 1\na A\nb C\n")}) {
    std::string made;
    bool failedOnce = false;
    // Tries up to 50 clocks until a draw comes out empty. The step is even, so the clocks stay odd
    // and each gives a different seed.
    for (std::int64_t clock = 1000000001; clock < 1100000001 && !failedOnce; clock += 2000002) {
      ScriptedRun r(text, true, clock);
      if (resample_setup(r.run) != 0) {
        EXPECT_TRUE(r.run.settings.resample_output_name.empty());
        failedOnce = true;
        continue;
      }
      made = r.run.settings.resample_output_name;
      if (resample_write_replicate(r.run) != 0) {
        EXPECT_EQ(r.run.error, "ERROR: this replicate holds no site");
        failedOnce = true;
        // Removes the file by hand while the run is still alive; the run's own end then finds it
        // already gone.
        r.run.RemoveOutput();
        EXPECT_FALSE(fs::exists(made));
      }
    }
    // Without this the test would pass even if no clock had led to a failure.
    EXPECT_TRUE(failedOnce);
    // For the malformed text no file was ever made and the name stays empty; otherwise the last
    // one made must have gone with its run.
    if (!made.empty()) {
      EXPECT_FALSE(fs::exists(made));
    }
  }
}

}  // namespace
}  // namespace kauri
