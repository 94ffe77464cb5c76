// The Newick text of a computed tree: the tree's edges are rooted by peeling leaves, each vertex's
// children are listed in increasing vertex order, and the text is written from the root with
// lengths that read back as the same doubles, names quoted where the text needs it. Pure: the
// view's save command writes what this returns to its file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kauri {

// The Newick text of the first 2n - 3 edges of an edge list (vertices: two per edge, lengths: one
// per edge), names[v - 1] the name of object v (written as it is, but a blank as '_' and a name
// that holds a character a Newick text gives a meaning to in quotes); ends with ";\n".
// Edges beyond the first 2n - 3 (reticulations) are not read. Nothing, with `error` set, when the
// edges are no tree of n objects (too few entries, a vertex outside 1..2n-2, a vertex left
// unattached, a cycle).
//
// When the peeling ends on an object, that object has one child; the text is then rooted at the
// child, the object becoming one of its children with the same length, so every object is written.
// Two objects joined by one edge are written as "(A:L,B:0);" in vertex order.
[[nodiscard]] std::optional<std::string> NewickTreeText(int n, std::span<const std::int32_t> vertices,
                                                        std::span<const double> lengths,
                                                        std::span<const std::string> names, std::string& error);

}  // namespace kauri
