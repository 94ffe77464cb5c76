#include "platform/FileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kauri {
namespace {

std::string Reason(int code) { return std::strerror(code); }

// Opens a new file beside `path` under a name no other file has; -1 with errno set when none can be made.
int OpenTemporaryBeside(const std::string& path, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temp = path + ".kauri-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary beside `path`, or -1 with `error` saying why.
int StartTemporary(const std::string& path, std::string& temp, std::string& error) {
  error.clear();
  if (path.empty()) {
    error = "No file name was given.";
    return -1;
  }
  const int fd = OpenTemporaryBeside(path, temp);
  if (fd < 0) error = "No file can be created beside " + path + ": " + Reason(errno) + ".";
  return fd;
}

}  // namespace

bool CanWriteFileReplacing(const std::string& path, std::string& error) {
  struct stat existing {};
  if (!path.empty() && stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    error = path + " is a folder.";
    return false;
  }
  std::string temp;
  const int fd = StartTemporary(path, temp, error);
  if (fd < 0) return false;
  close(fd);
  unlink(temp.c_str());
  return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view content, std::string& error) {
  const auto write = [content](std::FILE* f) {
    return content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  };
  return WriteFileReplacing(path, write, error);
}

bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write, std::string& error) {
  std::string temp;
  const int fd = StartTemporary(path, temp, error);
  if (fd < 0) return false;
  // A file replaced keeps its permissions; a new one has those that the umask gave at creation.
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) fchmod(fd, existing.st_mode & 07777);

  const auto fail = [&](const std::string& what, int code) {
    error = what + " " + path + ": " + Reason(code) + ".";
    unlink(temp.c_str());
    return false;
  };
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    const int code = errno;
    close(fd);
    return fail("Cannot write", code);
  }
  errno = 0;
  bool ok = false;
  try {
    ok = write(f);
  } catch (...) {
    ok = false;
  }
  ok = std::fflush(f) == 0 && ok;
  ok = ok && fsync(fileno(f)) == 0;
  int code = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    code = errno != 0 ? errno : EIO;
  }
  if (!ok) return fail("Cannot write", code);
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("Cannot replace", errno);
  return true;
}

}  // namespace kauri
