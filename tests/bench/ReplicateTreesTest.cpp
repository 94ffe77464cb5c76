// The reader of the replicate trees of kauri_transfers on a descriptor whose read fails: the trees
// of the lines ended before the failure are given, then the reading stops with the system's reason,
// and nothing at or after the failure (a line the failure cut) is taken as a tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/ReplicateTrees.h"
#include "tests/FailingDescriptor.h"

namespace kauri::bench {
namespace {

const std::vector<std::string> kSpecies = {"A", "B", "C", "D"};
constexpr const char* kTree = "(A:1,B:1,(C:1,D:1):1);";
constexpr const char* kOther = "(A:1,C:1,(B:1,D:1):1);";

TEST(ReplicateTreeReader, AReadThatFailsStopsTheReadingWithItsReason) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<long long> lines;  // the lines given as trees before the failure
    long long notTrees;
  };
  const Case cases[] = {
      {"nothing before", "", {}, 0},
      // The last line is a whole tree, but the failure may have cut it: it is not taken.
      {"a line the failure cut", std::string(kTree) + "\n\nno tree\n" + kOther + "\n" + kTree, {1, 4}, 1},
      {"a line end just before", std::string(kTree) + "\n", {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = testing::OpenFailingAfter(c.text);
    if (fd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    ReplicateTreeReader reader;
    reader.Attach(fd, kSpecies);
    std::vector<long long> lines;
    ReplicateTreeLine line;
    while (reader.Next(line)) lines.push_back(line.line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(reader.Fault(), "cannot be read: Input/output error");
    EXPECT_EQ(reader.Counts().trees, static_cast<long long>(c.lines.size()));
    EXPECT_EQ(reader.Counts().notTrees, c.notTrees);
    // The reading stays stopped.
    EXPECT_FALSE(reader.Next(line));
  }
  // A file read from its start, where the memory of the process holds nothing.
  ReplicateTreeReader reader;
  EXPECT_EQ(reader.Open("/proc/self/mem", kSpecies), "");
  ReplicateTreeLine line;
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.Fault(), "cannot be read: Input/output error");
}

}  // namespace
}  // namespace kauri::bench
