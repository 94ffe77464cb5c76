// Reading an input file and asking what a path names: only a regular file is read or counts as
// one, and nothing waits on a FIFO that has no writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/FileRead.h"
#include "tests/Fifo.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

TEST(FileRead, OnlyARegularFileIsReadOrCountsAsOne) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-fileread-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "text.txt", std::ios::binary) << "two\nlines\r\n";
  std::ofstream(dir / "empty.txt", std::ios::binary);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "text.txt", dir / "link");
  fs::create_symlink(dir / "none", dir / "dangling");
  struct Case {
    std::string path;
    std::optional<std::string> bytes;  // none: refused
  };
  const Case cases[] = {
      {(dir / "text.txt").string(), "two\nlines\r\n"},
      {(dir / "empty.txt").string(), ""},
      {(dir / "link").string(), "two\nlines\r\n"},
      {(dir / "none").string(), std::nullopt},
      {(dir / "dangling").string(), std::nullopt},
      {(dir / "folder").string(), std::nullopt},
      {(dir / "fifo").string(), std::nullopt},
      {"/dev/zero", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<std::string> bytes = std::string("unset");
    bool regular = false, readable = false;
    EXPECT_TRUE(testing::EndsWithoutAWriter((dir / "fifo").string(), [&] {
      bytes = ReadRegularFile(c.path);
      regular = IsRegularFile(c.path);
      readable = CanReadRegularFile(c.path);
    }));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(regular, c.bytes.has_value());
    EXPECT_EQ(readable, c.bytes.has_value());
  }
  fs::remove_all(dir);
}

// The bytes that a pipe gives, read through TextStreamBuf in reads of `block` bytes.
std::string ThroughPipe(const std::string& bytes, std::size_t block) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t put = write(fds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 3));
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    close(fds[1]);
  });
  TextStreamBuf buf(fds[0], true, block);
  std::istream in(&buf);
  std::string text(std::istreambuf_iterator<char>(in), {});
  writer.join();
  return text;
}

// A mark at the start of the text or of any line is passed over, several in a row too, whatever
// the line ends and wherever a read cuts the bytes; the start of a mark that goes on otherwise,
// and a mark inside a line, are bytes of the text. Files joined by cat are the case in point.
TEST(FileRead, ATextLosesTheByteOrderMarksAtTheStartOfItsLines) {
  const fs::path path = fs::temp_directory_path() / ("kauri-fileread-mark-" + std::to_string(getpid()));
  const std::string M = "\xEF\xBB\xBF";
  const struct {
    std::string bytes, text;
  } cases[] = {
      {M + "3 4\n", "3 4\n"},
      {"3 4\n", "3 4\n"},
      {"", ""},
      {M, ""},
      {M + M + "x", "x"},
      {"\xEF\xBB" "x", "\xEF\xBB" "x"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF", "\xEF"},
      {"x" + M, "x" + M},
      {">a\nAC\n" + M + ">b\nGT\n", ">a\nAC\n>b\nGT\n"},
      {M + ">a\r\nAC\r\n" + M + ">b\r\nGT", ">a\r\nAC\r\n>b\r\nGT"},
      {"a\rb\r" + M + "c\r", "a\rb\rc\r"},
      {"a\n" + M + M + "b\n" + M, "a\nb\n"},
      {"a\n\xEF\xBB" "b\n\xEF", "a\n\xEF\xBB" "b\n\xEF"},
      {"a " + M + "b\n", "a " + M + "b\n"},
      {"a\n \xEF\xBB\xBF", "a\n \xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadRegularTextFile(path.string()), c.text);
    std::string text = c.bytes;
    DropByteOrderMarks(text);
    EXPECT_EQ(text, c.text);
    TextFileStream file(path.string());
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.text);
    for (const std::size_t block : {1, 2, 3, 4, 5, 7, 64}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(ThroughPipe(c.bytes, block), c.text);
    }
  }
  fs::remove(path);
}

// The positions of a text file are those of its bytes, marks included, so that a reader can bound
// what is left from here to the end; a seek back reads on from there, a mark after it dropped when
// it begins a line. A pipe has no positions. A putback after a read that crossed a block holds.
TEST(FileRead, ATextStreamKnowsWhereItStandsInTheFile) {
  const fs::path path = fs::temp_directory_path() / ("kauri-fileread-seek-" + std::to_string(getpid()));
  const std::string M = "\xEF\xBB\xBF";
  const std::string bytes = M + "2 5\n" + M + "alpha ACGTA\n" + M + "beta  ACGTT\n";
  std::ofstream(path, std::ios::binary) << bytes;
  for (const std::size_t block : {1, 3, 5, 64}) {
    SCOPED_TRACE(block);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextStreamBuf buf(fd, true, block);
    std::istream in(&buf);
    int n = 0, sites = 0;
    ASSERT_TRUE(in >> n >> sites);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(sites, 5);
    const std::streampos here = in.tellg();
    EXPECT_EQ(static_cast<long long>(here), 3 + 3);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<long long>(in.tellg()), static_cast<long long>(bytes.size()));
    in.seekg(here);
    EXPECT_EQ(in.get(), '\n');
    EXPECT_EQ(in.get(), 'a');
    EXPECT_TRUE(in.putback('a'));
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, "alpha ACGTA\nbeta  ACGTT\n");
    // At a mark that begins a line.
    in.clear();
    in.seekg(static_cast<std::streamoff>(3 + 4));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "alpha ACGTA\nbeta  ACGTT\n");
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  TextStreamBuf pipeBuf(fds[0], true);
  std::istream fromPipe(&pipeBuf);
  EXPECT_EQ(static_cast<long long>(fromPipe.tellg()), -1);
  fs::remove(path);
}

// A stream of a folder, a FIFO or a missing file fails at once, without waiting for a writer.
TEST(FileRead, ATextFileStreamOpensOnlyARegularFile) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-fileread-stream-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const fs::path& p : {dir / "folder", dir / "fifo", dir / "none"}) {
    SCOPED_TRACE(p.string());
    bool opened = true, failed = false;
    EXPECT_TRUE(testing::EndsWithoutAWriter((dir / "fifo").string(), [&] {
      TextFileStream in(p.string());
      opened = in.is_open();
      failed = !in;
    }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(failed);
  }
  fs::remove_all(dir);
}

// An in-memory stream loses the one mark it begins with.
TEST(FileRead, AStreamInMemoryLosesTheMarkItBeginsWith) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBF" "3 4\n", "3 4\n"},
      {"3 4\n", "3 4\n"},
      {"\xEF\xBB" "x", "\xEF\xBB" "x"},
      {"\xEF", "\xEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::istringstream text(c.bytes);
    SkipByteOrderMark(text);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), c.text);
  }
}

}  // namespace
}  // namespace kauri
