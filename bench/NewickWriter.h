// Newick text of an unrooted tree given as an edge list: written from an inner vertex, so that
// the outermost parentheses hold three subtrees, with lengths that read back as the same doubles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kauri::bench {

// The tree of the m edges (leaves 1..n named names[0..n-1], inner vertices n+1..2n-2), or an
// empty string with `error` set when the edges do not form a tree on those leaves.
[[nodiscard]] std::string WriteNewick(std::span<const std::int32_t> vertices, std::span<const double> lengths, int m,
                                      const std::vector<std::string>& names, std::string& error);

// A name as Newick reads it: quoted when it holds a character that Newick gives a meaning to.
[[nodiscard]] std::string NewickName(const std::string& name);

}  // namespace kauri::bench
