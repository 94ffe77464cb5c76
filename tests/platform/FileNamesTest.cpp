#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/FileNames.h"

namespace kauri {
namespace {

TEST(FileNameStem, CutsAfterTheLastDotOfTheFilePart) {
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

}  // namespace
}  // namespace kauri
