// Reading an input straight into one block: every byte in its place however the block grew (from
// the heap into mapped pages and on), the limit of a stream to the byte, and memory that runs out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "platform/FileRead.h"
#include "platform/InputBytes.h"
#include "tests/FailingDescriptor.h"
#include "tests/Fifo.h"
#include "tests/Sanitizers.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// `bytes` read from a pipe that a thread fills, `expected` and `limit` as ReadToEnd takes them.
std::pair<ReadEnd, std::string> ThroughAPipe(const std::string& bytes, std::size_t expected, std::size_t limit,
                                             const std::string& before = "") {
  int ends[2];
  if (pipe(ends) != 0) return {ReadEnd::kFailed, ""};
  // A reader that stops at its limit closes the pipe on the writer: a failed write, not a signal.
  struct IgnorePipeSignal {
    void (*was)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipeSignal() { std::signal(SIGPIPE, was); }
  } ignore;
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put = write(ends[1], bytes.data() + at, bytes.size() - at);
      if (put <= 0) break;  // the reader stopped at its limit
      at += static_cast<std::size_t>(put);
    }
    close(ends[1]);
  });
  InputBytes held(before);
  const ReadEnd end = ReadToEnd(ends[0], expected, limit, held);
  close(ends[0]);
  writer.join();
  return {end, std::string(held.view())};
}

TEST(InputBytes, EveryByteInItsPlace) {
  constexpr std::size_t kAny = static_cast<std::size_t>(-1);
  const std::string large = RandomBytes((std::size_t{5} << 20) + 123);
  struct Case {
    const char* what;
    std::size_t size, expected, limit;
    ReadEnd end;
    std::size_t held;  // the bytes held
    std::string before = {};
  };
  const Case cases[] = {
      {"nothing", 0, 0, kAny, ReadEnd::kComplete, 0},
      {"a few bytes", 10, 0, kAny, ReadEnd::kComplete, 10},
      {"a stream that grows into mapped pages", large.size(), 0, kAny, ReadEnd::kComplete, large.size()},
      {"a size expected", large.size(), large.size(), kAny, ReadEnd::kComplete, large.size()},
      {"a size expected too small", large.size(), 1000, kAny, ReadEnd::kComplete, large.size()},
      {"a size expected too large", 1000, large.size(), kAny, ReadEnd::kComplete, 1000},
      {"as many bytes as the limit", large.size(), 0, large.size(), ReadEnd::kComplete, large.size()},
      {"one byte past the limit", large.size(), 0, large.size() - 1, ReadEnd::kPastLimit, large.size()},
      {"far past the limit", large.size(), 0, 1000, ReadEnd::kPastLimit, 1001},
      {"after bytes held already", large.size(), 0, kAny, ReadEnd::kComplete, large.size(), "held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = large.substr(0, c.size);
    const auto [end, held] = ThroughAPipe(bytes, c.expected, c.limit, c.before);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(held.size(), c.before.size() + c.held);
    EXPECT_TRUE(held == c.before + bytes.substr(0, c.held));
  }

  // Bytes passed over at the front, the others where they were; a move takes them along.
  InputBytes text(std::string_view("\xEF\xBB\xBF" "text"));
  const char* const at = text.data();
  text.DropFront(3);
  EXPECT_EQ(text.view(), "text");
  EXPECT_EQ(text.data(), at + 3);
  InputBytes moved(std::move(text));
  EXPECT_EQ(moved.view(), "text");
  moved.DropFront(10);
  EXPECT_EQ(moved.view(), "");
}

TEST(InputBytes, ARegularFileIsReadWhole) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-inputbytes-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  const std::string large = RandomBytes((std::size_t{3} << 20) + 5);
  std::ofstream(dir / "large", std::ios::binary) << large;
  std::ofstream(dir / "empty", std::ios::binary);
  const std::optional<InputBytes> read = ReadRegularFileBytes((dir / "large").string());
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->view() == large);
  const std::optional<InputBytes> empty = ReadRegularFileBytes((dir / "empty").string());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
  // No folder, FIFO, device or missing file, and no wait for a FIFO's writer.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {(dir / "folder").string(), fifo, std::string("/dev/zero"), (dir / "none").string()}) {
    SCOPED_TRACE(path);
    bool read_any = true;
    EXPECT_TRUE(testing::EndsWithoutAWriter(fifo, [&] { read_any = ReadRegularFileBytes(path).has_value(); }));
    EXPECT_FALSE(read_any);
  }
  fs::remove_all(dir);
}

// A read that fails ends the input as failed, errno telling why: the bytes read before it are
// held, nothing after it, whatever size was expected and however the block grew; a regular file
// that cannot be read (the memory of the process, from its start) is not read at all.
TEST(InputBytes, AReadThatFailsEndsTheInputAsFailed) {
  constexpr std::size_t kAny = static_cast<std::size_t>(-1);
  const std::string large = RandomBytes((std::size_t{3} << 20) + 17);
  const struct {
    const char* what;
    std::size_t size, expected, limit;
  } cases[] = {
      {"nothing", 0, 0, kAny},
      {"a few bytes", 10, 0, kAny},
      {"bytes that grow into mapped pages", large.size(), 0, kAny},
      {"as many bytes as expected", large.size(), large.size(), kAny},
      {"fewer bytes than expected", 1000, large.size(), kAny},
      {"bytes within a limit", 5000, 0, 6000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = large.substr(0, c.size);
    const int fd = testing::OpenFailingAfter(bytes);
    if (fd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened here (" << std::strerror(errno) << ")";
    InputBytes held(std::string_view("held"));
    errno = 0;
    const ReadEnd end = ReadToEnd(fd, c.expected, c.limit, held);
    const int error = errno;
    close(fd);
    EXPECT_EQ(end, ReadEnd::kFailed);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(held.size(), 4 + bytes.size());
    EXPECT_TRUE(held.view() == "held" + bytes);
  }
  ReadFault fault;
  EXPECT_FALSE(ReadRegularFileBytes("/proc/self/mem", &fault).has_value());
  EXPECT_EQ(fault.error, EIO);
}

// A stream that goes on past the memory: the block cannot grow, std::bad_alloc, nothing else.
TEST(InputBytesDeathTest, MemoryThatRunsOutThrows) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  EXPECT_EXIT(
      {
        testing::LimitAddressSpaceToUsePlus(std::size_t{16} << 20);
        const int zeros = open("/dev/zero", O_RDONLY | O_CLOEXEC);
        InputBytes bytes;
        try {
          (void)ReadToEnd(zeros, 0, std::size_t{1} << 30, bytes);
        } catch (const std::bad_alloc&) {
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kauri
