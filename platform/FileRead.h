// Reading a whole input file into memory without trusting what its name stands for: only a
// regular file is read, never a folder, a FIFO, a device or a socket, and never more is
// allocated than the bytes the file holds.
#pragma once

#include <optional>
#include <string>

namespace kauri {

// The bytes of the regular file at `path` (a symbolic link is followed). None when the file
// cannot be opened or is not a regular file; opening never waits (a FIFO without a writer does
// not block the caller).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::string& path);

}  // namespace kauri
