// Whether the tests run under the address or the thread sanitizer, whose shadow memory takes
// terabytes of address space: a test that limits the address space cannot run there.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace kauri::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// Whether a build under these sanitizers keeps a shadow of its memory that a limited address space
// cannot hold: the address and the thread sanitizer do, the others (undefined behaviour) do not.
[[nodiscard]] constexpr bool KeepsShadowMemory(bool addressSanitizer, bool threadSanitizer) {
  return addressSanitizer || threadSanitizer;
}

// A sanitizer runs whose shadow memory a limited address space cannot hold.
inline constexpr bool kShadowMemory = KeepsShadowMemory(kAddressSanitizer, kThreadSanitizer);

// Limits the calling process's address space to what it uses now plus `headroom` bytes; false when
// the limit cannot be set. Meant for a child process of a death test.
inline bool LimitAddressSpaceToUsePlus(std::size_t headroom) {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages <= 0) return false;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace kauri::testing

// Skips the running test under a sanitizer that cannot run in a limited address space.
#define KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED()                                              \
  do {                                                                                          \
    if (::kauri::testing::kShadowMemory)                                                        \
      GTEST_SKIP() << "the sanitizer needs more address space than this test allows itself"; \
  } while (false)
