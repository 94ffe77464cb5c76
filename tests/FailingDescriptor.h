// A descriptor whose reads fail, for the tests of what a reader does then: it gives some bytes and
// then fails with EIO, as a disk that cannot be read further does.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace kauri::testing {

// A descriptor (the caller closes it) whose reads give `text`, then fail with EIO: it reads this
// process's memory (/proc/self/mem) from a mapping that holds `text` and ends in a page beyond the
// end of its file. The mapping stays for the life of the process. -1 with errno when
// /proc/self/mem cannot be opened (some sandboxes); any other failure throws std::system_error.
inline int OpenFailingAfter(std::string_view text) {
  const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0) return -1;
  int file = memfd_create("kauri-failing-after", MFD_CLOEXEC);
  const auto fail = [&](const char* what) {
    const int error = errno;
    close(memory);
    if (file >= 0) close(file);
    throw std::system_error(error, std::generic_category(), what);
  };
  if (file < 0) fail("memfd_create");
  // The text ends where the file ends, at a page boundary; the page after it has no bytes.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t filled = (text.size() + page - 1) / page * page;
  if (ftruncate(file, static_cast<off_t>(filled)) != 0) fail("ftruncate");
  for (std::size_t put = 0; put < text.size();) {
    const ssize_t wrote =
        pwrite(file, text.data() + put, text.size() - put, static_cast<off_t>(filled - text.size() + put));
    if (wrote <= 0) fail("pwrite");
    put += static_cast<std::size_t>(wrote);
  }
  void* const mapped = mmap(nullptr, filled + page, PROT_READ, MAP_SHARED, file, 0);
  if (mapped == MAP_FAILED) fail("mmap");
  close(file);
  file = -1;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped) + filled - text.size();
  if (lseek(memory, static_cast<off_t>(start), SEEK_SET) < 0) fail("lseek");
  return memory;
}

}  // namespace kauri::testing
