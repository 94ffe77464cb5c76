// kauri_align reads its sequences from a file or a pipe alike, and refuses bad input with the
// reason and exit 2, before anything runs and leaving the output file as it was; running out of
// memory anywhere is one message and exit 2. Every run is well under a second of work; each is held
// to ten seconds (times the build's factor, tests/TimeLimits.h) only so that a read that does not
// end fails the test instead of holding it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/Fifo.h"
#include "ScoringMatrixText.h"
#include "../Sanitizers.h"
#include "../TimeLimits.h"

namespace {

const char* const kSequences =
    ">Agathis\nACGGGATGTTTAGCGGGGCCGCAAAGAAGCTTTAAGATCGTCGGGAATAACAGGTAACTA\n"
    ">Wollemia\nACGCGACTGTTTAGCGGGGCCGCAAAGAAGATTTAAGATCGTCGGGAAAGTAACTAATTC\n"
    ">Araucaria\nACGGGATCTAGCTTAGCGACGCAAATAAGCTTTATGGTCGTCTGGAAATAACTAATTCTT\n"
    ">Pinus\nACGGTGTTTAGCGGGGTCGCAAAGAAGCTTTAAGCATCGAACCCGGGAAAGGAACTAATT\n";

class KauriAlignTest : public ::testing::Test {
 protected:
  KauriAlignTest() {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() / ("kauri-align-" + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
  }
  ~KauriAlignTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  struct Outcome {
    int code = -1;
    std::string err;
  };
  // The driver with `arguments` (quoted by the caller as bash wants them; they may go on with more
  // commands), its standard input from the file `input` when one is given, after the commands
  // `setup`: the exit code of the last command and the standard error.
  Outcome Run(const std::string& arguments, const std::string& input = "", const std::string& setup = "") const {
    const std::string err = Path("stderr");
    const std::string timeout = kauri::testing::TimeoutCommand(10);
    Write("run.sh", "exec 2>'" + err + "'\n" + setup + "\nrun() { " + timeout + " '" KAURI_ALIGN_PROGRAM
                    "' \"$@\"; }\n" + (input.empty() ? "" : "cat '" + input + "' | ") + "run " + arguments + "\n");
    Outcome o;
    const int status = std::system(("bash '" + Path("run.sh") + "'").c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.err = Read(err);
    return o;
  }

 private:
  std::filesystem::path dir_;
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST_F(KauriAlignTest, ReadsAPipeAsAFile) {
  const std::string in = Write("in.fasta", kSequences), out = Path("out.phy");
  const Outcome fromFile = Run(Quoted(in) + " " + Quoted(out));
  ASSERT_EQ(fromFile.code, 0) << fromFile.err;
  const std::string aligned = Read(out);
  ASSERT_NE(aligned.find("Agathis"), std::string::npos) << aligned;
  struct Case {
    const char* what;
    std::string arguments, input;
  };
  const std::string piped = Path("piped.phy");
  // As a Windows editor saves it: a byte-order mark first, no line end after the last line.
  std::string windows = std::string("\xEF\xBB\xBF") + kSequences;
  windows.pop_back();
  const std::string marked = Write("marked.fasta", windows);
  // Files joined, the later ones each saved with a mark: no sequence is lost.
  const std::string sequences = kSequences;
  const std::size_t second = sequences.find(">Wollemia"), fourth = sequences.find(">Pinus");
  const std::string head = Write("a.fasta", sequences.substr(0, second));
  const std::string middle = Write("b.fasta", "\xEF\xBB\xBF" + sequences.substr(second, fourth - second));
  const std::string tail = Write("c.fasta", "\xEF\xBB\xBF" + sequences.substr(fourth));
  const std::string joined = "<(cat '" + head + "' '" + middle + "' '" + tail + "') " + Quoted(piped);
  const Case cases[] = {
      {"standard input", "/dev/stdin " + Quoted(piped), in},
      {"a process substitution", "<(cat '" + in + "') " + Quoted(piped), ""},
      {"a marked file", Quoted(marked) + " " + Quoted(piped), ""},
      {"a marked file through a pipe", "/dev/stdin " + Quoted(piped), marked},
      {"files joined through a pipe", joined, ""},
      {"files joined into a file", Quoted(Path("joined.fasta")) + " " + Quoted(piped), ""},
      {"a stream of as many bytes as it may hold",
       "/dev/stdin " + Quoted(piped) + " --stream-limit " + std::to_string(std::string(kSequences).size()), in},
  };
  Write("joined.fasta", Read(head) + Read(middle) + Read(tail));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(piped);
    const Outcome o = Run(c.arguments, c.input);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Read(piped), aligned);
  }
  // A FIFO with a writer of its own.
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::remove(piped);
  const Outcome o = Run(Quoted(fifo) + " " + Quoted(piped) + " & cat '" + in + "' >'" + fifo + "'; wait $!");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Read(piped), aligned);
}


// A matrix file is read as the sequence file is: a FIFO with a writer, a pipe, or files joined
// through one that were saved with a byte-order mark, give the alignment that the matrix gives
// from a file (before, a FIFO or a pipe was "Cannot find matrix file" though it was there and fed).
TEST_F(KauriAlignTest, ReadsAMatrixFromAPipeAsFromAFile) {
  const std::string proteins =
      ">HBA\nVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHV\n"
      ">HBB\nVHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHL\n"
      ">MYG\nGLSDGEWQLVLNVWGKVEADIPGHGQEVLIRLFKGHPETLEKFDKFKHLKSEDEMKASEDLKKHGATVLTALGGILKK\n"
      ">LGB\nGALTESQAALVKSSWEEFNANIPKHTHRFFILVLEIAPAAKDLFSFLKGTSEVPQNNPELQAHAGKVFKLVYEAAIQL\n";
  struct Case {
    const char* flag;
    std::string sequences, matrix;
  };
  const Case cases[] = {
      {"--dna-matrix", Write("dna.fasta", kSequences), kauri::testing::ScoringMatrixText("ACGT")},
      {"--matrix", Write("proteins.fasta", proteins), kauri::testing::ScoringMatrixText("ARNDCQEGHILKMFPSTWYV")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const std::string file = Write("m.mat", c.matrix), out = Path("out.phy");
    const std::string run = Quoted(c.sequences) + " " + Quoted(out) + " " + c.flag + " ";
    const Outcome fromFile = Run(run + Quoted(file));
    ASSERT_EQ(fromFile.code, 0) << fromFile.err;
    const std::string aligned = Read(out);
    ASSERT_NE(aligned, "");
    const std::string fifo = Path("matrix-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Way {
      const char* what;
      std::string arguments;
      bool fed = false;  // the FIFO fed by a writer of its own
    };
    const Way ways[] = {
        {"a FIFO with a writer", run + Quoted(fifo), true},
        {"a pipe", run + "<(cat '" + file + "')"},
        {"marked files joined through a pipe",
         run + "<(printf '\\357\\273\\277'; head -n 3 '" + file + "'; printf '\\357\\273\\277'; tail -n +4 '" +
             file + "')"},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(way.what);
      std::filesystem::remove(out);
      std::thread writer;
      if (way.fed) writer = kauri::testing::FeedFifo(fifo, c.matrix);
      const Outcome o = Run(way.arguments);
      if (writer.joinable()) writer.join();
      // The writer ignores SIGPIPE in this process: the shells of the other runs get it back.
      std::signal(SIGPIPE, SIG_DFL);
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(o.err.rfind("seconds=", 0), 0u) << o.err;
      EXPECT_EQ(Read(out), aligned);
    }
    std::filesystem::remove(fifo);
  }
}

TEST_F(KauriAlignTest, RefusesBadInputWithTheReason) {
  const std::string in = Write("in.fasta", kSequences), out = Path("out.phy");
  std::mt19937 random(11);
  std::string bytes(4096, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  struct Case {
    const char* what;
    std::string arguments, message, input = {};
  };
  const std::string none = Path("none.fasta"), fifo = Path("fifo");
  mkfifo(fifo.c_str(), 0600);
  const Case cases[] = {
      {"no file", Quoted(none) + " " + Quoted(out),
       "kauri_align: Could not open sequence file " + none + ": No such file or directory.\n"},
      {"a folder", Quoted(Path("")) + " " + Quoted(out),
       "kauri_align: Could not open sequence file " + Path("") + ": Is a directory.\n"},
      {"an empty file", Quoted(Write("empty.fasta", "")) + " " + Quoted(out),
       "kauri_align: " + Path("empty.fasta") + ": No sequences in file!  Bad format.\n"},
      {"an empty pipe", "/dev/stdin " + Quoted(out), "kauri_align: /dev/stdin: No sequences in file!  Bad format.\n",
       Write("nothing", "")},
      {"random bytes", Quoted(Write("random.bin", bytes)) + " " + Quoted(out),
       "kauri_align: " + Path("random.bin") + ": No sequences in file!  Bad format.\n"},
      // Notes whose words are all residue letters, in one block or two.
      {"notes", Quoted(Write("notes.txt", "Kauri example data\n\nsample.phy distances\nother.phy matrices\n\n")) + " " +
                    Quoted(out),
       "kauri_align: " + Path("notes.txt") + ": No sequences in file!  Bad format.\n"},
      {"notes of two blocks",
       Quoted(Write("notes2.txt", "Kauri example data\n\nsample.phy distances\nother.phy distances\n\n"
                                  "sample.phy trees\nother.phy matrices\n\n")) +
           " " + Quoted(out),
       "kauri_align: " + Path("notes2.txt") + ": No sequences in file!  Bad format.\n"},
      // Formats that are not read.
      {"a NEXUS file", Quoted(Write("data.nex", "#NEXUS\nbegin data;\nend;\n")) + " " + Quoted(out),
       "kauri_align: " + Path("data.nex") + ": Cannot read nexus format.\n"},
      {"a MEGA file",
       Quoted(Write("globins.meg", "#mega\n!Title two globins;\n!Format DataType=Protein;\n\n"
                                   "#HBA_HUMAN\nVLSPADKTNVKAAWGKVGAHAGEYGAEALERMF\n"
                                   "#HBB_HUMAN\nVHLTPEEKSAVTALWGKVNVDEVGGEALGRLL\n")) +
           " " + Quoted(out),
       "kauri_align: " + Path("globins.meg") + ": Cannot read mega format.\n"},
      {"a name twice", Quoted(Write("twice.fasta", std::string(kSequences) + ">Pinus\nACGT\n")) + " " + Quoted(out),
       "kauri_align: " + Path("twice.fasta") +
           ": Multiple sequences found with same name, Pinus (first 30 chars are significant).\n"},
      {"endless bytes", "/dev/stdin " + Quoted(out) + " --stream-limit 65536",
       "kauri_align: /dev/stdin: the stream goes on past 65536 bytes; a larger input is read from a regular file\n",
       "/dev/zero"},
      {"a stream one byte past its limit",
       "/dev/stdin " + Quoted(out) + " --stream-limit " + std::to_string(std::string(kSequences).size() - 1),
       "kauri_align: /dev/stdin: the stream goes on past " + std::to_string(std::string(kSequences).size() - 1) +
           " bytes; a larger input is read from a regular file\n",
       in},
      {"a stream limit of no bytes", Quoted(in) + " " + Quoted(out) + " --stream-limit 0",
       "kauri_align: --stream-limit wants a number of bytes from 1 to 1099511627776\n"},
      {"a stream limit that is no count", Quoted(in) + " " + Quoted(out) + " --stream-limit 1e6",
       "kauri_align: --stream-limit wants a number of bytes from 1 to 1099511627776\n"},
      {"no matrix file", Quoted(in) + " " + Quoted(out) + " --matrix " + Quoted(none),
       "kauri_align: Cannot find matrix file " + none + "\n"},
      {"a folder for a matrix file", Quoted(in) + " " + Quoted(out) + " --dna-matrix " + Quoted(Path("")),
       "kauri_align: Cannot open matrix file " + Path("") + ": Is a directory.\n"},
      {"an endless matrix stream", Quoted(in) + " " + Quoted(out) + " --dna-matrix /dev/stdin --stream-limit 65536",
       "kauri_align: /dev/stdin: the stream goes on past 65536 bytes; a larger input is read from a regular file\n",
       "/dev/zero"},
      {"the output is the input", Quoted(in) + " " + Quoted(in),
       "kauri_align: The output file cannot be the input file " + in + "\n"},
      // Refused before the FIFO is opened, which would wait for a writer.
      {"the output is a matrix FIFO", Quoted(in) + " " + Quoted(fifo) + " --dna-matrix " + Quoted(fifo),
       "kauri_align: The output file cannot be the input file " + fifo + "\n"},
      {"no folder for the output", Quoted(in) + " " + Quoted(Path("no/out.phy")),
       "kauri_align: Cannot open output file " + Path("no/out.phy") + ": No such file or directory.\n"},
      {"a device for the output", Quoted(in) + " /dev/full",
       "kauri_align: Cannot open output file /dev/full: Is a device, not a regular file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("out.phy", "the user's file\n");
    const Outcome o = Run(c.arguments, c.input);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(Read(out), "the user's file\n");
    EXPECT_EQ(Read(in), kSequences);
  }
}

// An output that cannot be written when the run ends, as on a full disk (here a limit on the size
// of the files the driver writes, past which a write fails): the system's reason, exit 2, the
// output file left as it was and nothing left beside it.
TEST_F(KauriAlignTest, AnOutputThatCannotBeWrittenSaysWhy) {
  // Forty sequences, whose alignment takes more than the kilobyte the limit allows.
  std::string sequences;
  std::mt19937 random(3);
  for (int i = 0; i < 40; ++i) {
    sequences += ">s" + std::to_string(i) + "\n";
    for (int p = 0; p < 60; ++p) sequences += "ACGT"[random() % 4];
    sequences += "\n";
  }
  const std::string in = Write("in.fasta", sequences), out = Path("out.phy");
  const std::string limit = "trap '' XFSZ; ulimit -f 1";
  for (const char* format : {"", " --fasta"}) {
    SCOPED_TRACE(format);
    Write("out.phy", "the user's file\n");
    const Outcome o = Run(Quoted(in) + " " + Quoted(out) + format, "", limit);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "kauri_align: Cannot write output file " + out + ": File too large.\n");
    EXPECT_EQ(Read(out), "the user's file\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.fasta", "out.phy", "run.sh", "stderr"}));
  }
  // Without the limit the same run writes the alignment.
  const Outcome o = Run(Quoted(in) + " " + Quoted(out));
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_GT(Read(out).size(), 1024u);
}

// With the address space held to about 100 MB: the bytes of a file are held once, and memory that
// runs out while the file is read, while its sequences are read or while they are aligned gives
// one message and exit 2, the output file left as it was.
TEST_F(KauriAlignTest, RunsOutOfMemoryWithOneMessage) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  const std::string limit = "ulimit -v 100000";
  const std::string out = Path("out.phy");
  // Files of zeros without a block on disk: 60 MiB fit once in the limit, not twice; 1 GiB not once.
  const auto sparse = [&](const std::string& name, std::uintmax_t bytes) {
    const std::string path = Write(name, "");
    std::filesystem::resize_file(path, bytes);
    return path;
  };
  // Two million entries of two bytes, whose arrays take 200 MB.
  std::string entries;
  for (int i = 0; i < 2000000; ++i) entries += ">\n";
  // Twenty thousand sequences, whose distance matrix takes 3.2 GB.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += ">s" + std::to_string(i) + "\nACGT\n";
  const std::string memory = "kauri_align: Insufficient memory capacity.\n";
  struct Case {
    const char* what;
    std::string arguments, message;
  };
  const Case cases[] = {
      {"a file held once", Quoted(sparse("zeros", std::uintmax_t{60} << 20)) + " " + Quoted(out),
       "kauri_align: " + Path("zeros") + ": No sequences in file!  Bad format.\n"},
      {"a file larger than the memory", Quoted(sparse("large", std::uintmax_t{1} << 30)) + " " + Quoted(out), memory},
      {"entries that do not fit", Quoted(Write("entries.fa", entries)) + " " + Quoted(out), memory},
      {"a distance matrix that does not fit", Quoted(Write("many.fa", many)) + " " + Quoted(out) + " --threads 1",
       memory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("out.phy", "the user's file\n");
    const Outcome o = Run(c.arguments, "", limit);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(Read(out), "the user's file\n");
  }
}

}  // namespace
