// Sequences related along a balanced tree, as the tests and the benchmarks of sequence runs draw
// them, and their PHYLIP text.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kauri::test {

// n sequences of `sites` letters of `letters`: the first drawn at random, then each generation
// two children of every sequence, each site of a child changed with a chance of `percent` in 100.
inline std::vector<std::string> RelatedSequences(int n, int sites, std::string_view letters, int percent,
                                                 unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> seqs(1, std::string(static_cast<std::size_t>(sites), 'A'));
  for (char& c : seqs[0]) c = letters[rng() % letters.size()];
  while (static_cast<int>(seqs.size()) < n) {
    std::vector<std::string> next;
    for (const std::string& s : seqs)
      for (int child = 0; child < 2 && static_cast<int>(next.size()) < n; ++child) {
        std::string t = s;
        for (char& c : t)
          if (rng() % 100 < static_cast<unsigned>(percent)) c = letters[rng() % letters.size()];
        next.push_back(std::move(t));
      }
    seqs = std::move(next);
  }
  return seqs;
}

// The PHYLIP text of `seqs` (all of one length), named s1, s2... in names of `nameWidth`.
inline std::string PhylipText(const std::vector<std::string>& seqs, std::size_t nameWidth) {
  std::string text = std::to_string(seqs.size()) + " " + std::to_string(seqs.empty() ? 0 : seqs[0].size()) + "\n";
  for (std::size_t i = 0; i < seqs.size(); ++i) {
    std::string name(1, 's');
    name += std::to_string(i + 1);
    name.resize(nameWidth, ' ');
    text += name;
    text += seqs[i];
    text += '\n';
  }
  return text;
}

}  // namespace kauri::test
