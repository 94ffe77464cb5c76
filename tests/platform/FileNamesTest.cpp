/*
 * Checks the path helpers: cutting a name down to its stem, telling whether two paths name one
 * file, and making private folders. The stem test works on strings alone, while the other two use
 * a scratch folder named after the process id, cleared before use and removed at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileNames.h"

namespace kauri {
namespace {

TEST(FileNameStem, CutsAfterTheLastDotOfTheFilePart) {
  // The stem keeps its dot, or gains one, so an extension can be appended directly. A dot in a
  // folder name does not count, with either kind of slash: "dir.x/seq" gives "dir.x/seq.".
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"C:\\data\\globins.fasta", "C:\\data\\globins."},
      {"C:\\data\\globins", "C:\\data\\globins."},
      {"C:\\my.data\\globins", "C:\\my.data\\globins."},
      {"C:\\data\\set.tar.gz", "C:\\data\\set.tar."},
      {"globins.", "globins."},
      {"C:\\data\\.fasta", "C:\\data\\."},
      {"dir.x/seq", "dir.x/seq."},
      {"/home/u/my.data/seq.phy", "/home/u/my.data/seq."},
      {"/home/u/seq.fasta", "/home/u/seq."},
      {"", "."},
  };
  for (const auto& [path, stem] : rows) EXPECT_EQ(file_name_stem(path), stem) << path;
}

// Two paths name the same file through a link, or as the same place when nothing is there yet:
// a relative path and the same path from "." alike.
TEST(SameFile, PathsToOneFileThroughLinksOrOneUnmadeFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kauri-same-file-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "m.phy").string(), link = (dir / "link.phy").string();
  std::ofstream(file) << "2\n";
  std::filesystem::create_symlink(file, link);
  // Relative and not created by the test, so the comparison has to work from the paths alone.
  const std::string unmade = "kauri-unmade-" + std::to_string(getpid()) + ".new";
  struct Case {
    std::string a, b;
    bool same;
  };
  // Two empty paths are equal strings, yet they name no file and so are not the same one.
  const Case cases[] = {
      {file, link, true},
      {file, (dir / "." / "m.phy").string(), true},
      {unmade, "./" + unmade, true},
      {(dir / "none" / "a.new").string(), (dir / "none" / ".." / "none" / "a.new").string(), true},
      {file, (dir / "other.phy").string(), false},
      {unmade, unmade + "x", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
  std::filesystem::remove_all(dir);
}

// Each call makes a folder of its own that only its user may enter; a folder that cannot be made
// gives the system's error.
TEST(MakePrivateFolder, EachCallMakesAFolderOfItsOwn) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kauri-private-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Starts at -1 so that the 0 checked below shows that success sets it.
  int error = -1;
  const std::string a = MakePrivateFolder(dir.string(), "run", error);
  EXPECT_EQ(error, 0);
  const std::string b = MakePrivateFolder(dir.string(), "run", error);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::filesystem::path(a).parent_path(), dir);
  // rfind with position 0 tests only the start of the name; what follows "run-" is what tells the
  // folders apart.
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("run-", 0), 0u);
  EXPECT_EQ(std::filesystem::status(a).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  // A missing parent is not created along the way: the result is empty and the error is ENOENT.
  EXPECT_EQ(MakePrivateFolder((dir / "none").string(), "run", error), "");
  EXPECT_EQ(error, ENOENT);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kauri
