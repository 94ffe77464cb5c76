// The reader of the replicate trees of kauri_transfers on a descriptor whose read fails: the trees
// of the lines ended before the failure are given, then the reading stops with the system's reason,
// and nothing at or after the failure (a line the failure cut) is taken as a tree. Bytes that are
// no text stop it at once, from a FIFO as from a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ReplicateTrees.h"
#include "tests/FailingDescriptor.h"
#include "tests/Fifo.h"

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

// A tree, then a line that holds a byte of no text, then 8 MB of random bytes (random bytes hold
// line ends and the marks that end an item, so that their lines stay short): the reading stops at
// that byte, before the bytes behind it, whether they come from a FIFO or from a file.
TEST(ReplicateTreeReader, BytesThatAreNoTextStopTheReadingAtOnce) {
  std::string bytes = std::string(kTree) + "\n(A:1,B\x01:1);\n";
  std::mt19937 random(5);
  bytes.reserve(bytes.size() + (std::size_t{8} << 20));
  while (bytes.size() < (std::size_t{8} << 20)) bytes.push_back(static_cast<char>(random()));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kauri-replicate-bytes-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "trees.bin").string(), fifo = (dir / "fifo").string();
  std::ofstream(file, std::ios::binary) << bytes;
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {file, fifo}) {
    SCOPED_TRACE(path);
    std::thread writer;
    if (path == fifo) writer = testing::FeedFifo(fifo, bytes);
    ReplicateTreeReader reader;
    ASSERT_EQ(reader.Open(path, kSpecies), "");
    ReplicateTreeLine line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.line, 1);
    EXPECT_FALSE(reader.Next(line));
    EXPECT_EQ(reader.Fault(), "line 2: a byte that is no text (\"\\x01\"): a file of trees holds Newick texts only");
    EXPECT_EQ(reader.Counts().lines, 1);
    // Closed: the writer, stopped by the closed pipe, ends.
    reader = ReplicateTreeReader();
    if (writer.joinable()) writer.join();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kauri::bench
