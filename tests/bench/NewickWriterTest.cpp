// The Newick text that kauri_tree prints: written from an inner vertex, three subtrees at the top,
// and every length read back as the same double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/NewickWriter.h"
#include "engine/NewickText.h"
#include "tests/NewickLengths.h"

namespace kauri::bench {
namespace {

TEST(BenchNewickWriter, WritesFromAnInnerVertexAndKeepsEveryLength) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::string error;
  EXPECT_EQ(WriteNewick(std::vector<std::int32_t>{5, 1, 5, 2, 6, 3, 6, 4, 5, 6},
                        std::vector<double>{4e-5, 1e-7, 0.1 + 0.2, 1.0 / 3, 1234.5678}, 5, names, error),
            "(a:4e-05,b:1e-07,(c:0.30000000000000004,d:0.3333333333333333):1234.5678);");
  EXPECT_EQ(error, "");
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const kauri::testing::LengthTree t = kauri::testing::WideLengthTree(12, seed);
    const std::string text = WriteNewick(t.vertices, t.lengths, static_cast<int>(t.lengths.size()), t.names, error);
    ASSERT_EQ(error, "");
    NewickTree back;
    ASSERT_EQ(ReduceNewick(text, NewickRules{}, back), NewickFault::kNone) << text;
    EXPECT_EQ(kauri::testing::LengthsBySplit(back.n, back.vertices, back.lengths, back.names),
              kauri::testing::LengthsBySplit(t))
        << text;
  }
}

}  // namespace
}  // namespace kauri::bench
