#include "platform/FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kauri {

namespace {

// Closes on every way out, a failed allocation included.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) close(fd);
  }
};

// The regular file at `path` opened for reading, or -1. Non-blocking, so that opening a FIFO
// returns at once; the type is checked on what was opened.
int OpenRegularFile(const std::string& path, struct stat& info) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CanReadRegularFile(const std::string& path) {
  struct stat info {};
  const Closer closer{OpenRegularFile(path, info)};
  return closer.fd >= 0;
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  struct stat info {};
  const Closer closer{OpenRegularFile(path, info)};
  const int fd = closer.fd;
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // The size the file has now, as a hint; what is read decides (the file may shrink or grow).
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  return bytes;
}

std::size_t ByteOrderMarkLength(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

std::optional<std::string> ReadRegularTextFile(const std::string& path) {
  std::optional<std::string> bytes = ReadRegularFile(path);
  if (bytes) bytes->erase(0, ByteOrderMarkLength(*bytes));
  return bytes;
}

void SkipByteOrderMark(std::istream& in) {
  using Traits = std::istream::traits_type;
  std::size_t matched = 0;
  while (matched < kByteOrderMark.size() && in.peek() == Traits::to_int_type(kByteOrderMark[matched])) {
    in.get();
    ++matched;
  }
  if (matched == kByteOrderMark.size()) return;
  // The start of a mark is bytes of the file: they are read as they stand.
  in.clear(in.rdstate() & ~std::ios::eofbit);
  while (matched-- > 0) in.unget();
}

}  // namespace kauri
