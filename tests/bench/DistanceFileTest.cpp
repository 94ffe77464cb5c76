// The matrix reader of kauri_tree and the program itself: good files read whole; a folder, a
// short file that announces a large count, bad values and binary bytes are refused with a message
// that shows no raw byte, before anything of the announced size is allocated.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "bench/DistanceFile.h"
#include "tests/Fifo.h"
#include "tests/TextLines.h"
#include "tests/Sanitizers.h"
#include "tests/TimeLimits.h"

namespace kauri::bench {
namespace {

namespace fs = std::filesystem;
using kauri::testing::WithCrLf;

class DistanceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kauri-bench-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

// Every byte a message may hold: printable ASCII, tabs and line ends of its own, UTF-8 text.
bool IsText(const std::string& s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
  }
  return true;
}

TEST_F(DistanceFileTest, ReadsGoodFilesAndRefusesBadOnesWithTheirFault) {
  const std::string elf("\x7F" "ELF\x02\x01\x01\x00\x00\x00\xD0\x7F", 12);
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // empty: read
  };
  const Case cases[] = {
      {"three objects", "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n", ""},
      {"names in UTF-8", "2\nAraucária 0 1\nÅ 1 0\n", ""},
      {"ten bytes announcing 46341 objects", "46341\na 1\n",
       "the file ends in the row of \"a\" (object 1), before value 2 of 46341"},
      {"a count and nothing else", "4", "the file ends before the name of object 1 of 4"},
      {"a binary file", elf,
       "line 1: the number of objects should be a positive integer, found \"\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00"
       "\\xD0\\x7F\""},
      {"a name with a control byte", "2\na 0 1\nb\x01 1 0\n",
       "line 3: the name of object 2 holds bytes that are no text: \"b\\x01\""},
      {"a name cut inside a character", "2\na\xC3 0 1\nb 1 0\n",
       "line 2: the name of object 1 holds bytes that are no text: \"a\\xC3\""},
      {"a value of binary bytes", "2\na 0 \xFF\xFE\nb 1 0\n",
       "line 2: value 2 of the row of \"a\" is not a finite number: \"\\xFF\\xFE\""},
      {"an overflowing value", "2\na 0 1e400\nb 1e400 0\n",
       "line 2: value 2 of the row of \"a\" is not a finite number: \"1e400\""},
      {"a long bad value is cut", "2\na 0 " + std::string(60, 'x') + "\nb 1 0\n",
       "line 2: value 2 of the row of \"a\" is not a finite number: \"" + std::string(40, 'x') + "...\""},
      // Items are bounded: 256 bytes for a name, 512 for a number.
      {"the longest name and the longest number", "2\n" + std::string(256, 'a') + " 0 0." + std::string(510, '0') +
                                                      "\nb 0 0\n",
       ""},
      {"a name too long", "2\na 0 1\n" + std::string(257, 'b') + " 1 0\n",
       "line 3: the name of object 2 is longer than 256 bytes: \"" + std::string(40, 'b') + "...\""},
      {"a number too long", "2\na 0 0." + std::string(600, '0') + "\nb 1 0\n",
       "line 2: value 2 of the row of \"a\" is longer than 512 bytes: \"0." + std::string(38, '0') + "...\""},
      {"a byte-order mark and nothing else", "\xEF\xBB\xBF",
       "the file is empty: the first item should be the number of objects"},
      // Marks at the start of the file or of a line are passed over, as files joined by cat hold
      // them; one inside a line is bytes that show.
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n", ""},
      {"a row that starts with a mark", "3\na 0 1 2\n\xEF\xBB\xBF" "b 1 0 3\nc 2 3 0\n", ""},
      {"a mark inside a line", "3\na 0 1 2\nb 1 0 \xEF\xBB\xBF" "3\nc 2 3 0\n",
       "line 3: value 3 of the row of \"b\" is not a finite number: \"\\xEF\\xBB\\xBF3\""},
      {"a count line that holds more than the count", "8 junk\nAgathis 0 1\n",
       "line 1: the line of the number of objects should hold that number alone, but \"junk\" follows 8"},
      {"a count too long", std::string(513, '1') + "\n",
       "line 1: the number of objects should be a positive integer, found \"" + std::string(40, '1') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DistanceFile file;
    const std::string message = ReadDistanceFile(Write("m.txt", c.bytes), file);
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(IsText(message));
    if (c.message.empty()) {
      EXPECT_EQ(static_cast<int>(file.names.size()), file.n);
      EXPECT_EQ(file.packed.size(), PackedSize(file.n));
    } else {
      // Nothing of the announced size was made.
      EXPECT_LT(file.packed.size(), 100u);
    }
  }
  // The rows that the marks began keep their names as written.
  DistanceFile joined;
  ASSERT_EQ(ReadDistanceFile(Write("joined.txt", "\xEF\xBB\xBF" "3\na 0 1 2\n\xEF\xBB\xBF" "b 1 0 3\r\n\xEF\xBB\xBF"
                                                  "\xEF\xBB\xBF" "c 2 3 0\n"),
                             joined),
            "");
  EXPECT_EQ(joined.names, (std::vector<std::string>{"a", "b", "c"}));
  DistanceFile file;
  EXPECT_EQ(ReadDistanceFile(dir_.string(), file), "Is a directory.");
  EXPECT_EQ(ReadDistanceFile((dir_ / "none").string(), file), "No such file or directory.");
}

// A FIFO is read as the file of the same bytes, though it cannot be read twice.
TEST_F(DistanceFileTest, AFifoIsReadAsAFile) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string bytes : {"3\na 0 1 2\nb 1 0 3\nc 2 3.5 0\n", "46341\na 1\n", "", "2\na 0 1\nb\x01 1 0\n"}) {
    SCOPED_TRACE(bytes);
    DistanceFile fromFile, fromFifo;
    const std::string expected = ReadDistanceFile(Write("m.txt", bytes), fromFile);
    std::thread writer = kauri::testing::FeedFifo(fifo, bytes);
    const std::string message = ReadDistanceFile(fifo, fromFifo);
    writer.join();
    EXPECT_EQ(message, expected);
    if (!expected.empty()) {
      EXPECT_LT(fromFifo.packed.size(), 100u);
      continue;
    }
    EXPECT_EQ(fromFifo.n, fromFile.n);
    EXPECT_EQ(fromFifo.names, fromFile.names);
    EXPECT_EQ(fromFifo.asymmetry, fromFile.asymmetry);
    ASSERT_EQ(fromFifo.packed.size(), fromFile.packed.size());
    for (std::size_t k = 0; k < fromFile.packed.size(); ++k) EXPECT_EQ(fromFifo.packed[k], fromFile.packed[k]) << k;
  }
}

// Reads `bytes` from a file, or from a FIFO that a thread writes them into.
std::string ReadThrough(bool fifo, const std::string& dir, const std::string& bytes, DistanceFile& out) {
  const std::string path = dir + (fifo ? "/matrix.fifo" : "/matrix.txt");
  std::filesystem::remove(path);
  if (!fifo) {
    std::ofstream(path, std::ios::binary) << bytes;
    return ReadDistanceFile(path, out);
  }
  if (mkfifo(path.c_str(), 0600) != 0) return "mkfifo failed";
  std::thread writer = kauri::testing::FeedFifo(path, bytes);
  std::string message = ReadDistanceFile(path, out);
  writer.join();
  return message;
}

const std::string kConifers = "3\nAgathis 0 1 2.5\nPinus 1 0 3\nTaxus 2.5 3 0\n";

// However its text ends its lines, whether its last line ends, whether a byte-order mark comes first,
// and from a file or a pipe, the matrix reads as the plain file.
TEST_F(DistanceFileTest, AFileReadsWithOrWithoutItsLastLineEndAndAByteOrderMark) {
  DistanceFile plain;
  ASSERT_EQ(ReadDistanceFile(Write("plain.txt", kConifers), plain), "");
  const std::string mark = "\xEF\xBB\xBF";
  const std::string crlf = WithCrLf(kConifers);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"line ends", kConifers},
      {"no line end after the last row", kConifers.substr(0, kConifers.size() - 1)},
      {"CR LF", crlf},
      {"CR LF, none after the last row", crlf.substr(0, crlf.size() - 2)},
      {"CR LF, a CR alone after the last row", crlf.substr(0, crlf.size() - 1)},
      {"a byte-order mark", mark + kConifers},
      {"a byte-order mark, CR LF, no line end after the last row", mark + crlf.substr(0, crlf.size() - 2)},
  };
  for (const bool fifo : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fifo ? ", from a pipe" : ", from a file"));
      DistanceFile file;
      ASSERT_EQ(ReadThrough(fifo, dir_.string(), c.bytes, file), "");
      EXPECT_EQ(file.n, plain.n);
      EXPECT_EQ(file.names, plain.names);
      EXPECT_EQ(file.asymmetry, plain.asymmetry);
      ASSERT_EQ(file.packed.size(), plain.packed.size());
      for (std::size_t k = 0; k < plain.packed.size(); ++k) EXPECT_EQ(file.packed[k], plain.packed[k]) << k;
    }
  }
}

// A file cut short is refused with what is missing, wherever it is cut, with either line end, from a
// file or a pipe.
TEST_F(DistanceFileTest, AFileCutShortSaysWhatIsMissing) {
  const struct {
    const char* cut;  // the text's end
    std::string message;
  } cases[] = {
      {"", "the file is empty: the first item should be the number of objects"},
      {"3", "the file ends before the name of object 1 of 3"},
      {"3\n", "the file ends before the name of object 1 of 3"},
      {"3\nAgath", "the file ends in the row of \"Agath\" (object 1), before value 1 of 3"},
      {"3\nAgathis 0 1", "the file ends in the row of \"Agathis\" (object 1), before value 3 of 3"},
      {"3\nAgathis 0 1 2.", "the file ends before the name of object 2 of 3"},
      {"3\nAgathis 0 1 2.5\nPinus 1 0 3\n", "the file ends before the name of object 3 of 3"},
      {"3\nAgathis 0 1 2.5\nPinus 1 0 3\nTaxus 2.5 3",
       "the file ends in the row of \"Taxus\" (object 3), before value 3 of 3"},
      {"3\nAgathis 0 1 2.5\nPinus 1 0 3\nTaxus 2.5 3 ",
       "the file ends in the row of \"Taxus\" (object 3), before value 3 of 3"},
  };
  for (const bool fifo : {false, true}) {
    for (const bool windows : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.cut + "\"" + (windows ? ", CR LF" : "") + (fifo ? ", from a pipe" : ""));
        DistanceFile file;
        EXPECT_EQ(ReadThrough(fifo, dir_.string(), windows ? WithCrLf(c.cut) : c.cut, file), c.message);
        EXPECT_LT(file.packed.size(), 100u);
      }
    }
  }
}

// Bytes without a blank or a line end, as /dev/zero gives them without end, are refused within a
// few MB: the address space is held to what is in use and 16 MB more, in a child process.
TEST(DistanceFileDeathTest, AnEndlessItemIsRefusedInLittleMemory) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  EXPECT_EXIT(
      {
        if (!kauri::testing::LimitAddressSpaceToUsePlus(16u << 20)) std::_Exit(2);
        DistanceFile file;
        const std::string message = ReadDistanceFile("/dev/zero", file);
        std::string zeros;
        for (int k = 0; k < 40; ++k) zeros += "\\x00";
        std::_Exit(message == "line 1: the number of objects should be a positive integer, found \"" + zeros + "...\""
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Runs kauri_tree on `path`, its address space held to 512 MB when `limited`, its standard input
// piped from the file `input` when one is given; its exit code and its output. Under a sanitizer
// whose shadow memory cannot be had in 512 MB, the program runs without the limit: its messages
// are checked, not what it allocates.
std::pair<int, std::string> RunKauriTree(const std::string& path, bool limited = true, const std::string& input = "") {
  const std::string limit = limited && !kauri::testing::kShadowMemory ? "ulimit -v 524288; " : "";
  const std::string timeout = kauri::testing::TimeoutCommand(20);
  const std::string command = (input.empty() ? "" : "cat '" + input + "' | ") + "sh -c '" + limit + "exec " + timeout +
                              " \"$0\" nj \"$1\"' '" KAURI_TREE_PROGRAM "' '" + path + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(DistanceFileTest, KauriTreeRefusesWithAMessageAndBuildsTheTreeOfAGoodFile) {
  const std::string shortFile = Write("short.txt", "46341\na 1\n");
  const std::string binary = Write("binary", std::string("\x7F" "ELF\x02\x01\x01\x00\x1B[31m", 13));
  // A missing value would be a distance of 0 to the method; -99 as another program may write it.
  const std::string missing = Write("missing.txt", "4\na 0 1 2 3\nb 1 0 -99.0 4\nc 2 -99 0 2\nd 3 4 2 0\n");
  struct Case {
    std::string path;
    int code;
    std::string output;
  };
  const Case cases[] = {
      {dir_.string(), 2, "kauri_tree: " + dir_.string() + ": Is a directory.\n"},
      {shortFile, 2,
       "kauri_tree: " + shortFile + ": the file ends in the row of \"a\" (object 1), before value 2 of 46341\n"},
      {binary, 2,
       "kauri_tree: " + binary +
           ": line 1: the number of objects should be a positive integer, found \"\\x7FELF\\x02\\x01\\x01\\x00\\x1B[31m\"\n"},
      {missing, 2,
       "kauri_tree: " + missing +
           ": the matrix holds missing values (-99), such as the distance between \"b\" and \"c\"; kauri_tree builds a "
           "tree from a complete matrix only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [code, output] = RunKauriTree(c.path);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(output, c.output);
  }
  const auto [code, output] = RunKauriTree(Write("good.txt", "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n"), false);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("a:"), std::string::npos) << output;
  // Other negative values are distances of 0, as the method takes them.
  const auto [negativeCode, negative] =
      RunKauriTree(Write("negative.txt", "4\na 0 -1 2 3\nb -1 0 -99.5 4\nc 2 -99.5 0 2\nd 3 4 2 0\n"), false);
  EXPECT_EQ(negativeCode, 0) << negative;
  EXPECT_NE(negative.find("b:"), std::string::npos) << negative;
}

// The program builds the tree of a file as saved by an editor that ends no last line, or that
// writes a byte-order mark, from a file or a pipe.
TEST_F(DistanceFileTest, KauriTreeTakesAFileWithoutItsLastLineEndOrWithAByteOrderMark) {
  const std::string text = "4\nAgathis 0 1 2 3\nPinus 1 0 3 4\nTaxus 2 3 0 2\nWollemia 3 4 2 0\n";
  const auto figures = [](std::string output) { return output.substr(0, output.find("seconds=")); };
  const auto [code, expected] = RunKauriTree(Write("good.txt", text), false);
  ASSERT_EQ(code, 0) << expected;
  const std::string unended = Write("unended.txt", text.substr(0, text.size() - 1));
  const std::string marked = Write("marked.txt", "\xEF\xBB\xBF" + WithCrLf(text));
  for (const auto& [path, input] : {std::pair{unended, std::string()}, std::pair{marked, std::string()},
                                    std::pair{std::string("/dev/stdin"), unended},
                                    std::pair{std::string("/dev/stdin"), marked}}) {
    SCOPED_TRACE(path + " " + input);
    const auto [runCode, output] = RunKauriTree(path, false, input);
    EXPECT_EQ(runCode, 0) << output;
    EXPECT_EQ(figures(output), figures(expected));
  }
}

TEST_F(DistanceFileTest, KauriTreeReadsAPipeAsAFileAndRefusesEndlessBytes) {
  const std::string good = Write("good.txt", "4\na 0 1 2 3\nb 1 0 3 4\nc 2 3 0 2\nd 3 4 2 0\n");
  const auto figures = [](std::string output) { return output.substr(0, output.find("seconds=")); };
  const auto [fileCode, fromFile] = RunKauriTree(good, false);
  const auto [pipeCode, fromPipe] = RunKauriTree("/dev/stdin", false, good);
  EXPECT_EQ(fileCode, 0) << fromFile;
  EXPECT_EQ(pipeCode, 0) << fromPipe;
  EXPECT_EQ(figures(fromPipe), figures(fromFile));
  // A count too large for the bytes that follow it costs no memory from a pipe either.
  const auto [shortCode, shortOutput] = RunKauriTree("/dev/stdin", true, Write("short.txt", "46341\na 1\n"));
  EXPECT_EQ(shortCode, 2);
  EXPECT_EQ(shortOutput,
            "kauri_tree: /dev/stdin: the file ends in the row of \"a\" (object 1), before value 2 of 46341\n");
  std::string zeros;
  for (int k = 0; k < 40; ++k) zeros += "\\x00";
  const auto [zeroCode, zeroOutput] = RunKauriTree("/dev/zero");
  EXPECT_EQ(zeroCode, 2);
  EXPECT_EQ(zeroOutput, "kauri_tree: /dev/zero: line 1: the number of objects should be a positive integer, found \"" +
                            zeros + "...\"\n");
}

}  // namespace
}  // namespace kauri::bench
