#include "platform/Settings.h"

#include <algorithm>

namespace kauri {

namespace {

const char* const kSection = "Recent File List";

std::string Entry(int i) { return "File" + std::to_string(i + 1); }

}  // namespace

void RecentFileList::Load(const Settings& settings) {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    const std::optional<std::string> path = settings.Read(kSection, Entry(i));
    if (path && !path->empty() && std::find(paths_.begin(), paths_.end(), *path) == paths_.end())
      paths_.push_back(*path);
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

void RecentFileList::Add(const std::string& path) {
  if (path.empty() || size_ <= 0) return;
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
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
