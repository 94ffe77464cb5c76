// Trees whose lengths a Newick writer must keep to the bit: a random binary tree with lengths from
// 1e-7 to 1e3 (short ones below the 0.00005 that four decimals lose among them), and every edge's
// length keyed by the leaf names on one side of it, so that a tree written and read back, whatever
// order the text gives its leaves and groups, compares edge by edge.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kauri::testing {

struct LengthTree {
  int n = 0;
  std::vector<std::int32_t> vertices;  // edge k joins entries 2k-2 and 2k-1
  std::vector<double> lengths;
  std::vector<std::string> names;
};

// n leaves t1..tn, inner vertices n+1..2n-2; the lengths spread evenly on a log scale from 1e-7 to
// 1e3, with a few that no short decimal form holds.
inline LengthTree WideLengthTree(int n, unsigned seed) {
  LengthTree t;
  t.n = n;
  t.vertices = {n + 1, 1, n + 1, 2, n + 1, 3};
  std::mt19937 rng(seed);
  for (int leaf = 4, inner = n + 2; leaf <= n; ++leaf, ++inner) {
    // A random edge split by a new inner vertex that carries the new leaf.
    const std::size_t e = rng() % (t.vertices.size() / 2);
    const std::int32_t far = t.vertices[2 * e + 1];
    t.vertices[2 * e + 1] = inner;
    t.vertices.insert(t.vertices.end(), {inner, far, inner, leaf});
  }
  const std::size_t edges = t.vertices.size() / 2;
  for (std::size_t k = 0; k < edges; ++k) t.lengths.push_back(1e-7 * std::pow(1e10, k / (edges - 1.0)));
  const double special[] = {1e-7, 4.9999e-5, 1.0 / 3, 0.1 + 0.2, std::nextafter(1e3, 0.0), 1e3, 2.5e-6};
  for (std::size_t k = 0; k < std::size(special) && k < edges; ++k) t.lengths[(k * 5) % edges] = special[k];
  std::shuffle(t.lengths.begin(), t.lengths.end(), rng);
  for (int i = 1; i <= n; ++i) t.names.push_back(std::string(1, 't').append(std::to_string(i)));
  return t;
}

// Every edge's length as its bits, keyed by the names on the side of the edge without the first
// name in their order: the same for two edge lists of one tree with the same lengths, whatever
// their numbering.
inline std::map<std::set<std::string>, std::uint64_t> LengthsBySplit(int n, std::span<const std::int32_t> vertices,
                                                                    std::span<const double> lengths,
                                                                    std::span<const std::string> names) {
  const std::size_t edges = lengths.size();
  std::vector<std::vector<int>> next(2 * static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < edges; ++k) {
    next[static_cast<std::size_t>(vertices[2 * k])].push_back(vertices[2 * k + 1]);
    next[static_cast<std::size_t>(vertices[2 * k + 1])].push_back(vertices[2 * k]);
  }
  const std::string first = *std::min_element(names.begin(), names.begin() + n);
  std::map<std::set<std::string>, std::uint64_t> out;
  for (std::size_t k = 0; k < edges; ++k) {
    // The leaves beyond vertices[2k + 1], seen from vertices[2k].
    std::set<std::string> side;
    std::vector<std::pair<int, int>> stack = {{vertices[2 * k + 1], vertices[2 * k]}};
    while (!stack.empty()) {
      const auto [v, from] = stack.back();
      stack.pop_back();
      if (v <= n) side.insert(names[static_cast<std::size_t>(v) - 1]);
      for (int w : next[static_cast<std::size_t>(v)])
        if (w != from) stack.emplace_back(w, v);
    }
    if (side.count(first) != 0) {
      std::set<std::string> other;
      for (int i = 0; i < n; ++i)
        if (side.count(names[static_cast<std::size_t>(i)]) == 0) other.insert(names[static_cast<std::size_t>(i)]);
      side = std::move(other);
    }
    out[side] = std::bit_cast<std::uint64_t>(lengths[k]);
  }
  return out;
}

inline std::map<std::set<std::string>, std::uint64_t> LengthsBySplit(const LengthTree& t) {
  return LengthsBySplit(t.n, t.vertices, t.lengths, t.names);
}

}  // namespace kauri::testing
