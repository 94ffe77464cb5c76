// The entry for matrices with missing values: checks, unpacking, the progress dialog, dispatch to
// the four methods, the packed output and the statistics over the known pairs; and the steps the
// methods share (NJ, the edges of a tree metric, the refit on the known values).

#include "engine/PartialMatrixTree.h"

#include <cmath>
#include <new>
#include <string>

namespace kauri {
namespace {

const char* kNegativeValues =
    "Dissimilarity matrix contains negative values not equal to -99 (value marking missing data). Computation is "
    "not possible for this method.";
const char* kNoValueInRow = "Too many missing values. You have to have at least one value by row and by column.";
const char* kTooLarge = "Data matrix is too large";

const char* Caption(int method) {
  switch (method) {
    case kPartialTriangle: return "Computation in progress. Triangle method running...";
    case kPartialUltrametricNj: return "Computation in progress. Ultrametric estimation + NJ running...";
    case kPartialAdditiveNj: return "Computation in progress. Additive estimation + NJ running...";
    case kPartialMwStar: return "Computation in progress. MW* method running...";
    default: return "Computation in progress";
  }
}

bool IsMissing(double v) { return v == kMissingDistance; }

}  // namespace

void CPartialMatrixTree::ComputeFitStatistics(const SquareDistances& D, const SquareDistances& T,
                                              FitStatistics& stats, std::span<const double> lengths, int n) {
  double s2 = 0.0, s1 = 0.0, mx = 0.0;
  for (int i = 1; i <= n - 1; ++i) {
    const double* d = D[i];
    const double* t = T[i];
    for (int j = i + 1; j <= n; ++j) {
      if (IsMissing(d[j])) continue;
      const double e = std::abs(d[j] - t[j]);
      s2 += e * e;
      s1 += e;
      if (e > mx) mx = e;
    }
  }
  const int edges = n == 2 ? 1 : 2 * n - 3;
  double total = 0.0;
  for (int k = 0; k < edges && static_cast<std::size_t>(k) < lengths.size(); ++k) total += lengths[k];
  stats.leastSquares = s2;
  stats.meanDeviation = n >= 2 ? s1 / (static_cast<double>(n * (n - 1)) / 2.0) : 0.0;
  stats.maxDeviation = mx;
  stats.totalLength = total;
}

int CPartialMatrixTree::NeighborJoiningTree(const SquareDistances& input, SquareDistances& output) {
  return m_engine.BuildNjTree(input, output, m_n, 0.00005) < 0 ? -1 : 1;
}

int CPartialMatrixTree::TreeFromCircularOrder(const SquareDistances& treeMetric, std::span<std::int32_t> vertices,
                                              std::span<double> lengths) {
  return m_engine.BuildEdgesFromTreeMetric(treeMetric, vertices, lengths, m_n) < 0 ? -1 : 1;
}

void CPartialMatrixTree::CircularOrder(const SquareDistances& treeMetric, std::span<int> order, int first, int last) {
  m_engine.m_n = m_n;
  m_engine.CircularOrder(treeMetric, order, first, last);
}

int CPartialMatrixTree::MwPostFit(const SquareDistances& D, const SquareDistances& Tin, SquareDistances& Tout,
                                  const SquareDistances& W, const int& sweeps, std::span<std::int32_t> vertices,
                                  std::span<double> lengths) {
  // The engine's refit builds the edges of Tin along its circular order and solves the weighted
  // normal equations; a pair of weight 0 adds nothing to them, and an edge that no weighted pair
  // crosses keeps its length.
  m_engine.m_n = m_n;
  m_engine.m_bShowProgress = false;
  return m_engine.RefitEdgeLengths(D, Tin, Tout, W, sweeps, vertices, lengths) < 0 ? -1 : 1;
}

void CPartialMatrixTree::ReleaseWork() {
  m_T = SquareDistances();
  m_G = ZeroBasedMatrix();
  m_P = {};
  m_L = {};
  m_mark = {};
  m_list = {};
  m_group1 = {};
  m_group2 = {};
}

int CPartialMatrixTree::ReconstructWithMissing(std::span<const double> dissimilarities, int n, int method,
                                               std::span<double> treeMetric, FitStatistics& stats,
                                               std::span<std::int32_t> vertices, std::span<double> lengths) {
  Ui& ui = m_context.ui;
  m_n = n;
  m_context.runStatus = 1;
  m_engine.m_n = n;
  m_engine.m_bShowProgress = false;

  // The working storage and the dialog go on every exit; the context's dialog is restored.
  struct RunScope {
    CPartialMatrixTree& self;
    CProgressDlg* previous;
    ~RunScope() {
      if (self.m_pProgressDlg) self.m_pProgressDlg->ShowWindow(false);
      self.m_pProgressDlg.reset();
      self.m_context.progressDlg = previous;
      self.ReleaseWork();
    }
  } scope{*this, m_context.progressDlg};

  if (method < kPartialTriangle || method > kPartialMwStar) {
    ui.ShowMessage("Unknown reconstruction method.");
    return -1;
  }
  if (n < 1) {
    ui.ShowMessage("The matrix holds no object.");
    return -1;
  }
  const std::size_t edges = n == 1 ? 0 : (n == 2 ? 1 : static_cast<std::size_t>(2 * n - 3));
  if (dissimilarities.size() < PackedSize(n) || treeMetric.size() < PackedSize(n) ||
      vertices.size() < 2 * edges || lengths.size() < edges) {
    ui.ShowMessage("Internal error: the arrays given to the method are too small.");
    return -1;
  }

  for (std::size_t k = 1; k < PackedSize(n); ++k) {
    if (!std::isfinite(dissimilarities[k])) {
      ui.ShowMessage(kNonFiniteValues);
      return -1;
    }
  }
  // Only MW* takes negative values other than the marker.
  if (method != kPartialMwStar) {
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        const double v = dissimilarities[PackedIndex(i, j, n)];
        if (v < 0 && !IsMissing(v)) {
          ui.ShowMessage(kNegativeValues);
          return -1;
        }
      }
    }
  }

  try {
    // Storage and unpacking.
    SquareDistances D(n);
    m_T = SquareDistances(n);
    double vmax = 0.0;
    for (int i = 1; i <= n; ++i) {
      D[i][i] = 0.0;
      for (int j = i + 1; j <= n; ++j) {
        const double v = dissimilarities[PackedIndex(i, j, n)];
        D[i][j] = D[j][i] = v;
        if (!(v < 0) && v > vmax) vmax = v;
      }
    }
    if (method == kPartialTriangle) {
      m_G = ZeroBasedMatrix(n);
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) m_G[i - 1][j - 1] = D[i][j];
      }
      m_vmax = vmax;
    }

    // Every object needs a known value.
    for (int i = 1; i <= n; ++i) {
      bool known = false;
      for (int j = 1; j <= n && !known; ++j) known = j != i && !IsMissing(D[i][j]);
      if (!known) {
        ui.ShowMessage(kNoValueInRow);
        return -1;
      }
    }

    // The dialog.
    m_pProgressDlg = CProgressDlg::Open(ui, Caption(method));
    m_context.progressDlg = m_pProgressDlg.get();

    // The method.
    int status = 1;
    if (n == 2) {
      // One edge between the two objects, as for complete matrices.
      m_T[1][2] = m_T[2][1] = D[1][2];
      m_T[1][1] = m_T[2][2] = 0.0;
      vertices[0] = 1;
      vertices[1] = 2;
      lengths[0] = D[1][2];
    } else {
      switch (method) {
        case kPartialTriangle: status = RunTriangle(D, vertices, lengths); break;
        case kPartialUltrametricNj: status = RunEstimation(D, false, vertices, lengths); break;
        case kPartialAdditiveNj: status = RunEstimation(D, true, vertices, lengths); break;
        case kPartialMwStar: status = RunMwStar(D, vertices, lengths); break;
        default: status = -1; break;
      }
    }
    if (status < 0) return -1;
    m_context.ThrowIfCancelled();

    // Output and the statistics over the known pairs (for MW*, the pairs of weight 1, which
    // are those of D before any pre-filling).
    m_T.Pack(treeMetric);
    treeMetric[0] = n;
    ComputeFitStatistics(D, m_T, stats, lengths, n);
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(kTooLarge);
    m_context.runStatus = -1;
    return -1;
  }
  return 1;
}

}  // namespace kauri
