// Helpers of the alignment tests: a private folder for fixture files and a fresh engine state.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment::test {

class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("kauri-alignment-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  [[nodiscard]] std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

 private:
  std::filesystem::path path_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The letters of sequence i as stored (codes turned back through residue_alphabet, gaps '-').
inline std::string Letters(const AlignmentState& state, int i) {
  std::string s;
  const auto& codes = state.sequences.seq_codes[i];
  for (int p = 1; p <= state.sequences.seq_lengths[i]; ++p)
    s += codes[p] > max_residue_code ? '-' : residue_alphabet[codes[p]];
  return s;
}

}  // namespace kauri::alignment::test
