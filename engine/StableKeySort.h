// A stable sort by decreasing key for keys that are positive doubles, whose bits order as the
// values do: least significant byte first, the bytes that every key shares skipped, short lists
// by std::stable_sort. Equal keys keep their order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kauri {

template <class T, class Key>
void StableSortByDecreasingKey(std::vector<T>& items, std::vector<T>& spare, Key key) {
  const std::size_t size = items.size();
  if (size < 64) {
    std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) { return key(x) > key(y); });
    return;
  }
  spare.resize(size);
  T* from = items.data();
  T* to = spare.data();
  auto bits = [&](const T& item) {
    const double k = key(item);
    std::uint64_t b;
    std::memcpy(&b, &k, sizeof b);
    return ~b;
  };
  for (int shift = 0; shift < 64; shift += 8) {
    std::size_t count[256] = {};
    for (std::size_t k = 0; k < size; ++k) ++count[(bits(from[k]) >> shift) & 0xFF];
    if (count[(bits(from[0]) >> shift) & 0xFF] == size) continue;
    std::size_t offset = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = offset;
      offset += here;
    }
    for (std::size_t k = 0; k < size; ++k) to[count[(bits(from[k]) >> shift) & 0xFF]++] = from[k];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + size, items.data());
}

}  // namespace kauri
