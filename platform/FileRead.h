// Reading a whole input file into memory without trusting what its name stands for: only a
// regular file is read, never a folder, a FIFO, a device or a socket, and never more is
// allocated than the bytes the file holds. The questions whether a file is there and whether it
// can be read go through here too, so that none of them opens a stream that may wait. A text file
// may begin with the UTF-8 byte-order mark that some editors write; every reader of text passes it
// over here.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kauri {

// The bytes of the regular file at `path` (a symbolic link is followed). None when the file
// cannot be opened or is not a regular file; opening never waits (a FIFO without a writer does
// not block the caller).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::string& path);

// Whether `path` names a regular file (a symbolic link is followed), asked of stat: nothing is
// opened, so nothing waits on a FIFO.
[[nodiscard]] bool IsRegularFile(const std::string& path);

// Whether ReadRegularFile could read `path` now: it is opened as ReadRegularFile opens it (never
// waiting), its type is checked and it is closed again, nothing read.
[[nodiscard]] bool CanReadRegularFile(const std::string& path);

// The UTF-8 byte-order mark, which a Windows editor writes at the start of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the byte-order mark that `text` begins with: 3, or 0 when it begins with none.
[[nodiscard]] std::size_t ByteOrderMarkLength(std::string_view text);

// ReadRegularFile for a text file: its bytes without the byte-order mark it may begin with.
[[nodiscard]] std::optional<std::string> ReadRegularTextFile(const std::string& path);

// Reads the byte-order mark at the position of `in` (the start of a file) when it is there; any
// other bytes are left to be read.
void SkipByteOrderMark(std::istream& in);

}  // namespace kauri
