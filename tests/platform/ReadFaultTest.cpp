// Why a file could not be read: every reader of regular files gives the same reason for a path
// that names nothing, a folder, a FIFO, a device, a file whose read fails or a file the user may
// not read, and a message keeps its own words for a file that is not there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/FileRead.h"
#include "tests/Fifo.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

// The fault of each reader of regular files on `path`, which must be the same for all of them;
// empty optional when one of them read the file.
std::optional<ReadFault> FaultOfEveryReader(const std::string& path) {
  ReadFault text, bytes, block;
  if (ReadRegularTextFile(path, &text) || ReadRegularFile(path, &bytes) || ReadRegularFileBytes(path, &block))
    return std::nullopt;
  // A stream that opens meets the fault as it reads.
  TextFileStream stream(path);
  while (stream.is_open() && stream.get() != std::char_traits<char>::eof()) {
  }
  const ReadFault streamed = stream.Fault();
  const ReadFault* others[] = {&bytes, &block, &streamed};
  for (const ReadFault* other : others) {
    if (other->error != text.error || other->mode != text.mode) return std::nullopt;
  }
  return text;
}

TEST(ReadFault, EveryReaderSaysWhatThePathNamesOrWhyItCannotBeRead) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-readfault-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir / "file.txt") << "text\n";
  struct Case {
    std::string path;
    bool missing;
    std::string reason;
  };
  const Case cases[] = {
      {(dir / "none").string(), true, "No such file or directory."},
      {(dir / "file.txt/inside").string(), false, "Not a directory."},
      {(dir / "folder").string(), false, "Is a directory."},
      {fifo, false, "Is a FIFO, not a regular file."},
      {"/dev/null", false, "Is a device, not a regular file."},
      // The process's memory from its start, where nothing is mapped: a regular file whose read fails.
      {"/proc/self/mem", false, "Input/output error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<ReadFault> fault;
    EXPECT_TRUE(testing::EndsWithoutAWriter(fifo, [&] { fault = FaultOfEveryReader(c.path); }));
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->Missing(), c.missing);
    EXPECT_EQ(fault->Reason(), c.reason);
    EXPECT_EQ(WithReadFault("File " + c.path + " was not found", *fault),
              "File " + c.path + " was not found" + (c.missing ? "" : "\n" + c.reason));
  }
  fs::remove_all(dir);
}

// No fault (a file read to its end) reads as nothing: a message that adds it stands alone.
TEST(ReadFault, NoFaultAddsNothing) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-readfault-none-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "file.txt").string();
  std::ofstream(path) << "text\n";
  TextFileStream stream(path);
  while (stream.get() != std::char_traits<char>::eof()) {
  }
  for (const ReadFault& fault : {ReadFault{}, stream.Fault()}) {
    EXPECT_FALSE(fault.Missing());
    EXPECT_EQ(fault.Reason(), "");
    EXPECT_EQ(WithReadFault("Error input file..", fault), "Error input file..");
  }
  // Opened for a driver: the file, and no fault; a folder or nothing, and why.
  struct Case {
    std::string path;
    bool opens;
    std::string reason;
  };
  const Case cases[] = {{path, true, ""}, {dir.string(), false, "Is a directory."},
                        {(dir / "none").string(), false, "No such file or directory."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReadFault fault{EIO, 0};
    const int fd = OpenForReading(c.path, 0, fault);
    EXPECT_EQ(fd >= 0, c.opens);
    EXPECT_EQ(fault.Reason(), c.reason);
    if (fd >= 0) close(fd);
  }
  fs::remove_all(dir);
}

// A file its user may not read, as a user who is not the superuser meets it: a child process
// gives up the superuser's rights first.
TEST(ReadFaultDeathTest, AFileThatMayNotBeReadGivesTheSystemsReason) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-readfault-denied-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const std::string path = (dir / "private.txt").string();
  std::ofstream(path) << "text\n";
  fs::permissions(path, fs::perms::none);
  EXPECT_EXIT(
      {
        // The user "nobody", who owns nothing here.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
        const std::optional<ReadFault> fault = FaultOfEveryReader(path);
        std::_Exit(fault && !fault->Missing() && fault->Reason() == "Permission denied." &&
                           WithReadFault(path + " cannot be open.", *fault) ==
                               path + " cannot be open.\nPermission denied."
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kauri
