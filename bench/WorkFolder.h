// A folder of a run's own for its work files: made in the temporary folder under a name that no
// other run holds, so that runs at once never share one, and removed with all it holds when the
// run ends, whatever the way out (a return, an exception).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/FileNames.h"
#include "platform/FileRead.h"

namespace kauri::bench {

// The temporary folder: the first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty,
// else /tmp, as std::filesystem::temp_directory_path chooses it (which throws when it is no folder).
inline std::string TemporaryFolder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

class WorkFolder {
 public:
  // A new folder NAME-XXXXXX in the temporary folder (the X's made unique, its path absolute), or
  // none with "cannot make a work folder in TEMP: reason" in `error`.
  [[nodiscard]] static std::optional<WorkFolder> Make(const std::string& name, std::string& error) {
    const std::string temp = TemporaryFolder();
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(temp, ec);
    int code = ec.value();
    const std::string path = ec ? std::string() : MakePrivateFolder(absolute.string(), name, code);
    if (path.empty()) {
      error = "cannot make a work folder in " + temp + ": " + SystemReason(code);
      return std::nullopt;
    }
    return WorkFolder(path);
  }

  WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace kauri::bench
