// Deterministic families of related sequences for the alignment benchmarks and tests.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace kauri::bench {

// n descendants of one random ancestor of `length` residues (A, C, G, T or the 20 amino acids),
// from a fixed seed: each residue is changed with probability 0.25, lost with 0.015 and followed
// by an extra one with 0.015, so pairs share about half their residues, as the members of a family
// do. With `gaps`, a '-' follows about one residue in fifty.
[[nodiscard]] inline std::vector<std::string> RandomFamily(int n, int length, bool is_dna, unsigned seed,
                                                           bool gaps = false) {
  std::mt19937 random(seed);
  const std::string letters = is_dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
  const auto pick = [&] { return letters[random() % letters.size()]; };
  std::string ancestor(static_cast<std::size_t>(length), 'A');
  for (char& c : ancestor) c = pick();
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string s;
    for (const char c : ancestor) {
      const unsigned x = random() % 1000;
      if (x < 250)
        s += pick();
      else if (x < 265)
        continue;
      else if (x < 280)
        (s += c) += pick();
      else
        s += c;
      if (gaps && random() % 50 == 0) s += '-';
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace kauri::bench
