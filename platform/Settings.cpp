#include "platform/Settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/FileNames.h"

namespace kauri {

namespace {

const char* const kSection = "Recent File List";

std::string Entry(int i) { return "File" + std::to_string(i + 1); }

// Whether two entries name one file (or are the same text, which a missing relative entry may be).
bool SameEntry(const std::string& a, const std::string& b) { return a == b || SameFile(a, b); }

// The path made absolute from the current folder, without "." and ".." or doubled separators;
// as it stands when there is no current folder to make it absolute from.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

}  // namespace

void RecentFileList::Load(const Settings& settings) {
  paths_.clear();
  // Entries stored by an older program may be relative to a folder no longer known: they stay as
  // they were written, once per file.
  for (int i = 0; i < size_; ++i) {
    const std::optional<std::string> path = settings.Read(kSection, Entry(i));
    if (!path || path->empty()) continue;
    const auto same = [&](const std::string& p) { return SameEntry(p, *path); };
    if (std::none_of(paths_.begin(), paths_.end(), same)) paths_.push_back(*path);
  }
}

void RecentFileList::Save(Settings& settings) const {
  for (int i = 0; i < size_; ++i) {
    if (i < Count()) {
      settings.Write(kSection, Entry(i), paths_[static_cast<std::size_t>(i)]);
    } else {
      settings.Remove(kSection, Entry(i));
    }
  }
}

void RecentFileList::Add(const std::string& named) {
  if (named.empty() || size_ <= 0) return;
  const std::string path = AbsolutePath(named);
  const auto same = [&](const std::string& p) { return SameEntry(p, path); };
  paths_.erase(std::remove_if(paths_.begin(), paths_.end(), same), paths_.end());
  paths_.insert(paths_.begin(), path);
  if (Count() > size_) paths_.resize(static_cast<std::size_t>(size_));
}

void RecentFileList::Remove(int index) {
  if (index >= 0 && index < Count()) paths_.erase(paths_.begin() + index);
}

std::string RecentFileList::MenuText(int index) const {
  if (index < 0 || index >= Count()) return {};
  std::string path = paths_[static_cast<std::size_t>(index)];
  constexpr std::size_t kLongest = 60;
  if (path.size() > kLongest) path = path.substr(0, 20) + "..." + path.substr(path.size() - (kLongest - 23));
  std::string escaped;
  for (char c : path) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  const int number = index + 1;
  std::string text = number < 10 ? "&" : "";
  text += std::to_string(number);
  text += ' ';
  text += escaped;
  return text;
}

}  // namespace kauri
