// Distances near the top of the double range on every tree method: a result or a message, never a
// hang or a crash.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "engine/MyFunctions.h"
#include "engine/PartialMatrixTree.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri {
namespace {

// The generator is a plain function pointer, so the table's lambdas must capture nothing.
// HugeMatrix calls it with i < j only.
struct HugeCase {
  const char* name;
  int n;
  double (*value)(int i, int j);
};

// Each value is finite, but sums need not be: 1e308 + 1e308 already overflows to infinity. The
// growing case peaks at the pair (6, 7) with 1.3e308, still below DBL_MAX.
const HugeCase kHugeCases[] = {
    {"all 3e307", 5, [](int, int) { return 3e307; }},
    {"all 1e308", 5, [](int, int) { return 1e308; }},
    {"all 1e307", 6, [](int, int) { return 1e307; }},
    {"all largest", 5, [](int, int) { return DBL_MAX; }},
    {"mixed 1e-300 and 1e300", 6, [](int i, int j) { return (i + j) % 2 ? 1e-300 : 1e300; }},
    {"mixed 1 and 1e308", 6, [](int i, int j) { return (i * j) % 3 ? 1.0 : 1e308; }},
    {"growing huge", 7, [](int i, int j) { return 1e307 * (i + j); }},
};

PackedDistances HugeMatrix(const HugeCase& c, bool oneMissing) {
  PackedDistances D = MakePacked(c.n);
  for (int i = 1; i <= c.n; ++i)
    for (int j = i + 1; j <= c.n; ++j) D[PackedIndex(i, j, c.n)] = c.value(i, j);
  // -99 marks a missing value; only the pair (1, 2) is ever removed.
  if (oneMissing) D[PackedIndex(1, 2, c.n)] = -99.0;
  return D;
}

TEST(HugeDistances, EveryTreeMethodEnds) {
  for (const HugeCase& c : kHugeCases) {
    for (int method : {kMethodAddtree, kMethodNj, kMethodCircularOrder, kMethodMw, kMethodUnj, kMethodBioNj}) {
      for (int runMode : {0, 1, 7}) {
        SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(method) + " mode " + std::to_string(runMode));
        // A new recorder for each run keeps a message of an earlier run from satisfying the check
        // below.
        RecordingUi ui;
        EngineContext ctx(ui);
        CMyFunctions f(ctx);
        // Mode 7 is run with one object more than the matrix holds: D stays packed for c.n
        // objects, while T and the edges are sized for c.n + 1.
        const int n = runMode == 7 ? c.n + 1 : c.n;
        const PackedDistances D = HugeMatrix(c, false);
        PackedDistances T = MakePacked(n);
        FitStatistics stats;
        // Leaves room for seven edges beyond the 2n - 3 of a tree.
        EdgeList edges(2 * n + 4);
        std::vector<double> sums(16, 0.0), crits(16, 0.0);
        const int status = f.RunMethod(D, n, method, 1, 1, {}, 0.0, T, stats, edges.vertices, edges.lengths,
                                       edges.count, runMode, 1, 3, sums, crits, false);
        // Accepts either outcome, success or an explained failure. The fitted values themselves
        // are not examined.
        EXPECT_TRUE(status == 1 || !ui.Messages().empty()) << "status " << status;
      }
    }
  }
}

TEST(HugeDistances, EveryMissingValueMethodEnds) {
  for (const HugeCase& c : kHugeCases) {
    for (int method : {kPartialTriangle, kPartialUltrametricNj, kPartialAdditiveNj, kPartialMwStar}) {
      // The complete matrix goes through the same entry too, so the huge values are tried with and
      // without a gap.
      for (bool missing : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(method) + (missing ? " missing" : ""));
        RecordingUi ui;
        EngineContext context(ui);
        CPartialMatrixTree tree(context);
        PackedDistances T = MakePacked(c.n);
        FitStatistics stats;
        EdgeList edges(2 * c.n);
        const int status =
            tree.ReconstructWithMissing(HugeMatrix(c, missing), c.n, method, T, stats, edges.vertices, edges.lengths);
        EXPECT_TRUE(status == 1 || !ui.Messages().empty()) << "status " << status;
      }
    }
  }
}

}  // namespace
}  // namespace kauri
