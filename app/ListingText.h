// The listing of a large matrix's data file: its text read once and cut into the lines that the
// listing draws, as a line reader with a buffer of 10000 bytes gives them in text mode. The bytes
// are kept in one block and only the start of each line beside them, so that a paint can draw the
// few lines that show without reading the file again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileRead.h"
#include "platform/InputBytes.h"

namespace kauri {

class ListingText {
 public:
  // The longest line given whole; a longer one comes in pieces of this many bytes.
  static constexpr std::size_t kLongestPiece = 9999;

  // The text of the file at `path`. None, with why in `fault`, when it cannot be opened or read.
  // Throws std::bad_alloc when the memory runs out.
  [[nodiscard]] static std::optional<ListingText> Read(const std::string& path, ReadFault& fault);

  // The lines of `bytes`, the bytes of a text file as read: the byte-order marks at the start of
  // the text and of its lines are dropped and "\r\n" is read as "\n".
  explicit ListingText(InputBytes bytes);

  // The number of lines (pieces of a longer line counted one by one).
  [[nodiscard]] std::size_t size() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
  // Line i with its line end ("\n"), when it has one.
  [[nodiscard]] std::string_view Line(std::size_t i) const {
    return {m_bytes.data() + m_starts[i], m_starts[i + 1] - m_starts[i]};
  }
  // Line i as it is drawn: without the line ends and carriage returns it ends in.
  [[nodiscard]] std::string_view Shown(std::size_t i) const;
  // The greatest length of a line in bytes, its line end included, and the first line that long.
  [[nodiscard]] std::size_t LongestLength() const { return m_longest; }
  [[nodiscard]] std::size_t LongestLine() const { return m_longestLine; }
  // The first line of the most characters (UTF-8 sequences): in a font that gives every character
  // the same width, the widest line as drawn. The longest line in a text of ASCII characters.
  [[nodiscard]] std::size_t WidestLine() const { return m_widestLine; }

 private:
  InputBytes m_bytes;
  // Line i is the bytes from m_starts[i] up to m_starts[i + 1].
  std::vector<std::size_t> m_starts;
  std::size_t m_longest = 0;
  std::size_t m_longestLine = 0;
  std::size_t m_widestLine = 0;
};

}  // namespace kauri
