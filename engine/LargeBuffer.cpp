/*
 * Hands out zero-filled memory and takes it back, choosing the source by size. On Linux, requests
 * of kMapThreshold bytes or more are mapped and smaller ones use calloc; release repeats that
 * choice, so it must be given the byte count of the allocation.
 */
#include "engine/LargeBuffer.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kauri {

void ReleasePages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
  const std::uintptr_t page = 4096;
  // The start rounds up and the end down, keeping bytes on partly covered pages: of 100 to 9000,
  // only 4096 to 8192 is released.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace kauri

namespace kauri::detail {
namespace {

constexpr std::size_t kMapThreshold = std::size_t{4} << 20;

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
#if defined(__linux__)
  if (bytes >= kMapThreshold) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint; refused on some systems, harmless then
    return p;
  }
#endif
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void ReleaseZeroed(void* p, std::size_t bytes) noexcept {
  if (bytes == 0) bytes = 1;
#if defined(__linux__)
  if (bytes >= kMapThreshold) {
    munmap(p, bytes);
    return;
  }
#endif
  std::free(p);
}

}  // namespace kauri::detail
