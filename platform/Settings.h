// The settings store: string values by section and entry under one key chosen at start-up (the
// program keeps only its recent-file list there). The Qt layer stores them with QSettings; tests
// use InMemorySettings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kauri {

class Settings {
 public:
  virtual ~Settings() = default;

  // The key under which the values live (the organisation's name); set before any read.
  virtual void SetKey(const std::string& key) = 0;
  [[nodiscard]] virtual std::string Key() const = 0;

  [[nodiscard]] virtual std::optional<std::string> Read(const std::string& section,
                                                         const std::string& entry) const = 0;
  virtual void Write(const std::string& section, const std::string& entry, const std::string& value) = 0;
  virtual void Remove(const std::string& section, const std::string& entry) = 0;
};

// Settings kept in memory, per key; what one key holds is unseen under another.
class InMemorySettings : public Settings {
 public:
  void SetKey(const std::string& key) override { key_ = key; }
  [[nodiscard]] std::string Key() const override { return key_; }
  [[nodiscard]] std::optional<std::string> Read(const std::string& section,
                                                 const std::string& entry) const override {
    const auto it = values_.find({key_, section + "/" + entry});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void Write(const std::string& section, const std::string& entry, const std::string& value) override {
    values_[{key_, section + "/" + entry}] = value;
  }
  void Remove(const std::string& section, const std::string& entry) override {
    values_.erase({key_, section + "/" + entry});
  }

 private:
  std::string key_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

// The recent-file list: at most `size` paths, the newest first, kept in the section
// "Recent File List" as entries "File1", "File2"...
class RecentFileList {
 public:
  explicit RecentFileList(int size) : size_(size) {}

  // Replaces the list by the stored one, each file once.
  void Load(const Settings& settings);
  // Writes the list, removing the entries beyond it.
  void Save(Settings& settings) const;
  // Puts the path first, made absolute from the current folder and without "." and "..", so that
  // it names the same file wherever the program starts next; an entry naming the same file (links
  // followed) gives way to it.
  void Add(const std::string& path);
  void Remove(int index);

  [[nodiscard]] int Size() const { return size_; }
  [[nodiscard]] int Count() const { return static_cast<int>(paths_.size()); }
  [[nodiscard]] const std::vector<std::string>& Paths() const { return paths_; }
  // "&1 path" for the menu; a long path is shortened in the middle.
  [[nodiscard]] std::string MenuText(int index) const;

 private:
  int size_;
  std::vector<std::string> paths_;
};

}  // namespace kauri
