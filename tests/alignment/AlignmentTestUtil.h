// Helpers of the alignment tests: a private folder for fixture files and a fresh engine state.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "alignment/AlignmentEngine.h"
#include "alignment/SequenceReaders.h"
#include "bench/SequenceFamily.h"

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

// Puts sequences into the state as a reader would (letters upper case, '-' for gaps), named
// "s1".. unless names are given; sets the residue type.
inline void LoadSequences(AlignmentState& state, const std::vector<std::string>& letters, bool is_dna,
                          const std::vector<std::string>& names = {}) {
  const int n = static_cast<int>(letters.size());
  SequenceSet& set = state.sequences;
  free_sequence_arrays(set, set.allocated);
  alloc_sequence_arrays(set, n);
  for (int i = 1; i <= n; ++i) {
    const std::string& s = letters[static_cast<std::size_t>(i - 1)];
    set.seq_names[i] = names.empty() ? std::string("s").append(std::to_string(i)) : names[static_cast<std::size_t>(i - 1)];
    set.seq_lengths[i] = static_cast<int>(s.size());
    set.output_order[i] = i;
    alloc_sequence(set, i, static_cast<int>(s.size()));
    encode_protein_sequence(s, set.seq_codes[i]);
  }
  state.seq_count = n;
  state.loaded = true;
  state.context.is_dna = is_dna;
}

using bench::RandomFamily;

// A user matrix file over `letters` and a '*' column: value(i, j) for letters i and j, the '*'
// row and column all `star`.
template <class Value>
std::string UserMatrixText(const std::string& letters, Value value, int star) {
  std::string text = " ";
  for (const char c : letters) (text += ' ') += c;
  text += " *\n";
  for (std::size_t i = 0; i <= letters.size(); ++i) {
    text += i < letters.size() ? letters[i] : '*';
    for (std::size_t j = 0; j <= letters.size(); ++j)
      text += ' ' + std::to_string(i < letters.size() && j < letters.size() ? value(i, j) : star);
    text += '\n';
  }
  return text;
}

}  // namespace kauri::alignment::test
