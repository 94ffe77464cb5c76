// The agglomerative methods against plain renderings of their rules, and their edge cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"
#include "tests/Sanitizers.h"
#include "tests/engine/ReferenceMethods.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

using testing::RefMethod;

SquareDistances IntegerMatrix(int n, unsigned seed, int top) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(1, top);
  SquareDistances M(n);
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) M[i][j] = M[j][i] = u(rng);
  return M;
}

void ExpectSameMatrix(const SquareDistances& a, const SquareDistances& b, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) ASSERT_EQ(a[i][j], b[i][j]) << "cell " << i << "," << j;
}

struct Case {
  std::string name;
  int n;
  int kind;  // 0 uniform reals, 1 small integers (many ties), 2 all ones, 3 tree metric, 4 integers
             // 1..50, 5 tree metric whose two halves are equal
  unsigned seed;
  int threads;
};

SquareDistances MakeCase(const Case& c) {
  switch (c.kind) {
    case 0: return testing::RandomMatrix(c.n, c.seed);
    case 1: return IntegerMatrix(c.n, c.seed, 3);
    case 2: return IntegerMatrix(c.n, c.seed, 1);
    case 4: return IntegerMatrix(c.n, c.seed, 50);
    default: {
      const testing::RandomTree t = testing::MakeRandomTree(c.n, c.seed);
      SquareDistances T = testing::TreeMetricOf(t.vertices, t.lengths, 2 * c.n - 3, c.n);
      if (c.kind == 5) {
        for (int i = 1; i <= c.n; ++i)
          for (int j = i + 1; j <= c.n; ++j) T[j][i] = T[i][j];
      }
      return T;
    }
  }
}

// Every method, threaded or not, builds exactly the tree metric of the plain rules. Above a few
// hundred objects NJ and UNJ find their pairs without scanning every pair (reals, integers with
// many ties, all ones, a tree metric), then end on the plain scans.
TEST(Agglomerative, MatchesThePlainRulesToTheBit) {
  const Case cases[] = {
      {"reals n=4", 4, 0, 1, 1},       {"reals n=17", 17, 0, 2, 1},     {"ties n=12", 12, 1, 3, 1},
      {"ones n=6", 6, 2, 4, 1},        {"tree n=25", 25, 3, 5, 1},      {"ties n=40", 40, 1, 6, 1},
      {"reals n=700 threads", 700, 0, 7, 8}, {"ties n=650 threads", 650, 1, 8, 8},
      {"reals n=600", 600, 0, 9, 1},   {"ties n=420", 420, 1, 10, 1},   {"integers n=520 threads", 520, 4, 11, 8},
      {"integers n=300", 300, 4, 12, 1}, {"ones n=300 threads", 300, 2, 13, 8}, {"tree n=350", 350, 5, 14, 1},
      {"integers n=1600 threads", 1600, 4, 15, 8},
  };
  const struct {
    RefMethod ref;
    void (CMyFunctions::*run)(const SquareDistances&, SquareDistances&);
    const char* name;
    int maxN;
  } methods[] = {
      {RefMethod::Nj, &CMyFunctions::RunNJ, "NJ", 2000},
      {RefMethod::Unj, &CMyFunctions::RunUNJ, "UNJ", 2000},
      {RefMethod::Addtree, &CMyFunctions::RunADDTREE, "ADDTREE", 40},
  };
  for (const auto& m : methods) {
    for (const Case& c : cases) {
      if (c.n > m.maxN) continue;
      SCOPED_TRACE(std::string(m.name) + " " + c.name);
      const SquareDistances D = MakeCase(c);
      RecordingUi ui;
      EngineContext ctx(ui);
      ctx.threads = c.threads;
      CMyFunctions f(ctx);
      f.m_n = c.n;
      SquareDistances C(c.n);
      (f.*m.run)(D, C);
      EXPECT_EQ(ctx.runStatus, 1);
      ExpectSameMatrix(C, testing::ReferenceAgglomerate(D, c.n, m.ref), c.n);
    }
  }
}

// Steps of several thousand clusters share their search and their reduction out over threads:
// the trees are those of one thread, on the half-size form the runner uses.
TEST(Agglomerative, ThreadsLeaveLargeTreesAsTheyAre) {
  const int n = 4100;
  const SquareDistances D = testing::RandomMatrix(n, 77);
  const PackedDistances packed = testing::Packed(D);
  // UNJ's steps are NJ's with another criterion and reduction.
  for (int method : {kMethodNj, kMethodBioNj}) {
    SCOPED_TRACE(method);
    PackedDistances trees[2];
    for (int t = 0; t < 2; ++t) {
      RecordingUi ui;
      EngineContext ctx(ui);
      ctx.threads = t == 0 ? 1 : 8;
      CMyFunctions f(ctx);
      f.m_n = n;
      PackedDistances work = packed;
      trees[t] = MakePacked(n);
      const TriangleView Dt(work.data(), n), Ct(trees[t].data(), n);
      if (method == kMethodBioNj) {
        f.RunBioNJOnTriangle(Dt, Ct);
      } else {
        f.RunAgglomerativeOnTriangle(method, Dt, Ct);
      }
      ASSERT_EQ(ctx.runStatus, 1);
    }
    ASSERT_TRUE(trees[0] == trees[1]);
  }
}

TEST(Agglomerative, AddtreeThreadedMatchesPlainRules) {
  const SquareDistances D = IntegerMatrix(46, 11, 4);
  RecordingUi ui;
  EngineContext ctx(ui);
  ctx.threads = 8;
  CMyFunctions f(ctx);
  f.m_n = 46;
  SquareDistances C(46);
  f.RunADDTREE(D, C);
  ExpectSameMatrix(C, testing::ReferenceAgglomerate(D, 46, RefMethod::Addtree), 46);
}

// On a matrix of ones every pair ties: NJ and ADDTREE join (1, 2) first, UNJ (4, 5). A pair joined
// first sits at exactly 0.5 + 0.5; the other one ends up further apart.
TEST(Agglomerative, TieRulesOnTheAllOnesMatrix) {
  const int n = 5;
  const SquareDistances D = IntegerMatrix(n, 1, 1);
  const struct {
    void (CMyFunctions::*run)(const SquareDistances&, SquareDistances&);
    bool firstPairFirst;
  } cases[] = {{&CMyFunctions::RunNJ, true}, {&CMyFunctions::RunADDTREE, true}, {&CMyFunctions::RunUNJ, false}};
  for (const auto& c : cases) {
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = n;
    SquareDistances C(n);
    (f.*c.run)(D, C);
    if (c.firstPairFirst) {
      EXPECT_EQ(C[1][2], 1.0);
      EXPECT_GT(C[4][5], 1.0);
    } else {
      EXPECT_EQ(C[4][5], 1.0);
      EXPECT_GT(C[1][5], 1.0);
    }
  }
}

// A negative branch length is raised to the method's floor: 0.00001 for NJ and BioNJ,
// 0.00005 for UNJ and ADDTREE (three objects: no join, the last-three lengths only).
TEST(Agglomerative, NegativeBranchLengthsGetTheMethodsFloor) {
  SquareDistances D(3);
  D[1][2] = D[2][1] = 1.0;
  D[1][3] = D[3][1] = 1.0;
  D[2][3] = D[3][2] = 2.6;  // branch of object 1: (1 + 1 - 2.6) / 2 = -0.3
  const struct {
    void (CMyFunctions::*run)(const SquareDistances&, SquareDistances&);
    double floor;
  } cases[] = {{&CMyFunctions::RunNJ, 0.00001},
               {&CMyFunctions::RunBioNJ, 0.00001},
               {&CMyFunctions::RunUNJ, 0.00005},
               {&CMyFunctions::RunADDTREE, 0.00005}};
  for (const auto& c : cases) {
    RecordingUi ui;
    EngineContext ctx(ui);
    CMyFunctions f(ctx);
    f.m_n = 3;
    SquareDistances C(3);
    (f.*c.run)(D, C);
    EXPECT_NEAR(C[1][2], c.floor + 1.3, 1e-6);
    EXPECT_NEAR(C[1][3], c.floor + 1.3, 1e-6);
    EXPECT_NEAR(C[2][3], 2.6, 1e-6);
  }
}

TEST(Agglomerative, BuildNjTreeIsRunNJWithoutProgress) {
  const int n = 30;
  const SquareDistances D = testing::RandomMatrix(n, 99);
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  f.m_n = n;
  f.m_bShowProgress = true;
  auto dlg = CProgressDlg::Open(ui, "t");
  ctx.progressDlg = dlg.get();
  SquareDistances C(n), T(n);
  f.RunNJ(D, C);
  const std::size_t eventsAfterRun = ui.ProgressEvents().size();
  f.m_n = 7;  // BuildNjTree takes n as an argument
  EXPECT_EQ(f.BuildNjTree(D, T, n), 1);
  EXPECT_EQ(ui.ProgressEvents().size(), eventsAfterRun);
  ExpectSameMatrix(C, T, n);
}

// A matrix of zeros has no pair below the bound; NJ joins (1, 2) and still builds a tree.
TEST(Agglomerative, AllZeroMatrixJoinsTheFirstPair) {
  const int n = 6;
  SquareDistances D(n);
  RecordingUi ui;
  EngineContext ctx(ui);
  CMyFunctions f(ctx);
  f.m_n = n;
  SquareDistances C(n);
  f.RunNJ(D, C);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_TRUE(std::isfinite(C[i][j]));
  ExpectSameMatrix(C, testing::ReferenceAgglomerate(D, n, RefMethod::Nj), n);
}

// The working matrix cannot be had: the run is refused with the method's message and the
// program goes on. The matrix and the result are real (every cell the methods read is there);
// the address space is then limited, in a child process so that the test process keeps its own,
// to a little more than is in use, far less than the working matrix needs.
TEST(AgglomerativeDeathTest, OutOfMemoryIsReportedNotFatal) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  const int n = 1500;  // a working matrix of at least n * n / 2 doubles, some 9 MB
  const SquareDistances D = testing::RandomMatrix(n, 7);
  const struct {
    void (CMyFunctions::*run)(const SquareDistances&, SquareDistances&);
    const char* message;
  } cases[] = {{&CMyFunctions::RunNJ, "Data matrix is too large"},
               {&CMyFunctions::RunUNJ, "Data matrix is too large"},
               {&CMyFunctions::RunADDTREE, "Data matrix is too large"},
               {&CMyFunctions::RunBioNJ, "Data matrix is too large - BioNJ"},
               {nullptr, "Data matrix is too large"}};  // BuildNjTree
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          RecordingUi ui;
          EngineContext ctx(ui);
          ctx.threads = 1;
          CMyFunctions f(ctx);
          f.m_n = n;
          SquareDistances C(n);
          if (!testing::LimitAddressSpaceToUsePlus(2u << 20)) std::_Exit(2);
          int status = 1;
          if (c.run != nullptr) {
            (f.*c.run)(D, C);
          } else {
            status = f.BuildNjTree(D, C, n);
          }
          const bool refused = ctx.runStatus == -1 && (c.run != nullptr || status == -1) &&
                               ui.Messages().size() == 1 && ui.Messages()[0].text == c.message;
          std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace kauri
