// Trees from dissimilarity matrices with missing values (-99): the entry that checks, unpacks and
// runs one of four methods (Triangle, ultrametric estimation + NJ, additive estimation + NJ,
// MW*), the least-squares refit on the known values that ends every method, and the fit
// statistics over the known pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/DataForms.h"
#include "engine/EngineContext.h"
#include "engine/MyFunctions.h"
#include "engine/ProgressDlg.h"

namespace kauri {

// Method numbers of the partial-data entry.
enum PartialMethod : int {
  kPartialTriangle = 1,
  kPartialUltrametricNj = 2,
  kPartialAdditiveNj = 3,
  kPartialMwStar = 4,
};

// A square matrix indexed from 0 (object k at index k-1), as the Triangle method keeps its data.
class ZeroBasedMatrix {
 public:
  ZeroBasedMatrix() = default;
  explicit ZeroBasedMatrix(int n) : n_(n), cells_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0) {}
  [[nodiscard]] double* operator[](int i) { return cells_.data() + static_cast<std::size_t>(i) * n_; }
  [[nodiscard]] const double* operator[](int i) const { return cells_.data() + static_cast<std::size_t>(i) * n_; }
  [[nodiscard]] int n() const { return n_; }

 private:
  int n_ = 0;
  std::vector<double> cells_;
};

// Known-flags of the estimation methods: 1 where a value is known, n+1 rows of n+1.
class KnownFlags {
 public:
  KnownFlags() = default;
  explicit KnownFlags(int n)
      : stride_(static_cast<std::size_t>(n) + 1), cells_(stride_ * stride_, 0) {}
  [[nodiscard]] unsigned char* operator[](int i) { return cells_.data() + static_cast<std::size_t>(i) * stride_; }
  [[nodiscard]] const unsigned char* operator[](int i) const {
    return cells_.data() + static_cast<std::size_t>(i) * stride_;
  }

 private:
  std::size_t stride_ = 0;
  std::vector<unsigned char> cells_;
};

class CPartialMatrixTree {
 public:
  explicit CPartialMatrixTree(EngineContext& context) : m_context(context), m_engine(context) {}
  virtual ~CPartialMatrixTree() = default;
  CPartialMatrixTree(const CPartialMatrixTree&) = delete;
  CPartialMatrixTree& operator=(const CPartialMatrixTree&) = delete;

  // Reconstructs a tree from the packed dissimilarities of n objects, -99 marking a missing value,
  // by `method` (PartialMethod). Writes the fitted tree metric (packed, element 0 = n), the
  // statistics over the known pairs and the 2n-3 edges. Returns 1, or -1 after a message.
  int ReconstructWithMissing(std::span<const double> dissimilarities, int n, int method,
                             std::span<double> treeMetric, FitStatistics& stats, std::span<std::int32_t> vertices,
                             std::span<double> lengths);

  // The four fit values over the known pairs of D (not exactly -99); the mean divides by all
  // n(n-1)/2 pairs; the total length sums the 2n-3 edges.
  static void ComputeFitStatistics(const SquareDistances& D, const SquareDistances& T, FitStatistics& stats,
                                   std::span<const double> lengths, int n);

  [[nodiscard]] static int RoundToNearest(double x) { return kauri::RoundToNearest(x); }

  // True when both halves of the pair hold the missing-value marker.
  [[nodiscard]] static bool IsMissingPair(const SquareDistances& D, int i, int j) {
    return D[i][j] == kMissingDistance && D[j][i] == kMissingDistance;
  }

  // --- Triangle method, on the run's data indexed from 0 -------------------------------------
  // Builds the tree by insertion from the least metric triangle; G then holds its tree metric.
  // Returns 1, or -1 after a message.
  [[nodiscard]] int TriangleMethod(ZeroBasedMatrix& G, int n);
  // The metric triangle of least perimeter among the known values; false when there is none.
  [[nodiscard]] bool FindMetricTriangle(const ZeroBasedMatrix& G, int& a, int& b, int& c) const;
  // Places object x on the path between the placed objects a and b (k placed). 1, or -1 after a message.
  [[nodiscard]] int InsertLeaf(int x, int a, int b, int k);
  // Tree distances between x and the k placed objects, into the data.
  void UpdateLeafDistances(int x, int k);
  // Marks the path between the vertices a and b: mark 1 on every vertex whose parent edge lies on it.
  void MarkPaths(int a, int b);
  // Walks up the marked path from `vertex` for `distance`. On success the point lies on the edge
  // from `vertex` to `parent` at `distance` from `vertex`; false when it is not on this side.
  [[nodiscard]] bool WalkMarkedPath(double& distance, int& vertex, int& parent) const;

  // --- Estimation of the missing values ------------------------------------------------------
  // One pass of the ultrametric rule over the entries of E whose flag K is 0; before and after
  // count those entries at the start and the end of the pass. A pass reports its work to `poll`.
  static void EstimateUltrametric(int& before, int& after, int n, KnownFlags& K, SquareDistances& E,
                                  WorkPoll* poll = nullptr);
  // One pass of the four-point rule.
  static void EstimateAdditive(int& before, int& after, int n, KnownFlags& K, SquareDistances& E,
                               WorkPoll* poll = nullptr);
  // Fills at most one missing pair by the ultrametric rule, scanning the objects in the order Z.
  static void FillOneUltrametric(int& before, int& after, int n, KnownFlags& K, SquareDistances& E,
                                 std::span<const int> Z, WorkPoll* poll = nullptr);
  // The fixed pseudo-random order of the objects 1..n into Z[1..n]; the same at every call.
  static void RandomTaxonOrder(int n, std::span<int> Z);

  // --- Shared steps ---------------------------------------------------------------------------
  // Neighbor Joining of the run's n objects, branch lengths below 0.00001 set to 0.00005.
  // 1, or -1 after "Data matrix is too large".
  [[nodiscard]] int NeighborJoiningTree(const SquareDistances& input, SquareDistances& output);
  // The 2n-3 edges of a tree metric of the run's n objects. 1, or -1 after a message.
  [[nodiscard]] int TreeFromCircularOrder(const SquareDistances& treeMetric, std::span<std::int32_t> vertices,
                                          std::span<double> lengths);
  // A circular order of the run's n objects from `first` to `last`.
  void CircularOrder(const SquareDistances& treeMetric, std::span<int> order, int first, int last);
  // Weighted least-squares lengths for the topology of Tin by `sweeps` sweeps; weight 0 leaves a
  // pair out. Writes Tout and the edges. 1, or -1 after a message.
  [[nodiscard]] int MwPostFit(const SquareDistances& D, const SquareDistances& Tin, SquareDistances& Tout,
                              const SquareDistances& W, const int& sweeps, std::span<std::int32_t> vertices,
                              std::span<double> lengths);

  // --- MW* ------------------------------------------------------------------------------------
  // Pre-fills, in passes, the missing pairs of D (weight 0 in W) that the four-point rule or,
  // failing it, the ultrametric rule determines well enough, giving them weight 0.5. Returns 1
  // when missing pairs remain, 0 otherwise.
  int FillMissingBeforeMw(SquareDistances& D, SquareDistances& W);
  // Builds an MW* tree from every start pair of nonzero weight, refits each by MwPostFit with
  // `sweeps` and scores it by sum W (D - C)^2; the first least score wins and is rebuilt and
  // refitted into C and the edges. 1, or -1 after a message.
  [[nodiscard]] int MwStartPairs(const SquareDistances& D, const SquareDistances& W, SquareDistances& C,
                                 const int& sweeps, std::span<std::int32_t> vertices, std::span<double> lengths);
  // One MW* build from the start pair record[1], record[2]: at each step the object with the most
  // weight towards the tree goes in first, at its place of least weighted error. Writes the
  // insertion order into record[3..n] and the tree metric into Tw. 1, or -1 after a message.
  [[nodiscard]] int MwBuildFromPair(const SquareDistances& D, SquareDistances& Tw, std::span<int> record,
                                    const SquareDistances& W);

  // The object count of the last run.
  [[nodiscard]] int ObjectCount() const { return m_n; }

 private:
  // The methods as the entry runs them, after the dialog is shown. Each leaves the fitted tree
  // metric in m_T and the edges in the caller's arrays; 1, or -1 after a message.
  [[nodiscard]] int RunTriangle(const SquareDistances& D, std::span<std::int32_t> vertices, std::span<double> lengths);
  [[nodiscard]] int RunEstimation(const SquareDistances& D, bool additive, std::span<std::int32_t> vertices,
                                  std::span<double> lengths);
  // MW* on the data D, which it does not change (its pre-filling works on a copy); the final
  // refit and so the result depend on the known pairs of D only.
  [[nodiscard]] int RunMwStar(const SquareDistances& D, std::span<std::int32_t> vertices, std::span<double> lengths);
  // Frees the run's working storage.
  void ReleaseWork();

  EngineContext& m_context;
  CMyFunctions m_engine;  // NJ, the edge builder and the refit, over this run's n
  std::unique_ptr<CProgressDlg> m_pProgressDlg;

  // State of one run.
  int m_n = 0;
  SquareDistances m_T;  // the fitted tree metric
  // The Triangle method: its data, the tree as a parent array over the vertices 0..2n-3 (the
  // centre of the start triangle 2n-3 is the root), the path marks and the placed objects.
  ZeroBasedMatrix m_G;
  double m_vmax = 0.0;
  std::vector<int> m_P;
  std::vector<double> m_L;
  std::vector<int> m_mark;
  std::vector<int> m_list;
  std::vector<int> m_group1, m_group2;
  int m_next = 0;
};

}  // namespace kauri
