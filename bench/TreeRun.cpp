/*
 * Builds trees from packed distances by two paths. RunWholeMethod hands everything to the engine's
 * runner, while RunMethodWithoutRefit clears negatives, scales the matrix, runs one method into a
 * tree metric of its own and turns that into edges. UnpackAsRunner and CallMethod serve square
 * matrices instead. The edges land in TreeBuffers, and their count is set only on success in the
 * second path.
 */
#include "bench/TreeRun.h"

#include <cmath>
#include <new>

namespace kauri::bench {

int MethodFromName(const std::string& name) {
  if (name == "nj") return kMethodNj;
  if (name == "bionj") return kMethodBioNj;
  if (name == "unj") return kMethodUnj;
  if (name == "addtree") return kMethodAddtree;
  return 0;
}

// A plain tree has 2n - 3 edges, so n = 5 needs 7; n = 2 needs the single one.
TreeBuffers::TreeBuffers(int n, bool withTreeMetric) : edges(n > 2 ? 2 * n - 3 : 1) {
  if (withTreeMetric) treeMetric.assign(PackedSize(n), 0.0);
}

int RunWholeMethod(CMyFunctions& engine, std::span<const double> D, int n, int method, TreeBuffers& out) {
  int edgeCount = 0;
  const int status = engine.RunMethod(D, n, method, /*mwOption=*/0, /*weightMode=*/0, /*weights=*/{}, /*p=*/0.0,
                                      out.treeMetric, out.stats, out.edges.vertices, out.edges.lengths, edgeCount,
                                      /*runMode=*/0, /*criterion=*/0, /*K=*/0, /*stepSums=*/{},
                                      /*stepCriteria=*/{}, /*showProgress=*/false);
  out.edges.count = edgeCount;
  return status;
}

void UnpackAsRunner(const PackedDistances& D, SquareDistances& square) {
  square.Unpack(D);
  const int n = square.n();
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (square[i][j] < 0.0) square[i][j] = 0.0;
    }
  }
}

void CallMethod(CMyFunctions& engine, int method, const SquareDistances& D, SquareDistances& C) {
  switch (method) {
    case kMethodAddtree: engine.RunADDTREE(D, C); break;
    case kMethodNj: engine.RunNJ(D, C); break;
    case kMethodUnj: engine.RunUNJ(D, C); break;
    case kMethodBioNj: engine.RunBioNJ(D, C); break;
    default: break;
  }
}

int RunMethodWithoutRefit(CMyFunctions& engine, std::span<double> D, int n, int method, TreeBuffers& out) {
  EngineContext& context = engine.Context();
  // Reset first, because the checks below would take a -1 left by an earlier run for a failure of
  // this one.
  context.runStatus = 1;
  if (n == 2) {
    out.edges.vertices[0] = 1;
    out.edges.vertices[1] = 2;
    out.edges.lengths[0] = D[1] < 0.0 ? 0.0 : D[1];
    out.edges.count = 1;
    return 1;
  }
  try {
    const TriangleView M(D.data(), n);
    for (std::size_t k = 1; k < PackedSize(n); ++k) {
      if (D[k] < 0.0) D[k] = 0.0;
    }
    // RunBioNJOnTriangle takes its size from m_n, not from the view, so this must precede the
    // call.
    engine.m_n = n;
    engine.m_nMethod = method;
    engine.m_bShowProgress = false;
    const double s = engine.ScaleMatrix(M);
    LargeBuffer<double> cells(PackedSize(n));
    const TriangleView C(cells.data(), n);
    if (method == kMethodBioNj) {
      engine.RunBioNJOnTriangle(M, C);
    } else {
      engine.RunAgglomerativeOnTriangle(method, M, C);
    }
    if (context.runStatus == -1) return -1;
    if (engine.BuildEdgesFromTreeMetric(C, out.edges.vertices, out.edges.lengths, n) != 1 ||
        context.runStatus == -1) {
      return -1;
    }
    out.edges.count = 2 * n - 3;
    if (s != 0.0) {
      // ScaleMatrix gives a power of ten: with s = 2, a length of 350 goes back to 3.5.
      const double factor = std::pow(10.0, -s);
      for (int k = 0; k < out.edges.count; ++k) out.edges.lengths[k] *= factor;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    context.ui.ShowMessage("Data matrix is too large", MessageIcon::Stop, MessageButtons::Ok);
    return -1;
  }
}

}  // namespace kauri::bench
