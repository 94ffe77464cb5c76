/*
 * Derives sibling file names from the path text alone, and asks the file system to compare two
 * paths or to create a private folder.
 */
#include "platform/FileNames.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kauri {

std::string file_name_stem(const std::string& path) {
  // Scanning from the end stops at the folder part, so "set.v2/reads" gives "set.v2/reads." and
  // not "set.".
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return path.substr(0, i);
    if (c == '\\' || c == '/') break;
  }
  return path + ".";
}

std::string MakePrivateFolder(const std::string& folder, const std::string& name, int& error) {
  // mkdtemp writes the unique letters over the X's in this string, which is then the path
  // returned.
  std::string pattern = (std::filesystem::path(folder) / (name + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = errno;
    return {};
  }
  error = 0;
  return pattern;
}

namespace {

// Made absolute first: the links of a relative path none of whose parts is there are resolved
// from the current folder too.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path(path).lexically_normal();
  const std::filesystem::path p = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : p;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    const bool same = std::filesystem::equivalent(a, b, error);
    // If the comparison on disk fails, the resolved paths decide instead.
    if (!error) return same;
  }
  return Resolved(a) == Resolved(b);
}

}  // namespace kauri
