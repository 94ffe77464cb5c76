// kauri_transfers makes the complete-transfer command's checks before its search, with the
// command's messages, and compares the two trees first; on distances it cannot compute it stops with
// the message. Each run is held to ten seconds times the build's factor (tests/TimeLimits.h) and
// to 512 MB but under a sanitizer, so that a search that does not end fails the test instead of
// holding it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <algorithm>
#include <vector>
#include <string>

#include "../app/TransferMatrices.h"
#include "../Sanitizers.h"
#include "../TimeLimits.h"

namespace {

using kauri::testing::kGene;
using kauri::testing::kSpecies;
using kauri::testing::kSpeciesReordered;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class KauriTransfersTest : public ::testing::Test {
 protected:
  KauriTransfersTest() {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() / ("kauri-transfers-" + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
  }
  ~KauriTransfersTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // The driver on two files: its exit code, its standard output and its standard error.
  struct Outcome {
    int code = -1;
    std::string out, err;
  };
  Outcome Run(const std::string& species, const std::string& gene, const std::string& options = "") {
    return RunOnFiles(Write("species.txt", species), Write("gene.txt", gene), options);
  }
  // The same on files named by their paths, with --validate on `trees` when it is given, the
  // standard input piped from the file `input` when one is given.
  Outcome RunOnFiles(const std::string& species, const std::string& gene, const std::string& options,
                     const std::string& trees = "", const std::string& input = "") {
    return RunFed(input.empty() ? "" : "cat '" + input + "'", species, gene, options, trees, 524288);
  }
  // The same with the standard input fed by the shell command `feed` when one is given, and the
  // address space limited to `limitKb` (but under a sanitizer, whose shadow memory needs more).
  Outcome RunFed(const std::string& feed, const std::string& species, const std::string& gene,
                 const std::string& options, const std::string& trees, long limitKb) {
    const std::string err = (dir_ / "stderr").string();
    const std::string limit =
        kauri::testing::kShadowMemory ? "" : "ulimit -v " + std::to_string(limitKb) + "; ";
    const std::string command = (feed.empty() ? "" : feed + " | ") + "sh -c '" + limit +
                                "exec " + kauri::testing::TimeoutCommand(10) + " \"$0\" \"$1\" \"$2\" " + options +
                                (trees.empty() ? "" : " --validate \"$3\"") + "' '" KAURI_TRANSFERS_PROGRAM "' '" +
                                species + "' '" + gene + "' '" + trees + "' 2>'" + err + "'";
    Outcome o;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    std::array<char, 4096> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) o.out.append(buffer.data(), got);
    const int status = pclose(pipe);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    o.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return o;
  }
  [[nodiscard]] std::string Dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

TEST_F(KauriTransfersTest, RefusesWithTheCommandsMessages) {
  struct Case {
    const char* what;
    std::string species, gene, message;
  };
  const Case cases[] = {
      {"sizes", kSpecies, "5\na 0 1 2 3 4\nb 1 0 2 3 4\nc 2 2 0 3 4\nd 3 3 3 0 4\ne 4 4 4 4 0\n",
       "The size of species and gene data are different"},
      {"a name missing", kSpecies, Replaced(kGene, "Taxus", "Tilia"),
       "Object names are different for species and gene data"},
      {"a species name twice", Replaced(kSpecies, "Taxus", "Pinus"), kGene,
       "The name \"Pinus\" occurs more than once in the species data"},
      {"a gene name twice", kSpecies, Replaced(kGene, "Wollemia", "Agathis "),
       "The name \"Agathis\" occurs more than once in the gene data"},
      {"a missing value", Replaced(kSpecies, "2.50 4.50", "-99 4.50"), kGene,
       "Horizontal gene transfers need complete species and gene matrices: a missing (-99) or negative value"},
      {"a negative value", kSpecies, Replaced(kGene, "3.60 2.40", "3.60 -2.4"),
       "Horizontal gene transfers need complete species and gene matrices: a missing (-99) or negative value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Run(c.species, c.gene);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("kauri_transfers: " + c.message), std::string::npos) << o.err;
  }
}

// The rows of a matrix put together from files that each began with a byte-order mark: the names
// are those of the plain matrix, so the run is the plain run.
TEST_F(KauriTransfersTest, RowsThatBeginWithAMarkKeepTheirNames) {
  std::string marked;
  for (const char c : std::string(kGene)) {
    marked += c;
    if (c == '\n') marked += "\xEF\xBB\xBF";
  }
  const Outcome plain = Run(kSpecies, kGene, "--criterion rf");
  ASSERT_EQ(plain.code, 0) << plain.err;
  const Outcome joined = Run(kSpecies, marked, "--criterion rf");
  EXPECT_EQ(joined.code, 0) << joined.err;
  EXPECT_EQ(joined.out, plain.out);
}

TEST_F(KauriTransfersTest, ComparesTheTreesFirst) {
  // The same topology, the rows in another order: the command's message and no transfer.
  const Outcome same = Run(kSpecies, kSpeciesReordered, "--criterion rf");
  EXPECT_EQ(same.code, 0);
  EXPECT_EQ(same.out,
            "rf_start=0\nThe topologies of the Species and Gene trees are identical. No Horizontal Gene Transfers are "
            "indicated\n");
  // Different topologies: the distance, then the transfers down to 0.
  const Outcome run = Run(kSpecies, kGene, "--criterion rf");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("rf_start=", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("rf_start=0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n1\tmoved: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rf=0"), std::string::npos) << run.out;
  // A matrix that is not symmetric: a warning, and the run goes on.
  const Outcome asymmetric = Run(Replaced(kSpecies, "2.50 0.00", "2.60 0.00"), kGene, "--criterion rf");
  EXPECT_EQ(asymmetric.code, 0);
  EXPECT_NE(asymmetric.err.find("warning: the species matrix is not symmetric"), std::string::npos) << asymmetric.err;
  EXPECT_EQ(asymmetric.out.rfind("rf_start=", 0), 0u);
}

// The transfer lines of a listing: each without its sum, and the sum, which has six significant
// digits at most.
std::vector<std::pair<std::string, double>> TransferLines(const std::string& out) {
  std::vector<std::pair<std::string, double>> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t ls = line.find("\tls=");
    if (ls == std::string::npos) continue;
    const std::string sum = line.substr(ls + 4);
    // The digits of the mantissa after its leading zeros.
    std::string digits;
    for (char c : sum.substr(0, sum.find('e')))
      if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    EXPECT_LE(digits.size(), 6u) << sum;
    rows.emplace_back(line.substr(0, ls), std::stod(sum));
  }
  return rows;
}

std::string Example(const char* name) {
  std::ifstream in(std::string(KAURI_SOURCE_DIR) + "/examples/" + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The transfers of the data as given in any unit: the same clades moved to the same clades, in the
// same order, with the same distances, each sum with six significant digits (0 for one that is 0 but
// for rounding).
TEST_F(KauriTransfersTest, ListsTheSameTransfersInAnyUnit) {
  auto lines = TransferLines;
  auto example = Example;
  struct Case {
    std::string species, gene;
    const char* options;
  };
  const std::string sample = example("sample.phy"), gene = example("gene.phy");
  const Case cases[] = {
      {kSpecies, kGene, "--criterion ls"},
      {kSpecies, kGene, "--criterion rf"},
      {kSpecies, kGene, "--criterion rf --species-root 2 --gene-root 3"},
      {sample, gene, "--criterion ls"},
      {sample, gene, "--criterion ls --scenario multiple"},
      {sample, gene, "--criterion ls --species-root 1 --gene-root 1 --scenario multiple"},
  };
  for (const Case& c : cases) {
    const Outcome given = Run(c.species, c.gene, c.options);
    ASSERT_EQ(given.code, 0) << given.err;
    const auto expected = lines(given.out);
    ASSERT_FALSE(expected.empty()) << given.out;
    for (double factor : {1e-3, 1e-2, 0.1, 0.5, 2.0, 3.0, 10.0, 100.0, 1e3, 1e6, 1e12}) {
      SCOPED_TRACE(std::string(c.options) + (c.species == sample ? " on the examples" : "") + " factor " +
                   std::to_string(factor));
      const Outcome run = Run(kauri::testing::MatrixTimes(c.species, factor), kauri::testing::MatrixTimes(c.gene, factor),
                              c.options);
      ASSERT_EQ(run.code, 0) << run.err;
      const auto got = lines(run.out);
      ASSERT_EQ(got.size(), expected.size()) << run.out;
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].first, expected[k].first);
        EXPECT_NEAR(got[k].second / (factor * factor), expected[k].second, 2e-3 * expected[k].second + 1e-9);
        EXPECT_EQ(got[k].second == 0.0, expected[k].second == 0.0) << got[k].first;
      }
    }
  }
  // The rooted multiple scenario on the examples ends at distance 0 twice, with sums 0.
  const Outcome rooted = Run(sample, gene, "--criterion ls --species-root 1 --gene-root 1 --scenario multiple");
  EXPECT_NE(rooted.out.find("\trf=0\tls=0\n2\t"), std::string::npos) << rooted.out;
  // Small units stay readable: a sum of the order of 1e-6 keeps its digits.
  const Outcome small =
      Run(kauri::testing::MatrixTimes(kSpecies, 1e-3), kauri::testing::MatrixTimes(kGene, 1e-3), "--criterion ls");
  EXPECT_NE(small.out.find("ls=1.12"), std::string::npos) << small.out;
  EXPECT_NE(small.out.find("e-06"), std::string::npos) << small.out;
}

// Either matrix alone in another unit, the other as given. On the examples at 10^-6, 10^-4, 10^4
// and 10^6 times: the trees start at the distance of the examples and the same clades move to the
// same clades, with the sums in the gene matrix's unit. On a pair whose matrices have their largest
// values in [1, 2) (the examples at 4 times, the six species at 1/4) at 2^-30 and 2^30 times, each
// matrix is computed in a unit of its own, where the run is the pair's own: the same listing, its
// sums the pair's own when the species matrix is the one scaled, 2^-60 or 2^60 times them when the
// gene matrix is.
TEST_F(KauriTransfersTest, EitherMatrixAloneInAnotherUnitListsThePairsTransfers) {
  const std::string sample = Example("sample.phy"), gene = Example("gene.phy");
  struct Alone {
    double species, gene;
  };
  for (const char* options : {"--criterion ls", "--criterion rf"}) {
    const Outcome given = Run(sample, gene, options);
    ASSERT_EQ(given.code, 0) << given.err;
    ASSERT_EQ(given.out.rfind("rf_start=2\n1\tmoved: Pinus Taxus\tto: Podocarpus Dacrydium\trf=0\tls=", 0), 0u)
        << given.out;
    const auto expected = TransferLines(given.out);
    for (double factor : {1e-6, 1e-4, 1e4, 1e6}) {
      for (const Alone& alone : {Alone{factor, 1.0}, Alone{1.0, factor}}) {
        SCOPED_TRACE(std::string(options) + ", species " + std::to_string(alone.species) + ", gene " +
                     std::to_string(alone.gene));
        const Outcome run = Run(kauri::testing::MatrixTimes(sample, alone.species),
                                kauri::testing::MatrixTimes(gene, alone.gene), options);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out.rfind("rf_start=2\n", 0), 0u) << run.out;
        const auto got = TransferLines(run.out);
        ASSERT_EQ(got.size(), expected.size()) << run.out;
        for (std::size_t k = 0; k < got.size(); ++k) {
          EXPECT_EQ(got[k].first, expected[k].first);
          EXPECT_NEAR(got[k].second / (alone.gene * alone.gene), expected[k].second, 2e-3 * expected[k].second);
        }
      }
    }
  }
  struct Pair {
    std::string species, gene;
  };
  const Pair pairs[] = {{kauri::testing::MatrixTimes(sample, 4.0), kauri::testing::MatrixTimes(gene, 4.0)},
                        {kauri::testing::MatrixTimes(kSpecies, 0.25), kauri::testing::MatrixTimes(kGene, 0.25)}};
  for (const Pair& pair : pairs) {
    for (const char* options : {"--criterion ls", "--criterion rf", "--criterion ls --scenario multiple",
                                "--criterion rf --species-root 2 --gene-root 3"}) {
      const Outcome given = Run(pair.species, pair.gene, options);
      ASSERT_EQ(given.code, 0) << given.err;
      const auto expected = TransferLines(given.out);
      ASSERT_FALSE(expected.empty()) << given.out;
      for (int k : {-30, 30}) {
        for (bool speciesAlone : {true, false}) {
          SCOPED_TRACE(std::string(options) + (speciesAlone ? ", species 2^" : ", gene 2^") + std::to_string(k));
          const int g = speciesAlone ? 0 : k;
          const Outcome run = Run(kauri::testing::MatrixTimes(pair.species, std::ldexp(1.0, speciesAlone ? k : 0)),
                                  kauri::testing::MatrixTimes(pair.gene, std::ldexp(1.0, g)), options);
          ASSERT_EQ(run.code, 0) << run.err;
          if (speciesAlone) {
            EXPECT_EQ(run.out, given.out);
            continue;
          }
          const auto got = TransferLines(run.out);
          ASSERT_EQ(got.size(), expected.size()) << run.out;
          EXPECT_EQ(run.out.substr(0, run.out.find('\n')), given.out.substr(0, given.out.find('\n')));
          for (std::size_t t = 0; t < got.size(); ++t) {
            EXPECT_EQ(got[t].first, expected[t].first);
            // Both sums as six digits give them.
            EXPECT_NEAR(std::ldexp(got[t].second, -2 * g), expected[t].second, 1e-5 * expected[t].second);
          }
        }
      }
    }
  }
}

TEST_F(KauriTransfersTest, HugeDistancesEndWithTheMessage) {
  const std::string huge =
      "5\nA 0 3e307 3e307 3e307 3e307\nB 3e307 0 3e307 3e307 3e307\nC 3e307 3e307 0 3e307 3e307\n"
      "D 3e307 3e307 3e307 0 3e307\nE 3e307 3e307 3e307 3e307 0\n";
  const std::string plain =
      "5\nA 0 0.2 0.5 0.7 0.8\nB 0.2 0 0.5 0.7 0.8\nC 0.5 0.5 0 0.6 0.7\nD 0.7 0.7 0.6 0 0.3\nE 0.8 0.8 0.7 0.3 0\n";
  for (const char* criterion : {"ls", "rf"}) {
    for (const bool hugeSpecies : {true, false}) {
      SCOPED_TRACE(std::string(criterion) + (hugeSpecies ? " huge species" : " huge gene"));
      const Outcome o = hugeSpecies ? Run(huge, plain, std::string("--criterion ") + criterion)
                                    : Run(plain, huge, std::string("--criterion ") + criterion);
      EXPECT_EQ(o.code, 1) << o.out << o.err;
      EXPECT_NE(o.err.find("kauri_transfers: Horizontal gene transfers cannot be inferred: the distances are too "
                           "large to be computed."),
                std::string::npos)
          << o.out << o.err;
    }
  }
}

// Forty NUL bytes as a message shows them, and the three dots of an item cut there.
std::string ShownZeros() {
  std::string zeros = "\"";
  for (int k = 0; k < 40; ++k) zeros += "\\x00";
  return zeros + "...\"";
}

TEST_F(KauriTransfersTest, ReadsPipesAsFilesAndRefusesEndlessBytes) {
  const std::string species = Write("s.txt", kSpecies), gene = Write("g.txt", kGene);
  const Outcome fromFiles = RunOnFiles(species, gene, "--criterion rf");
  ASSERT_EQ(fromFiles.code, 0) << fromFiles.err;
  for (const bool speciesPiped : {true, false}) {
    SCOPED_TRACE(speciesPiped ? "species piped" : "gene piped");
    const Outcome piped = speciesPiped ? RunOnFiles("/dev/stdin", gene, "--criterion rf", "", species)
                                       : RunOnFiles(species, "/dev/stdin", "--criterion rf", "", gene);
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, fromFiles.out);
  }
  for (const bool zeroSpecies : {true, false}) {
    SCOPED_TRACE(zeroSpecies ? "species" : "gene");
    const Outcome o = zeroSpecies ? RunOnFiles("/dev/zero", gene, "") : RunOnFiles(species, "/dev/zero", "");
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kauri_transfers: /dev/zero: line 1: the number of objects should be a positive integer, found " +
                         ShownZeros() + "\n");
  }
}

// Replicate gene trees on the six species: the gene tree's topology, and the species tree's.
const char* const kGeneReplicate = "((Agathis:1,Pinus:1):1,(Araucaria:1,Podocarp:1):1,(Wollemia:1,Taxus:1):1);";
const char* const kSpeciesReplicate = "((Agathis:1,Wollemia:1):1,(Araucaria:1,Podocarp:1):1,(Pinus:1,Taxus:1):1);";

TEST_F(KauriTransfersTest, TheReplicateTreesAreReadAsAFileAndNeedOneTree) {
  const std::string species = Write("s.txt", kSpecies), gene = Write("g.txt", kGene);
  const std::string trees = std::string(kGeneReplicate) + "\n" + kSpeciesReplicate + "\n" + kGeneReplicate + "\n";
  const std::string treeFile = Write("trees.txt", trees);
  const Outcome fromFile = RunOnFiles(species, gene, "--criterion rf", treeFile);
  ASSERT_EQ(fromFile.code, 0) << fromFile.err;
  // Every tree counted: the report as its format has it.
  EXPECT_NE(fromFile.out.find("Number of gene trees for bootstrap : 3\nNumber of HGTs"), std::string::npos)
      << fromFile.out;
  EXPECT_EQ(fromFile.err.find("not a tree"), std::string::npos) << fromFile.err;
  // From a pipe, and with CR LF line ends: the same run.
  const Outcome piped = RunOnFiles(species, gene, "--criterion rf", "/dev/stdin", treeFile);
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, fromFile.out);
  std::string crlf = trees;
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
  const Outcome windows = RunOnFiles(species, gene, "--criterion rf", Write("crlf.txt", crlf));
  EXPECT_EQ(windows.code, 0) << windows.err;
  EXPECT_EQ(windows.out, fromFile.out);
  // As an editor may save them: no line end after the last tree, a byte-order mark first.
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    std::string bytes;
  } saved[] = {
      {"no last line end", trees.substr(0, trees.size() - 1)},
      {"a byte-order mark", mark + trees},
      {"a byte-order mark, CR LF, no last line end", mark + crlf.substr(0, crlf.size() - 2)},
      {"files joined, each with its mark", mark + std::string(kGeneReplicate) + "\n" + mark + kSpeciesReplicate +
                                               "\r\n" + mark + kGeneReplicate + "\n" + mark},
  };
  for (const auto& c : saved) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("saved.txt", c.bytes);
    for (const bool pipe : {false, true}) {
      const Outcome o = pipe ? RunOnFiles(species, gene, "--criterion rf", "/dev/stdin", path)
                             : RunOnFiles(species, gene, "--criterion rf", path);
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(o.err.find("not a tree"), std::string::npos) << o.err;
      EXPECT_EQ(o.out, fromFile.out);
    }
  }

  // Lines that are no trees are left out, and counted on stderr; the trees are validated.
  const std::string mixed = Write("mixed.txt", std::string("not a tree\n") + kGeneReplicate + "\n\n(Agathis,\n" +
                                                   kSpeciesReplicate + "\n" + kGeneReplicate + "\n");
  const Outcome some = RunOnFiles(species, gene, "--criterion rf", mixed);
  EXPECT_EQ(some.code, 0) << some.err;
  EXPECT_EQ(some.out, fromFile.out);
  EXPECT_NE(some.err.find("kauri_transfers: warning: 2 of the 5 lines of the replicate trees \"" + mixed +
                          "\" are not trees and are left out (lines 1, 4)\n"),
            std::string::npos)
      << some.err;
  // Many such lines: all counted, the first ten listed, none kept.
  std::string many;
  for (int k = 0; k < 200000; ++k) many += "y\n";
  const std::string manyPath = Write("many.txt", many + kGeneReplicate + "\n");
  const Outcome counted = RunOnFiles(species, gene, "--criterion rf", "/dev/stdin", manyPath);
  EXPECT_EQ(counted.code, 0) << counted.err;
  EXPECT_NE(counted.err.find("warning: 200000 of the 200001 lines of the replicate trees \"/dev/stdin\" are not "
                             "trees and are left out (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)\n"),
            std::string::npos)
      << counted.err;

  std::mt19937 random(7);
  std::string bytes(4096, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string none = "kauri_transfers: the replicate trees \"";
  const std::string noTree = "no line is a tree (one Newick text a line)";
  struct Case {
    const char* what;
    std::string path, message;
    bool whole = true;  // the message whole, or its start
  };
  const Case cases[] = {
      {"an empty file", Write("empty.txt", ""), noTree},
      {"blank lines", Write("blank.txt", "\n  \r\n\n"), noTree},
      // Bytes of no text: the first of them stops the reading.
      {"random bytes", Write("random.bin", bytes), "line 1: a byte that is no text (", false},
      // No line is a tree: why the first is none, as the tree reader says it.
      {"no lengths", Write("bare.txt", "\n(A,B,(C,D));\n(A:1,B:1);\n"),
       noTree + "; line 2: Incorrect Newick file format. Edge lengths must be indicated after a ':' characters."},
      {"not binary", Write("star.txt", "(A:1,B:1,C:1,D:1);\n"),
       noTree + "; line 1: Incorrect Newick file format. The tree must be an unrooted binary tree."},
      {"a length that is no number", Write("letters.txt", "(A:1,B:x,(C:1,D:1):1);\n"),
       noTree + "; line 1: Incorrect Newick file format. Edge lengths must be finite numbers."},
      {"more after the tree", Write("after.txt", "(A:1,B:1,(C:1,D:1):1); x\n"),
       noTree + "; line 1: more follows the line's first ';', which ends its tree"},
      {"a folder", Dir(), "Is a directory."},
      {"no file", Dir() + "/none.txt", "No such file or directory."},
      {"endless bytes", "/dev/zero", "line 1: a byte that is no text (\"\\x00\"): a file of trees holds Newick texts only"},
      {"a name too long", Write("long.txt", "(" + std::string(600, 'a') + ",b,c);\n"),
       "line 1: an item is longer than 512 bytes: \"" + std::string(40, 'a') + "...\""},
      // Six species: room for 12 nodes of 256 bytes of name, 512 of number and 8 of marks, 4096 more.
      {"a line longer than a tree", Write("marks.txt", "no tree\n" + std::string(20000, '(')),
       "line 2: the line is longer than a tree on 6 species can be (13408 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunOnFiles(species, gene, "--criterion rf", c.path);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    if (c.whole) {
      EXPECT_EQ(o.err, none + c.path + "\": " + c.message + "\n");
    } else {
      EXPECT_EQ(o.err.rfind(none + c.path + "\": " + c.message, 0), 0u) << o.err;
    }
  }

  // A fault after the first tree on the species is met during the validation: the run stops there
  // with it, and lists no transfer.
  const std::string late = Write("late.txt", kGeneReplicate + std::string("\n") + std::string(20000, '('));
  const Outcome stopped = RunOnFiles(species, gene, "--criterion rf", late);
  EXPECT_EQ(stopped.code, 2);
  EXPECT_EQ(stopped.out.rfind("rf_start=", 0), 0u) << stopped.out;
  EXPECT_EQ(stopped.out.find("\n1\t"), std::string::npos) << stopped.out;
  EXPECT_EQ(stopped.err, none + late + "\": line 2: the line is longer than a tree on 6 species can be (13408 bytes)\n");

  // --validate without a file.
  for (const char* options : {"--criterion rf --validate", "--validate \"\" --criterion rf"}) {
    SCOPED_TRACE(options);
    const Outcome o = RunOnFiles(species, gene, options);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kauri_transfers: --validate wants a file of replicate trees, one Newick text a line\n");
  }
}

// A stream of trees is read a tree at a time: under an address space of 48 MB, of which the
// driver needs about 20, it reads 200000 trees of 182 bytes, more than it could hold, before and
// after the one tree on the species.
TEST_F(KauriTransfersTest, AStreamOfTreesIsReadInBoundedMemory) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  const std::string species = Write("s.txt", kSpecies), gene = Write("g.txt", kGene);
  const std::string a(40, 'a');
  const std::string other = "(" + a + "A:1," + a + "B:1,(" + a + "C:1," + a + "D:1):1);";
  const std::string feed = "{ yes '" + other + "' | head -n 100000; echo '" + kGeneReplicate + "'; yes '" + other +
                           "' | head -n 100000; }";
  const Outcome o = RunFed(feed, species, gene, "--criterion rf --threads 1", "/dev/stdin", 49152);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.err.find("kauri_transfers: warning: 200000 of the 200001 replicate trees in \"/dev/stdin\" do not hold "
                       "the species' names and are left out (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.out.find("Number of gene trees for bootstrap : 1\nGene trees counted in the supports : 1\n"),
            std::string::npos)
      << o.out;
}

// Replicate trees whose leaves are not the species: left out before the search, with their lines on
// stderr; the report counts the trees that are kept, and the supports over them.
TEST_F(KauriTransfersTest, ReplicateTreesNotOnTheSpeciesAreLeftOutAndNamed) {
  const std::string species = Write("s.txt", kSpecies), gene = Write("g.txt", kGene);
  const std::string other = Replaced(kGeneReplicate, "Taxus", "Tilia");
  const std::string fewer = "((Agathis:1,Pinus:1):1,(Araucaria:1,Podocarp:1):1,Wollemia:2);";
  const std::string twice = Replaced(kGeneReplicate, "Taxus", "Agathis");
  const std::string good = Write("good.txt", std::string(kGeneReplicate) + "\n");
  const Outcome alone = RunOnFiles(species, gene, "--criterion rf", good);
  ASSERT_EQ(alone.code, 0) << alone.err;
  const std::string head = "Number of gene trees for bootstrap : 1\n";
  EXPECT_NE(alone.out.find(head + "Number of HGTs"), std::string::npos) << alone.out;
  EXPECT_EQ(alone.err.find("warning"), std::string::npos) << alone.err;
  // With trees left out, the report says over how many the supports are counted.
  const std::string counted = Replaced(alone.out, head, head + "Gene trees counted in the supports : 1\n");

  struct Case {
    const char* what;
    std::string trees, warning;
  };
  const Case cases[] = {
      {"another name", std::string(kGeneReplicate) + "\n" + other + "\n", "1 of the 2 replicate trees in \"PATH\" does "
       "not hold the species' names and is left out (line 2)"},
      // Read before the search, which waits for the first tree on the species, but counted all the same.
      {"before the tree on the species", other + "\n" + kGeneReplicate + "\n", "1 of the 2 replicate trees in \"PATH\" "
       "does not hold the species' names and is left out (line 1)"},
      {"among lines that are no trees", "no tree\n" + other + "\n\n" + kGeneReplicate + "\n" + fewer + "\n" + twice + "\n",
       "3 of the 4 replicate trees in \"PATH\" do not hold the species' names and are left out (lines 2, 5, 6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("trees.txt", c.trees);
    const Outcome o = RunOnFiles(species, gene, "--criterion rf", path);
    EXPECT_EQ(o.code, 0) << o.err;
    // The run on the one tree that holds the species' names.
    EXPECT_EQ(o.out, counted);
    EXPECT_NE(o.err.find("kauri_transfers: warning: " + Replaced(c.warning, "PATH", path) + "\n"), std::string::npos)
        << o.err;
  }
  // No tree on the species: refused before the search.
  const std::string none = Write("none.txt", other + "\nnot a tree\n" + fewer + "\n");
  const Outcome o = RunOnFiles(species, gene, "--criterion rf", none);
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("kauri_transfers: the replicate trees \"" + none +
                       "\": none of its 2 trees holds the species' names (lines 1, 3)\n"),
            std::string::npos)
      << o.err;
}

// Replicate trees as other programs write them: every name in quotes, a comment before the tree,
// supports in brackets after the lengths. They validate as the plain trees do; a ';' in a quoted
// name ends no tree, and a tree with such a name holds no species.
TEST_F(KauriTransfersTest, QuotedNamesInTheReplicateTreesReadAsTheNames) {
  const std::string species = Write("s.txt", kSpecies), gene = Write("g.txt", kGene);
  const std::string plain = std::string(kGeneReplicate) + "\n" + kSpeciesReplicate + "\n" + kGeneReplicate + "\n";
  const Outcome expected = RunOnFiles(species, gene, "--criterion rf", Write("plain.txt", plain));
  ASSERT_EQ(expected.code, 0) << expected.err;
  std::string quoted;
  for (std::size_t at = 0; at < plain.size(); ++at) {
    const char c = plain[at];
    const bool nameStarts = (c >= 'A' && c <= 'Z') && (plain[at - 1] == '(' || plain[at - 1] == ',');
    if (nameStarts) quoted += "'";
    quoted += c;
    if (std::islower(static_cast<unsigned char>(c)) && plain[at + 1] == ':') quoted += "'";
  }
  ASSERT_NE(quoted.find("'Agathis':1"), std::string::npos) << quoted;
  quoted = "[&U] " + Replaced(quoted, "'Pinus':1", "'Pinus':1[95]");
  const std::string path = Write("quoted.txt", quoted + Replaced(kGeneReplicate, "Taxus", "'Tax;us'") + "\n");
  const Outcome o = RunOnFiles(species, gene, "--criterion rf", path);
  EXPECT_EQ(o.code, 0) << o.err;
  const std::string head = "Number of gene trees for bootstrap : 3\n";
  // The tree left out is counted as the report counts such trees.
  EXPECT_EQ(o.out, Replaced(expected.out, head, head + "Gene trees counted in the supports : 3\n"));
  EXPECT_EQ(o.err.find("not a tree"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("warning: 1 of the 4 replicate trees in \"" + path +
                       "\" does not hold the species' names and is left out (line 4)"),
            std::string::npos)
      << o.err;
}

// The Neighbor Joining trees of the examples' gene and species matrices.
const char* const kExampleGeneTree =
    "(Wollemia:0.06558297596,((Ginkgo:0.1401249857,((Pinus:0.1253333838,Taxus:0.1126666975):0.06618743826,"
    "(Podocarpus:0.09558327154,Dacrydium:0.1094166294):0.05756256027):0.06350003188):0.009424796574,"
    "Araucaria:0.09465006091):0.02585050942,Agathis:0.05041644482);";
const char* const kExampleSpeciesTree =
    "(Wollemia:0.06241673705,Agathis:0.05358341243,(Araucaria:0.09124998159,((Podocarpus:0.0955833481,"
    "Dacrydium:0.1094166765):0.04697220632,((Pinus:0.1253331988,Taxus:0.11266658):0.03520017833,"
    "Ginkgo:0.2048000186):0.04079438242):0.07244448639):0.02924989747);";

// A replicate without the gene root that the run saved is a tree of the report but counts in no
// support: the report then says over how many trees the supports are counted, and only then.
TEST_F(KauriTransfersTest, TheReportCountsTheTreesWithTheGeneRoot) {
  const std::string examples = std::string(KAURI_SOURCE_DIR) + "/examples/";
  const std::string trees = Write("trees.txt", std::string(kExampleGeneTree) + "\n" + kExampleSpeciesTree + "\n" +
                                                   kExampleGeneTree + "\n");
  const struct {
    const char* options;
    std::string head;
  } cases[] = {
      {"--species-root 1 --gene-root 7",
       "Number of gene trees for bootstrap : 3\nGene trees counted in the supports : 2\nNumber of HGTs"},
      {"--species-root 1", "Number of gene trees for bootstrap : 3\nNumber of HGTs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome o = RunOnFiles(examples + "sample.phy", examples + "gene.phy", c.options, trees);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(c.head), std::string::npos) << o.out;
  }
}

// A root edge outside the tree's edges is refused before anything runs, whether below or above.
TEST_F(KauriTransfersTest, RootEdgesOutsideTheTreeAreRefused) {
  const std::string species = Write("s.txt", kSpecies), gene = Write("g.txt", kGene);
  for (const char* given : {"--species-root 9", "--gene-root 9", "--species-root 1 --gene-root 1"}) {
    SCOPED_TRACE(given);
    const Outcome o = RunOnFiles(species, gene, given);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("\n1\tmoved: "), std::string::npos) << o.out;
  }
  struct Case {
    const char* option;
    const char* value;
    const char* range;  // what the message gives as the edges
  };
  // Six species: the unrooted trees have nine edges.
  const Case cases[] = {
      {"--species-root", "0", "1 to 2n - 3 for n species"},
      {"--species-root", "-1", "1 to 2n - 3 for n species"},
      {"--species-root", "abc", "1 to 2n - 3 for n species"},
      {"--species-root", "2.5", "1 to 2n - 3 for n species"},
      {"--species-root", "10", "1 to 9 for 6 species"},
      {"--species-root", "99999999999999999999", "1 to 9 for 6 species"},
      {"--gene-root", "0", "1 to 2n - 3 for n species"},
      {"--gene-root", "10", "1 to 9 for 6 species"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const Outcome o = RunOnFiles(species, gene, std::string(c.option) + " " + c.value);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kauri_transfers: " + std::string(c.option) + " wants an edge number, a whole number from " +
                         c.range + ", not \"" + c.value + "\"\n");
  }
}

}  // namespace
