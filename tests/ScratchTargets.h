// Targets of a write that are no regular file, made in a scratch folder: a FIFO, a socket and a
// copy of the device node /dev/full (made with mknod, so never the machine's own device), and the
// file rights of an unprivileged user for the calling thread, so that a folder without write
// rights refuses a root run too.
#pragma once

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace kauri::testing {

// A FIFO at `path`; false when it cannot be made.
inline bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }

// A character device at `path` with the numbers of /dev/full (1, 7); false when the process may
// not make device nodes (only root may).
inline bool MakeFullDevice(const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

// Whether `path` is still the device that MakeFullDevice made.
inline bool IsFullDevice(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 7);
}

// A socket bound at `path` for as long as the object lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  [[nodiscard]] bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// While it lives, the calling thread reaches files as the user and group `nobody` (65534) do, so
// that permissions hold for it even when the process runs as root; other threads keep their own.
// Active() is false when the process may not change them (then a non-root process is
// unprivileged already).
class FilesAsNobody {
 public:
  FilesAsNobody() {
    if (geteuid() != 0) return;
    setfsgid(65534);
    setfsuid(65534);
    active_ = setfsuid(static_cast<uid_t>(-1)) == 65534;
    if (!active_) Restore();
  }
  ~FilesAsNobody() {
    if (geteuid() == 0) Restore();
  }
  FilesAsNobody(const FilesAsNobody&) = delete;
  FilesAsNobody& operator=(const FilesAsNobody&) = delete;
  // Whether permissions now hold for this thread: it is unprivileged or became so.
  [[nodiscard]] bool Unprivileged() const { return active_ || geteuid() != 0; }

 private:
  static void Restore() {
    setfsuid(0);
    setfsgid(0);
  }
  bool active_ = false;
};

}  // namespace kauri::testing
