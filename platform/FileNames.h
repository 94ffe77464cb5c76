// The stem rule that names a file beside another one: the replicate file of a sequence file and
// the guide tree of an alignment take the input's path up to its extension. Private folders of a
// run's own.
#pragma once

#include <string>

namespace kauri {

// The path cut just after the last '.' of its file part, or the path and '.' when the file part
// has none; '/' and '\' both end the folder part. Append an extension to name a sibling file.
[[nodiscard]] std::string file_name_stem(const std::string& path);

// Whether two paths name the same file: the same file on disk when both exist (links followed),
// else the same path once made absolute with links and "." and ".." resolved. Empty paths name
// no file.
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

// A new folder `folder`/`name`-XXXXXX that only this user may enter, the X's made unique, so that
// no other run holds it; its path, or empty with the system's error code in `error`.
[[nodiscard]] std::string MakePrivateFolder(const std::string& folder, const std::string& name, int& error);

}  // namespace kauri
