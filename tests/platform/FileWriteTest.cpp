// Writing a file through a temporary beside it: a good write replaces the file, a failed one
// leaves the target as it was and nothing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileWrite.h"
#include "tests/ScratchTargets.h"
#include "tests/platform/ScratchFolder.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::Slurp;

class FileWrite : public testing::ScratchFolderTest {
 protected:
  FileWrite() : ScratchFolderTest("kauri-filewrite") {}
};

TEST_F(FileWrite, ReplacesTheFileAndKeepsItsPermissions) {
  const fs::path target = dir_ / "tree.new";
  std::string error = "stale";
  ASSERT_TRUE(WriteFileReplacing(target.string(), "a first, longer text\n", error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(Slurp(target), "a first, longer text\n");

  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const std::string binary("two\r\n\0three", 11);
  ASSERT_TRUE(WriteFileReplacing(target.string(), binary, error)) << error;
  EXPECT_EQ(Slurp(target), binary);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(WriteFileReplacing(target.string(), "", error)) << error;
  EXPECT_EQ(Slurp(target), "");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"tree.new"});
}

TEST_F(FileWrite, StreamedContentIsWrittenWhole) {
  const fs::path target = dir_ / "matrix.txt";
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(
      target.string(),
      [](std::FILE* f) {
        for (int i = 0; i < 100000; ++i)
          if (std::fprintf(f, "%d ", i % 10) < 0) return false;
        return true;
      },
      error))
      << error;
  const std::string text = Slurp(target);
  ASSERT_EQ(text.size(), 200000u);
  EXPECT_EQ(text.substr(0, 8), "0 1 2 3 ");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"matrix.txt"});
}

// The temporary beside the target is cut to the folder's name limit, between characters: every
// name the system takes for the target can be written, up to the limit of 255 bytes.
TEST_F(FileWrite, EveryNameTheFolderTakesIsWritten) {
  std::string accents;
  while (accents.size() < 254) accents += "\xC3\xA9";  // e acute, two bytes each
  const std::string names[] = {"a",
                               std::string(241, 'a'),
                               std::string(242, 'b'),
                               std::string(250, 'c'),
                               std::string(255, 'd'),
                               accents + "e",  // 255 bytes
                               accents};      // 254 bytes
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const fs::path target = dir_ / name;
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(target.string(), "first\n", error)) << error;
    ASSERT_TRUE(WriteFileReplacing(target.string(), "second\n", error)) << error;
    EXPECT_EQ(Slurp(target), "second\n");
    EXPECT_EQ(Entries(dir_), std::set<std::string>{name});
    fs::remove(target);
  }
}

TEST_F(FileWrite, FailureLeavesTheTargetAndNothingBesideIt) {
  const fs::path target = dir_ / "kept.txt";
  std::ofstream(target) << "old content\n";
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "folder" / "inside") << "x";
  fs::create_directories(dir_ / "empty folder");

  struct Case {
    const char* label;
    fs::path path;
    std::function<bool(std::FILE*)> write;
    std::string reason;  // the system's, for the second line of the caller's message
  };
  const auto writes = [](std::FILE* f) { return std::fputs("new content\n", f) >= 0; };
  const Case cases[] = {
      {"folder that does not exist", dir_ / "missing" / "out.txt", writes, "No such file or directory."},
      {"a folder in the way", dir_ / "folder", writes, "Is a directory."},
      {"an empty folder in the way", dir_ / "empty folder", writes, "Is a directory."},
      {"a folder path ending in a slash", dir_ / "folder" / "", writes, "Not a directory."},
      {"no name at all", "", writes, "No file name was given."},
      {"a name beyond the folder's limit", dir_ / std::string(256, 'n'), writes, "File name too long."},
      {"the content fails half-way", target,
       [](std::FILE* f) {
         std::fputs("partial", f);
         return false;
       },
       "Input/output error."},
      {"the content throws", target,
       [](std::FILE* f) -> bool {
         std::fputs("partial", f);
         throw std::runtime_error("no more");
       },
       "Input/output error."},
  };
  const std::set<std::string> before = Entries(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_FALSE(WriteFileReplacing(c.path.string(), c.write, error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(Slurp(target), "old content\n");
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_EQ(Entries(dir_ / "folder"), std::set<std::string>{"inside"});
    EXPECT_TRUE(fs::is_empty(dir_ / "empty folder"));
  }
}

// A folder the user may not write to, holding a file that anyone may write: the file is not
// overwritten in place. Root may write anywhere, so a root run tries it as an unprivileged user.
TEST_F(FileWrite, FolderNotWritableLeavesTheTargetUntouched) {
  const fs::path target = dir_ / "kept.txt";
  std::ofstream(target) << "old content\n";
  fs::permissions(target, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto attempt = [&] {
    std::string error;
    const bool written = WriteFileReplacing(target.string(), "new content\n", error);
    return written ? 1 : error.empty() ? 2 : 0;
  };
  int result = -1;
  if (geteuid() != 0) {
    result = attempt();
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      _exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    result = WEXITSTATUS(status);
  }
  EXPECT_EQ(result, 0) << "1: written, 2: no reason given, 3: no unprivileged user";
  EXPECT_EQ(Slurp(target), "old content\n");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"kept.txt"});
}

// The rename that puts the whole temporary in the target's place fails: the target is left as it
// was, the temporary is gone and the reason is the system's. A name beyond the folder's limit is
// refused by the rename alone (the temporary's name is cut to the limit). In a folder with the
// sticky bit only the owner of a file or of the folder may replace the file, root aside, so a
// root run tries that as an unprivileged user; another run cannot make a file of another user.
TEST_F(FileWrite, AFailedRenameByNameLeavesTheTargetAndNoTemporary) {
  const fs::path shared = dir_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path kept = shared / "kept.txt";
  std::ofstream(kept) << "old content\n";
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  struct Case {
    const char* label;
    fs::path target;
    int reason;
    bool asNobody = false;
  };
  std::vector<Case> cases = {{"a name beyond the folder's limit", shared / std::string(256, 'n'), ENAMETOOLONG}};
  bool asNobody = false;
  if (geteuid() == 0) {
    const testing::FilesAsNobody probe;
    asNobody = probe.Unprivileged();
  }
  if (asNobody) cases.push_back({"another user's file in a sticky folder", kept, EPERM, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int writes = 0;
    std::string error, temporary;
    bool written = true;
    {
      std::optional<testing::FilesAsNobody> nobody;
      if (c.asNobody) nobody.emplace();
      written = WriteFileReplacingByName(
          c.target.string(),
          [&](const std::string& name, std::string&) {
            ++writes;
            temporary = name;
            std::ofstream out(name, std::ios::binary);
            out << "new content\n";
            return static_cast<bool>(out.flush());
          },
          error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(writes, 1);  // the temporary was written whole
    EXPECT_EQ(fs::path(temporary).parent_path(), shared);
    EXPECT_EQ(error, std::string(std::strerror(c.reason)) + ".");
    EXPECT_EQ(Slurp(kept), "old content\n");
    EXPECT_EQ(Entries(shared), std::set<std::string>{"kept.txt"});
  }
  if (!asNobody) GTEST_SKIP() << "only a root run may make a file of another user: the sticky folder was not tried";
}

// Saving through a symbolic link writes the file it leads to, through any chain of links, with
// the temporary beside that file; the links stay as they were.
TEST_F(FileWrite, ALinkStaysALinkAndTheFileItLeadsToGetsTheContent) {
  fs::create_directories(dir_ / "data");
  fs::create_directories(dir_ / "links");
  const fs::path real = dir_ / "data" / "real.txt";
  std::ofstream(real) << "old\n";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("../data/real.txt", dir_ / "links" / "relative");
  fs::create_symlink(real, dir_ / "absolute");
  fs::create_symlink("links/relative", dir_ / "chain");
  fs::create_symlink("new.txt", dir_ / "data" / "dangling");
  struct Case {
    const char* label;
    fs::path link;
    fs::path written;
  };
  const Case cases[] = {{"relative link", dir_ / "links" / "relative", real},
                        {"absolute link", dir_ / "absolute", real},
                        {"link to a link", dir_ / "chain", real},
                        {"link to a file not yet there", dir_ / "data" / "dangling", dir_ / "data" / "new.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path leadsTo = fs::read_symlink(c.link);
    const std::set<std::string> top = Entries(dir_), links = Entries(dir_ / "links");
    std::string error;
    EXPECT_TRUE(CanWriteFileReplacing(c.link.string(), error)) << error;
    const std::string content = std::string("through the ") + c.label + "\n";
    ASSERT_TRUE(WriteFileReplacing(c.link.string(), content, error)) << error;
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(fs::read_symlink(c.link), leadsTo);
    EXPECT_EQ(Slurp(c.written), content);
    EXPECT_EQ(Entries(dir_), top);
    EXPECT_EQ(Entries(dir_ / "links"), links);
  }
  EXPECT_EQ(Entries(dir_ / "data"), (std::set<std::string>{"dangling", "new.txt", "real.txt"}));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A target that is no regular file (a FIFO, a device, a socket, a folder, a loop of links) is
// refused with the reason, at once, and left as it was.
TEST_F(FileWrite, TargetsThatAreNoRegularFileAreRefusedAndLeftAlone) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_TRUE(testing::MakeFifo(fifo.string()));
  const fs::path socketPath = dir_ / "socket";
  const testing::BoundSocket socket(socketPath.string());
  ASSERT_TRUE(socket.Bound());
  // The device is reached through a link, so that nothing here could ever replace it.
  fs::create_symlink("/dev/null", dir_ / "device");
  fs::create_symlink("pipe", dir_ / "to pipe");
  fs::create_directories(dir_ / "folder");
  fs::create_symlink("folder", dir_ / "to folder");
  fs::create_symlink("loop b", dir_ / "loop a");
  fs::create_symlink("loop a", dir_ / "loop b");
  struct Case {
    const char* label;
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {"FIFO", fifo, "Is a FIFO, not a regular file."},
      {"link to a FIFO", dir_ / "to pipe", "Is a FIFO, not a regular file."},
      {"device", dir_ / "device", "Is a device, not a regular file."},
      {"socket", socketPath, "Is a socket, not a regular file."},
      {"link to a folder", dir_ / "to folder", "Is a directory."},
      {"loop of links", dir_ / "loop a", "Too many levels of symbolic links."},
  };
  const std::set<std::string> before = Entries(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_FALSE(CanWriteFileReplacing(c.path.string(), error));
    EXPECT_EQ(error, c.reason);
    error.clear();
    EXPECT_FALSE(WriteFileReplacing(c.path.string(), "content\n", error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "device"));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  }
}

TEST_F(FileWrite, ProbeLeavesNothingAndRefusesFoldersAndMissingFolders) {
  const fs::path target = dir_ / "out.phy";
  std::string error;
  EXPECT_TRUE(CanWriteFileReplacing(target.string(), error)) << error;
  std::ofstream(target) << "kept\n";
  EXPECT_TRUE(CanWriteFileReplacing(target.string(), error)) << error;
  EXPECT_EQ(Slurp(target), "kept\n");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"out.phy"});

  EXPECT_FALSE(CanWriteFileReplacing(dir_.string(), error));
  EXPECT_EQ(error, "Is a directory.");
  EXPECT_FALSE(CanWriteFileReplacing((dir_ / "missing" / "out.phy").string(), error));
  EXPECT_EQ(error, "No such file or directory.");
  EXPECT_FALSE(CanWriteFileReplacing("", error));
  EXPECT_EQ(error, "No file name was given.");
  // The longest name the folder takes has room for its temporary.
  EXPECT_TRUE(CanWriteFileReplacing((dir_ / std::string(255, 'p')).string(), error)) << error;
}

}  // namespace
}  // namespace kauri
