// Whether the tests run under the address sanitizer, whose shadow memory takes terabytes of
// address space: a test that limits the address space cannot run there.
#pragma once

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

}  // namespace kauri::testing

// Skips the running test under the address sanitizer, which cannot run in a limited address space.
#define KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED()                                                    \
  do {                                                                                                \
    if (::kauri::testing::kAddressSanitizer)                                                          \
      GTEST_SKIP() << "the address sanitizer needs more address space than this test allows itself"; \
  } while (false)
