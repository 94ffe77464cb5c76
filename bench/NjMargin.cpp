// nj_margin FILE [--tree OUT] [--single-tree OUT]: how close the Neighbor Joining criterion comes
// to a tie on a distance matrix. Runs a plain NJ of its own in double precision and prints, over
// the joins made with more than four clusters left (with four, the best pair and its complement
// always tie), the smallest gap between the best and the second-best pair relative to the
// criterion's size:
//   min_gap=G step=K joins=J below_1e-6=C
// --tree writes the topology of that NJ in Newick form; --single-tree runs the same NJ in single
// precision and writes its topology, to show which trees rounding alone can give. Each output is
// written whole as the other drivers write theirs: one that is FILE (links followed) or the other
// output, or that cannot be written, is refused before anything runs, and so is a standard output
// that is FILE; a write that fails is an error with the system's reason (exit 2) that leaves the
// file as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench/ProgramMain.h"
#include "bench/DistanceFile.h"
#include "bench/NewickWriter.h"

namespace {

struct Margin {
  double minGap = std::numeric_limits<double>::infinity();
  int minStep = 0;
  int joins = 0;
  int below = 0;  // joins whose gap is under 1e-6
};

// The textbook NJ over the matrix held in Real: row sums recomputed at every join, the criterion
// (r - 2) d(a, b) - S(a) - S(b), the first best pair in scan order. Returns the topology.
template <typename Real>
std::string Join(const kauri::bench::DistanceFile& file, Margin& margin) {
  const int n = file.n;
  std::vector<Real> d(static_cast<std::size_t>(n) * n, Real(0));
  auto at = [&](int a, int b) -> Real& { return d[static_cast<std::size_t>(a) * n + b]; };
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const Real value = static_cast<Real>(std::max(0.0, file.packed[kauri::PackedIndex(i, j, n)]));
      at(i - 1, j - 1) = value;
      at(j - 1, i - 1) = value;
    }
  }
  // Slots 0..r-1 are the clusters still present: slot[k] is the row of d they use.
  std::vector<int> slot(static_cast<std::size_t>(n));
  std::vector<std::string> label(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    slot[k] = k;
    label[k] = kauri::bench::NewickName(file.names[k]);
  }
  std::vector<Real> sum(static_cast<std::size_t>(n));
  for (int r = n, step = 1; r > 3; --r, ++step) {
    for (int a = 0; a < r; ++a) {
      Real s = 0;
      for (int b = 0; b < r; ++b) s += at(slot[a], slot[b]);
      sum[a] = s;
    }
    Real best = std::numeric_limits<Real>::infinity(), second = best;
    int ba = 0, bb = 1;
    const Real factor = static_cast<Real>(r - 2);
    for (int a = 0; a < r; ++a) {
      for (int b = a + 1; b < r; ++b) {
        const Real q = factor * at(slot[a], slot[b]) - sum[a] - sum[b];
        if (q < best) {
          second = best;
          best = q;
          ba = a;
          bb = b;
        } else if (q < second) {
          second = q;
        }
      }
    }
    if (r > 4) {
      const double gap = (static_cast<double>(second) - static_cast<double>(best)) /
                         std::max(std::fabs(static_cast<double>(best)), std::numeric_limits<double>::min());
      ++margin.joins;
      if (gap < 1e-6) ++margin.below;
      if (gap < margin.minGap) {
        margin.minGap = gap;
        margin.minStep = step;
      }
    }
    const int u = slot[ba], v = slot[bb];
    const Real duv = at(u, v);
    for (int c = 0; c < r; ++c) {
      if (c == ba || c == bb) continue;
      const int w = slot[c];
      const Real value = Real(0.5) * (at(u, w) + at(v, w) - duv);
      at(u, w) = value;
      at(w, u) = value;
    }
    label[u] = "(" + label[u] + "," + label[v] + ")";
    slot.erase(slot.begin() + bb);
  }
  if (n == 2) return "(" + label[0] + "," + label[1] + ");";
  return "(" + label[slot[0]] + "," + label[slot[1]] + "," + label[slot[2]] + ");";
}

int Run(int argc, char** argv) {
  std::string path, treePath, singlePath;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--tree" && a + 1 < argc) {
      treePath = argv[++a];
    } else if (arg == "--single-tree" && a + 1 < argc) {
      singlePath = argv[++a];
    } else if (path.empty() && arg.rfind("--", 0) != 0) {
      path = arg;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fputs("usage: nj_margin FILE [--tree OUT] [--single-tree OUT]\n", stderr);
    return 2;
  }
  constexpr const char* kProgram = "nj_margin";
  for (const std::string* out : {&treePath, &singlePath}) {
    if (!out->empty() && !kauri::bench::CheckOutputFile(kProgram, *out, {path})) return 2;
  }
  if (!treePath.empty() && kauri::SameFile(treePath, singlePath)) {
    std::fprintf(stderr, "%s: --tree and --single-tree name the same file %s\n", kProgram, treePath.c_str());
    return 2;
  }
  if (!kauri::bench::CheckStandardOutput(kProgram, {path})) return 2;
  kauri::bench::DistanceFile file;
  if (!kauri::bench::LoadTreeInput(kProgram, path, file) || !kauri::bench::CompleteTreeInput(kProgram, path, file))
    return 2;
  Margin margin;
  const std::string tree = Join<double>(file, margin);
  if (!treePath.empty() && !kauri::bench::WriteOutputFile(kProgram, treePath, tree + "\n")) return 2;
  if (!singlePath.empty()) {
    Margin unused;
    if (!kauri::bench::WriteOutputFile(kProgram, singlePath, Join<float>(file, unused) + "\n")) return 2;
  }
  if (margin.joins == 0) {
    kauri::bench::Printf("min_gap=none step=0 joins=0 below_1e-6=0\n");
  } else {
    kauri::bench::Printf("min_gap=%.3g step=%d joins=%d below_1e-6=%d\n", margin.minGap, margin.minStep,
                         margin.joins, margin.below);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("nj_margin", Run, argc, argv); }
