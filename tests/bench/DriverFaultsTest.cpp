// The command-line drivers that print their results, kauri_tree and kauri_transfers, on what a
// script may meet: an output that cannot be written (a full disk, a closed standard output) is an
// error with the system's reason, exit 2, never a cut result taken as success; a standard output
// or an output file that is an input, of any program of bench/ that reads files, is refused before
// anything is written, and a device never is one; an input that cannot be opened or read names its
// path once with the system's reason; memory that runs out while a matrix is read is one message,
// exit 2.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../Sanitizers.h"
#include "ScoringMatrixText.h"
#include "../ScratchTargets.h"
#include "../TimeLimits.h"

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
  // to `limitKb` when one is given. Held to twenty seconds, times the build's factor (tests/TimeLimits.h).
  Outcome Run(const std::string& command, const std::string& output = "", const std::string& feed = "",
              long limitKb = 0) const {
    const std::string out = Path("stdout"), err = Path("stderr");
    const std::string redirect = output.empty() ? ">'" + out + "'" : output;
    const std::string limit = limitKb > 0 ? "ulimit -v " + std::to_string(limitKb) + "; " : "";
    const std::string timeout = kauri::testing::TimeoutCommand(20);
    const std::string line = (feed.empty() ? "" : feed + " | ") + "sh -c '" + limit + "exec " + timeout +
                             " \"$@\"' sh " + command + " " + redirect + " 2>'" + err + "'";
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

  // The ways a command line may name the file `path` other than by it: another path to it
  // (through "." or ".."), a hard link and a symbolic link, made beside it.
  struct Name {
    const char* kind;
    std::string path;
  };
  static std::vector<Name> NamesOf(const std::string& path) {
    const fs::path file(path), folder = file.parent_path();
    const std::string base = file.filename().string();
    fs::create_directories(folder / "sub");
    const fs::path hard = folder / ("hard-" + base), link = folder / ("link-" + base);
    if (!fs::exists(hard)) fs::create_hard_link(file, hard);
    if (!fs::is_symlink(link)) fs::create_symlink(file, link);
    return {{"the same path", path},
            {"through .", (folder / "." / base).string()},
            {"through ..", (folder / "sub" / ".." / base).string()},
            {"a hard link", hard.string()},
            {"a symbolic link", link.string()}};
  }

  // Every entry under `folder` with what it holds (a link, what it leads to), to tell that a run
  // wrote nothing there.
  static std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(entry.path(), folder).string();
      if (entry.is_symlink()) entries[name] = "-> " + fs::read_symlink(entry.path()).string();
      else if (entry.is_regular_file()) entries[name] = Read(entry.path().string());
      else entries[name] = "(folder)";
    }
    return entries;
  }

 private:
  fs::path dir_;
};

const std::string kTree = Quoted(KAURI_TREE_PROGRAM);
const std::string kTransfers = Quoted(KAURI_TRANSFERS_PROGRAM);

// A matrix of n objects named object1 ... objectN with random distances, as kauri_tree reads it.
std::string RandomMatrixText(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(0.1, 1.0);
  std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = value(random);
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    text += "object" + std::to_string(i + 1);
    for (int j = 0; j < n; ++j) text += " " + std::to_string(d[i][j]);
    text += "\n";
  }
  return text;
}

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
  // A full disk: a copy of the full device in the test's folder (none when it cannot be made).
  const std::string full = Path("full");
  const bool fullDevice = kauri::testing::MakeFullDevice(full);
  // Replicate trees: the gene tree of the examples twice.
  std::string trees;
  for (int k = 0; k < 2; ++k) trees += Run(kTree + " nj " + Quoted(kExamples + "gene.phy")).out;
  ASSERT_EQ(trees.size() % 2, 0u);
  ASSERT_GT(trees.size(), 100u);
  // A matrix of 400 objects, whose tree takes more than a buffer of the standard output.
  const std::string large = RandomMatrixText(400, 7);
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
    for (const auto& [output, reason] : {std::pair{">" + Quoted(full), "No space left on device"},
                                         std::pair{std::string(">&-"), "Bad file descriptor"}}) {
      SCOPED_TRACE(output);
      if (output != ">&-" && !fullDevice) continue;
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
      {"nothing", Path("none.phy"), "No such file or directory."},
      {"unreadable", denied, "Permission denied."},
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
  EXPECT_EQ(Run(kTree + " nj " + folder).err, "kauri_tree: " + Path("folder") + ": Is a directory.\n");
  EXPECT_EQ(Run(kTransfers + " " + species + " " + gene + " --validate " + folder).err,
            "kauri_transfers: the replicate trees \"" + Path("folder") + "\": Is a directory.\n");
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

const std::string kNjMargin = Quoted(KAURI_NJ_MARGIN_PROGRAM);

// nj_margin writes its trees as the other drivers write their files: an output that is the input
// (through a link too) or the other output, or that cannot be written, is refused before anything
// runs; a write that fails (a file size limit, as a full disk) is an error with the system's
// reason; the files are then as they were.
TEST_F(DriverFaultsTest, NjMarginWritesItsTreesAsTheOtherDriversWriteTheirFiles) {
  const std::string text = RandomMatrixText(200, 5);
  const std::string input = Write("m.phy", text);
  const std::string link = Path("link.phy");
  fs::create_symlink(input, link);
  const std::string tree = Path("tree.new"), single = Path("single.new");
  // The shell that runs the program holds its files to 1 KB, a write past it failing.
  const std::string limited = "sh -c 'trap \"\" XFSZ; ulimit -f 1; exec \"$0\" \"$@\"' " + kNjMargin;
  struct Case {
    const char* what;
    std::string command, message;
  };
  const Case cases[] = {
      {"the input", kNjMargin + " " + Quoted(input) + " --tree " + Quoted(input),
       "nj_margin: The output file cannot be the input file " + input + "\n"},
      {"the input through a link", kNjMargin + " " + Quoted(input) + " --single-tree " + Quoted(link),
       "nj_margin: The output file cannot be the input file " + input + "\n"},
      {"a device", kNjMargin + " " + Quoted(input) + " --tree /dev/full",
       "nj_margin: Cannot open output file /dev/full: Is a device, not a regular file.\n"},
      {"no folder", kNjMargin + " " + Quoted(input) + " --tree " + Quoted(Path("none/tree.new")),
       "nj_margin: Cannot open output file " + Path("none/tree.new") + ": No such file or directory.\n"},
      {"both outputs one file",
       kNjMargin + " " + Quoted(input) + " --tree " + Quoted(tree) + " --single-tree " +
           Quoted(Path("./single/../tree.new")),
       "nj_margin: --tree and --single-tree name the same file " + tree + "\n"},
      {"a write that fails", limited + " " + Quoted(input) + " --tree " + Quoted(tree),
       "nj_margin: cannot write " + tree + ": File too large.\n"},
  };
  fs::create_directory(Path("single"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("tree.new", "the user's file\n");
    const Outcome o = Run(c.command);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(Read(input), text);
    EXPECT_EQ(Read(tree), "the user's file\n");
    EXPECT_FALSE(fs::exists(single));
  }
  // Both trees written, the user's file replaced.
  const Outcome o = Run(kNjMargin + " " + Quoted(input) + " --tree " + Quoted(tree) + " --single-tree " + Quoted(single));
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out.rfind("min_gap=", 0), 0u) << o.out;
  for (const std::string& path : {tree, single}) {
    const std::string written = Read(path);
    EXPECT_EQ(written.rfind("((", 0), 0u) << written;
    ASSERT_GT(written.size(), 3u);
    EXPECT_EQ(written.substr(written.size() - 3), ");\n") << written;
  }
}

#ifdef KAURI_SEQUENCE_MODELS_PROGRAM
// Small data sets of other sizes than the generated ones, under the names the program reads: one
// sequence of one site, a few short ones, and proteins.
struct SmallDataSet {
  const char* name;
  int n, sites;
  bool protein;
  const char* text;
};
const SmallDataSet kSmallDataSets[] = {
    {"dna_200", 3, 5, false, "3 5\ns1 ACGTA\ns2 ACGTT\ns3 AGGTA\n"},
    {"dna_1000", 1, 1, false, "1 1\nA C\n"},
    {"prot_200", 2, 4, true, "2 4\np1 MKLV\np2 MKIV\n"},
    {"dna_50", 4, 6, false, "4 6\r\na ACGTAC\r\nb ACGTAA\r\nc TCGTAC\r\nd ACCTAC\r\n"},
};
const char* const kNucleotideModels[] = {"JC69", "K80", "F84", "logdet"};

// `folder` made under `dir` with the small data sets in it.
std::string SmallDataFolder(const fs::path& dir, const std::string& folder) {
  const fs::path path = dir / folder;
  fs::create_directory(path);
  for (const SmallDataSet& d : kSmallDataSets) std::ofstream(path / (std::string(d.name) + ".phy"), std::ios::binary) << d.text;
  return path.string();
}

#endif


// The files that the programs of bench/ read, made afresh in a folder: two matrices on the same
// names, replicate trees, sequences and a scoring matrix for each kind, and the data sets of
// bench_sequence_models with a peer's matrix.
struct ReadFiles {
  std::string species, gene, trees, sequences, dnaMatrix, proteinMatrix;
  std::string data, dnaSet, proteinSet, peer;  // data: the folder of the data sets
};
ReadFiles MakeReadFiles(const fs::path& folder, const std::string& trees) {
  fs::create_directories(folder / "data");
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream((folder / name).string(), std::ios::binary) << text;
    return (folder / name).string();
  };
  const auto example = [](const std::string& name) {
    std::ifstream in(kExamples + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ReadFiles f;
  f.species = write("s.phy", example("sample.phy"));
  f.gene = write("g.phy", example("gene.phy"));
  f.trees = write("trees.txt", trees);
  f.sequences = write("in.fasta", example("unaligned.fasta"));
  f.dnaMatrix = write("d.mat", kauri::testing::ScoringMatrixText("ACGT"));
  f.proteinMatrix = write("p.mat", kauri::testing::ScoringMatrixText("ACDEFGHIKLMNPQRSTVWY"));
  f.data = (folder / "data").string();
#ifdef KAURI_SEQUENCE_MODELS_PROGRAM
  for (const SmallDataSet& d : kSmallDataSets) write("data/" + std::string(d.name) + ".phy", d.text);
#endif
  f.dnaSet = (folder / "data/dna_50.phy").string();
  f.proteinSet = (folder / "data/prot_200.phy").string();
  f.peer = write("data/peer_JC69_dna_200.txt", "0.5\n0.25\n0.125\n");
  return f;
}

const std::string kCommandBench = Quoted(KAURI_BENCH_COMMAND_PROGRAM);
// bench_command on the matrix `matrix`, one quick benchmark of it.
std::string CommandBenchOn(const std::string& matrix) {
  return "env KAURI_BENCH_MATRIX=" + Quoted(matrix) + " " + kCommandBench + " --benchmark_filter=^Driver/NJ/";
}

// Every program of bench/ that reads files named on its command line, and each file it reads.
struct Reader {
  const char* program;
  std::function<std::string(const ReadFiles&)> command;
  std::string ReadFiles::*input;
};
std::vector<Reader> Readers() {
  const auto transfers = [](const ReadFiles& f) {
    return kTransfers + " " + Quoted(f.species) + " " + Quoted(f.gene) + " --validate " + Quoted(f.trees);
  };
  std::vector<Reader> readers = {
      {"kauri_tree", [](const ReadFiles& f) { return kTree + " nj " + Quoted(f.species); }, &ReadFiles::species},
      {"kauri_transfers", transfers, &ReadFiles::species},
      {"kauri_transfers", transfers, &ReadFiles::gene},
      {"kauri_transfers", transfers, &ReadFiles::trees},
      {"nj_margin", [](const ReadFiles& f) { return Quoted(KAURI_NJ_MARGIN_PROGRAM) + " " + Quoted(f.species); },
       &ReadFiles::species},
      {"bench_command", [](const ReadFiles& f) { return CommandBenchOn(f.species); }, &ReadFiles::species},
  };
#ifdef KAURI_ALIGN_PROGRAM
  const auto align = [](const ReadFiles& f) {
    return Quoted(KAURI_ALIGN_PROGRAM) + " " + Quoted(f.sequences) + " " +
           Quoted((fs::path(f.sequences).parent_path() / "out.phy").string()) + " --dna-matrix " +
           Quoted(f.dnaMatrix) + " --matrix " + Quoted(f.proteinMatrix);
  };
  for (std::string ReadFiles::*input : {&ReadFiles::sequences, &ReadFiles::dnaMatrix, &ReadFiles::proteinMatrix})
    readers.push_back({"kauri_align", align, input});
#endif
#ifdef KAURI_SEQUENCE_MODELS_PROGRAM
  const auto models = [](const ReadFiles& f) {
    return Quoted(KAURI_SEQUENCE_MODELS_PROGRAM) + " time " + Quoted(f.data) + " --repeat 1 --threads 1";
  };
  for (std::string ReadFiles::*input : {&ReadFiles::dnaSet, &ReadFiles::proteinSet, &ReadFiles::peer})
    readers.push_back({"bench_sequence_models", models, input});
#endif
  return readers;
}

// A standard output opened onto an input file (`1<>input`, as read and write, or `>>input`),
// by another path, through a link or not, would overwrite the input with the result as it is
// read: each program of bench/ that reads files refuses it before it reads, the input as it was.
TEST_F(DriverFaultsTest, AStandardOutputThatIsAnInputIsRefused) {
  const std::string speciesText = Read(kExamples + "sample.phy"), geneText = Read(kExamples + "gene.phy");
  const std::string species = Write("s.phy", speciesText), gene = Write("g.phy", geneText);
  std::string trees;
  for (int k = 0; k < 2; ++k) trees += Run(kTree + " nj " + Quoted(gene)).out;
  ASSERT_GT(trees.size(), 100u);
  const std::string treeFile = Write("trees.txt", trees);
  const std::string link = Path("link.phy");
  fs::create_symlink(species, link);
  const std::string pair = Quoted(species) + " " + Quoted(gene);
  struct Case {
    const char* what;
    std::string program, command, output, named;  // `named`: the input as the command names it
  };
  const Case cases[] = {
      {"a tree onto its matrix", "kauri_tree", kTree + " nj " + Quoted(species), "1<>" + Quoted(species), species},
      {"a tree after its matrix", "kauri_tree", kTree + " nj " + Quoted(species), ">>" + Quoted(species), species},
      {"a tree onto its matrix through a link", "kauri_tree", kTree + " nj " + Quoted(species), "1<>" + Quoted(link),
       species},
      {"a tree onto the matrix its link names", "kauri_tree", kTree + " nj " + Quoted(link), "1<>" + Quoted(species),
       link},
      {"transfers onto the species", "kauri_transfers", kTransfers + " " + pair, "1<>" + Quoted(species), species},
      {"transfers onto the genes", "kauri_transfers", kTransfers + " " + pair, "1<>" + Quoted(gene), gene},
      {"transfers onto the species through a link", "kauri_transfers",
       kTransfers + " " + Quoted(link) + " " + Quoted(gene), "1<>" + Quoted(species), link},
      {"transfers onto their replicate trees", "kauri_transfers",
       kTransfers + " " + pair + " --validate " + Quoted(treeFile), "1<>" + Quoted(treeFile), treeFile},
      {"margins onto their matrix", "nj_margin", kNjMargin + " " + Quoted(species), "1<>" + Quoted(species), species},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Run(c.command, c.output);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.program + ": The standard output cannot be the input file " + c.named + "\n");
    EXPECT_EQ(Read(species), speciesText);
    EXPECT_EQ(Read(gene), geneText);
    EXPECT_EQ(Read(treeFile), trees);
  }
  // Every program that reads files, the standard output onto each of them by each of its names:
  // refused before anything runs, every file as it was and nothing written beside them.
  int row = 0;
  for (const Reader& reader : Readers()) {
    for (std::size_t name = 0; name < 5; ++name) {
      for (const char* redirect : {"1<>", ">>"}) {
        const fs::path folder = Path("row" + std::to_string(row++));
        const ReadFiles files = MakeReadFiles(folder, trees);
        const std::string input = files.*reader.input;
        const Name onto = NamesOf(input)[name];
        SCOPED_TRACE(std::string(reader.program) + " " + redirect + " " + input + ", " + onto.kind);
        const std::map<std::string, std::string> before = Snapshot(folder.string());
        const Outcome o = Run(reader.command(files), redirect + Quoted(onto.path));
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.err,
                  std::string(reader.program) + ": The standard output cannot be the input file " + input + "\n");
        EXPECT_EQ(Snapshot(folder.string()), before);
      }
    }
  }
  // Another file takes the result, and so does a device.
  const std::string tree = Write("tree.txt", "");
  const Outcome file = Run(kTree + " nj " + Quoted(species), "1<>" + Quoted(tree));
  EXPECT_EQ(file.code, 0) << file.err;
  EXPECT_EQ(Read(tree), Run(kTree + " nj " + Quoted(species)).out);
  const Outcome device = Run(kNjMargin + " " + Quoted(species), ">/dev/null");
  EXPECT_EQ(device.code, 0) << device.err;
}

// An output file that is a file the program reads, by the same path, another path to it, a hard
// link or a symbolic link, would be written over it (or, through a hard link, leave the link's
// place to another file): refused before anything runs, with the message a driver gives for an
// output that is its input, every file as it was and nothing written.
TEST_F(DriverFaultsTest, AnOutputFileThatIsAnInputIsRefused) {
  const std::string trees = Run(kTree + " nj " + Quoted(kExamples + "gene.phy")).out;
  ASSERT_GT(trees.size(), 50u);
  int row = 0;
  // `command` (the files made in a folder of its own, and the output's path) run with its output
  // onto `input`: refused, the folder as it was.
  const auto refused = [&](const char* program, std::string ReadFiles::*input,
                           const std::function<std::string(const ReadFiles&, const std::string&)>& command,
                           const std::function<std::string(const std::string& input)>& outputOnto) {
    const fs::path folder = Path("row" + std::to_string(row++));
    const ReadFiles files = MakeReadFiles(folder, trees);
    const std::string in = files.*input;
    const std::string out = outputOnto(in);
    SCOPED_TRACE(std::string(program) + ", the output " + out);
    const std::map<std::string, std::string> before = Snapshot(folder.string());
    const Outcome o = Run(command(files, out));
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string(program) + ": The output file cannot be the input file " + in + "\n");
    EXPECT_EQ(Snapshot(folder.string()), before);
  };
  // The outputs named on the command line, onto the matrix by each of its names.
  struct Writer {
    const char* program;
    std::function<std::string(const ReadFiles&, const std::string& out)> command;
  };
  const Writer writers[] = {
      {"nj_margin",
       [](const ReadFiles& f, const std::string& out) {
         return kNjMargin + " " + Quoted(f.species) + " --tree " + Quoted(out);
       }},
      {"nj_margin",
       [](const ReadFiles& f, const std::string& out) {
         return kNjMargin + " " + Quoted(f.species) + " --single-tree " + Quoted(out);
       }},
      {"bench_command",
       [](const ReadFiles& f, const std::string& out) {
         return CommandBenchOn(f.species) + " --benchmark_out=" + Quoted(out);
       }},
      {"bench_command",
       [](const ReadFiles& f, const std::string& out) {
         return "env BENCHMARK_OUT=" + Quoted(out) + " " + CommandBenchOn(f.species);
       }},
  };
  for (const Writer& writer : writers) {
    for (std::size_t name = 0; name < 5; ++name) {
      SCOPED_TRACE(writer.command(ReadFiles(), "OUT"));
      refused(writer.program, &ReadFiles::species, writer.command,
              [name](const std::string& in) { return NamesOf(in)[name].path; });
    }
  }
#ifdef KAURI_ALIGN_PROGRAM
  // kauri_align's OUT onto its sequences and onto each of its matrix files.
  const auto align = [](const ReadFiles& f, const std::string& out) {
    return Quoted(KAURI_ALIGN_PROGRAM) + " " + Quoted(f.sequences) + " " + Quoted(out) + " --dna-matrix " +
           Quoted(f.dnaMatrix) + " --matrix " + Quoted(f.proteinMatrix);
  };
  for (std::string ReadFiles::*input : {&ReadFiles::sequences, &ReadFiles::dnaMatrix, &ReadFiles::proteinMatrix}) {
    for (std::size_t name = 0; name < 5; ++name)
      refused("kauri_align", input, align, [name](const std::string& in) { return NamesOf(in)[name].path; });
  }
#endif
#ifdef KAURI_SEQUENCE_MODELS_PROGRAM
  // The results of bench_sequence_models, whose names are fixed: a link to a data set or to a
  // peer's matrix in their place.
  const auto models = [](const ReadFiles& f, const std::string&) {
    return Quoted(KAURI_SEQUENCE_MODELS_PROGRAM) + " time " + Quoted(f.data) + " --repeat 1 --threads 1";
  };
  struct Result {
    const char* name;
    std::string ReadFiles::*input;
    bool hard;
  };
  const Result results[] = {
      {"kauri_JC69_dna_50.txt", &ReadFiles::dnaSet, true},
      {"kauri_JC69_dna_50.txt", &ReadFiles::dnaSet, false},
      {"kauri_kimura_protein_prot_200.txt", &ReadFiles::proteinSet, false},
      {"kauri_JC69_dna_200.txt", &ReadFiles::peer, true},
      {"kauri_JC69_dna_200.txt", &ReadFiles::peer, false},
  };
  for (const Result& result : results) {
    SCOPED_TRACE(std::string(result.name) + (result.hard ? ", a hard link" : ", a symbolic link"));
    refused("bench_sequence_models", result.input, models, [&](const std::string& in) {
      const fs::path link = fs::path(in).parent_path() / result.name;
      if (result.hard) fs::create_hard_link(in, link);
      else fs::create_symlink(in, link);
      return link.string();
    });
  }
#endif
}

// A device is no file that a result could overwrite: a driver whose input and standard output are
// both the null device (`kauri_tree nj /dev/null >/dev/null`) reads its input and says what is
// wrong with it, as with any other output.
TEST_F(DriverFaultsTest, TheNullDeviceAsInputAndOutputGetsTheReadersMessage) {
  const std::string empty = "/dev/null: the file is empty: the first item should be the number of objects\n";
  const std::string species = Quoted(kExamples + "sample.phy"), gene = Quoted(kExamples + "gene.phy");
  struct Case {
    std::string command, message;
  };
  const Case cases[] = {
      {kTree + " nj /dev/null", "kauri_tree: " + empty},
      {kTransfers + " /dev/null " + gene, "kauri_transfers: " + empty},
      {kTransfers + " " + species + " /dev/null", "kauri_transfers: " + empty},
      {kTransfers + " " + species + " " + gene + " --validate /dev/null",
       "kauri_transfers: the replicate trees \"/dev/null\": no line is a tree (one Newick text a line)\n"},
      {kNjMargin + " /dev/null", "nj_margin: " + empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome o = Run(c.command, ">/dev/null");
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.message);
  }
}

// A missing value (-99) would be a distance of 0 to a method: the drivers that build a tree refuse
// it, naming the first missing pair, the first pair of the matrix and its last among them.
TEST_F(DriverFaultsTest, TheTreeDriversRefuseAMissingValueWhereverItIs) {
  const auto withMissing = [](int i, int j) {
    std::string text = "5\n";
    for (int a = 1; a <= 5; ++a) {
      text += std::string(1, static_cast<char>('a' + a - 1));
      for (int b = 1; b <= 5; ++b) {
        const bool missing = (a == i && b == j) || (a == j && b == i);
        text += a == b ? " 0" : missing ? " -99" : " " + std::to_string(a + b);
      }
      text += "\n";
    }
    return text;
  };
  struct Case {
    const char* what;
    int i, j;
    const char *first, *second;
  };
  const Case cases[] = {{"the first pair", 1, 2, "a", "b"}, {"a pair inside", 2, 4, "b", "d"},
                        {"the last pair", 4, 5, "d", "e"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string matrix = Write("missing.phy", withMissing(c.i, c.j));
    for (const auto& [program, command] :
         {std::pair<std::string, std::string>{"kauri_tree", kTree + " nj " + Quoted(matrix)},
          std::pair<std::string, std::string>{"nj_margin", kNjMargin + " " + Quoted(matrix)}}) {
      SCOPED_TRACE(program);
      const Outcome o = Run(command);
      EXPECT_EQ(o.code, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err, program + ": " + matrix + ": the matrix holds missing values (-99), such as the distance " +
                           "between \"" + c.first + "\" and \"" + c.second + "\"; " + program +
                           " builds a tree from a complete matrix only\n");
    }
  }
  // The same matrix complete is a tree's.
  const std::string complete = Write("complete.phy", withMissing(0, 0));
  EXPECT_EQ(Run(kTree + " nj " + Quoted(complete)).code, 0);
  EXPECT_EQ(Run(kNjMargin + " " + Quoted(complete)).code, 0);
}

// Every bench program that takes numbers or files refuses bad ones with a message and a non-zero
// exit, its usage after the message where it has one.
TEST_F(DriverFaultsTest, EveryBenchProgramRefusesBadArguments) {
  const std::string matrix = Quoted(kExamples + "sample.phy");
  const std::string compare = Quoted(KAURI_PARTIAL_COMPARE_PROGRAM);
  const std::string compareUsage = "usage: partial_transfer_compare [CASES [FIRST_SEED [LARGEST_M]]]\n";
  struct Case {
    std::string command;
    int code;
    std::string message, usage;  // the first line of stderr; the line after it
  };
  std::vector<Case> cases = {
      {compare + " -1", 2, "partial_transfer_compare: CASES wants a whole number from 1 to 1000000, not \"-1\"",
       compareUsage},
      {compare + " 10x", 2, "partial_transfer_compare: CASES wants a whole number from 1 to 1000000, not \"10x\"",
       compareUsage},
      {compare + " 1 -5", 2,
       "partial_transfer_compare: FIRST_SEED wants a whole number from 0 to 4294967295, not \"-5\"", compareUsage},
      {compare + " 1 1 4", 2, "partial_transfer_compare: LARGEST_M wants a whole number from 5 to 1000, not \"4\"",
       compareUsage},
      {compare + " 1 1 5 9", 2, "partial_transfer_compare: unexpected argument \"9\"", compareUsage},
      {kNjMargin + " " + matrix + " --tree", 2, "usage: nj_margin FILE [--tree OUT] [--single-tree OUT]", ""},
      {kNjMargin + " " + matrix + " " + matrix, 2, "usage: nj_margin FILE [--tree OUT] [--single-tree OUT]", ""},
      {kTree + " nj " + matrix + " --threads 2.5", 2, "kauri_tree: --threads wants a count from 0 to 4096, not \"2.5\"",
       ""},
      {kTransfers + " " + matrix + " " + matrix + " -K 0", 2, "kauri_transfers: -K wants a whole number from 1 to 10000",
       ""},
      {Quoted(KAURI_BENCH_PARTIAL_PROGRAM) + " 50", 1,
       std::string(KAURI_BENCH_PARTIAL_PROGRAM) + ": error: unrecognized command-line flag: 50", ""},
  };
#ifdef KAURI_SEQUENCE_MODELS_PROGRAM
  const std::string models = Quoted(KAURI_SEQUENCE_MODELS_PROGRAM);
  const std::string modelsUsage = "usage: bench_sequence_models generate|time DIR [--threads N] [--repeat R]\n";
  const std::string dir = Quoted(Path(""));
  cases.push_back({models + " time", 2, "bench_sequence_models: a command and a folder are wanted", modelsUsage});
  cases.push_back({models + " time " + Quoted(Path("none")), 2, "bench_sequence_models: " + Path("none") +
                                                                   " is not a folder", modelsUsage});
  cases.push_back({models + " time " + dir + " --threads", 2,
                   "bench_sequence_models: --threads wants a whole number from 0 to 4096", modelsUsage});
  cases.push_back({models + " time " + dir + " --repeat 0", 2,
                   "bench_sequence_models: --repeat wants a whole number from 1 to 1000", modelsUsage});
  cases.push_back({models + " generate " + dir + " --fast", 2, "bench_sequence_models: unexpected argument \"--fast\"",
                   modelsUsage});
#endif
#ifdef KAURI_ALIGN_PROGRAM
  cases.push_back({Quoted(KAURI_ALIGN_PROGRAM) + " " + matrix + " " + Quoted(Path("out.phy")) + " --threads 1e3", 2,
                   "kauri_align: --threads wants a count from 0 to 4096", ""});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome o = Run(c.command);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, "");
    const std::size_t end = o.err.find('\n');
    EXPECT_EQ(o.err.substr(0, end), c.message);
    if (!c.usage.empty() && end != std::string::npos) {
      EXPECT_EQ(o.err.substr(end + 1, c.usage.size()), c.usage);
    }
  }
}

#ifdef KAURI_SEQUENCE_MODELS_PROGRAM
// bench_sequence_models times every model on the data sets as it reads them, whatever their sizes
// (before, it computed with the generated sizes on any file, and a smaller one overran its buffers).
TEST_F(DriverFaultsTest, TheSequenceModelsBenchmarkTimesTheDataItReads) {
  const std::string data = SmallDataFolder(Path(""), "data");
  std::ofstream(data + "/peer_JC69_dna_200.txt") << "0.5\n0.25\n0.125\n";
  const Outcome o = Run(Quoted(KAURI_SEQUENCE_MODELS_PROGRAM) + " time " + Quoted(data) + " --repeat 1 --threads 1");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = o.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(o.out.substr(at, end - at));
  std::size_t line = 0;
  for (const SmallDataSet& d : kSmallDataSets) {
    std::vector<std::string> models(std::begin(kNucleotideModels), std::end(kNucleotideModels));
    if (d.protein) models = {"kimura_protein"};
    for (const std::string& model : models) {
      SCOPED_TRACE(model + " " + d.name);
      ASSERT_LT(line, lines.size()) << o.out;
      const std::string start = "model=" + model + " data=" + d.name + " n=" + std::to_string(d.n) +
                                " sites=" + std::to_string(d.sites) + " threads=1 seconds=";
      EXPECT_EQ(lines[line].substr(0, start.size()), start);
      EXPECT_EQ(lines[line].find("max_diff=") != std::string::npos, model == "JC69" && d.name == std::string("dna_200"))
          << lines[line];
      EXPECT_EQ(lines[line].find("size-mismatch"), std::string::npos) << lines[line];
      // The upper triangle of the matrix computed, one value a line.
      const std::string triangle = Read(data + "/kauri_" + model + "_" + d.name + ".txt");
      EXPECT_EQ(static_cast<int>(std::count(triangle.begin(), triangle.end(), '\n')), d.n * (d.n - 1) / 2);
      ++line;
    }
  }
  EXPECT_EQ(line, lines.size()) << o.out;
}

// A data set or a peer's matrix that cannot be read, a file that holds no data set of its kind and
// a result that cannot be written are refused with the path and the cause, exit 2; a file read
// is refused before any model runs, and the timing leaves the data sets' files as they were.
TEST_F(DriverFaultsTest, TheSequenceModelsBenchmarkRefusesAFileWithItsCause) {
  const std::string program = Quoted(KAURI_SEQUENCE_MODELS_PROGRAM);
  // The superuser reads any file: the program runs as the user "nobody" then, from a copy that
  // user may run.
  std::string asNobody = program;
  if (geteuid() == 0) {
    fs::copy_file(KAURI_SEQUENCE_MODELS_PROGRAM, Path("bench_sequence_models"));
    asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups " + Quoted(Path("bench_sequence_models"));
  }
  struct Case {
    const char* what;
    std::string file;  // in the folder of the small data sets
    std::function<void(const std::string&)> make;
    std::string reason;
    bool beforeAnyModel = true;
    bool denied = false;
    bool output = false;  // a file the program writes
    const char* command = "time";
  };
  const auto folder = [](const std::string& path) {
    fs::remove(path);
    fs::create_directory(path);
  };
  const auto text = [](const std::string& content) {
    return [content](const std::string& path) { std::ofstream(path, std::ios::binary) << content; };
  };
  const Case cases[] = {
      {"a folder", "dna_200.phy", folder, "Is a directory."},
      {"nothing", "dna_200.phy", [](const std::string& path) { fs::remove(path); }, "No such file or directory."},
      {"unreadable", "dna_200.phy", [](const std::string& path) { fs::permissions(path, fs::perms::none); },
       "Permission denied.", true, true},
      {"a FIFO", "dna_200.phy",
       [](const std::string& path) {
         fs::remove(path);
         mkfifo(path.c_str(), 0600);
       },
       "Is a FIFO, not a regular file."},
      // The memory of the process that opens it, from its start, where nothing is mapped.
      {"a read that fails", "dna_200.phy",
       [](const std::string& path) {
         fs::remove(path);
         fs::create_symlink("/proc/self/mem", path);
       },
       "cannot be read: Input/output error"},
      {"counts the file cannot hold", "dna_1000.phy", text("3 100\ns1 ACGT\n"),
       "Incorrect Phylip format. The file is shorter than the 3 objects of 100 sites announced on its first line."},
      {"a distance matrix", "dna_50.phy", text("2 0\na 0 1\nb 1 0\n"),
       "the first line gives 0 sites: a distance matrix, not sequences"},
      {"proteins in a nucleotide data set", "dna_50.phy", text("2 4\np1 MKLV\np2 MKIV\n"),
       "protein sequences, where the data set dna_50 is of nucleotides"},
      {"nucleotides in the protein data set", "prot_200.phy", text("1 1\nA C\n"),
       "nucleotide sequences, where the data set prot_200 is of proteins"},
      {"a peer's matrix that is a folder", "peer_K80_dna_1000.txt", folder, "Is a directory."},
      // The peer's file of a model that runs late (before, seven results came first).
      {"the last nucleotide peer's matrix a folder", "peer_logdet_dna_1000.txt", folder, "Is a directory."},
      {"a result that cannot be written", "kauri_F84_dna_50.txt", folder, "Is a directory.", false, false, true},
      {"a data set that cannot be written", "dna_1000.phy", folder, "Is a directory.", true, false, true, "generate"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = SmallDataFolder(Path(""), "data" + std::to_string(k++));
    const std::string path = data + "/" + c.file;
    c.make(path);
    // The other data sets' files (the case's own may be a folder or a FIFO).
    std::map<std::string, std::string> before;
    for (const SmallDataSet& d : kSmallDataSets)
      if (d.name + std::string(".phy") != c.file) before[d.name] = Read(data + "/" + d.name + ".phy");
    const Outcome o = Run((c.denied ? asNobody : program) + " " + c.command + " " + Quoted(data) + " --repeat 1");
    EXPECT_EQ(o.code, 2);
    const std::string cause = (c.output ? "cannot write " : "") + path + ": " + c.reason;
    EXPECT_EQ(o.err, "bench_sequence_models: " + cause + "\n");
    if (c.beforeAnyModel) {
      EXPECT_EQ(o.out, "");
      for (const auto& entry : fs::directory_iterator(data))
        EXPECT_NE(entry.path().filename().string().rfind("kauri_", 0), 0u) << entry.path();
    }
    if (std::string(c.command) == "time") {
      for (const auto& [name, text] : before) EXPECT_EQ(Read(data + "/" + name + ".phy"), text) << name;
    }
  }
}

// A full disk under the standard output (a copy of the full device): the first line that cannot be
// written ends the timing with the system's reason, exit 2 (before, every model ran on and the
// reason was lost: "Input/output error").
TEST_F(DriverFaultsTest, TheSequenceModelsBenchmarkStopsAtItsFirstFailedWrite) {
  const std::string full = Path("full");
  if (!kauri::testing::MakeFullDevice(full)) GTEST_SKIP() << "a device node cannot be made here";
  const std::string data = SmallDataFolder(Path(""), "data");
  const Outcome o = Run(Quoted(KAURI_SEQUENCE_MODELS_PROGRAM) + " time " + Quoted(data) + " --repeat 1 --threads 1",
                        ">" + Quoted(full));
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "bench_sequence_models: cannot write the standard output: No space left on device\n");
  // The first model's matrix, written before its line; no model after it ran.
  std::vector<std::string> results;
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().filename().string().rfind("kauri_", 0) == 0) results.push_back(entry.path().filename());
  EXPECT_EQ(results, std::vector<std::string>{"kauri_JC69_dna_200.txt"});
  EXPECT_TRUE(kauri::testing::IsFullDevice(full));
}
#endif

#ifdef KAURI_BENCH_CANCEL_PROGRAM
// The timing programs on a full disk (a copy of the full device): the first line that cannot be
// written ends the timing with the system's reason, exit 2 (before, the reason was lost, or the
// run ended 0 with nothing written).
TEST_F(DriverFaultsTest, TheTimingProgramsStopAtTheirFirstFailedWrite) {
  const std::string full = Path("full");
  if (!kauri::testing::MakeFullDevice(full)) GTEST_SKIP() << "a device node cannot be made here";
  struct Case {
    std::string command, program;
  };
  const Case cases[] = {
      {Quoted(KAURI_BENCH_CANCEL_PROGRAM) + " --only triangle", "bench_cancel"},
      {Quoted(KAURI_BENCH_CANCEL_TRANSFERS_PROGRAM) + " --quick --only 'partial NONE'", "bench_cancel_transfers"},
      {Quoted(KAURI_BENCH_SEQUENCE_RUNS_PROGRAM) + " --n 4 --sites 10 --replicates 1 --repeat 1 --only full",
       "bench_sequence_runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome o = Run(c.command, ">" + Quoted(full));
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.program + ": cannot write the standard output: No space left on device\n");
  }
  EXPECT_TRUE(kauri::testing::IsFullDevice(full));
}

// A timing program whose first write to its standard output fails, while later writes would go
// through (tests/bench/FailingFirstWrite.cpp), stops there: the reason, exit 2, and nothing of
// what it would time after reaches the output. Each times several kinds: bench_cancel every run,
// Cancel after a second; bench_cancel_transfers one kind at n = 40 and at 100; bench_sequence_runs
// ten whole runs (the test above, with one kind, cannot tell a program that goes on).
TEST_F(DriverFaultsTest, ATimingProgramWritesNothingAfterItsFirstFailedWrite) {
  const std::string failing = Quoted(KAURI_FAILING_FIRST_WRITE_PROGRAM) + " ";
  // The first write fails, the next ones are written.
  const Outcome shell = Run(failing + "sh -c 'echo first; echo second'");
  if (shell.code == 125) GTEST_SKIP() << shell.err;
  ASSERT_EQ(shell.out, "second\n") << shell.err;
  struct Case {
    std::string command, program;
  };
  const Case cases[] = {
      {Quoted(KAURI_BENCH_CANCEL_PROGRAM) + " --cancel-after 1", "bench_cancel"},
      {Quoted(KAURI_BENCH_CANCEL_TRANSFERS_PROGRAM) + " --only 'RF unique'", "bench_cancel_transfers"},
      {Quoted(KAURI_BENCH_SEQUENCE_RUNS_PROGRAM) + " --n 4 --sites 10 --replicates 1 --repeat 1 --only full",
       "bench_sequence_runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome o = Run(failing + c.command);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.program + ": cannot write the standard output: No space left on device\n");
    EXPECT_EQ(o.out, "");
  }
}

// The timing programs that keep work files, each run with a short job.
struct WorkingProgram {
  std::string path, program, arguments;
};
std::vector<WorkingProgram> WorkingPrograms() {
  return {{KAURI_BENCH_CANCEL_TRANSFERS_PROGRAM, "bench_cancel_transfers", " --quick --only 'RF unique'"},
          {KAURI_BENCH_SEQUENCE_RUNS_PROGRAM, "bench_sequence_runs",
           " --n 40 --sites 200 --replicates 1 --repeat 1 --only full"}};
}

// Each run of a timing program works in a folder of its own in the temporary folder, gone at its
// end: what other runs keep there, a folder under the name every run of bench_cancel_transfers
// once shared included, is left as it was (before, a run removed that folder at its start and its
// end, and of two runs at once one often aborted, its current folder gone).
TEST_F(DriverFaultsTest, EachRunOfATimingProgramWorksInAFolderOfItsOwn) {
  for (const WorkingProgram& p : WorkingPrograms()) {
    SCOPED_TRACE(p.program);
    const std::string temp = Path("temp-" + p.program);
    for (const char* other : {"kauri-bench-cancel-transfers/work", "kauri-bench-cancel-transfers/40",
                              "kauri-bench-sequence-runs-1/tmp"})
      fs::create_directories(temp + "/" + other);
    std::ofstream(temp + "/kauri-bench-cancel-transfers/40/species.phy") << "another run's matrix\n";
    std::ofstream(temp + "/kauri-bench-sequence-runs-1/dna.phy") << "another run's sequences\n";
    const std::map<std::string, std::string> before = Snapshot(temp);
    const Outcome o = Run("env TMPDIR=" + Quoted(temp) + " " + Quoted(p.path) + p.arguments);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out, "");
    EXPECT_EQ(Snapshot(temp), before);
  }
}

// A full temporary folder under the data that a timing program writes there: its first write that
// fails (its first data file, 8 KB and more) ends the program with the file and the system's
// reason, exit 2, before any run, its folder removed (before, the writes went unchecked and the
// runs failed on the data cut short, for reasons that were not the cause: "Bad file format",
// "no window"). The full disk is a limit on the size of the files the program writes (2 KB), and,
// where a private mount can be made, a full file system of one page.
TEST_F(DriverFaultsTest, ATimingProgramStopsAtTheFirstWriteOfItsDataThatFails) {
  const bool privateMount = std::system("unshare -rm true >/dev/null 2>&1") == 0;
  struct Case {
    const char* what;
    std::string shell, reason;  // commands run before the program, the reason of a failed write
    bool mount = false;
  };
  const Case cases[] = {
      {"a limit on the size of files", "trap \"\" XFSZ; ulimit -f 4", "File too large."},
      {"a full file system",
       "mount -t tmpfs -o size=4k tmpfs \"$TMPDIR\" && head -c 4096 /dev/zero >\"$TMPDIR/fill\" || exit 99",
       "No space left on device.", true},
  };
  const std::string firstFile[] = {"/40/species.phy", "/dna.phy"};
  int row = 0;
  for (const Case& c : cases) {
    // Where no private mount can be made, the limit on the size of files stands for the full disk.
    if (c.mount && !privateMount) continue;
    std::size_t k = 0;
    for (const WorkingProgram& p : WorkingPrograms()) {
      SCOPED_TRACE(p.program + ", " + c.what);
      const std::string temp = Path("temp" + std::to_string(row++));
      fs::create_directory(temp);
      const std::string shell = (c.mount ? "unshare -rm sh -c " : "sh -c ") +
                                Quoted(c.shell + "; exec \"$0\" \"$@\"") + " " + Quoted(p.path);
      const Outcome o = Run("env TMPDIR=" + Quoted(temp) + " " + shell + p.arguments);
      ASSERT_NE(o.code, 99) << o.err;
      EXPECT_EQ(o.code, 2);
      // One message: the first data file, in the run's folder.
      const std::string end = firstFile[k++] + ": " + c.reason + "\n";
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_EQ(o.err.rfind(p.program + ": cannot write " + temp + "/kauri-", 0), 0u) << o.err;
      EXPECT_TRUE(o.err.size() >= end.size() && o.err.compare(o.err.size() - end.size(), end.size(), end) == 0)
          << o.err;
      // No run: nothing on the standard output but bench_cancel_transfers' line of headings.
      EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), o.out.empty() ? 0 : 1) << o.out;
      EXPECT_EQ(o.out.find("complete"), std::string::npos) << o.out;
      EXPECT_TRUE(fs::is_empty(temp));
    }
  }
}

// A temporary folder in which no folder can be made is one message with the system's reason,
// exit 2, before anything runs (before, the exception of the folder or of the temporary folder
// itself aborted the program).
TEST_F(DriverFaultsTest, ATimingProgramSaysWhyItCannotMakeItsFolder) {
  const std::string readOnly = Path("read-only");
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  struct Case {
    const char* what;
    std::string temp, reason;
    bool asNobody = false;
  };
  const Case cases[] = {
      {"nothing there", Path("none"), "No such file or directory."},
      {"a file", Write("file", "not a folder\n"), "Not a directory."},
      {"a folder without write rights", readOnly, "Permission denied.", true},
  };
  for (const WorkingProgram& p : WorkingPrograms()) {
    // The superuser writes in any folder: the program runs as the user "nobody" then, from a copy
    // that user may run.
    std::string asNobody = Quoted(p.path);
    if (geteuid() == 0) {
      fs::copy_file(p.path, Path(p.program));
      asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups " + Quoted(Path(p.program));
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(p.program + ", " + c.what);
      const Outcome o = Run("env TMPDIR=" + Quoted(c.temp) + " " + (c.asNobody ? asNobody : Quoted(p.path)) +
                            p.arguments);
      EXPECT_EQ(o.code, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err, p.program + ": cannot make a work folder in " + c.temp + ": " + c.reason + "\n");
    }
  }
  EXPECT_TRUE(fs::is_empty(readOnly));
}
#endif

// bench_command on a matrix that cannot be read: every benchmark reports its error, with the
// application's or the reader's reason, and the others run on (before, the program aborted at
// the first, or ended at once).
TEST_F(DriverFaultsTest, TheCommandBenchmarkReportsAMatrixItCannotReadAndGoesOn) {
  fs::create_directory(Path("folder"));
  const std::string program = Quoted(KAURI_BENCH_COMMAND_PROGRAM);
  std::vector<std::string> names;
  {
    const std::string listed = Run(program + " --benchmark_list_tests=true").out;
    for (std::size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1)
      names.push_back(listed.substr(at, end - at));
  }
  ASSERT_GE(names.size(), 10u);
  struct Case {
    std::string matrix, reason;  // the reason each benchmark's error ends with
  };
  const Case cases[] = {
      {Path("folder"), "Is a directory."},
      {"/dev/zero", ""},  // a device to the application, a count of no digits to the reader
      {Path("none.phy"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    const Outcome o = Run("env KAURI_BENCH_MATRIX=" + Quoted(c.matrix) + " " + program);
    EXPECT_EQ(o.code, 0) << o.err;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::size_t at = o.out.find(name + " ");
      ASSERT_NE(at, std::string::npos) << o.out;
      const std::string line = o.out.substr(at, o.out.find('\n', at) - at);
      EXPECT_NE(line.find("ERROR OCCURRED: '"), std::string::npos) << line;
      EXPECT_NE(line.find("(" + c.matrix + "): "), std::string::npos) << line;
      if (!c.reason.empty()) {
        EXPECT_NE(line.find(c.reason + "'"), std::string::npos) << line;
      }
    }
  }
}

// bench_command keeps the matrix it writes into the temporary folder whole or not at all: a write
// that fails (a file size limit, as a full disk) is the path and the system's reason, once, and
// leaves no file there (before, the matrix cut short was kept under the name that every later run
// reads it by).
TEST_F(DriverFaultsTest, TheCommandBenchmarkKeepsItsMatrixWholeOrNotAtAll) {
  const std::string temp = Path("temp");
  fs::create_directory(temp);
  const Outcome o = Run("env TMPDIR=" + Quoted(temp) + " sh -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"' " +
                        kCommandBench + " --benchmark_filter=^Driver/NJ/");
  const std::string message =
      "bench_command: cannot write " + temp + "/kauri_bench_points_3000.phy: File too large.\n";
  const std::size_t at = o.err.find(message);
  EXPECT_NE(at, std::string::npos) << o.err;
  if (at != std::string::npos) {
    EXPECT_EQ(o.err.find(message, at + 1), std::string::npos) << o.err;
  }
  EXPECT_TRUE(fs::is_empty(temp));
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
