// Writing a file the user asked for without ever leaving it half written: the content goes to a
// temporary file beside the target and is renamed over it only once complete and flushed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kauri {

// Writes `content` to `path`, replacing any file there. A symbolic link stays: the file it leads
// to is replaced, from a temporary in that file's folder. A FIFO, a device, a socket or a folder
// is refused without being opened. On failure false, `error` holds the system's reason as a
// sentence (for the second line of the caller's message), the temporary file is gone and an
// existing target is untouched. A new file gets the permissions that the process's umask
// allows; a replaced file keeps its own.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, std::string_view content, std::string& error);

// The same with the content produced by `write` on the open temporary file (for content too large
// to hold in memory); `write` returns false when any of its writes failed.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write,
                                      std::string& error);

// The same for content that a writer of its own puts in a file it opens by name (a printer):
// `write` is given the path of the temporary, an empty file made beside the target, and returns
// false when it failed, with the reason in `error` when it knows one, or gave up (its `error`
// left empty). Here a folder is refused with the other targets, before `write` runs; a
// replaced file keeps its permissions whatever the writer made of the temporary's.
[[nodiscard]] bool WriteFileReplacingByName(
    const std::string& path, const std::function<bool(const std::string& temporary, std::string& error)>& write,
    std::string& error);

// Whether WriteFileReplacing could write `path` now: the path (or the file its links lead to)
// names no folder, FIFO, device or socket, and a file can be created beside it. On false `error`
// holds the reason as WriteFileReplacing gives it. Nothing is left behind and the target is
// untouched.
[[nodiscard]] bool CanWriteFileReplacing(const std::string& path, std::string& error);

}  // namespace kauri
