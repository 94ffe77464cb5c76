// Settings over QSettings: the key is the organisation, the program's name the application, so
// the values live in the user's settings for "<key>/Kauri".
#pragma once

#include <memory>

#include "platform/Settings.h"

class QSettings;

namespace kauri::qt {

class QtSettings : public Settings {
 public:
  QtSettings();
  ~QtSettings() override;

  void SetKey(const std::string& key) override;
  [[nodiscard]] std::string Key() const override { return key_; }
  [[nodiscard]] std::optional<std::string> Read(const std::string& section,
                                                 const std::string& entry) const override;
  void Write(const std::string& section, const std::string& entry, const std::string& value) override;
  void Remove(const std::string& section, const std::string& entry) override;

 private:
  std::string key_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kauri::qt
