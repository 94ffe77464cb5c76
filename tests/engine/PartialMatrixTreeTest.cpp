// Trees from matrices with missing values: the entry's checks, the fixed pseudo-random order,
// recovery of tree metrics with pairs removed, the statistics over the known pairs, the methods'
// failure messages, the refit of an edge that no known pair crosses, and MW*'s pre-filled pairs,
// which count in its trials only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/PartialMatrixTree.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

constexpr const char* kNegative =
    "Dissimilarity matrix contains negative values not equal to -99 (value marking missing data). Computation is "
    "not possible for this method.";
constexpr const char* kRowCheck = "Too many missing values. You have to have at least one value by row and by column.";
constexpr const char* kNoTriangle = "There is no metric triangle. Try another reconstruction method.";
constexpr const char* kTriangleStuck = "Too many missing values in the data matrix";
constexpr const char* kEstimationStall = "Too many missing values for this method !";
constexpr const char* kNoWeightTowardsTree =
    "Too many missing values for the MW* method: the objects still to be placed have no known or estimated "
    "distance to the objects already in the tree.";

struct PartialRun {
  int status = 0;
  PackedDistances T;
  FitStatistics stats;
  EdgeList edges;
  std::vector<std::string> messages;
  std::vector<ProgressEvent> events;
  std::vector<int> positions;
};

PartialRun RunPartial(const PackedDistances& D, int n, int method) {
  RecordingUi ui;
  EngineContext context(ui);
  CPartialMatrixTree tree(context);
  PartialRun r;
  r.T = MakePacked(std::max(n, 1));
  r.edges = EdgeList(std::max(1, 2 * n - 3));
  r.status = tree.ReconstructWithMissing(D, n, method, r.T, r.stats, r.edges.vertices, r.edges.lengths);
  r.messages = ui.MessageTexts();
  r.events = ui.ProgressEvents();
  r.positions = ui.ProgressPositions();
  EXPECT_EQ(ui.ProgressWindowsAlive(), 0) << "the run left its progress window behind";
  EXPECT_EQ(context.progressDlg, nullptr);
  return r;
}

// A random tree on n leaves with its packed tree metric.
struct TreeCase {
  testing::RandomTree tree;
  SquareDistances truth;
  PackedDistances packed;
};

TreeCase MakeTreeCase(int n, unsigned seed) {
  TreeCase c;
  c.tree = testing::MakeRandomTree(n, seed);
  c.truth = testing::TreeMetricOf(c.tree.vertices, c.tree.lengths, 2 * n - 3, n);
  c.packed = testing::Packed(c.truth);
  return c;
}

// An ultrametric tree metric: clusters joined at increasing heights, so that the ultrametric
// estimate of a pair inside a cluster of three or more is exact.
TreeCase MakeUltrametricCase(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> step(0.2, 1.0);
  std::vector<std::vector<int>> clusters;
  for (int i = 1; i <= n; ++i) clusters.push_back({i});
  SquareDistances U(n);
  double height = 0.0;
  while (clusters.size() > 1) {
    height += step(rng);
    std::uniform_int_distribution<std::size_t> pick(0, clusters.size() - 1);
    std::size_t a = pick(rng), b = pick(rng);
    while (b == a) b = pick(rng);
    for (int x : clusters[a])
      for (int y : clusters[b]) U[x][y] = U[y][x] = 2 * height;
    clusters[a].insert(clusters[a].end(), clusters[b].begin(), clusters[b].end());
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(b));
  }
  TreeCase c;
  c.truth = std::move(U);
  c.packed = testing::Packed(c.truth);
  return c;
}

std::vector<std::pair<int, int>> MissingPairs(const PackedDistances& D, int n) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if (D[PackedIndex(i, j, n)] == -99.0) pairs.push_back({i, j});
  return pairs;
}

void Remove(PackedDistances& D, int n, const std::vector<std::pair<int, int>>& pairs) {
  for (auto [i, j] : pairs) D[PackedIndex(i, j, n)] = -99.0;
}

// The `count` pairs farthest apart by `key` (the number of edges between them, or the distance),
// none leaving an object with fewer than n-3 known values. Such pairs are never neighbours: a
// missing value between neighbours is one that no method can recover.
std::vector<std::pair<int, int>> FarthestPairs(const SquareDistances& key, int n, int count) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) pairs.push_back({i, j});
  std::stable_sort(pairs.begin(), pairs.end(),
                   [&](auto p, auto q) { return key[p.first][p.second] > key[q.first][q.second]; });
  std::vector<int> lost(n + 1, 0);
  std::vector<std::pair<int, int>> chosen;
  for (auto [i, j] : pairs) {
    if (static_cast<int>(chosen.size()) == count) break;
    if (lost[i] == 2 || lost[j] == 2) continue;
    ++lost[i];
    ++lost[j];
    chosen.push_back({i, j});
  }
  return chosen;
}

// The first message, or "" when there was none.
std::string First(const PartialRun& r) { return r.messages.empty() ? "" : r.messages.front(); }

// One pass of each estimation on a star of known values around object 1: the four-point rule
// finds no quartet, the ultrametric rule fills every pair, and the single fill takes the first
// missing pair in the pseudo-random order 1, 2, 4, 3, that is (2, 4).
TEST(PartialMatrixTree, EstimationPassesOnAStar) {
  const int n = 4;
  auto star = [&] {
    std::pair<SquareDistances, KnownFlags> ek{SquareDistances(n), KnownFlags(n)};
    auto& [E, K] = ek;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) E[i][j] = i == j ? 0.0 : -99.0;
    for (int j = 2; j <= n; ++j) E[1][j] = E[j][1] = j - 1.0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) K[i][j] = E[i][j] == -99.0 ? 0 : 1;
    return ek;
  };
  int before = 0, after = 0;
  {
    auto [E, K] = star();
    CPartialMatrixTree::EstimateAdditive(before, after, n, K, E);
    EXPECT_EQ(before, 6);
    EXPECT_EQ(after, 6);
  }
  {
    auto [E, K] = star();
    CPartialMatrixTree::EstimateUltrametric(before, after, n, K, E);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(E[2][3], 2.0);
    EXPECT_EQ(E[4][2], 3.0);
    EXPECT_EQ(E[3][4], 3.0);
  }
  {
    auto [E, K] = star();
    std::vector<int> Z(n + 1);
    CPartialMatrixTree::RandomTaxonOrder(n, Z);
    ASSERT_EQ(Z, (std::vector<int>{0, 1, 2, 4, 3}));
    CPartialMatrixTree::FillOneUltrametric(before, after, n, K, E, Z);
    EXPECT_EQ(before, 6);
    EXPECT_EQ(after, 4);
    EXPECT_EQ(E[2][4], 3.0);
    EXPECT_EQ(E[4][2], 3.0);
    EXPECT_EQ(E[2][3], -99.0);
    EXPECT_EQ(K[2][4], 1);
  }
}

// Entry checks: what each method does with the marker, other negative values, one object and
// objects with one or no known value.
TEST(PartialMatrixTree, EntryChecksTable) {
  const int n = 6;
  const TreeCase base = MakeTreeCase(n, 11);
  auto withPair = [&](int i, int j, double v) {
    PackedDistances D = base.packed;
    D[PackedIndex(i, j, n)] = v;
    return D;
  };
  PackedDistances oneKnown = base.packed;  // object 6 knows only object 5
  Remove(oneKnown, n, {{1, 6}, {2, 6}, {3, 6}, {4, 6}});
  PackedDistances noneKnown = oneKnown;  // object 6 knows nothing
  Remove(noneKnown, n, {{5, 6}});

  struct Row {
    const char* name;
    PackedDistances D;
    int n;
    int method;
    int status;
    const char* message;  // the first message, "" for none
  };
  const Row rows[] = {
      {"-99.0 is missing", withPair(2, 5, -99.0), n, 1, 1, ""},
      {"-99.0 is missing", withPair(2, 5, -99.0), n, 2, 1, ""},
      {"-99.0 is missing", withPair(2, 5, -99.0), n, 3, 1, ""},
      {"-99.5 is refused", withPair(2, 5, -99.5), n, 1, -1, kNegative},
      {"-99.5 is refused", withPair(2, 5, -99.5), n, 2, -1, kNegative},
      {"-99.5 is refused", withPair(2, 5, -99.5), n, 3, -1, kNegative},
      {"-98 is refused", withPair(4, 6, -98.0), n, 3, -1, kNegative},
      {"MW* takes -98 as a value", withPair(4, 6, -98.0), n, 4, 1, ""},
      {"one object", PackedDistances{1.0}, 1, 1, -1, kRowCheck},
      {"one object", PackedDistances{1.0}, 1, 4, -1, kRowCheck},
      {"object with no known value", noneKnown, n, 2, -1, kRowCheck},
      {"object with no known value", noneKnown, n, 4, -1, kRowCheck},
      // One known value passes the check; the Triangle method then needs two to insert it.
      {"object with one known value", oneKnown, n, 1, -1, kTriangleStuck},
      {"object with one known value", oneKnown, n, 2, 1, ""},
      {"object with one known value", oneKnown, n, 3, 1, ""},
      {"unknown method", base.packed, n, 5, -1, "Unknown reconstruction method."},
      {"value that is no number", withPair(3, 4, std::nan("")), n, 1, -1, kNonFiniteValues},
      {"value that is no number", withPair(3, 4, std::nan("")), n, 3, -1, kNonFiniteValues},
      {"infinite value", withPair(1, 2, HUGE_VAL), n, 2, -1, kNonFiniteValues},
      {"infinite value", withPair(1, 2, -HUGE_VAL), n, 4, -1, kNonFiniteValues},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ", method " + std::to_string(row.method));
    const PartialRun r = RunPartial(row.D, row.n, row.method);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(First(r), row.message);
    // Refused matrices never open the dialog.
    const bool refused = std::string(row.message) == kNegative || std::string(row.message) == kRowCheck ||
                         std::string(row.message) == kNonFiniteValues;
    if (refused) {
      EXPECT_TRUE(r.events.empty());
    }
  }
}

TEST(PartialMatrixTree, RandomTaxonOrderIsFixed) {
  auto order = [](int n) {
    std::vector<int> Z(n + 1, 0);
    CPartialMatrixTree::RandomTaxonOrder(n, Z);
    return std::vector<int>(Z.begin() + 1, Z.end());
  };
  EXPECT_EQ(order(1), (std::vector<int>{1}));
  EXPECT_EQ(order(6), (std::vector<int>{1, 2, 6, 4, 5, 3}));
  EXPECT_EQ(order(10), (std::vector<int>{1, 9, 2, 6, 4, 10, 7, 8, 5, 3}));
  EXPECT_EQ(order(6), order(6));
  std::vector<int> big = order(20000);
  std::sort(big.begin(), big.end());
  std::vector<int> all(20000);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(big, all);
}

// Each method recovers a tree metric from which a few pairs were removed: the same splits, the
// tree metric on every pair, and statistics over the known pairs only.
TEST(PartialMatrixTree, RecoversTreeMetricsWithPairsRemoved) {
  struct Case {
    int method;
    int n;
    bool ultrametric;
    int removed;
  };
  const Case cases[] = {
      {1, 9, false, 4}, {1, 14, false, 7}, {2, 9, true, 4}, {2, 14, true, 7}, {3, 9, false, 4}, {3, 14, false, 7},
      {4, 9, false, 4}, {4, 14, false, 7},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {3u, 4u}) {
      SCOPED_TRACE("method " + std::to_string(c.method) + " n " + std::to_string(c.n) + " seed " +
                   std::to_string(seed));
      const int n = c.n, m = 2 * n - 3;
      TreeCase tc = c.ultrametric ? MakeUltrametricCase(n, seed) : MakeTreeCase(n, seed * 7 + n);
      const SquareDistances key =
          c.ultrametric ? tc.truth
                        : testing::TreeMetricOf(tc.tree.vertices, std::vector<double>(m, 1.0), m, n);
      PackedDistances D = tc.packed;
      Remove(D, n, FarthestPairs(key, n, c.removed));
      ASSERT_EQ(static_cast<int>(MissingPairs(D, n).size()), c.removed);
      const PartialRun r = RunPartial(D, n, c.method);
      ASSERT_EQ(r.status, 1) << First(r);
      EXPECT_TRUE(r.messages.empty());
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) EXPECT_NEAR(r.T[PackedIndex(i, j, n)], tc.truth[i][j], 1e-6) << i << "," << j;
      EXPECT_EQ(r.T[0], n);
      if (!c.ultrametric) {
        EXPECT_EQ(testing::Splits(r.edges.vertices, m, n), testing::Splits(tc.tree.vertices, m, n));
      } else {
        const SquareDistances fitted = testing::TreeMetricOf(r.edges.vertices, r.edges.lengths, m, n);
        for (int i = 1; i <= n; ++i)
          for (int j = i + 1; j <= n; ++j) EXPECT_NEAR(fitted[i][j], tc.truth[i][j], 1e-6);
      }
      EXPECT_NEAR(r.stats.leastSquares, 0.0, 1e-10);
      EXPECT_NEAR(r.stats.maxDeviation, 0.0, 1e-6);
      double total = 0;
      for (int k = 0; k < m; ++k) total += r.edges.lengths[k];
      EXPECT_DOUBLE_EQ(r.stats.totalLength, total);
    }
  }
}

// On a matrix that no tree fits, the statistics count the known pairs only (a missing pair
// would add about 99 per pair) and the mean still divides by n(n-1)/2.
TEST(PartialMatrixTree, StatisticsCoverTheKnownPairsOnly) {
  const int n = 8;
  const SquareDistances noisy = testing::RandomMatrix(n, 5, 1.0, 3.0);
  PackedDistances D = testing::Packed(noisy);
  Remove(D, n, {{1, 3}, {2, 8}, {4, 5}, {6, 7}});
  const auto missing = MissingPairs(D, n);
  for (int method : {1, 2, 3}) {
    SCOPED_TRACE("method " + std::to_string(method));
    const PartialRun r = RunPartial(D, n, method);
    ASSERT_EQ(r.status, 1) << First(r);
    double s2 = 0, s1 = 0, mx = 0;
    int known = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        if (std::find(missing.begin(), missing.end(), std::make_pair(i, j)) != missing.end()) continue;
        const double e = std::abs(noisy[i][j] - r.T[PackedIndex(i, j, n)]);
        s2 += e * e;
        s1 += e;
        mx = std::max(mx, e);
        ++known;
      }
    }
    EXPECT_EQ(known, n * (n - 1) / 2 - 4);
    EXPECT_GT(s2, 1e-3);
    EXPECT_NEAR(r.stats.leastSquares, s2, 1e-12);
    EXPECT_NEAR(r.stats.meanDeviation, s1 / (n * (n - 1) / 2.0), 1e-12);
    EXPECT_NEAR(r.stats.maxDeviation, mx, 1e-12);
    double total = 0;
    for (int k = 0; k < 2 * n - 3; ++k) total += r.edges.lengths[k];
    EXPECT_NEAR(r.stats.totalLength, total, 1e-12);
  }
}

// The methods' own failures, each after the dialog was opened and with it removed again.
TEST(PartialMatrixTree, FailureMessages) {
  // Only the pairs (1, 2) and (3, 4) are known: no missing pair has a known third object.
  PackedDistances matching = MakePacked(4);
  std::fill(matching.begin() + 1, matching.end(), -99.0);
  matching[PackedIndex(1, 2, 4)] = 1.0;
  matching[PackedIndex(3, 4, 4)] = 2.0;
  // Two groups of objects with no known value between them: after its own group, no object has
  // any weight towards the MW* tree (13 objects, so the trials run on several threads).
  const int g = 13;
  PackedDistances groups = MakePacked(g);
  const SquareDistances values = testing::RandomMatrix(g, 17, 1.0, 2.0);
  for (int i = 1; i <= g; ++i)
    for (int j = i + 1; j <= g; ++j) groups[PackedIndex(i, j, g)] = (i <= 6) == (j <= 6) ? values[i][j] : -99.0;
  // Three objects that break the triangle inequality.
  PackedDistances broken = MakePacked(3);
  broken[PackedIndex(1, 2, 3)] = 1.0;
  broken[PackedIndex(1, 3, 3)] = 1.0;
  broken[PackedIndex(2, 3, 3)] = 5.0;
  struct Row {
    const char* name;
    PackedDistances D;
    int n, method;
    std::vector<std::string> messages;
  };
  const Row rows[] = {
      {"no metric triangle", broken, 3, 1, {kNoTriangle}},
      {"no metric triangle", matching, 4, 1, {kNoTriangle}},
      {"ultrametric passes stall", matching, 4, 2, {kEstimationStall}},
      {"additive passes stall", matching, 4, 3, {kEstimationStall}},
      {"MW* step without weight", matching, 4, 4, {kNoWeightTowardsTree}},
      {"MW* step without weight", groups, g, 4, {kNoWeightTowardsTree}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ", method " + std::to_string(row.method));
    const PartialRun r = RunPartial(row.D, row.n, row.method);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.messages, row.messages);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.front().what, "create");
  }
}

// Captions and bar positions: the Triangle method steps once per insertion and ends at 1000;
// the estimation methods leave the bar at 0; MW* steps once per first object of the start pairs
// and sets 1000 after the final refit.
TEST(PartialMatrixTree, ProgressCaptionsAndPositions) {
  const int n = 6;
  PackedDistances D = MakeTreeCase(n, 21).packed;
  Remove(D, n, {{2, 4}});
  const std::pair<int, const char*> captions[] = {
      {1, "Computation in progress. Triangle method running..."},
      {2, "Computation in progress. Ultrametric estimation + NJ running..."},
      {3, "Computation in progress. Additive estimation + NJ running..."},
      {4, "Computation in progress. MW* method running..."},
  };
  for (auto [method, caption] : captions) {
    SCOPED_TRACE("method " + std::to_string(method));
    const PartialRun r = RunPartial(D, n, method);
    std::vector<std::string> titles;
    for (const ProgressEvent& e : r.events)
      if (e.what == "title") titles.push_back(e.text);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], caption);
    const std::vector<int> expected = method == 1   ? std::vector<int>{0, 500, 666, 833, 1000}
                                      : method == 4 ? std::vector<int>{0, 166, 333, 500, 666, 833, 1000, 1000}
                                                    : std::vector<int>{0};
    EXPECT_EQ(r.positions, expected);
    EXPECT_EQ(r.events.back().what, "destroy");
  }
}

// Two objects: the fitted distance is the input one, on the single edge (1, 2).
TEST(PartialMatrixTree, TwoObjectsGiveTheirOneEdge) {
  const PackedDistances D{2.0, 0.75};
  for (int method : {1, 2, 3, 4}) {
    SCOPED_TRACE("method " + std::to_string(method));
    const PartialRun r = RunPartial(D, 2, method);
    ASSERT_EQ(r.status, 1) << First(r);
    EXPECT_EQ(r.T, (PackedDistances{2.0, 0.75}));
    EXPECT_EQ(r.edges.vertices[0], 1);
    EXPECT_EQ(r.edges.vertices[1], 2);
    EXPECT_EQ(r.edges.lengths[0], 0.75);
    EXPECT_EQ(r.stats.leastSquares, 0.0);
    EXPECT_EQ(r.stats.meanDeviation, 0.0);
    EXPECT_EQ(r.stats.maxDeviation, 0.0);
    EXPECT_EQ(r.stats.totalLength, 0.75);
  }
}

// An inner edge that no known pair crosses keeps its length instead of becoming NaN; the other
// edges are fitted to the known pairs.
TEST(PartialMatrixTree, RefitKeepsAnEdgeNoKnownPairCrosses) {
  const int n = 4;
  RecordingUi ui;
  EngineContext context(ui);
  CPartialMatrixTree tree(context);
  // ((1,2),(3,4)) with inner edge 0.5; only the cherry pairs are known.
  SquareDistances T(n), D(n), W(n), out(n);
  const double pendant[5] = {0, 0.1, 0.2, 0.3, 0.4};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      const bool cherry = (i <= 2) == (j <= 2);
      T[i][j] = pendant[i] + pendant[j] + (cherry ? 0.0 : 0.5);
      D[i][j] = cherry ? T[i][j] + 0.01 : -99.0;
      W[i][j] = cherry ? 1.0 : 0.0;
    }
  for (int i = 1; i <= n; ++i) W[i][i] = 1.0;
  // Run through the entry once so that the run's object count is 4.
  PackedDistances packed = testing::Packed(T);
  PackedDistances metric = MakePacked(n);
  FitStatistics stats;
  EdgeList edges(2 * n - 3);
  ASSERT_EQ(tree.ReconstructWithMissing(packed, n, 3, metric, stats, edges.vertices, edges.lengths), 1);
  ASSERT_EQ(tree.MwPostFit(D, T, out, W, 30, edges.vertices, edges.lengths), 1);
  for (int k = 0; k < 2 * n - 3; ++k) EXPECT_FALSE(std::isnan(edges.lengths[k]));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_FALSE(std::isnan(out[i][j]));
  EXPECT_NEAR(out[1][3] - out[1][2] - out[3][4] + out[2][4], 2 * 0.5, 1e-9);
  EXPECT_TRUE(ui.Messages().empty());
}

// The component's Neighbor Joining raises a branch length below 0.00001 to 0.00005.
TEST(PartialMatrixTree, NeighborJoiningFloorsShortBranchesAt0_00005) {
  RecordingUi ui;
  EngineContext context(ui);
  CPartialMatrixTree tree(context);
  // A run over three objects sets the object count.
  PackedDistances packed{3.0, 1.0, 1.0, 1.0};
  PackedDistances metric = MakePacked(3);
  FitStatistics stats;
  EdgeList edges(3);
  ASSERT_EQ(tree.ReconstructWithMissing(packed, 3, 2, metric, stats, edges.vertices, edges.lengths), 1);
  SquareDistances D(3), C(3);
  D[1][2] = D[2][1] = 1.0;
  D[1][3] = D[3][1] = 1.0;
  D[2][3] = D[3][2] = 3.0;  // object 1's branch comes out at -0.5
  ASSERT_EQ(tree.NeighborJoiningTree(D, C), 1);
  EXPECT_DOUBLE_EQ(C[1][2], 0.00005 + 1.5);
  EXPECT_DOUBLE_EQ(C[1][3], 0.00005 + 1.5);
  EXPECT_DOUBLE_EQ(C[2][3], 3.0);
}

// Pre-filling before MW*: the four-point estimate when enough quartets qualify, the ultrametric
// one otherwise, weight 0.5 for a filled pair, and a pair that no estimate reaches left missing.
TEST(PartialMatrixTree, FillMissingBeforeMw) {
  auto square = [](int n, const std::vector<std::tuple<int, int, double>>& values) {
    std::pair<SquareDistances, SquareDistances> dw{SquareDistances(n), SquareDistances(n)};
    auto& [D, W] = dw;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        D[i][j] = i == j ? 0.0 : -99.0;
        W[i][j] = i == j ? 1.0 : 0.0;
      }
    for (auto [i, j, v] : values) {
      D[i][j] = D[j][i] = v;
      W[i][j] = W[j][i] = 1.0;
    }
    return dw;
  };
  // A tree metric of six objects without the pair (1, 4): the four-point rule gives it exactly.
  const TreeCase tree = MakeTreeCase(6, 8);
  std::vector<std::tuple<int, int, double>> treeValues;
  for (int i = 1; i <= 6; ++i)
    for (int j = i + 1; j <= 6; ++j)
      if (!(i == 1 && j == 4)) treeValues.push_back({i, j, tree.truth[i][j]});
  // Five objects where one quartet of three qualifies for (1, 2): the ultrametric rule decides.
  const std::vector<std::tuple<int, int, double>> fewQuartets = {
      {1, 3, 3.0}, {2, 3, 4.0}, {1, 4, 5.0}, {2, 4, 2.0}, {1, 5, 6.0}, {2, 5, 7.0}, {3, 4, 1.0}};
  // Four objects with only (1, 2) and (3, 4) known: nothing reaches (1, 3).
  const std::vector<std::tuple<int, int, double>> matching = {{1, 2, 1.0}, {3, 4, 2.0}};
  struct Row {
    const char* name;
    int n;
    std::vector<std::tuple<int, int, double>> values;
    int i, j;
    double expected, weight;
    int result;
  };
  const Row rows[] = {
      {"four-point", 6, treeValues, 1, 4, tree.truth[1][4], 0.5, 0},
      {"ultrametric fallback", 5, fewQuartets, 1, 2, 4.0, 0.5, 0},
      {"unreachable", 4, matching, 1, 3, -99.0, 0.0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingUi ui;
    EngineContext context(ui);
    CPartialMatrixTree tree(context);
    auto [D, W] = square(row.n, row.values);
    EXPECT_EQ(tree.FillMissingBeforeMw(D, W), row.result);
    EXPECT_NEAR(D[row.i][row.j], row.expected, 1e-12);
    EXPECT_EQ(D[row.j][row.i], D[row.i][row.j]);
    EXPECT_EQ(W[row.i][row.j], row.weight);
    EXPECT_EQ(W[row.j][row.i], row.weight);
  }
}

// MW* on three objects: one insertion step per build; the known pairs are fitted exactly, also
// when the third pair is missing (and pre-filled for the trials only).
TEST(PartialMatrixTree, MwStarOnThreeObjects) {
  const PackedDistances complete{3.0, 1.0, 1.5, 2.0};
  const PackedDistances missing{3.0, -99.0, 1.5, 2.0};
  for (const PackedDistances& D : {complete, missing}) {
    SCOPED_TRACE(D[1] == -99.0 ? "(1, 2) missing" : "complete");
    const PartialRun r = RunPartial(D, 3, 4);
    ASSERT_EQ(r.status, 1) << First(r);
    EXPECT_TRUE(r.messages.empty());
    for (int k = 1; k <= 3; ++k) {
      if (D[k] == -99.0) {
        EXPECT_TRUE(std::isfinite(r.T[k]));
        EXPECT_GE(r.T[k], 0.5 - 1e-9);  // at least |D(1,3) - D(2,3)|
      } else {
        EXPECT_NEAR(r.T[k], D[k], 1e-9);
      }
    }
    EXPECT_NEAR(r.stats.leastSquares, 0.0, 1e-15);
    double total = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(r.edges.lengths[k], 0.0);
      total += r.edges.lengths[k];
    }
    EXPECT_DOUBLE_EQ(r.stats.totalLength, total);
    EXPECT_EQ(r.positions, (std::vector<int>{0, 333, 666, 1000, 1000}));
  }
}

// The leaves on the side of edge k (0-based) away from its first vertex.
std::vector<bool> SideOf(const EdgeList& edges, int n, int k) {
  const int m = 2 * n - 3;
  std::vector<bool> seen(2 * n - 1, false), leaf(n + 1, false);
  std::vector<int> stack{edges.vertices[2 * k + 1]};
  seen[edges.vertices[2 * k]] = seen[edges.vertices[2 * k + 1]] = true;
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v <= n) leaf[v] = true;
    for (int e = 0; e < m; ++e) {
      for (int end = 0; end < 2; ++end) {
        if (edges.vertices[2 * e + end] != v) continue;
        const int w = edges.vertices[2 * e + 1 - end];
        if (!seen[w]) {
          seen[w] = true;
          stack.push_back(w);
        }
      }
    }
  }
  return leaf;
}

// MW*: a pair missing in the data but pre-filled counts in the trials (the search picks another
// tree than with the pair left out) but not in the final fit (the fitted lengths solve the
// least-squares equations of the known pairs) nor in the statistics.
TEST(PartialMatrixTree, MwStarPrefilledPairCountsInTheTrialsOnly) {
  const int n = 6, m = 2 * n - 3;
  const SquareDistances noisy = testing::RandomMatrix(n, 9, 1.0, 3.0);
  PackedDistances D = testing::Packed(noisy);
  Remove(D, n, {{1, 6}});
  const PartialRun r = RunPartial(D, n, 4);
  ASSERT_EQ(r.status, 1) << First(r);

  RecordingUi ui;
  EngineContext context(ui);
  CPartialMatrixTree tree(context);
  {
    PackedDistances metric = MakePacked(n);
    FitStatistics stats;
    EdgeList edges(m);
    ASSERT_EQ(tree.ReconstructWithMissing(D, n, 4, metric, stats, edges.vertices, edges.lengths), 1);
  }
  SquareDistances E(n), W(n), E0(n), W0(n), C(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const bool missing = (i == 1 && j == 6) || (i == 6 && j == 1);
      E[i][j] = E0[i][j] = missing ? -99.0 : noisy[i][j];
      W[i][j] = W0[i][j] = missing ? 0.0 : 1.0;
    }
  E[0][0] = E0[0][0] = 1.0;
  ASSERT_EQ(tree.FillMissingBeforeMw(E, W), 0);
  ASSERT_EQ(W[1][6], 0.5);
  const double estimate = E[1][6];
  EdgeList prefilled(m), leftOut(m);
  ASSERT_EQ(tree.MwStartPairs(E, W, C, 30, prefilled.vertices, prefilled.lengths), 1);
  ASSERT_EQ(tree.MwStartPairs(E0, W0, C, 30, leftOut.vertices, leftOut.lengths), 1);
  EXPECT_NE(testing::Splits(prefilled.vertices, m, n), testing::Splits(leftOut.vertices, m, n));
  EXPECT_EQ(testing::Splits(r.edges.vertices, m, n), testing::Splits(prefilled.vertices, m, n));

  // The gradient of the squared error of the known pairs along each edge of positive length,
  // and the same with the pre-filled pair at half weight.
  double known = 0, withPrefilled = 0;
  for (int k = 0; k < m; ++k) {
    if (!(r.edges.lengths[k] > 1e-6)) continue;
    const std::vector<bool> side = SideOf(r.edges, n, k);
    double g = 0, h = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        if (side[i] == side[j]) continue;
        const double t = r.T[PackedIndex(i, j, n)];
        if (i == 1 && j == 6) {
          h += 0.5 * (estimate - t);
        } else {
          g += noisy[i][j] - t;
          h += noisy[i][j] - t;
        }
      }
    known = std::max(known, std::abs(g));
    withPrefilled = std::max(withPrefilled, std::abs(h));
  }
  EXPECT_LT(known, 1e-5);
  EXPECT_GT(withPrefilled, 0.1);

  // The statistics leave the pair out (with it, its error would add to them).
  EXPECT_GT(std::abs(estimate - r.T[PackedIndex(1, 6, n)]), 0.1);

  double s2 = 0, s1 = 0, mx = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      if (i == 1 && j == 6) continue;
      const double e = std::abs(noisy[i][j] - r.T[PackedIndex(i, j, n)]);
      s2 += e * e;
      s1 += e;
      mx = std::max(mx, e);
    }
  EXPECT_NEAR(r.stats.leastSquares, s2, 1e-12);
  EXPECT_NEAR(r.stats.meanDeviation, s1 / (n * (n - 1) / 2.0), 1e-12);
  EXPECT_NEAR(r.stats.maxDeviation, mx, 1e-12);
}

}  // namespace
}  // namespace kauri
