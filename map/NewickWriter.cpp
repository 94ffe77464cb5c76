#include "map/NewickWriter.h"

#include <algorithm>
#include <vector>

#include "engine/NewickText.h"

namespace kauri {
namespace {

// The rooted tree that the peeling leaves, indexed by vertex number (entry 0 unused).
struct RootedTree {
  int root = 0;
  std::vector<int> parent;
  std::vector<double> length;
  std::vector<int> firstChild;
  std::vector<int> nextSibling;
};

}  // namespace

std::optional<std::string> NewickTreeText(int n, std::span<const std::int32_t> vertices,
                                          std::span<const double> lengths, std::span<const std::string> names,
                                          std::string& error) {
  error.clear();
  if (n < 2) {
    error = "A tree needs at least 2 objects; this one has " + std::to_string(n) + ".";
    return std::nullopt;
  }
  const std::size_t edges = 2 * static_cast<std::size_t>(n) - 3;
  const std::size_t count = 2 * static_cast<std::size_t>(n) - 2;  // vertices 1..2n-2
  if (vertices.size() < 2 * edges || lengths.size() < edges || names.size() < static_cast<std::size_t>(n)) {
    error = "A tree of " + std::to_string(n) + " objects needs " + std::to_string(edges) + " edges and " +
            std::to_string(n) + " names; the edge list or the names are too short.";
    return std::nullopt;
  }

  // The first 2n - 3 edges, and every vertex's true degree.
  std::vector<int> a(edges), b(edges);
  std::vector<int> degree(count + 1, 0);
  for (std::size_t k = 0; k < edges; ++k) {
    const std::int64_t ends[2] = {vertices[2 * k], vertices[2 * k + 1]};
    for (const std::int64_t v : ends) {
      if (v < 1 || v > static_cast<std::int64_t>(count)) {
        error = "Edge " + std::to_string(k + 1) + " has the vertex " + std::to_string(v) + ", outside 1 to " +
                std::to_string(count) + ".";
        return std::nullopt;
      }
    }
    a[k] = static_cast<int>(ends[0]);
    b[k] = static_cast<int>(ends[1]);
    if (a[k] == b[k]) {
      error = "Edge " + std::to_string(k + 1) + " joins the vertex " + std::to_string(a[k]) + " to itself.";
      return std::nullopt;
    }
    ++degree[static_cast<std::size_t>(a[k])];
    ++degree[static_cast<std::size_t>(b[k])];
  }
  // The objects are the leaves: each on exactly one edge; every inner vertex joins at least two.
  for (std::size_t v = 1; v <= count; ++v) {
    const bool object = v <= static_cast<std::size_t>(n);
    if ((object && degree[v] != 1) || (!object && degree[v] < 2)) {
      error = (degree[v] == 0 ? "The vertex " + std::to_string(v) + " is on no edge."
               : object       ? "The object " + std::to_string(v) + " is on " + std::to_string(degree[v]) + " edges."
                              : "The inner vertex " + std::to_string(v) + " is on one edge only.");
      return std::nullopt;
    }
  }

  const auto at = [](auto& array, int v) -> auto& { return array[static_cast<std::size_t>(v)]; };
  RootedTree tree;
  tree.parent.assign(count + 1, 0);
  tree.length.assign(count + 1, 0.0);
  tree.firstChild.assign(count + 1, 0);
  tree.nextSibling.assign(count + 1, 0);

  if (n == 2) {
    // One edge and no inner vertex: both objects under one top group, the length on the first.
    return "(" + NewickLabel(names[0]) + ":" + NewickLength(lengths[0]) + "," + NewickLabel(names[1]) + ":" +
           NewickLength(0.0) + ");\n";
  }

  // Rooting by peeling leaves: each pass lets a vertex take part in one attachment. Every pass
  // attaches at least one edge or the edges hold a cycle, so at most 2n - 3 passes are made.
  std::vector<char> marked(count + 1, 0);
  std::size_t attached = 0;
  while (tree.root == 0) {
    std::fill(marked.begin(), marked.end(), 0);
    const std::size_t before = attached;
    for (std::size_t k = 0; k < edges && tree.root == 0; ++k) {
      const int va = a[k], vb = b[k];
      if (at(marked, va) || at(marked, vb)) continue;
      const int da = at(degree, va), db = at(degree, vb);
      int child = 0, parent = 0;
      if (da == 1 && db > 1) child = va, parent = vb;
      else if (db == 1 && da > 1) child = vb, parent = va;
      else if (da == 1 && db == 1) child = va, parent = vb, tree.root = vb;
      else continue;
      at(tree.parent, child) = parent;
      at(tree.length, child) = lengths[k];
      --at(degree, child);
      --at(degree, parent);
      at(marked, child) = at(marked, parent) = 1;
      ++attached;
    }
    if (tree.root == 0 && attached == before) {
      error = "The edges hold a cycle: the peeling of leaves stops with " + std::to_string(edges - attached) +
              " edges left.";
      return std::nullopt;
    }
  }
  // A last pair can be reached while another part of the edges is still unpeeled.
  if (attached != edges) {
    error = "The edges do not join every vertex into one tree.";
    return std::nullopt;
  }

  // An object as the root has one child; root the text at that child so the object is written.
  if (tree.root <= n) {
    int child = 0;
    for (int v = 1; v <= static_cast<int>(count); ++v)
      if (at(tree.parent, v) == tree.root) child = v;
    at(tree.parent, tree.root) = child;
    at(tree.length, tree.root) = at(tree.length, child);
    at(tree.parent, child) = 0;
    at(tree.length, child) = 0.0;
    tree.root = child;
  }

  // Children in increasing vertex order.
  std::vector<int> lastChild(count + 1, 0);
  for (int v = 1; v <= static_cast<int>(count); ++v) {
    if (v == tree.root) continue;
    const int p = at(tree.parent, v);
    if (at(lastChild, p) == 0) at(tree.firstChild, p) = v;
    else at(tree.nextSibling, at(lastChild, p)) = v;
    at(lastChild, p) = v;
  }

  // Writing from the root; a vertex's children are entered once.
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 30);
  std::vector<char> entered(count + 1, 0);
  int v = tree.root;
  for (;;) {
    if (at(tree.firstChild, v) != 0 && !at(entered, v)) {
      text += '(';
      at(entered, v) = 1;
      v = at(tree.firstChild, v);
      continue;
    }
    const int sibling = at(tree.nextSibling, v), parent = at(tree.parent, v);
    if (sibling == 0 && parent == 0) break;
    if (at(tree.firstChild, v) == 0 && v <= n) text += NewickLabel(names[static_cast<std::size_t>(v - 1)]);
    text += ':';
    text += NewickLength(at(tree.length, v));
    if (sibling != 0) {
      text += ',';
      v = sibling;
    } else {
      text += ')';
      v = parent;
    }
  }
  text += ";\n";
  return text;
}

}  // namespace kauri
