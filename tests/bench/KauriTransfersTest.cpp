// kauri_transfers makes the complete-transfer command's checks before its search, with the
// command's messages, and compares the two trees first; on distances it cannot compute it stops with
// the message. Each run is held to ten seconds (and 512 MB but under the address sanitizer), so that
// a search that does not end fails the test instead of holding it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../app/TransferMatrices.h"
#include "../Sanitizers.h"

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
    const std::string err = (dir_ / "stderr").string();
    // The address space limited but under the address sanitizer, whose shadow memory needs more.
    const std::string limit = kauri::testing::kAddressSanitizer ? "" : "ulimit -v 524288; ";
    const std::string command = "sh -c '" + limit + "exec timeout 10 \"$0\" \"$1\" \"$2\" " + options +
                                "' '" KAURI_TRANSFERS_PROGRAM "' '" + Write("species.txt", species) + "' '" +
                                Write("gene.txt", gene) + "' 2>'" + err + "'";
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

}  // namespace
