// Reading an input file and asking what a path names: only a regular file is read or counts as
// one, and nothing waits on a FIFO that has no writer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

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

// A text loses the byte-order mark it begins with, once, read whole or from a stream; the start of a
// mark that goes on otherwise is bytes of the text, kept.
TEST(FileRead, ATextLosesTheByteOrderMarkItBeginsWith) {
  const fs::path path = fs::temp_directory_path() / ("kauri-fileread-mark-" + std::to_string(getpid()));
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBF" "3 4\n", "3 4\n"},
      {"3 4\n", "3 4\n"},
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
      {"\xEF\xBB" "x", "\xEF\xBB" "x"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF", "\xEF"},
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadRegularTextFile(path.string()), c.text);
    std::ifstream file(path, std::ios::binary);
    std::istringstream text(c.bytes);
    for (std::istream* in : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&text)}) {
      SkipByteOrderMark(*in);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()), c.text);
    }
  }
  fs::remove(path);
}

}  // namespace
}  // namespace kauri
