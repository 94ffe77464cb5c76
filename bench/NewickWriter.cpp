/*
 * Turns an edge list into Newick text in two stages: it checks counts, vertex ranges and degrees,
 * then walks the tree from an inner vertex with an explicit stack, appending to one string. The
 * checks come first because the walk indexes names and adjacency lists by vertex number. The walk
 * itself finds cycles and unreached vertices, so text already built is dropped when it fails.
 */
#include "bench/NewickWriter.h"

#include <sstream>

#include "engine/NewickText.h"

namespace kauri::bench {
// An empty name becomes a pair of quotes, so that its leaf still has a label in the text.
std::string NewickName(const std::string& name) { return name.empty() ? "''" : NewickLabel(name); }

std::string WriteNewick(std::span<const std::int32_t> vertices, std::span<const double> lengths, int m,
                        const std::vector<std::string>& names, std::string& error) {
  const int n = static_cast<int>(names.size());
  error.clear();
  if (n < 2) {
    error = "a tree needs at least two objects";
    return {};
  }
  if (m < 0 || vertices.size() < 2 * static_cast<std::size_t>(m) || lengths.size() < static_cast<std::size_t>(m)) {
    error = "the edge arrays are shorter than the edge count";
    return {};
  }
  // Two leaves have no inner vertex to start from, so the pair is written directly, the whole
  // length on the second leaf and 0 on the first.
  if (n == 2) {
    if (m != 1) {
      error = "a tree of two objects should have one edge";
      return {};
    }
    return "(" + NewickName(names[0]) + ":0," + NewickName(names[1]) + ":" + NewickLength(lengths[0]) + ");";
  }
  const int vertexCount = 2 * n - 2;
  if (m != 2 * n - 3) {
    std::ostringstream what;
    what << "a binary tree of " << n << " objects has " << 2 * n - 3 << " edges, the list has " << m;
    error = what.str();
    return {};
  }
  struct Arc {
    int to;
    double length;
  };
  std::vector<std::vector<Arc>> adjacent(static_cast<std::size_t>(vertexCount) + 1);
  for (int k = 0; k < m; ++k) {
    const int a = vertices[2 * k], b = vertices[2 * k + 1];
    if (a < 1 || a > vertexCount || b < 1 || b > vertexCount || a == b) {
      std::ostringstream what;
      what << "edge " << k + 1 << " joins vertices " << a << " and " << b << ", outside 1.." << vertexCount;
      error = what.str();
      return {};
    }
    adjacent[a].push_back({b, lengths[k]});
    adjacent[b].push_back({a, lengths[k]});
  }
  for (int v = 1; v <= vertexCount; ++v) {
    // For n = 5, leaves 1..5 need degree 1 and vertices 6..8 degree 3: 5 + 9 = 14 ends, as 7 edges
    // give. Degrees alone do not rule out a separate cycle.
    const std::size_t expected = v <= n ? 1 : 3;
    if (adjacent[v].size() != expected) {
      std::ostringstream what;
      what << "vertex " << v << " has degree " << adjacent[v].size() << ", expected " << expected;
      error = what.str();
      return {};
    }
  }

  // Depth-first from vertex n+1 without recursion: a caterpillar of thousands of leaves is deep.
  struct Frame {
    int vertex;
    int parent;
    double length;
    std::size_t next;  // index of the next arc of `vertex` to follow
    bool opened;
  };
  std::vector<bool> seen(static_cast<std::size_t>(vertexCount) + 1, false);
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 24);
  std::vector<Frame> stack;
  stack.push_back({n + 1, 0, 0.0, 0, false});
  seen[n + 1] = true;
  int visited = 1;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.vertex <= n) {
      out += NewickName(names[frame.vertex - 1]) + ":" + NewickLength(frame.length);
      stack.pop_back();
      continue;
    }
    if (!frame.opened) {
      out.push_back('(');
      frame.opened = true;
    }
    bool descended = false;
    while (frame.next < adjacent[frame.vertex].size()) {
      const Arc arc = adjacent[frame.vertex][frame.next++];
      // A doubled edge to the parent is skipped as well; some vertex then stays unreached and the
      // visited count ends short.
      if (arc.to == frame.parent) continue;
      if (seen[arc.to]) {
        error = "the edges hold a cycle";
        return {};
      }
      // A finished child ends in its length, so a last character of '(' means that this is the
      // first child.
      if (out.back() != '(') out.push_back(',');
      seen[arc.to] = true;
      ++visited;
      const int parent = frame.vertex;
      stack.push_back({arc.to, parent, arc.length, 0, false});  // invalidates `frame`
      descended = true;
      break;
    }
    if (descended) continue;
    out.push_back(')');
    const bool top = stack.size() == 1;
    // Copied before the pop destroys the frame; the starting vertex has no edge above it and gets
    // no length.
    const double length = frame.length;
    stack.pop_back();
    if (!top) out += ":" + NewickLength(length);
  }
  if (visited != vertexCount) {
    error = "the edges do not connect every vertex";
    return {};
  }
  out.push_back(';');
  return out;
}

}  // namespace kauri::bench
