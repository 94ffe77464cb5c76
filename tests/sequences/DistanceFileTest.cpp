/*
 * Checks the matrix text that CCalculDistances::WriteMatrix produces, byte for byte, and that no
 * extra entry is left in the folder whether the write succeeds or fails. Matrix builds small
 * inputs by hand, while the last test computes distances from sequences, writes them and passes
 * the text to ReadDistanceMatrixText. The fixture gives the tests a folder of their own, so
 * counting its entries reveals a leftover temporary file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "SequenceTestUtil.h"
#include "app/DistanceMatrixReader.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DistanceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("seq_distfile_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

AlignedSequences Matrix(const std::vector<std::string>& names, const std::vector<std::vector<double>>& rows) {
  AlignedSequences d;
  const int n = static_cast<int>(names.size());
  // Length 0 is enough because just names and distances are filled in here. The check is an EXPECT
  // since an ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(d.Allocate(n, 0));
  for (int i = 1; i <= n; ++i) {
    d.names[i] = names[i - 1];
    for (int j = 1; j <= n; ++j) d.matrix[i][j] = rows[i - 1][j - 1];
  }
  return d;
}

TEST_F(DistanceFile, Format) {
  const double u = UndefinedDistance;
  const double nan = std::nan("");
  struct Row {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    std::string expected;
  };
  // Cells have six decimals and a trailing blank; an undefined or NaN cell is -99 padded to the
  // eight characters of 0.000000. The value 44.9999999 rounds to 45.000000 and still has to appear
  // as a number. In that last row the two halves differ, which shows that cells are written one by
  // one, not mirrored.
  const std::vector<Row> rows = {
      {"one object", {"alpha"}, {{0}}, "1\nalpha 0.000000 \n"},
      {"undefined cells, 20-character name",
       {"a", "abcdefghijklmnopqrst", "c"},
       {{0, 0.2134, u}, {0.2134, 0, 12.5}, {u, 12.5, 0}},
       "3\na 0.000000 0.213400 -99      \nabcdefghijklmnopqrst 0.213400 0.000000 12.500000 \nc -99      12.500000 "
       "0.000000 \n"},
      {"a value close to 45 and a cell without a number", {"a", "b"}, {{0, 44.9999999}, {nan, 0}},
       "2\na 0.000000 45.000000 \nb -99      0.000000 \n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const fs::path path = dir_ / "out.txt";
    std::string error;
    ASSERT_TRUE(CCalculDistances::WriteMatrix(Matrix(r.names, r.rows), static_cast<int>(r.names.size()), path.string(),
                                              error))
        << error;
    EXPECT_EQ(Slurp(path), r.expected);
  }
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DistanceFile, FailureLeavesNothingAndReportsIt) {
  const AlignedSequences d = Matrix({"a"}, {{0}});
  std::string error;
  EXPECT_FALSE(CCalculDistances::WriteMatrix(d, 1, (dir_ / "missing" / "out.txt").string(), error));
  EXPECT_EQ(error, "No such file or directory.");
  // A folder in the way of the final name: the write fails and leaves no temporary file.
  fs::create_directories(dir_ / "taken");
  EXPECT_FALSE(CCalculDistances::WriteMatrix(d, 1, (dir_ / "taken").string(), error));
  EXPECT_EQ(error, "Is a directory.");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A matrix computed from sequences reads back through the application's matrix reader with the
// same names and values, the undefined cells as missing values.
TEST_F(DistanceFile, ReadsBackThroughTheApplicationsMatrixReader) {
  AlignedSequences d = test::Buffers({"ACGTACGTAC", "ACGTACGTAA", "--?\?--?\?--"});
  d.names[1] = "abcdefghijklmnopqrs";
  RecordingUi ui;
  CCalculDistances calc(ui, 1);
  ASSERT_EQ(ComputeModelDistances(calc, d, 3, 10, kModelJukesCantor, true, 1, 0.0, -1.0), 0);
  const fs::path path = dir_ / "jc.txt";
  std::string error;
  ASSERT_TRUE(CCalculDistances::WriteMatrix(d, 3, path.string(), error)) << error;
  const MatrixReadResult back = ReadDistanceMatrixText(Slurp(path), kPhylip, ui);
  EXPECT_TRUE(ui.Messages().empty());
  ASSERT_TRUE(back.read);
  ASSERT_EQ(back.n, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(back.names[i - 1], d.names[i]);
  for (int i = 1; i < 3; ++i)
    for (int j = i + 1; j <= 3; ++j) {
      // The text carries six decimals, so the expected value is rounded likewise: one difference
      // in ten sites gives about 0.107326.
      const double expected = d.matrix[i][j] == UndefinedDistance ? kMissingDistance
                                                                  : std::round(d.matrix[i][j] * 1e6) / 1e6;
      EXPECT_NEAR(back.matrix[PackedIndex(i, j, 3)], expected, 1e-9) << i << "," << j;
    }
  EXPECT_EQ(back.matrix[PackedIndex(1, 3, 3)], kMissingDistance);
}

}  // namespace
}  // namespace kauri
