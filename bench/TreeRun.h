// The two ways the benchmarks build a tree from a packed matrix: the whole method runner, or the
// method alone on the runner's scaled matrix followed by the edge builder, with no refit.
#pragma once

#include <span>
#include <string>

#include "engine/MyFunctions.h"

namespace kauri::bench {

// The runner's method number for "nj", "bionj", "unj" or "addtree"; 0 for any other word.
[[nodiscard]] int MethodFromName(const std::string& name);

// An edge list large enough for a plain tree of n objects, and the tree-metric buffer that the
// whole runner fills (left empty when `treeMetric` is false).
struct TreeBuffers {
  explicit TreeBuffers(int n, bool treeMetric = true);
  PackedDistances treeMetric;
  FitStatistics stats;
  EdgeList edges;
};

// CMyFunctions::RunMethod for a plain tree (run mode 0) without progress. Returns its status.
int RunWholeMethod(CMyFunctions& engine, std::span<const double> D, int n, int method, TreeBuffers& out);

// The method of `method` alone on the packed matrix D (n objects) with its negative values set to
// 0 and scaled as the runner does it, then the edges of its tree metric, their lengths brought
// back to the units of D. D is the method's working matrix: its values are lost. Returns 1, or
// -1 when the engine reported a failure.
int RunMethodWithoutRefit(CMyFunctions& engine, std::span<double> D, int n, int method, TreeBuffers& out);

// Unpacks D with negative values as 0, the way the runner reads a matrix.
void UnpackAsRunner(const PackedDistances& D, SquareDistances& square);

// Calls the agglomerative method `method` (1, 2, 5 or 6) of the engine.
void CallMethod(CMyFunctions& engine, int method, const SquareDistances& D, SquareDistances& C);

}  // namespace kauri::bench
