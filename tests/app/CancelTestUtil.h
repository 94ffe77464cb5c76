// What a run that the user cancels must leave as it found: the windows with their titles, the
// documents, the run counters, the registry of matrices and sequence files, and the files of a
// folder. Tests take a snapshot before the run and compare it with one taken after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AppTestUtil.h"

namespace kauri::testing {

struct AppSnapshot {
  std::vector<std::string> windows;
  std::size_t documents = 0;
  std::vector<int> counters;
  std::vector<std::string> matrices;
  std::vector<std::string> sequenceFiles;
  std::vector<std::string> files;
  const void* resultDoc = nullptr;
  const void* mapDoc = nullptr;

  bool operator==(const AppSnapshot&) const = default;
};

// Every file and folder under `folder`, by its path relative to it, in order.
inline std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    files.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

inline AppSnapshot Snapshot(const StartedApp& s, const std::vector<std::filesystem::path>& folders = {}) {
  AppSnapshot snapshot;
  for (const auto& child : s.window.Children()) snapshot.windows.push_back(child.title);
  snapshot.documents = s.app.Documents().size();
  const CKauri14App& a = s.app;
  snapshot.counters = {a.m_nTreeRuns, a.m_nReticulogramRuns, a.m_nPartialRuns, a.m_nPartialTransferRuns,
                       a.m_nCompleteTransferRuns};
  snapshot.matrices = a.MatrixNameList;
  for (int i = 0; i < a.SequenceFileList.count && i < static_cast<int>(a.SequenceFileList.paths.size()); ++i)
    snapshot.sequenceFiles.push_back(a.SequenceFileList.paths[static_cast<std::size_t>(i)]);
  for (const auto& folder : folders) {
    for (const std::string& file : FilesUnder(folder)) snapshot.files.push_back(folder.string() + ": " + file);
  }
  snapshot.resultDoc = a.m_pResultDoc;
  snapshot.mapDoc = a.m_pMapDoc;
  return snapshot;
}

inline std::ostream& operator<<(std::ostream& out, const AppSnapshot& s) {
  out << s.documents << " documents; windows:";
  for (const auto& w : s.windows) out << " [" << w << "]";
  out << "; counters:";
  for (int c : s.counters) out << ' ' << c;
  out << "; matrices " << s.matrices.size() << ", sequence files " << s.sequenceFiles.size() << "; files:";
  for (const auto& f : s.files) out << " [" << f << "]";
  return out;
}

}  // namespace kauri::testing
