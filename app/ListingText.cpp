/*
 * Loads a file into one block, cleans it in place and records where each line starts. The last
 * entry of m_starts is the end of the text, so neighbouring entries bound a line. An empty text
 * leaves the single entry 0 and therefore no lines.
 */
#include "app/ListingText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kauri {

std::optional<ListingText> ListingText::Read(const std::string& path, ReadFault& fault) {
  fault = ReadFault{};
  std::optional<InputBytes> bytes = ReadRegularFileBytes(path, &fault);
  if (!bytes) return std::nullopt;
  return ListingText(std::move(*bytes));
}

ListingText::ListingText(InputBytes bytes) : m_bytes(std::move(bytes)) {
  char* data = m_bytes.data();
  std::size_t size = DropByteOrderMarks(data, m_bytes.size());
  // A carriage return just before a line feed is no part of the text; any other one is.
  if (const void* first = size == 0 ? nullptr : std::memchr(data, '\r', size); first != nullptr) {
    std::size_t out = static_cast<std::size_t>(static_cast<const char*>(first) - data);
    // Writing never overtakes reading, so the block can be compacted in place. "a\r\r\nb" becomes
    // "a\r\nb": only the second carriage return stands before the line feed.
    for (std::size_t in = out; in < size; ++in) {
      if (data[in] == '\r' && in + 1 < size && data[in + 1] == '\n') continue;
      data[out++] = data[in];
    }
    size = out;
  }
  m_bytes.Shrink(size);

  m_starts.push_back(0);
  std::size_t start = 0, mostCharacters = 0;
  while (start < size) {
    // A line of 20000 bytes and its line feed comes in pieces of 9999, 9999 and 3 bytes.
    const std::size_t window = std::min(kLongestPiece, size - start);
    const void* end = std::memchr(data + start, '\n', window);
    const std::size_t next = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1
                                            : start + window;
    // The strict comparison keeps the first of equally long lines.
    if (next - start > m_longest) {
      m_longest = next - start;
      m_longestLine = m_starts.size() - 1;
    }
    // A character is every byte but the continuation bytes of a UTF-8 sequence.
    std::size_t characters = 0;
    for (std::size_t i = start; i < next; ++i) characters += (static_cast<unsigned char>(data[i]) & 0xC0) != 0x80;
    if (characters > mostCharacters) {
      mostCharacters = characters;
      m_widestLine = m_starts.size() - 1;
    }
    m_starts.push_back(next);
    start = next;
  }
}

std::string_view ListingText::Shown(std::size_t i) const {
  std::string_view line = Line(i);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace kauri
