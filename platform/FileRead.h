// Reading a whole input file into memory without trusting what its name stands for: only a
// regular file is read, never a folder, a FIFO, a device or a socket, and never more is
// allocated than the bytes the file holds. The questions whether a file is there and whether it
// can be read go through here too, so that none of them opens a stream that may wait.
#pragma once

#include <optional>
#include <string>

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

}  // namespace kauri
