/*
 * Takes sequences to distances and trees to split counts. ComputeSequenceDistances reads an
 * alignment and fills its distance matrix; ComputeSplits marks, for each edge of a tree, the
 * leaves on one side; CountMatchingSplits compares two such tables. Edges, vertices and leaves are
 * numbered from 1, and an inner vertex is one numbered above n.
 */
#include "sequences/SequencePipeline.h"

#include "engine/EngineContext.h"
#include "sequences/CalculDistances.h"

namespace kauri {

int ComputeSequenceDistances(std::istream& in, AlignedSequences& data, int n, int length, int model, double penalty,
                             int missingMode, double a, bool quiet, Ui& ui, int threads,
                             std::optional<bool>* nucleotide, EngineContext* run) {
  if (!data.allocated() && !data.Allocate(n, length)) {
    ui.ShowMessage("Insufficient memory capacity.", MessageIcon::Stop);
    return -1;
  }
  CCalculDistances calc(ui, threads, run);
  const bool given = nucleotide != nullptr && nucleotide->has_value();
  bool type = given ? **nucleotide : true;
  if (calc.ReadPhylipSequences(in, data, n, length, type, model, quiet, given) != 0) {
    CCalculDistances::FreeMatrices(data);
    return -1;
  }
  // Stored after a successful reading only, so a failed one leaves the caller's value as it was.
  if (nucleotide != nullptr) *nucleotide = type;
  return ComputeModelDistances(calc, data, n, length, model, type, missingMode, penalty, a, quiet);
}

void ComputeSplits(const std::vector<std::int32_t>& vertices, SplitTable& table, int n, EngineContext* run) {
  table = SplitTable(n);
  const int edges = 2 * n - 3;
  const int vertexCount = 2 * n - 2;
  // The table is already sized and zeroed here, so a vertex list that is too short yields rows of
  // zeros.
  if (n < 2 || static_cast<int>(vertices.size()) < 2 * edges) return;
  auto valid = [&](int v) { return v >= 1 && v <= vertexCount; };
  auto first = [&](int e) { return vertices[2 * e - 2]; };
  auto second = [&](int e) { return vertices[2 * e - 1]; };

  std::vector<std::pair<int, int>> inner;
  for (int e = 1; e <= edges; ++e)
    if (first(e) > n && second(e) > n && valid(first(e)) && valid(second(e))) inner.emplace_back(first(e), second(e));

  std::vector<char> inU(static_cast<std::size_t>(vertexCount) + 1), inV(static_cast<std::size_t>(vertexCount) + 1);
  for (int e = 1; e <= edges; ++e) {
    const int u = first(e), v = second(e);
    if (!valid(u) || !valid(v)) continue;
    if (u <= n) {
      table.at(e, u) = 1;
      continue;
    }
    if (v <= n) {
      table.at(e, v) = 1;
      continue;
    }
    if (run != nullptr) run->Poll();
    std::fill(inU.begin(), inU.end(), 0);
    std::fill(inV.begin(), inV.end(), 0);
    inU[u] = 1;
    inV[v] = 1;
    // A tree has n - 2 inner vertices, and u and v are marked already. With n = 5 the inner
    // vertices are 6, 7 and 8, so edge 6-7 leaves one to place.
    int remaining = n - 4;
    while (remaining > 0) {
      const int before = remaining;
      for (const auto& [a, b] : inner) {
        // The edge itself is passed over; crossing it would merge the two sides.
        if (a == u && b == v) continue;
        if (inU[a] && !inU[b]) {
          inU[b] = 1;
          --remaining;
        } else if (inU[b] && !inU[a]) {
          inU[a] = 1;
          --remaining;
        }
        if (inV[b] && !inV[a]) {
          inV[a] = 1;
          --remaining;
        } else if (inV[a] && !inV[b]) {
          inV[b] = 1;
          --remaining;
        }
      }
      if (remaining == before) break;  // not a tree: nothing more can be reached
    }
    for (int p = 1; p <= edges; ++p) {
      const int a = first(p), b = second(p);
      if (!valid(a) || !valid(b)) continue;
      // A leaf lies on the side of its inner neighbour, so the flood needs inner edges only.
      if (a <= n && b > n && inU[b]) table.at(e, a) = 1;
      if (b <= n && a > n && inU[a]) table.at(e, b) = 1;
    }
  }
}

// Counts a reference split once at most per replicate. The complement matches too, because the
// marked side depends on which vertex an edge lists first: 1100 and 0011 are one split of four
// leaves. Counts add to what supports holds, so the caller clears it before the first replicate.
void CountMatchingSplits(const SplitTable& reference, const SplitTable& replicate, std::vector<int>& supports,
                         int n, EngineContext* run) {
  const int edges = 2 * n - 3;
  if (static_cast<int>(supports.size()) < edges + 1) supports.resize(static_cast<std::size_t>(edges) + 1, 0);
  for (int k = 1; k <= edges; ++k) {
    if (run != nullptr) run->Poll();
    for (int j = 1; j <= edges; ++j) {
      bool same = true, complement = true;
      for (int leaf = 1; leaf <= n && (same || complement); ++leaf) {
        const int r = reference.at(k, leaf), s = replicate.at(j, leaf);
        same = same && r == s;
        complement = complement && r == 1 - s;
      }
      if (same || complement) {
        ++supports[k];
        break;
      }
    }
  }
}

}  // namespace kauri
