#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hgt/HgtCompleteTransfer.h"
#include "tests/hgt/CompleteTransferFixture.h"
#include "tests/hgt/PlainCompleteTransfer.h"

namespace kauri {
namespace {

using testing::HgtFixture;
using testing::MakeTransferCase;
using testing::Options;

struct LibraryRun {
  int status = 0;
  std::vector<TransferRecord> records;
  int kept = 0;
  std::vector<CladePair> clades;
  int rootA = 0, rootB = 0;
};

LibraryRun RunLibrary(HgtContext& context, const testing::TransferCase& c, const HgtOptionRecord& o, int K,
                      RootChoice* choice) {
  LibraryRun run;
  CHgtCompleteTransfer search(context);
  search.transferCount = K;
  std::vector<std::int32_t> sv, gv;
  std::vector<double> sl, gl;
  run.records.assign(static_cast<std::size_t>(K) + 1, TransferRecord{});
  CompleteTransferMainRun main;
  main.speciesNames = &c.names;
  main.geneNames = &c.names;
  main.rootChoice = choice;
  context.leafCount = c.N + 1;
  run.status = search.SearchTransfers(c.G, c.T, sv, sl, gv, gl, c.W, run.records, o, &main);
  run.kept = search.transferCount;
  run.records.resize(static_cast<std::size_t>(run.kept) + 1);
  run.clades = search.ResultClades();
  run.rootA = search.m_rootEdgeA;
  run.rootB = search.m_rootEdgeB;
  return run;
}

TEST(CompleteTransfer, TheSearchIsThePlainProcedure) {
  HgtFixture f;
  int compared = 0;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    for (int mask = 0; mask < 32; ++mask) {
      const bool rf = mask & 1, multiple = mask & 2, speciesRoot = mask & 4, geneRoot = mask & 8, constraint = mask & 16;
      if (multiple && constraint) continue;
      const int N = 7 + static_cast<int>(seed) * 2;
      const testing::TransferCase c = MakeTransferCase(f.context, N, 2, seed * 100 + static_cast<unsigned>(mask), 0.02);
      const HgtOptionRecord o = Options(rf, multiple, speciesRoot, geneRoot, constraint);
      SCOPED_TRACE("seed " + std::to_string(seed) + " mask " + std::to_string(mask));
      testing::FixedRootChoice choice(3, 4);
      const LibraryRun lib = RunLibrary(f.context, c, o, 5, &choice);
      f.context.leafCount = N + 1;
      testing::PlainCompleteTransfer plain(f.context);
      const testing::PlainResult p = plain.Search(c.G, c.T, c.W, o, 5, false, speciesRoot ? 3 : 0, geneRoot ? 4 : 0);
      ASSERT_EQ(lib.status, 0);
      ASSERT_EQ(lib.kept, p.kept);
      ASSERT_EQ(lib.records.size(), p.records.size());
      for (std::size_t r = 0; r < p.records.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        testing::ExpectSameRecord(lib.records[r], p.records[r]);
      }
      ASSERT_EQ(lib.clades.size(), p.clades.size());
      for (std::size_t k = 0; k < p.clades.size(); ++k) {
        EXPECT_EQ(lib.clades[k].regraft.leaves, p.clades[k].regraft.leaves);
        EXPECT_EQ(lib.clades[k].moved.leaves, p.clades[k].moved.leaves);
        EXPECT_EQ(lib.clades[k].regraft.matrix, p.clades[k].regraft.matrix);
        EXPECT_EQ(lib.clades[k].moved.matrix, p.clades[k].moved.matrix);
      }
      EXPECT_EQ(lib.rootA, p.rootEdgeA);
      EXPECT_EQ(lib.rootB, p.rootEdgeB);
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kauri
