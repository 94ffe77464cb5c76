/*
 * Runs the files of the examples folder through the matrix reader, the Newick reader and the
 * aligner, and checks that they agree with each other and with their expected sizes. The matrix
 * and tree tests work on text loaded by one helper, while the alignment test hands over a path and
 * reads back the file it wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>
#include <iterator>
#include <string>

#include "alignment/AlignmentRun.h"
#include "app/DistanceMatrixReader.h"
#include "app/NewickReader.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

// Binary mode keeps line endings as stored. A file that cannot be opened records a failure but
// still returns, with an empty string.
std::string Example(const std::string& name) {
  std::ifstream file(std::string(KAURI_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The example matrices are one matrix in three layouts.
TEST(Examples, TheMatricesReadInTheirLayoutsAlike) {
  // Shared by the three reads, so one check covers their messages.
  RecordingUi ui;
  const MatrixReadResult phylip = ReadDistanceMatrixText(Example("sample.phy"), kPhylip, ui);
  const MatrixReadResult lower = ReadDistanceMatrixText(Example("sample-names-lower.txt"), kNamesLowerTriangle, ui);
  const MatrixReadResult upper = ReadDistanceMatrixText(Example("sample-upper.txt"), kUpperTriangle, ui);
  EXPECT_TRUE(ui.Messages().empty());
  ASSERT_TRUE(phylip.read && lower.read && upper.read);
  EXPECT_EQ(phylip.n, 8);
  // Compares the whole packed vectors exactly, including the count in slot 0.
  EXPECT_EQ(lower.matrix, phylip.matrix);
  EXPECT_EQ(upper.matrix, phylip.matrix);
  EXPECT_EQ(lower.names, phylip.names);
}

// The gene matrix names the same conifers, in another order.
TEST(Examples, TheGeneMatrixNamesTheSpeciesOfTheSample) {
  RecordingUi ui;
  const MatrixReadResult species = ReadDistanceMatrixText(Example("sample.phy"), kPhylip, ui);
  const MatrixReadResult gene = ReadDistanceMatrixText(Example("gene.phy"), kPhylip, ui);
  ASSERT_TRUE(species.read && gene.read);
  EXPECT_NE(gene.names, species.names);
  // Sorted copies, since the results are const and the orders differ.
  std::vector<std::string> a = species.names, b = gene.names;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

TEST(Examples, TheTreeIsABinaryNewickTreeAndTheSequencesAFileOfFiveBy40) {
  RecordingUi ui;
  NewickTree tree;
  ASSERT_EQ(ParseNewickText(Example("sample.new"), tree, ui), 0);
  EXPECT_EQ(tree.n, 9);
  // Checks the header line only.
  EXPECT_EQ(Example("sequences.phy").substr(0, 5), "5 40\n");
}

// The unaligned conifers align, with nothing to warn about, into the 8 rows of the sample.
TEST(Examples, TheUnalignedSequencesAlign) {
  alignment::AlignmentContext context;
  alignment::AlignmentState state(context);
  // The input path must be set before load_sequences, which takes just the state.
  context.settings.infile = std::string(KAURI_SOURCE_DIR) + "/examples/unaligned.fasta";
  ASSERT_EQ(alignment::load_sequences(state), 8);
  EXPECT_TRUE(context.is_dna);
  const std::string out = ::testing::TempDir() + "kauri-example-alignment.phy";
  context.settings.outfile = out;
  context.settings.output_phylip = true;
  ASSERT_TRUE(alignment::run_multiple_alignment(state));
  EXPECT_TRUE(state.report.engine_message.empty());
  std::ifstream written(out);
  std::string first;
  std::getline(written, first);
  // The count is right-aligned: five spaces, then 8.
  EXPECT_EQ(first.substr(0, 6), "     8");
  // Closed first, because Windows does not remove an open file.
  written.close();
  std::remove(out.c_str());
}

}  // namespace
}  // namespace kauri
