// A started application on recording windows, and a private folder for the files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/MainFrm.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"

namespace kauri::testing {

class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("kauri-app-test-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Writes `text` to `name` (folders created) and returns the full path.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  [[nodiscard]] std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct StartedApp {
  explicit StartedApp(std::vector<std::string> arguments = {}) {
    started = app.InitInstance(window, arguments);
  }

  // Opens `path` through File Open.
  void FileOpen(const std::string& path) {
    ui.QueueFileName(path);
    frame.RunCommand(cmd::kFileOpen);
  }

  RecordingUi ui;
  InMemorySettings settings;
  RecordingMainWindow window;
  CKauri14App app{ui, &settings};
  CMainFrame frame{app, window};
  bool started = false;
};

}  // namespace kauri::testing
