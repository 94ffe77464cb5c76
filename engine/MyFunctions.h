// The reconstruction engine: trees from a complete dissimilarity matrix by ADDTREE, Neighbor
// Joining, UNJ, BioNJ, circular order reconstruction and weighted least squares (MW), least-squares
// edge lengths, the reticulogram, fit statistics and the method runner that ties them together.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "engine/EngineContext.h"
#include "engine/LeastSquares.h"

namespace kauri {

// The refusal of an MW run whose objects still to be placed have no weight towards the tree
// that is a number.
inline constexpr const char* kMwWeightsZeroOrNotNumbers =
    "The MW method found no place to insert the next object: the weights of the objects still to be placed "
    "towards the tree are all zero or not numbers. Check the weight matrix.";

// The refusal of an MW run whose weight matrix spans more than the fit's numbers can hold.
inline constexpr const char* kMwWeightsBeyondTheFit =
    "The MW method cannot fit a tree with these weights: they lie too far apart for its numbers, and the lengths "
    "it finds are not numbers. Check the weight matrix.";

// The refusal of an MW run whose weight matrix no unit of the doubles holds: some of its positive
// weights vanish, or their sums overflow, in every one.
inline constexpr const char* kMwWeightFileTooFarApart =
    "The MW method cannot use this weight matrix: its positive weights lie too far apart for the doubles, and the "
    "smallest count as nothing against the largest. Check the weight matrix.";

// The refusal of an MW run whose weights (1/D)^p vanish or leave the fit with rounding alone: the
// dissimilarities lie too far apart for p.
[[nodiscard]] std::string MwWeightsTooFarApart(double p);

// Method numbers of the runner.
enum Method : int {
  kMethodAddtree = 1,
  kMethodNj = 2,
  kMethodCircularOrder = 3,
  kMethodMw = 4,
  kMethodUnj = 5,
  kMethodBioNj = 6,
};

// Run modes of the runner.
inline constexpr int kRunModeReticulogram = 1;
inline constexpr int kRunModeRooted = 7;

// The working matrix of BioNJ: distances in the lower triangle, variances in the upper, the
// removed flag in column 0 and the row sum on the diagonal, all in single precision.
struct BioNJMatrix {
  int n = 0;
  std::size_t stride = 0;
  LargeBuffer<float> cells;
  float* operator[](int i) { return cells.data() + static_cast<std::size_t>(i) * stride; }
  const float* operator[](int i) const { return cells.data() + static_cast<std::size_t>(i) * stride; }
};

// How an MW build picks the (edge, object) pair of a step: the least total, or the object with
// the largest weight sum towards the tree first and the least total among equal sums.
enum class MwChoice { LeastTotal, MostWeightFirst };

// How a search over MW start pairs runs: the builds' choice rule, the refit sweeps of the trials
// and of the final tree, and whether only the pairs (1, j) start.
struct MwSearch {
  MwChoice choice = MwChoice::LeastTotal;
  int trialSweeps = 10;
  int finalSweeps = 15;
  bool firstObjectOnly = false;
};

// The numbers of the edge builder: a branch point within `attachThreshold` of the path's start is
// placed at it; the finished piece of a split path edge below `newEdgeBelow` becomes
// `newEdgeValue`; a length within `zeroBound` of 0.00001 becomes 0; with `finalFloorBelow` above 0
// every length below it becomes `finalFloorValue`; with `orderTieTolerance` above 0 the circular
// order counts the values within that fraction of the metric's largest entry of the least as equal,
// so that its tie rule, not rounding, chooses among them. The defaults are the engine's own.
struct TreeEdgeRules {
  double attachThreshold = 0.00001;
  double newEdgeBelow = 0.0;
  double newEdgeValue = 0.0;
  double zeroBound = 0.00001;
  double finalFloorBelow = 0.0;
  double finalFloorValue = 0.0;
  double orderTieTolerance = 0.0;
};

// The last three slots of BioNJ and their branch lengths.
struct BioNJLastThree {
  double l1 = 0, l2 = 0, l3 = 0;
  int i1 = 0, i2 = 0, i3 = 0;
};

class CMyFunctions {
 public:
  explicit CMyFunctions(EngineContext& context) : m_context(context) {}
  virtual ~CMyFunctions() = default;

  // Reconstructs a tree (or a reticulogram, run mode 1) from the packed dissimilarities `D` of n
  // objects and writes the fitted tree metric, the statistics and the edge list. Returns 1 on
  // success, -1 on failure (after a message to the user).
  int RunMethod(std::span<const double> D, int n, int method, int mwOption, int weightMode,
                std::span<const double> weights, double p, std::span<double> treeMetric,
                FitStatistics& stats, std::span<std::int32_t> vertices, std::span<double> lengths,
                int& edgeCount, int runMode, int criterion, int K, std::span<double> stepSums,
                std::span<double> stepCriteria, bool showProgress);

  [[nodiscard]] static int RoundToNearest(double x) { return kauri::RoundToNearest(x); }

  // The four fit values of a finished run over m_n objects and the m edges' lengths. With
  // W[0][0] other than 0 only the least-squares sum and the total length are computed.
  void ComputeFitStatistics(const SquareDistances& D, const SquareDistances& T, FitStatistics& stats,
                            const SquareDistances& W, std::span<const double> length, int m) const;

  // Agglomerative methods: read D, write the tree metric C over m_n objects.
  void RunNJ(const SquareDistances& D, SquareDistances& C);
  void RunUNJ(const SquareDistances& D, SquareDistances& C);
  void RunADDTREE(const SquareDistances& D, SquareDistances& C);
  // ADDTREE, NJ or UNJ (method 1, 2 or 5) over m_n objects on a matrix in triangular storage: D
  // is used up as the working matrix (its values are lost), the tree metric goes to C.
  void RunAgglomerativeOnTriangle(int method, const TriangleView& D, const TriangleView& C);
  // Neighbor Joining of n objects without progress; a branch length below `floorBelow` becomes
  // `lengthFloor`. Returns 1, or -1 when memory ran out.
  [[nodiscard]] int BuildNjTree(const SquareDistances& D, SquareDistances& T, int n, double lengthFloor = 0.00001,
                                double floorBelow = 0.00001);

  // BioNJ over m_n objects.
  void RunBioNJ(const SquareDistances& D, SquareDistances& C);
  // The same on matrices in triangular storage; D is used up (its values are lost).
  void RunBioNJOnTriangle(const TriangleView& D, const TriangleView& C);
  [[nodiscard]] static float BioNJDistance(const BioNJMatrix& delta, int i, int j);
  [[nodiscard]] static float BioNJVariance(const BioNJMatrix& delta, int i, int j);
  [[nodiscard]] static int BioNJIsRemoved(const BioNJMatrix& delta, int i);
  [[nodiscard]] static float BioNJRowSum(const BioNJMatrix& delta, int i);
  static void BioNJComputeRowSums(BioNJMatrix& delta, int n);
  [[nodiscard]] static float BioNJCriterion(const BioNJMatrix& delta, int i, int j, int r);
  static void BioNJFindBestPair(const BioNJMatrix& delta, int r, int n, int& a, int& b);
  [[nodiscard]] static float BioNJBranchLength(const BioNJMatrix& delta, int i, int j, int r);
  [[nodiscard]] static double BioNJLambda(const BioNJMatrix& delta, int a, int b, float vab, int n, int r);
  [[nodiscard]] static float BioNJReducedDistance(const BioNJMatrix& delta, int a, float la, int b, float lb,
                                                  int k, double lambda);
  [[nodiscard]] static float BioNJReducedVariance(const BioNJMatrix& delta, int a, int b, int k, double lambda,
                                                  float vab);
  [[nodiscard]] static float BioNJThreePointLength(const BioNJMatrix& delta, int i, int j, int k);
  [[nodiscard]] static BioNJLastThree BioNJFinalLengths(const BioNJMatrix& delta, int n);

  // The objects of the tree metric T (m_n objects) in a circular order from `first` to `last`.
  void CircularOrder(const SquareDistances& T, std::span<int> order, int first, int last) const;
  // The same for the n objects of T.
  static void CircularOrderOf(const SquareDistances& T, std::span<int> order, int first, int last, int n);
  // The 2n-3 edges of the tree of T, under the given length rules. n, when not 0, replaces m_n.
  // Returns 1, or -1 when memory ran out.
  [[nodiscard]] int BuildEdgesFromTreeMetric(const SquareDistances& T, std::span<std::int32_t> vertices,
                                             std::span<double> lengths, int n, const TreeEdgeRules& rules = {});
  [[nodiscard]] int BuildEdgesFromTreeMetric(const TriangleView& T, std::span<std::int32_t> vertices,
                                             std::span<double> lengths, int n, const TreeEdgeRules& rules = {});
  // Keeps the topology of T and gives its edges their weighted least-squares lengths against D by
  // `sweeps` Gauss-Seidel sweeps; writes the edges, their lengths and their tree metric T2. With
  // `showSweeps`, a run that shows progress steps its bar over the sweeps. Returns 1, or -1 when
  // memory ran out or the edges could not be built.
  int RefitEdgeLengths(const SquareDistances& D, const SquareDistances& T, SquareDistances& T2,
                       const SquareDistances& W, const int& sweeps, std::span<std::int32_t> vertices,
                       std::span<double> lengths, bool showSweeps = false);

  // The first half of a weighted refit, for refits that are swept side by side: the edges of T
  // and the equations of their lengths against D with weights W, the matrix into system.A or, when
  // A is given, into A[(i m + j) step]. Returns 1, or -1 when memory ran out or the edges could
  // not be built.
  int PrepareRefit(const SquareDistances& D, const SquareDistances& T, const SquareDistances& W,
                   std::span<std::int32_t> vertices, std::span<double> lengths, lsq::DenseSystem& system,
                   double* A = nullptr, std::size_t step = 1);
  // The same with every weight 1, on matrices in triangular storage; T2 may be the storage of T,
  // which is read whole before T2 is written.
  int RefitEdgeLengthsUnitWeights(const TriangleView& D, const TriangleView& T, const TriangleView& T2, int sweeps,
                                  std::span<std::int32_t> vertices, std::span<double> lengths,
                                  bool showSweeps = false);

  // Circular order reconstruction over m_n >= 3 objects: a tree along the circular order of every
  // ordered pair of objects, refitted with `sweeps` sweeps and scored; the best pair is rebuilt and
  // refitted with more sweeps into T and the edge arrays.
  void RunCircularOrder(const SquareDistances& D, const SquareDistances& W, SquareDistances& T, const int& sweeps,
                        std::span<std::int32_t> vertices, std::span<double> lengths);
  // The tree metric Tw built by inserting the objects one by one along `order` (order[1..m_n]).
  void CircularOrderMethodCore(const SquareDistances& D, SquareDistances& Tw, std::span<const int> order) const;

  // MW over m_n >= 3 objects: D[0][0] holds the start option (2: only the pairs (1, j)); W the
  // weights. Every start pair of nonzero weight is built, refitted and scored; the best is rebuilt
  // and refitted with more sweeps into T and the edge arrays.
  void RunMW(const SquareDistances& D, const SquareDistances& W, SquareDistances& T, const int& sweeps,
             std::span<std::int32_t> vertices, std::span<double> lengths);
  // The search of RunMW with its options: every start pair of nonzero weight (only (1, j) when
  // asked) built with the given choice rule, refitted and scored by sum W (D - T)^2; the first
  // least score wins and is rebuilt and refitted into T and the edge arrays. Returns 1, or -1 after
  // a message when a build or a refit failed or no pair can start.
  int SearchMwStartPairs(const SquareDistances& D, const SquareDistances& W, SquareDistances& T,
                         const MwSearch& search, std::span<std::int32_t> vertices, std::span<double> lengths);
  // One MW build by stepwise insertion from the start pair record[1], record[2]; writes the
  // insertion order into record[3..n] and the tree metric into Tw. Returns 1, or -1 after a message
  // when no object could be placed at a step, the most-weight-first choice finds no object with
  // weight towards the tree, or memory ran out.
  [[nodiscard]] int MwBuildFromPair(const SquareDistances& D, SquareDistances& Tw, std::span<int> record,
                                    const SquareDistances& W, MwChoice choice = MwChoice::LeastTotal);

  // Adds reticulations to the tree metric T of n objects: K of them, or (K at least the number
  // of vertex pairs no tree edge joins) as long as the criterion (2: Q2, otherwise Q1) decreases.
  // Rewrites the tree's edges, appends the reticulations, sets count, the per-step sums LS and
  // criteria Q, and leaves in T the distances of the network.
  void BuildReticulogram(int n, const SquareDistances& D, SquareDistances& T, std::span<std::int32_t> vertices,
                         std::span<double> lengths, int criterion, const SquareDistances& W, int K, int& count,
                         std::span<double> LS, std::span<double> Q);

  // The same with every weight 1 and all four values, on matrices in triangular storage.
  void ComputeFitStatistics(const TriangleView& D, const TriangleView& T, FitStatistics& stats,
                            std::span<const double> length, int m) const;

  // Brings the largest value of D into a convenient range by a power of ten; returns the exponent.
  double ScaleMatrix(SquareDistances& D) const;
  double ScaleMatrix(const TriangleView& D) const;
  void UnscaleResults(SquareDistances& D, SquareDistances& T, FitStatistics& stats, std::span<double> length,
                      double s, int m, std::span<double> stepSums, std::span<double> stepCriteria,
                      int criterion) const;

  int m_n = 0;
  int m_nMethod = 0;
  bool m_bShowProgress = false;

  [[nodiscard]] EngineContext& Context() { return m_context; }

 private:
  // RunMethod's plain tree of methods 1, 2, 5 and 6 with matrices in triangular storage.
  int RunTreeOnTriangle(std::span<const double> packedD, int n, int method, std::span<double> treeMetric,
                        FitStatistics& stats, std::span<std::int32_t> vertices, std::span<double> lengths,
                        int& edgeCount, bool showProgress);
  // Sets the bar of the run's dialog, when the run shows one.
  void StepProgress(int position);
  // The steps of the bar over a refit's sweeps when `show` and the run shows progress, else none.
  [[nodiscard]] lsq::SweepProgress SweepSteps(bool show);
  // NJ, UNJ or ADDTREE over m_n objects.
  void RunAgglomerative(const SquareDistances& D, SquareDistances& C, int variant);
  template <class Metric>
  int BuildEdges(const Metric& T, std::span<std::int32_t> vertices, std::span<double> lengths, int n,
                 const TreeEdgeRules& rules);
  // The edges of T as the refit takes them (m_n objects), their builder's lengths in `length`.
  template <class Metric>
  int EdgesToRefit(const Metric& T, std::span<std::int32_t> vertices, std::span<double> lengths, lsq::EdgeTree& tree,
                   std::vector<double>& length, WorkPoll& poll);
  // Reports an allocation failure: message, run status -1.
  void ReportNoMemory(const char* message = "Data matrix is too large");

  EngineContext& m_context;
};

}  // namespace kauri
