#include "platform/FileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/FileRead.h"

namespace kauri {
namespace {

// The longest file name the folder of `path` takes (255 bytes where the system cannot say).
std::size_t NameLimit(const std::string& folder) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// Opens a new file beside `path` under a name no other file has; -1 with errno set when none can
// be made. The name is the target's own with a suffix, its start kept as far as the folder's
// name limit allows (cut between characters, never inside one), so that every name the system
// accepts for the target has a temporary beside it.
int OpenTemporaryBeside(const std::string& path, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t limit = NameLimit(folder);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string suffix = ".kauri-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    std::size_t keep = name.size();
    if (keep + suffix.size() > limit) {
      keep = limit > suffix.size() ? limit - suffix.size() : 0;
      while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    temp = folder + name.substr(0, keep) + suffix;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The folder part of `path`, up to and with its last '/', or empty.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a write to `path` lands: `path` itself, or the file that its chain of symbolic links
// leads to (which need not exist yet). False with `error` saying why when the chain cannot be
// followed (a loop, a link that cannot be read).
bool ResolveLinks(const std::string& path, std::string& resolved, std::string& error) {
  resolved = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (hops == 40) {
      error = SystemReason(ELOOP);
      return false;
    }
    std::string target(256, '\0');
    for (;;) {
      const ssize_t got = readlink(resolved.c_str(), target.data(), target.size());
      if (got < 0) {
        error = SystemReason(errno);
        return false;
      }
      if (static_cast<std::size_t>(got) < target.size()) {
        target.resize(static_cast<std::size_t>(got));
        break;
      }
      target.resize(target.size() * 2);
    }
    resolved = !target.empty() && target[0] == '/' ? target : FolderOf(resolved) + target;
  }
}

// Why no regular file can take the place of what `path` names, or empty when nothing is there
// or a regular file is. Nothing is opened, so a FIFO or a device is never waited on.
std::string NotRegular(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return NotRegularReason(static_cast<unsigned>(info.st_mode));
}

// The temporary beside `path`, or -1 with `error` saying why.
int StartTemporary(const std::string& path, std::string& temp, std::string& error) {
  error.clear();
  if (path.empty()) {
    error = "No file name was given.";
    return -1;
  }
  const int fd = OpenTemporaryBeside(path, temp);
  if (fd < 0) error = SystemReason(errno);
  return fd;
}

}  // namespace

namespace {

// The file that `target` leads to in `path`, refused when something other than a regular file is
// there, and the temporary beside it; -1 with `error` saying why.
int StartReplacing(const std::string& target, std::string& path, std::string& temp, std::string& error) {
  error.clear();
  if (!ResolveLinks(target, path, error)) return -1;
  error = NotRegular(path);
  if (!error.empty()) return -1;
  return StartTemporary(path, temp, error);
}

}  // namespace

bool CanWriteFileReplacing(const std::string& target, std::string& error) {
  std::string path, temp;
  const int fd = StartReplacing(target, path, temp, error);
  if (fd < 0) return false;
  close(fd);
  unlink(temp.c_str());
  return true;
}

bool WriteFileReplacingByName(const std::string& target,
                              const std::function<bool(const std::string& temporary, std::string& error)>& write,
                              std::string& error) {
  std::string path, temp;
  const int fd = StartReplacing(target, path, temp, error);
  if (fd < 0) return false;
  close(fd);
  bool ok = false;
  try {
    ok = write(temp, error);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // What the writer closed is on the disk before it takes the target's name.
  int code = 0;
  const int written = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (written < 0 || fsync(written) != 0) code = errno != 0 ? errno : EIO;
  if (written >= 0) close(written);
  struct stat existing {};
  if (code == 0 && stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    chmod(temp.c_str(), existing.st_mode & 07777);
  }
  if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (code == 0) return true;
  error = SystemReason(code);
  unlink(temp.c_str());
  return false;
}

bool WriteFileReplacing(const std::string& path, std::string_view content, std::string& error) {
  const auto write = [content](std::FILE* f) {
    return content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  };
  return WriteFileReplacing(path, write, error);
}

bool WriteFileReplacing(const std::string& target, const std::function<bool(std::FILE*)>& write,
                        std::string& error) {
  // Through a link the file it leads to is replaced, from a temporary in that file's folder; the
  // link stays.
  std::string path;
  error.clear();
  if (!ResolveLinks(target, path, error)) return false;
  std::string temp;
  const int fd = StartTemporary(path, temp, error);
  if (fd < 0) return false;
  // A FIFO, a device or a socket is not replaced by a plain file (nor opened, so never waited on).
  if (std::string why = NotRegular(path); !why.empty() && why != SystemReason(EISDIR)) {
    close(fd);
    unlink(temp.c_str());
    error = std::move(why);
    return false;
  }
  // A file replaced keeps its permissions; a new one has those that the umask gave at creation.
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) fchmod(fd, existing.st_mode & 07777);

  const auto fail = [&](int code) {
    error = SystemReason(code);
    unlink(temp.c_str());
    return false;
  };
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    const int code = errno;
    close(fd);
    return fail(code);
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
  if (!ok) return fail(code);
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace kauri
