// The guard of the command-line drivers' main routine: memory that runs out anywhere in a run is
// one message and exit 2, and so is a file or folder that cannot be made or reached; any other
// exception is its message and exit 1, never the process ended by an exception that escapes. Which standard output would write over an input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

#include "bench/ProgramMain.h"

namespace kauri::bench {
namespace {

int RunsOutOfMemory(int, char**) { throw std::bad_alloc(); }
int Fails(int, char**) { throw std::runtime_error("the tree is no tree"); }
int ThrowsANumber(int, char**) { throw 3; }
int LosesItsFolder(int, char**) {
  throw std::filesystem::filesystem_error("cannot set current path", "/tmp/work",
                                          std::make_error_code(std::errc::no_such_file_or_directory));
}
int Succeeds(int, char**) { return 0; }

TEST(ProgramMainDeathTest, TheGuardTurnsWhatARunThrowsIntoAMessageAndAnExitCode) {
  struct Case {
    const char* what;
    int (*run)(int, char**);
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"memory that runs out", RunsOutOfMemory, 2, "^driver: not enough memory for this input\n$"},
      {"an exception", Fails, 1, "^driver: the tree is no tree\n$"},
      {"something else thrown", ThrowsANumber, 1, "^driver: unexpected failure\n$"},
      {"a folder that is gone", LosesItsFolder, 2,
       "^driver: filesystem error: cannot set current path: No such file or directory \\[/tmp/work\\]\n$"},
      {"a good run", Succeeds, 0, "^$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(std::_Exit(RunGuarded("driver", c.run, 0, nullptr)), ::testing::ExitedWithCode(c.code), c.message);
  }
}

// The drivers' standard output is refused when it would write over an input: a regular file that
// is the same inode on the same device. The same inode number on another device, another inode
// of the same device, and a device or pipe, even the input itself, are other files to write to.
TEST(ProgramMain, AnOutputWritesOverAnInputOnlyAsTheSameRegularFile) {
  const auto file = [](mode_t type, dev_t device, ino_t inode) {
    struct stat record {};
    record.st_mode = type | 0644;
    record.st_dev = device;
    record.st_ino = inode;
    return record;
  };
  const struct {
    const char* what;
    struct stat out, input;
    bool over;
  } cases[] = {
      {"the input itself", file(S_IFREG, 8, 1234), file(S_IFREG, 8, 1234), true},
      {"the same inode on another device", file(S_IFREG, 8, 1234), file(S_IFREG, 9, 1234), false},
      {"another inode of the same device", file(S_IFREG, 8, 1234), file(S_IFREG, 8, 1235), false},
      {"a device that is the input", file(S_IFCHR, 5, 4), file(S_IFCHR, 5, 4), false},
      {"a pipe that is the input", file(S_IFIFO, 12, 77), file(S_IFIFO, 12, 77), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WritesOverInput(c.out, c.input), c.over);
  }
}

}  // namespace
}  // namespace kauri::bench
