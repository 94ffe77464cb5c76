// Reading an input file and asking what a path names: only a regular file is read or counts as
// one, and nothing waits on a FIFO that has no writer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

}  // namespace
}  // namespace kauri
