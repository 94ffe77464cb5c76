#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ProgressDlg.h"
#include "hgt/HgtPartialTransfer.h"
#include "platform/RunStop.h"
#include "tests/hgt/HgtTestUtil.h"
#include "tests/hgt/PlainPartialTransfer.h"

namespace kauri {
namespace {

using testing::HgtFixture;

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Runs the library's search on G and the rooted species metric T over m species.
struct Search {
  explicit Search(int m, const SquareDistances& G, const SquareDistances& T, int passes, int K = 1000)
      : m(m), vertices(4 * m + 3), lengths(2 * m + 3), records(static_cast<std::size_t>(K) + 1), fitted(m) {
    CHgtPartialTransfer method(f.context);
    method.m_nPasses = passes;
    const SquareDistances W = testing::UnitWeights(m + 1);
    int n = m + 1;
    k = K;
    status = method.SearchTransfers(G, T, vertices, lengths, W, records, k, n, rootA, rootB, fitted);
    candidates = method.Candidates();
  }
  HgtFixture f;
  int m;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<TransferRecord> records, candidates;
  SquareDistances fitted;
  int k = 0, status = 0, rootA = 0, rootB = 0;
};

TEST(PartialTransfer, TheSearchIsThePlainProcedureToTheBit) {
  struct Case {
    int m;
    unsigned seed;
    double noise;
    int passes;
  };
  for (const Case& c : {Case{5, 1, 0.0, 0}, Case{6, 2, 0.05, 1}, Case{7, 3, 0.1, 3}, Case{9, 4, 0.02, 5},
                        Case{12, 5, 0.1, 5}, Case{10, 6, 0.3, 1}}) {
    SCOPED_TRACE(::testing::Message() << "m=" << c.m << " seed=" << c.seed << " passes=" << c.passes);
    const SquareDistances G = testing::NoisyTreeMetric(c.m, c.seed, c.noise);
    const SquareDistances T = testing::RootedSpeciesMetric(c.m, c.seed + 100);
    Search s(c.m, G, T, c.passes);
    ASSERT_EQ(s.status, 1);
    const SquareDistances W = testing::UnitWeights(c.m + 1);
    testing::PlainPartialTransfer plain(G, W, c.m, c.passes);
    const std::vector<std::int32_t> v(s.vertices.begin(), s.vertices.begin() + 2 * (2 * c.m - 3));
    const std::vector<double> l(s.lengths.begin(), s.lengths.begin() + (2 * c.m - 3));
    const std::vector<TransferRecord> expected = plain.Search(v, l);
    ASSERT_EQ(s.candidates.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      const TransferRecord& x = s.candidates[k];
      const TransferRecord& y = expected[k];
      EXPECT_EQ(x.edgeA1, y.edgeA1);
      EXPECT_EQ(x.edgeB2, y.edgeB2);
      EXPECT_TRUE(SameBits(x.leastSquares, y.leastSquares)) << x.leastSquares << " " << y.leastSquares;
      EXPECT_TRUE(SameBits(x.criterion, y.criterion));
      EXPECT_TRUE(SameBits(x.attachA, y.attachA));
      EXPECT_TRUE(SameBits(x.attachB, y.attachB));
      EXPECT_TRUE(SameBits(x.relativeA, y.relativeA));
      EXPECT_TRUE(SameBits(x.relativeB, y.relativeB)) << x.relativeB << " " << y.relativeB;
      EXPECT_TRUE(SameBits(x.lengthA, y.lengthA));
    }
  }
}

// The species tree metric (with the far root object m + 1) of a random tree and its pendant lengths.
struct SpeciesTree {
  SpeciesTree(int m, unsigned seed) : m(m), tree(testing::MakeRandomTree(m + 1, seed, 0.5, 1.5)) {
    for (std::size_t k = 0; k < tree.lengths.size(); ++k)
      if (tree.vertices[2 * k] == m + 1 || tree.vertices[2 * k + 1] == m + 1) tree.lengths[k] = 5000;
    T = testing::TreeMetricOf(tree.vertices, tree.lengths, static_cast<int>(tree.lengths.size()), m + 1);
  }
  [[nodiscard]] double Pendant(int x) const {
    for (std::size_t k = 0; k < tree.lengths.size(); ++k)
      if (tree.vertices[2 * k] == x || tree.vertices[2 * k + 1] == x) return tree.lengths[k];
    return 0;
  }
  // The species distances without the root object.
  [[nodiscard]] SquareDistances Species() const {
    SquareDistances D(m);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= m; ++j) D[i][j] = T[i][j];
    return D;
  }
  int m;
  testing::RandomTree tree;
  SquareDistances T;
};

bool HasEnd(const TransferRecord& r, bool edgeA, int leaf) {
  return edgeA ? (r.edgeA1 == leaf || r.edgeA2 == leaf) : (r.edgeB1 == leaf || r.edgeB2 == leaf);
}

TEST(PartialTransfer, AKnownTransferComesFirst) {
  // The gene distances of species 1 follow a transfer edge of length 0.1 from the middle of its
  // pendant edge to the middle of the pendant edge of the species farthest from it.
  for (unsigned seed : {1u, 3u}) {
    const SpeciesTree species(8, seed);
    const int x0 = 1;
    int z = 2;
    for (int y = 2; y <= 8; ++y)
      if (species.T[1][y] > species.T[1][z]) z = y;
    SquareDistances G = species.Species();
    for (int y = 2; y <= 8; ++y) {
      const double beyond = y == z ? species.Pendant(z) / 2 : species.T[z][y] - species.Pendant(z) / 2;
      const double via = species.Pendant(x0) / 2 + 0.1 + beyond;
      if (via < G[x0][y]) G[x0][y] = G[y][x0] = via;
    }
    for (int passes : {0, 5}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " passes " << passes);
      Search s(8, G, species.T, passes, 3);
      ASSERT_EQ(s.status, 1);
      EXPECT_TRUE(HasEnd(s.records[0], true, x0));
      EXPECT_TRUE(HasEnd(s.records[0], false, z));
      EXPECT_LT(s.records[0].leastSquares, s.records[1].leastSquares);
    }
  }
}

TEST(PartialTransfer, GeneDistancesOfTheSpeciesTreeFitEveryCandidate) {
  const SpeciesTree species(7, 5);
  for (int passes : {0, 1, 3, 5}) {
    SCOPED_TRACE(passes);
    Search s(7, species.Species(), species.T, passes);
    ASSERT_EQ(s.status, 1);
    ASSERT_EQ(s.candidates.size(), 4u * 5 * 4);
    for (const TransferRecord& r : s.candidates) {
      EXPECT_LT(r.leastSquares, 1e-9);
      // The parameter count of Q: 2m without refitting, 2m - 1 with it.
      const double k = passes == 0 ? 14 : 13;
      EXPECT_DOUBLE_EQ(r.criterion, std::sqrt(r.leastSquares) / (21 - k));
      EXPECT_NEAR(r.attachA, r.relativeA * r.lengthA, 1e-12);
      EXPECT_NEAR(r.attachB, r.relativeB * r.lengthB, 1e-12);
    }
    // The fitted species tree is the species tree.
    for (int i = 1; i <= 7; ++i)
      for (int j = 1; j <= 7; ++j) EXPECT_NEAR(s.fitted[i][j], species.T[i][j], 1e-9);
  }
}

TEST(PartialTransfer, CandidateCountsAndTheirCriterion) {
  // 4 species: 8 candidates, K = 10 delivers 8; 5 species: 24. With m = 5 the denominator of Q at
  // level "NONE" is 10 - 10 = 0 and with m = 4 it is negative: Q is not available, S is kept.
  struct Case {
    int m, candidates, passes;
    bool criterionAvailable;
  };
  for (const Case& c : {Case{4, 8, 0, false}, Case{4, 8, 1, false}, Case{5, 24, 0, false}, Case{5, 24, 3, true}}) {
    SCOPED_TRACE(::testing::Message() << "m " << c.m << " passes " << c.passes);
    const SpeciesTree species(c.m, 11);
    Search s(c.m, testing::NoisyTreeMetric(c.m, 12, 0.2), species.T, c.passes, 10);
    ASSERT_EQ(s.status, 1);
    EXPECT_EQ(static_cast<int>(s.candidates.size()), c.candidates);
    EXPECT_EQ(s.k, std::min(10, c.candidates));
    for (int r = 0; r < s.k; ++r) {
      EXPECT_TRUE(std::isfinite(s.records[r].leastSquares));
      EXPECT_EQ(s.records[r].criterion != kCriterionNotAvailable, c.criterionAvailable);
      // Ascending, sums equal but for rounding in scan order.
      if (r > 0) {
        EXPECT_LE(s.records[r - 1].leastSquares, s.records[r].leastSquares * (1 + kSumTies));
      }
    }
  }
}

TEST(PartialTransfer, EqualSumsKeepTheScanOrder) {
  std::vector<TransferRecord> pool(5);
  const double sums[] = {2.0, 1.0, 2.0, 1.0, 0.5};
  for (int k = 0; k < 5; ++k) {
    pool[k].leastSquares = sums[k];
    pool[k].edgeA1 = k;
  }
  SortCandidates(pool);
  std::vector<int> order;
  for (const TransferRecord& r : pool) order.push_back(r.edgeA1);
  EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 0, 2}));

  // Sums that differ in their last digits only, as a candidate and its mirror image get them.
  const double rounded[] = {3.6865444460444454, 3.8630752236222214, 3.6865444460444428, 3.86308, 2.0};
  for (int k = 0; k < 5; ++k) {
    pool[k] = TransferRecord{};
    pool[k].edgeA1 = k;
    pool[k].leastSquares = rounded[k];
  }
  SortCandidates(pool);
  order.clear();
  for (const TransferRecord& r : pool) order.push_back(r.edgeA1);
  EXPECT_EQ(order, (std::vector<int>{4, 0, 2, 1, 3}));
}

TEST(PartialTransfer, TheRunMatchesGeneNamesAndReportsWhatItCannotDo) {
  const int m = 7;
  const SpeciesTree species(m, 21);
  const SquareDistances G = testing::NoisyTreeMetric(m, 22, 0.1);
  PackedDistances speciesPacked = MakePacked(m), genePacked = MakePacked(m);
  species.Species().Pack(speciesPacked);
  G.Pack(genePacked);
  const std::vector<std::string> names = testing::Names(m);

  auto run = [&](const PackedDistances& gene, const std::vector<std::string>& geneNames, int passes, int& K,
                 std::vector<TransferRecord>& records, HgtFixture& f) {
    PackedDistances tree = MakePacked(m + 1);
    species.T.Pack(tree);
    std::vector<std::int32_t> v(4 * m + 3);
    std::vector<double> l(2 * m + 3);
    records.assign(static_cast<std::size_t>(K) + 1, TransferRecord{});
    int n = m + 1, rootA = 0, rootB = 0;
    CHgtPartialTransfer method(f.context);
    const int status =
        method.RunPartialTransfer(speciesPacked, tree, gene, v, l, records, K, n, rootA, rootB, names, geneNames, passes);
    if (status == 1) {
      EXPECT_EQ(n, m);
      EXPECT_EQ(rootA, v[2 * (2 * m - 3) - 1]);
      EXPECT_EQ(rootB, v[2 * (2 * m - 3) - 2]);
    }
    return status;
  };

  // The gene matrix with its objects in another order gives the same records.
  std::vector<int> perm{0, 3, 7, 1, 5, 2, 6, 4};  // gene object g is species perm[g]
  SquareDistances permuted(m);
  std::vector<std::string> permutedNames(m);
  for (int g = 1; g <= m; ++g) {
    permutedNames[g - 1] = names[perm[g] - 1];
    for (int h = 1; h <= m; ++h) permuted[g][h] = G[perm[g]][perm[h]];
  }
  PackedDistances permutedPacked = MakePacked(m);
  permuted.Pack(permutedPacked);
  HgtFixture f1, f2;
  int K1 = 6, K2 = 6;
  std::vector<TransferRecord> r1, r2;
  ASSERT_EQ(run(genePacked, names, 3, K1, r1, f1), 1);
  ASSERT_EQ(run(permutedPacked, permutedNames, 3, K2, r2, f2), 1);
  ASSERT_EQ(K1, 6);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(r1[r].edgeA1, r2[r].edgeA1);
    EXPECT_EQ(r1[r].edgeB2, r2[r].edgeB2);
    EXPECT_TRUE(SameBits(r1[r].leastSquares, r2[r].leastSquares));
    EXPECT_TRUE(SameBits(r1[r].relativeB, r2[r].relativeB));
  }
  // The progress dialog: its caption, then one position per edge i, floor(1000 i / (2m - 3)).
  std::string title;
  std::vector<int> positions;
  for (const ProgressEvent& e : f1.ui.ProgressEvents()) {
    if (e.what == "title") title = e.text;
    if (e.what == "pos") positions.push_back(e.a);
  }
  EXPECT_EQ(title, "Computation in progress. HGT method running...");
  std::vector<int> expected{0};
  for (int i = 1; i <= 2 * m - 3; ++i) expected.push_back(1000 * i / (2 * m - 3));
  EXPECT_EQ(positions, expected);

  // A species name without its gene: a message, -1, nothing ends.
  HgtFixture f3;
  std::vector<std::string> wrong = names;
  wrong[2] = "nobody";
  int K3 = 6;
  std::vector<TransferRecord> r3;
  EXPECT_EQ(run(genePacked, wrong, 0, K3, r3, f3), -1);
  ASSERT_EQ(f3.ui.Messages().size(), 1u);
  EXPECT_EQ(f3.ui.Messages()[0].text, "ERREUR NOM ESPECE (s3)");
  EXPECT_EQ(f3.engine.runStatus, -1);
}

// The method needs four species, as its message says: three are refused, four are run.
TEST(PartialTransfer, ThreeSpeciesAreRefusedAndFourRun) {
  for (const int m : {3, 4}) {
    SCOPED_TRACE(m);
    HgtFixture f;
    const SpeciesTree species(m, 31);
    const SquareDistances G = testing::NoisyTreeMetric(m, 32, 0.1);
    PackedDistances speciesPacked = MakePacked(m), genePacked = MakePacked(m), tree = MakePacked(m + 1);
    species.Species().Pack(speciesPacked);
    G.Pack(genePacked);
    species.T.Pack(tree);
    const std::vector<std::string> names = testing::Names(m);
    std::vector<std::int32_t> v(4 * m + 3);
    std::vector<double> l(2 * m + 3);
    int K = 2, n = m + 1, rootA = 0, rootB = 0;
    std::vector<TransferRecord> records(3);
    CHgtPartialTransfer method(f.context);
    const int status =
        method.RunPartialTransfer(speciesPacked, tree, genePacked, v, l, records, K, n, rootA, rootB, names, names, 0);
    if (m == 3) {
      EXPECT_EQ(status, -1);
      ASSERT_EQ(f.ui.Messages().size(), 1u);
      EXPECT_EQ(f.ui.Messages()[0].text, "The partial-transfer method needs at least four species and matching data.");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(f.ui.Messages().empty());
    }
  }
}

// A progress window that counts the polls, keeps how many came before each position of the bar, and
// has Cancel pressed at the poll `cancelAt` (never when 0).
struct PollCount {
  int polls = 0;
  int cancelAt = 0;
  bool pressed = false;
  std::vector<int> pollsAtPosition;
};

class PollCountWindow : public NullProgressWindow {
 public:
  explicit PollCountWindow(PollCount& count) : count_(count) {}
  void SetPosition(int) override { count_.pollsAtPosition.push_back(count_.polls); }
  [[nodiscard]] bool CancelRequested() const override { return count_.pressed; }
  [[nodiscard]] bool Poll() override {
    if (++count_.polls == count_.cancelAt) count_.pressed = true;
    return count_.pressed;
  }

 private:
  PollCount& count_;
};

class PollCountUi : public RecordingUi {
 public:
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override { return std::make_unique<PollCountWindow>(count); }
  PollCount count;
};

// The search on one thread under a window that offers Cancel, pressed at the poll `cancelAt`:
// true when it ran to its end, false when it was cancelled.
bool SearchUnderWindow(const SquareDistances& G, const SquareDistances& T, int m, PollCountUi& ui,
                       std::vector<TransferRecord>& candidates) {
  EngineContext engine(ui);
  engine.threads = 1;
  HgtContext context(engine);
  const std::unique_ptr<CProgressDlg> dlg = CProgressDlg::Open(ui, "Computation in progress. HGT method running...");
  engine.progressDlg = dlg.get();
  CHgtPartialTransfer method(context);
  method.m_nPasses = 3;
  const SquareDistances W = testing::UnitWeights(m + 1);
  std::vector<std::int32_t> vertices(4 * m + 3);
  std::vector<double> lengths(2 * m + 3);
  std::vector<TransferRecord> records(11);
  SquareDistances fitted(m);
  int n = m + 1, K = 10, rootA = 0, rootB = 0;
  try {
    EXPECT_EQ(method.SearchTransfers(G, T, vertices, lengths, W, records, K, n, rootA, rootB, fitted), 1);
  } catch (const RunCancelled&) {
    return false;
  }
  candidates = method.Candidates();
  return true;
}

// A row of candidates takes long (each candidate milliseconds, with its refitting passes): the
// search looks at the run's window before each candidate, not only as a row starts. On one thread
// the looks within a row are the row's first and one per candidate; a Cancel at a look in the
// middle of the longest row stops the search there, before the row ends.
TEST(PartialTransfer, TheSearchLooksAtTheWindowBeforeEachCandidate) {
  const int m = 12;
  const SpeciesTree species(m, 21);
  const SquareDistances G = testing::NoisyTreeMetric(m, 22, 0.1);
  PollCountUi ui;
  std::vector<TransferRecord> candidates;
  ASSERT_TRUE(SearchUnderWindow(G, species.T, m, ui, candidates));
  // The candidates of each row (a row is one edge's, the rows in order); the bar's first position
  // opens the window, then one follows each row.
  std::vector<int> perRow;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (k == 0 || candidates[k].edgeA1 != candidates[k - 1].edgeA1 || candidates[k].edgeA2 != candidates[k - 1].edgeA2)
      perRow.push_back(0);
    ++perRow.back();
  }
  const std::vector<int>& at = ui.count.pollsAtPosition;
  ASSERT_EQ(at.size(), perRow.size() + 1);
  // Rows after the first (the first shares its stretch with the search's set-up).
  std::size_t longest = 1;
  for (std::size_t r = 1; r < perRow.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(at[r + 1] - at[r], 1 + perRow[r]);
    if (perRow[r] > perRow[longest]) longest = r;
  }
  ASSERT_GE(perRow[longest], 3);

  PollCountUi cancelled;
  cancelled.count.cancelAt = at[longest] + 1 + (perRow[longest] + 1) / 2;
  EXPECT_FALSE(SearchUnderWindow(G, species.T, m, cancelled, candidates));
  EXPECT_EQ(cancelled.count.polls, cancelled.count.cancelAt);
  // The bar went no further than the rows before it.
  EXPECT_EQ(cancelled.count.pollsAtPosition,
            std::vector<int>(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(longest) + 1));
}

}  // namespace
}  // namespace kauri
