// The fuzz input read byte by byte, and matrix values drawn from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kauri::fuzz {

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  // The next byte, or 0 once the input is used up.
  std::uint8_t Next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

// A small integer (0 to 15, so that ties are common) for bytes below `plain`, else one of the
// special values.
inline double Value(Bytes& in, std::uint8_t plain, std::span<const double> special) {
  const std::uint8_t b = in.Next();
  if (b < plain) return static_cast<double>(b & 0x0F);
  return special[b % special.size()];
}

}  // namespace kauri::fuzz
