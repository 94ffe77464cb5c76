// The command-line drivers that print their results, kauri_tree and kauri_transfers, on what a
// script may meet: an output that cannot be written (a full disk, a closed standard output) is an
// error with the system's reason, exit 2, never a cut result taken as success; an input that
// cannot be opened or read names its path once with the system's reason; memory that runs out
// while a matrix is read is one message, exit 2.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../Sanitizers.h"

namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(KAURI_SOURCE_DIR) + "/examples/";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class DriverFaultsTest : public ::testing::Test {
 protected:
  DriverFaultsTest() {
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("kauri-driver-faults-" + std::to_string(seed()));
    fs::create_directories(dir_);
    // Another user may pass through it to the files it holds.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  ~DriverFaultsTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }

  struct Outcome {
    int code = -1;
    std::string out, err;
  };
  // `command` (a program and its arguments, quoted for the shell) with its standard output sent
  // to `output` (a shell redirection, such as ">/dev/full" or ">&-"; a file read back when empty),
  // its standard input fed by the shell command `feed` when one is given, its address space held
  // to `limitKb` when one is given. Held to twenty seconds.
  Outcome Run(const std::string& command, const std::string& output = "", const std::string& feed = "",
              long limitKb = 0) const {
    const std::string out = Path("stdout"), err = Path("stderr");
    const std::string redirect = output.empty() ? ">'" + out + "'" : output;
    const std::string limit = limitKb > 0 ? "ulimit -v " + std::to_string(limitKb) + "; " : "";
    const std::string line = (feed.empty() ? "" : feed + " | ") + "sh -c '" + limit + "exec timeout 20 \"$@\"' sh " +
                             command + " " + redirect + " 2>'" + err + "'";
    Outcome o;
    const int status = std::system(line.c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Read(out);
    o.err = Read(err);
    fs::remove(out);
    return o;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path dir_;
};

const std::string kTree = Quoted(KAURI_TREE_PROGRAM);
const std::string kTransfers = Quoted(KAURI_TRANSFERS_PROGRAM);

// The first line of the standard error that is not the line of figures.
std::string Message(const std::string& err) {
  std::string message;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    if (line.rfind("seconds=", 0) != 0) message += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return message;
}

TEST_F(DriverFaultsTest, AnOutputThatCannotBeWrittenIsAnError) {
  // Replicate trees: the gene tree of the examples twice.
  std::string trees;
  for (int k = 0; k < 2; ++k) trees += Run(kTree + " nj " + Quoted(kExamples + "gene.phy")).out;
  ASSERT_EQ(trees.size() % 2, 0u);
  ASSERT_GT(trees.size(), 100u);
  // A matrix of 400 objects, whose tree takes more than a buffer of the standard output.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(0.1, 1.0);
  std::vector<std::vector<double>> d(400, std::vector<double>(400, 0.0));
  std::string large = "400\n";
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = value(random);
  for (int i = 0; i < 400; ++i) {
    large += "object" + std::to_string(i + 1);
    for (int j = 0; j < 400; ++j) large += " " + std::to_string(d[i][j]);
    large += "\n";
  }
  const std::string pair = Quoted(kExamples + "sample.phy") + " " + Quoted(kExamples + "gene.phy");
  struct Case {
    const char* what;
    std::string command, program;
  };
  const Case cases[] = {
      {"a tree", kTree + " nj " + Quoted(kExamples + "sample.phy"), "kauri_tree"},
      {"a tree larger than a buffer", kTree + " bionj " + Quoted(Write("large.txt", large)), "kauri_tree"},
      {"the usage", kTree + " --help", "kauri_tree"},
      {"transfers", kTransfers + " " + pair, "kauri_transfers"},
      {"validated transfers", kTransfers + " " + pair + " --validate " + Quoted(Write("trees.txt", trees)),
       "kauri_transfers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome written = Run(c.command);
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_FALSE(written.out.empty());
    EXPECT_EQ(Message(written.err), "");
    for (const auto& [output, reason] : {std::pair{">/dev/full", "No space left on device"},
                                         std::pair{">&-", "Bad file descriptor"}}) {
      SCOPED_TRACE(output);
      const Outcome o = Run(c.command, output);
      EXPECT_EQ(o.code, 2);
      EXPECT_EQ(Message(o.err), c.program + ": cannot write the standard output: " + reason + "\n");
    }
  }
}

// A closed standard output is found before anything is read or run: the drivers say so alone,
// though their input is no matrix at all.
TEST_F(DriverFaultsTest, AClosedStandardOutputStopsADriverBeforeItReads) {
  const std::string gene = Quoted(kExamples + "gene.phy");
  struct Case {
    std::string command, program;
  };
  const Case cases[] = {
      {kTree + " nj /dev/stdin", "kauri_tree"},
      {kTransfers + " /dev/stdin " + gene, "kauri_transfers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome o = Run(c.command, ">&-", "echo junk");
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.program + ": cannot write the standard output: Bad file descriptor\n");
  }
}

// Each input of each driver, as a path that names nothing, a folder, a file whose read fails or a
// file its user may not read: the path once, then what is at fault.
TEST_F(DriverFaultsTest, AnInputThatCannotBeOpenedOrReadSaysWhy) {
  fs::create_directory(Path("folder"));
  const std::string denied = Write("denied.txt", "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n");
  fs::permissions(denied, fs::perms::none);
  // The superuser reads any file: the drivers run as the user "nobody" then, from a copy that
  // user may run.
  std::string tree = kTree, transfers = kTransfers, user;
  if (geteuid() == 0) {
    fs::copy_file(KAURI_TREE_PROGRAM, Path("kauri_tree"));
    fs::copy_file(KAURI_TRANSFERS_PROGRAM, Path("kauri_transfers"));
    tree = "setpriv --reuid=65534 --regid=65534 --clear-groups " + Quoted(Path("kauri_tree"));
    transfers = "setpriv --reuid=65534 --regid=65534 --clear-groups " + Quoted(Path("kauri_transfers"));
  }
  const std::string species = Quoted(kExamples + "sample.phy"), gene = Quoted(kExamples + "gene.phy");
  struct Input {
    const char* what;
    std::string path, fault;
  };
  const Input inputs[] = {
      {"nothing", Path("none.phy"), "No such file or directory"},
      {"unreadable", denied, "Permission denied"},
      // The process's memory from its start, where nothing is mapped: a read there fails.
      {"a read that fails", "/proc/self/mem", "cannot be read: Input/output error"},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    const std::string path = Quoted(input.path);
    const std::string named = input.path + ": " + input.fault + "\n";
    struct Case {
      std::string command, message;
    };
    const Case cases[] = {
        {tree + " nj " + path, "kauri_tree: " + named},
        {transfers + " " + path + " " + gene, "kauri_transfers: " + named},
        {transfers + " " + species + " " + path, "kauri_transfers: " + named},
        {transfers + " " + species + " " + gene + " --validate " + path,
         "kauri_transfers: the replicate trees \"" + input.path + "\": " + input.fault + "\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      const Outcome o = Run(c.command);
      EXPECT_EQ(o.code, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err, c.message);
    }
  }
  // The folder, as each reader tells it.
  const std::string folder = Quoted(Path("folder"));
  EXPECT_EQ(Run(kTree + " nj " + folder).err, "kauri_tree: " + Path("folder") + ": this is a folder, not a distance file\n");
  EXPECT_EQ(Run(kTransfers + " " + species + " " + gene + " --validate " + folder).err,
            "kauri_transfers: the replicate trees \"" + Path("folder") + "\": this is a folder, not a file of trees\n");
}

// Replicate trees that are bytes of no text: refused at the first such byte, from an endless
// device or pipe as from a file (before, a stream was read for as long as it gave bytes).
TEST_F(DriverFaultsTest, ReplicateTreesOfBinaryBytesAreRefusedFromAStreamAsFromAFile) {
  std::mt19937 random(3);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string pair = Quoted(kExamples + "sample.phy") + " " + Quoted(kExamples + "gene.phy");
  struct Case {
    const char* what;
    std::string trees, feed, named;
  };
  const Case cases[] = {
      {"a file of random bytes", Quoted(Write("random.bin", bytes)), "", Path("random.bin")},
      {"an endless device", "/dev/urandom", "", "/dev/urandom"},
      {"an endless pipe", "/dev/stdin", "yes '(A:1,B\001:1,C:1);'", "/dev/stdin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Run(kTransfers + " " + pair + " --validate " + c.trees, "", c.feed);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    const std::string start = "kauri_transfers: the replicate trees \"" + c.named + "\": line ";
    EXPECT_EQ(o.err.substr(0, start.size()), start) << o.err;
    EXPECT_NE(o.err.find("): a file of trees holds Newick texts only\n"), std::string::npos) << o.err;
  }
}

// A stream that announces 40000 objects and goes on giving numbers, read in an address space of
// 100 MB: the memory runs out while its matrix is read.
TEST_F(DriverFaultsTest, MemoryThatRunsOutWhileAMatrixIsReadIsOneMessage) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  const std::string stream = "(echo 40000; echo a; yes '0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0')";
  const std::string message = "/dev/stdin: not enough memory to hold a matrix of 40000 objects\n";
  struct Case {
    std::string command, message;
  };
  const Case cases[] = {
      {kTree + " nj /dev/stdin", "kauri_tree: " + message},
      {kTransfers + " /dev/stdin " + Quoted(kExamples + "gene.phy"), "kauri_transfers: " + message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome o = Run(c.command, "", stream, 100000);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.message);
  }
}

}  // namespace
