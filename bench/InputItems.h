// What the readers of the command-line drivers share: the bounds of one item of an input file (a
// name or a number), so that bytes without a blank or a line end cost a bounded memory, an item
// as a message shows it, and the line a message names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kauri::bench {

// The longest name taken: 64 characters of any text, above the 50 that the formats allow.
inline constexpr std::size_t kMaxNameBytes = 256;
// The longest item of any kind: a number of several hundred digits still reads.
inline constexpr std::size_t kMaxItemBytes = 512;

// Whether a name is text that a terminal and a tree file can show as it is: ASCII or UTF-8 of
// printable characters.
[[nodiscard]] bool IsPlainText(std::string_view name);

// An item as a message may show it, quoted: at most 40 bytes, text kept, every other byte
// (controls, the bytes of a binary file, a byte-order mark) written as \xNN, "..." after a cut.
[[nodiscard]] std::string Shown(std::string_view item);

// "line N: what", the message of a fault at line `line` of an input file.
[[nodiscard]] std::string AtLine(long long line, std::string_view what);

}  // namespace kauri::bench
