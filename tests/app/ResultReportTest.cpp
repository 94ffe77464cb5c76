/*
 * Checks the forms a result report takes: its text, its drawing on a surface and its division into
 * printed pages. Builder functions fill a CKauri14Doc by hand, so no run of the engine is needed
 * and the expected output can be worked out from the numbers. ReportText is compared with golden
 * files and with single pieces, while DrawReport writes to a recording surface whose texts and
 * positions are read back. The complete drawing then serves as the reference for clipped drawings
 * and for pages that DrawReportFrom resumes at the starts given by PrintedReportPages. Builders
 * overwrite fields of the document they are given, so when several are applied to one document,
 * their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "app/Kauri14Doc.h"
#include "app/ResultReport.h"
#include "platform/OffsetSurface.h"
#include "platform/RecordingSurface.h"

namespace kauri {
namespace {

using testing::StartedApp;

// Read in binary mode so that line ends are compared as they are stored. A missing file is
// recorded as a failure with its path and yields an empty text, so the test goes on to its other
// cases.
std::string Golden(const std::string& name) {
  const std::string path = std::string(KAURI_SOURCE_DIR) + "/tests/data/reports/" + name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << "missing golden file " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

SharedNames Names(ObjectNames names) { return std::make_shared<const ObjectNames>(std::move(names)); }

// The tree ((1:1,2:2)5:1,(3:1,4:2)6) as the engine writes it, pendant edges (inner, leaf).
void SetFourLeafTree(CKauri14Doc& doc) {
  doc.m_nObjects = 4;
  // Each pair is one edge, and the length at the same index belongs to it; the third edge, 5--6,
  // joins the two inner vertices. The distances used with this tree follow from it: from leaf 2 to
  // leaf 4 the path is 2 + 1 + 2 = 5.
  doc.m_pEdgeVertices =
      std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{5, 1, 5, 2, 5, 6, 6, 3, 6, 4});
  doc.m_pEdgeLengths = std::make_shared<std::vector<double>>(std::vector<double>{1, 2, 1, 1, 2});
  doc.m_nEdges = 5;
}

// The values come in the order (1,2), (1,3), ..., (2,3), ..., so n objects need n(n-1)/2 of them,
// 6 for n = 4. A list that is too short throws through at() instead of leaving distances unset.
PackedDistances Packed(int n, const std::vector<double>& pairsInOrder) {
  PackedDistances d = MakePacked(n);
  std::size_t next = 0;
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) d[PackedIndex(i, j, n)] = pairsInOrder.at(next++);
  }
  return d;
}

// Also the starting document of the edge cases further down, which change single fields of it or
// apply another builder on top.
void TreeWithNames(CKauri14Doc& doc) {
  doc.m_nKind = kKindTreeReport;
  doc.m_strOutputChoice = "SD+T";
  doc.m_strInputFile = "four.txt";
  doc.m_nMethod = 2;
  doc.m_nMwOption = 1;
  doc.m_nWeightMode = 1;
  doc.m_nDataFormat = kNamesLowerTriangle;
  doc.m_pNames = Names({"alpha", "Drosophila_mel", "gamma", "delta"});
  SetFourLeafTree(doc);
  doc.m_pTreeDistances = Packed(4, {3, 3, 4, 4, 5, 3});
  doc.m_stats = {0.5, 0.125, 1.25, 7.0};
}

void TreeWithBootstrap(CKauri14Doc& doc) {
  doc.m_nKind = kKindTreeReport;
  doc.m_strOutputChoice = "S";
  doc.m_strInputFile = "four.txt";
  doc.m_nMethod = 4;
  doc.m_nMwOption = 2;
  doc.m_nWeightMode = 1;
  doc.m_dExponentP = 1.5;
  doc.m_nDataFormat = kLowerTriangle;
  SetFourLeafTree(doc);
  doc.m_pTreeDistances = Packed(4, {3, 3, 4, 4, 5, 3});
  doc.m_nValidation = 1;
  doc.m_nReplicates = 100;
  // Supports are indexed by the edge number counted from 1, and entry 0 is not used. The 87 at
  // index 3 therefore belongs to the third edge, 5--6; the pendant edges are shown with "--"
  // instead of their zeros.
  doc.m_pSupports = std::make_shared<const std::vector<int>>(std::vector<int>{0, 0, 0, 87, 0, 0});
  doc.m_stats = {12.5, 0.0625, 0.75, 7.25};
}

void Reticulogram(CKauri14Doc& doc) {
  // The names are dropped because this builder is also applied to a document that already holds
  // four names, which would not fit five objects.
  doc.m_pNames.reset();
  doc.m_nKind = kKindReticulogramReport;
  doc.m_strOutputChoice = "S+DA";
  doc.m_strInputFile = "five.txt";
  doc.m_nMethod = 1;
  doc.m_nCriterion = 1;
  doc.m_nK = 1;
  doc.m_nObjects = 5;
  // Five leaves give 2*5-3 = 7 tree edges. The eighth pair, 1--3, is the added reticulation,
  // matching K = 1, and its length 0.25 is the last one in the next array.
  doc.m_pEdgeVertices = std::make_shared<std::vector<std::int32_t>>(
      std::vector<std::int32_t>{6, 1, 6, 2, 6, 7, 7, 3, 7, 8, 8, 4, 8, 5, 1, 3});
  doc.m_pEdgeLengths = std::make_shared<std::vector<double>>(std::vector<double>{1, 1, 0.5, 1, 0.5, 1, 1, 0.25});
  doc.m_nEdges = 8;
  doc.m_pTreeDistances = Packed(5, {2, 2.5, 4, 4, 3.5, 4, 4, 3, 3, 2});
  // Entry k holds the value after k reticulations, so K = 1 needs two entries in each of the two
  // arrays.
  doc.m_pReticulationLS = std::vector<double>{0.8, 0.3};
  doc.m_pReticulationQ = std::vector<double>{1.5, 1.2};
  doc.m_stats = {0.3, 0.05, 0.4, 7.25};
}

void Partial(CKauri14Doc& doc) {
  doc.m_pNames.reset();
  doc.m_nKind = kKindPartialReport;
  doc.m_strOutputChoice = "S";
  doc.m_strInputFile = "partial.txt";
  doc.m_nMethod = 4;
  doc.m_nWeightMode = 0;
  SetFourLeafTree(doc);
  doc.m_pTreeDistances = Packed(4, {3, 3, 4, 4, 5, 3});
  doc.m_stats = {1.5, 0.25, 1.0, 7.0};
}

void TransferCommon(CKauri14Doc& doc, int kind) {
  doc.m_pNames.reset();
  doc.m_nKind = kind;
  doc.m_strInputFile = "species.txt";
  doc.m_strSecondFile = "gene.txt";
  doc.m_nK = 2;
  SetFourLeafTree(doc);
  doc.m_pTreeDistances = Packed(4, {3, 3, 4, 4, 5, 3});
  // K = 2 needs three records, because the fields are indexed in two ways. The edges and the sum
  // of transfer m are in record m-1, while its moved vertex and support are in record m, and
  // record K holds the gene tree.
  std::vector<TransferRecord> records(3);
  records[0].edgeA1 = 6, records[0].edgeA2 = 3, records[0].edgeB1 = 5, records[0].edgeB2 = 1;
  records[0].leastSquares = 2.5;
  records[1].edgeA1 = 5, records[1].edgeA2 = 6, records[1].edgeB1 = 6, records[1].edgeB2 = 4;
  records[1].leastSquares = 0.75;
  doc.m_pTransfers = std::make_shared<std::vector<TransferRecord>>(std::move(records));
}

void PartialTransfers(CKauri14Doc& doc) {
  TransferCommon(doc, kKindPartialTransferReport);
  doc.m_strOutputChoice = "S+T";
  doc.m_strOptimizationLevel = "LOW";
  doc.m_nMethod = 2;
  doc.m_nDataFormat = kNamesSquare;
  doc.m_pNames = Names({"alpha", "beta", "gamma", "delta"});
  // The options that CompleteTransfers sets to real choices all hold -1 here.
  doc.m_nHgtCriterion = doc.m_nHgtScenario = doc.m_bRootInSpecies = doc.m_bRootInGene = doc.m_bSubtreeConstraint = -1;
}

void CompleteTransfers(CKauri14Doc& doc) {
  TransferCommon(doc, kKindCompleteTransferReport);
  doc.m_strOutputChoice = "S";
  doc.m_nMethod = 6;
  doc.m_nHgtCriterion = 1;
  doc.m_nHgtScenario = 0;
  doc.m_bSubtreeConstraint = 1;
  doc.m_bRootInSpecies = 0;
  doc.m_bRootInGene = 0;
  doc.m_nHgtValidation = 1;
  doc.m_nHgtReplicates = 50;
  doc.m_nTransfersFound = 2;
  auto& records = *doc.m_pTransfers;
  // Transfer 1 takes its moved vertex and support from this record, though its edges are in record
  // 0.
  records[1].movedVertex = 5;
  records[1].support = 80;
  records[2].movedVertex = 6;
  records[2].support = 45;
  // Record K, here 2, carries the gene tree with its own edges and lengths. Its bootstrap scores
  // are indexed from 0 like the edges, unlike the supports of a tree report, so 72.5 stands at
  // index 2 for the inner edge 5--6.
  records[2].treeVertices = {5, 1, 5, 2, 5, 6, 6, 3, 6, 4};
  records[2].treeLengths = {1, 2, 1, 1, 2};
  records[2].geneBootstrap = {100, 100, 72.5, 100, 100};
}

using Fixture = std::function<void(CKauri14Doc&)>;

TEST(ResultReport, TextFormOfEachKindMatchesItsGolden) {
  StartedApp s;
  const struct {
    const char* golden;
    Fixture make;
  } cases[] = {
      {"tree.txt", TreeWithNames},
      {"tree_bootstrap.txt", TreeWithBootstrap},
      {"reticulogram.txt", Reticulogram},
      {"partial.txt", Partial},
      {"partial_transfers.txt", PartialTransfers},
      {"complete_transfers.txt", CompleteTransfers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // A new document for each case, so that no field set by one builder reaches the next golden
    // text.
    CKauri14Doc doc(s.app);
    c.make(doc);
    EXPECT_EQ(ReportText(doc), Golden(c.golden));
  }
}

// Compares complete lines. A plain search would also accept a row label or a row of values that is
// part of a longer line.
bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (l == line) return true;
  }
  return false;
}

TEST(ResultReport, MatrixRowLabelsWidenWithTheDigitsOfN) {
  StartedApp s;
  // The label is padded to the number of digits of n plus two: 4 characters for n = 12 and 5 for n
  // = 150, whatever the row's own number. The rows chosen lie on both sides of each change in the
  // number of digits.
  const struct {
    int n;
    int row;
    const char* label;
  } cases[] = {
      {12, 2, "2   "},   {12, 9, "9   "},    {12, 10, "10  "},   {12, 12, "12  "},    {150, 2, "2    "},
      {150, 9, "9    "}, {150, 10, "10   "}, {150, 99, "99   "}, {150, 100, "100  "}, {150, 150, "150  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.row));
    CKauri14Doc doc(s.app);
    doc.m_nKind = kKindTreeReport;
    doc.m_strOutputChoice = "DA";
    doc.m_nObjects = c.n;
    doc.m_pTreeDistances = MakePacked(c.n);
    std::string row = c.label;
    // A new matrix reads as zeros, and the lower triangle gives row i its i-1 values, each 11
    // characters wide.
    for (int j = 1; j < c.row; ++j) row += "    0.00000";
    EXPECT_TRUE(HasLine(ReportText(doc), row));
  }
}

// Every fitted distance is written as printf's "%11.5f" writes it, in its row and column, in both
// forms: values at the halves of the last decimal (ties that exact rounding decides), large, tiny,
// negative and not finite ones, over rows of more than one block of a large matrix.
TEST(ResultReport, MatrixValuesAreWrittenAsPrintfWritesThem) {
  StartedApp s;
  const int n = 75;
  CKauri14Doc doc(s.app);
  doc.m_nKind = kKindTreeReport;
  doc.m_strOutputChoice = "DA";
  doc.m_nObjects = n;
  doc.m_pTreeDistances = MakePacked(n);
  // These 19 values fill the pairs (1,2) to (1,20), so each one is the first value of its row, in
  // rows 2 to 20. Decimals such as 0.000015 have no exact binary form, so the stored value decides
  // which way they round, and a shortcut that scales and rounds could differ from printf.
  const double special[] = {0.000005,  0.000015, 0.000025, 1.000005,  2.5e-6,   0.125,      99999.999995,
                            999999.5,  1e6,      123456789.123456789,  1e300,   -0.0,       -0.000004,
                            -12.345675, 5e-324,   0.1 + 0.2, std::nan(""),        HUGE_VAL, -HUGE_VAL};
  // The fixed seed gives the same matrix in each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 10.0);
  std::size_t next = 0;
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const std::size_t k = next++;
      // Five-decimal values plus half a unit of the last decimal, as a matrix of rounded inputs holds.
      const double v = k < std::size(special) ? special[k]
                       : k % 3 == 0 ? std::round(unit(rng) * 1e5) / 1e5 + 0.000005
                                    : unit(rng);
      (*doc.m_pTreeDistances)[PackedIndex(i, j, n)] = v;
    }
  }
  const std::string text = ReportText(doc);
  RecordingSurface drawn;
  DrawReport(drawn, doc, 0);
  std::vector<std::string> pieces;
  for (const DrawnPrimitive& p : drawn.Primitives()) pieces.push_back(p.text);
  // The search starts from the place of the last match and never goes back, so the values must
  // have been drawn in reading order, row after row.
  std::size_t at = 0;
  for (int i = 2; i <= n; ++i) {
    std::string row;
    // Large enough for the longest value: 1e300 is written with 301 digits, a point and five
    // decimals, 307 characters.
    char value[400];
    for (int j = 1; j < i; ++j) {
      std::snprintf(value, sizeof value, "%11.5f", (*doc.m_pTreeDistances)[PackedIndex(j, i, n)]);
      row += value;
      at = std::find(pieces.begin() + static_cast<std::ptrdiff_t>(at), pieces.end(), std::string(value)) - pieces.begin();
      ASSERT_LT(at, pieces.size()) << "row " << i << " value " << j;
    }
    // The row's label is not part of the searched text, but the line end is, so nothing may follow
    // the last value.
    EXPECT_NE(text.find(row + "\n"), std::string::npos) << "row " << i;
  }
}

TEST(ResultReport, EdgeCasesOfTheTextForm) {
  StartedApp s;
  const struct {
    const char* name;
    Fixture change;
    std::vector<std::string> present;
    const char* absent;
  } cases[] = {
      {"ten decimals below one", [](CKauri14Doc& d) { d.m_stats.leastSquares = 0.5; }, {"= 0.5000000000\n"}, nullptr},
      {"six decimals from one", [](CKauri14Doc& d) { d.m_stats.leastSquares = 12.5; }, {"= 12.500000\n"}, nullptr},
      {"negative below one", [](CKauri14Doc& d) { d.m_stats.leastSquares = -0.25; }, {"= -0.2500000000\n"}, nullptr},
      {"option S shows no matrix",
       [](CKauri14Doc& d) { d.m_strOutputChoice = "S"; },
       {"Tree edges with their lengths"},
       "matrix AD\n\n"},
      {"option DA shows no edges",
       [](CKauri14Doc& d) { d.m_strOutputChoice = "DA"; },
       {"Additive distance (tree metric) matrix AD"},
       "Tree edges"},
      {"failed tree run",
       [](CKauri14Doc& d) { d.m_nStatus = -1; },
       {"n = 4\nComputation failed: dissimilarity matrix is too big"},
       "Neighbor"},
      {"Q1 minimum at the largest K",
       [](CKauri14Doc& d) {
         // Replaces the tree of four leaves by the one of five. For n = 5, K = 21 equals
         // (2n-3)(n-2) = 7 * 3; at this K the text names the minimum of the criterion instead of
         // the user's number of transfers.
         Reticulogram(d);
         d.m_nK = 21;
       },
       {"the minimum of Q1 has been reached\n"},
       "User has chosen"},
      {"Q2 minimum",
       [](CKauri14Doc& d) {
         Reticulogram(d);
         d.m_nCriterion = 2;
       },
       {"the minimum of Q2 has been reached\n", " Criterion Q2     \n "},
       " Criterion Q1"},
      {"criterion from n(n-1)/2 on not available",
       [](CKauri14Doc& d) {
         SetFourLeafTree(d);
         d.m_nKind = kKindReticulogramReport;
         // The sixth edge brings the tree to n(n-1)/2 = 4*3/2 = 6 edges, from which on the
         // criterion is not available. The row must still show the sum 0.3, but not the 1.2 stored
         // for the criterion.
         d.m_pEdgeVertices->insert(d.m_pEdgeVertices->end(), {1, 3});
         d.m_pEdgeLengths->push_back(0.5);
         d.m_nEdges = 6;
         d.m_pReticulationLS = std::vector<double>{0.8, 0.3};
         d.m_pReticulationQ = std::vector<double>{1.5, 1.2};
       },
       {"\n   6         0.300000      not available\n "},
       "1.200000"},
      {"no reticulation added",
       [](CKauri14Doc& d) { d.m_nKind = kKindReticulogramReport; },
       {"\n\nNo reticulations (supplementary edges) have been added to the basic additive tree\n\n"},
       "Added"},
      {"multiple scenario moves no vertex",
       [](CKauri14Doc& d) {
         CompleteTransfers(d);
         // Scenario 1 is written as "Multiple", and the count is worded as the user's choice; with
         // scenario 0 the report says how many transfers were found.
         d.m_nHgtScenario = 1;
         (*d.m_pTransfers)[1].movedVertex = 0;
       },
       {"User has chosen to represent 2 transfers\n\nOptimization criterion : Least-squares\nScenario : "
        "Multiple\nSelect"},
       "has been found"},
      {"rooted gene tree counts one object less",
       [](CKauri14Doc& d) {
         CompleteTransfers(d);
         d.m_strOutputChoice = "S+T";
         // The root added to the gene tree is one of the four objects, so the report counts 3. The
         // bootstrap section also goes, even though the validation flag is still set.
         d.m_bRootInGene = 1;
       },
       {"n = 3\n"},
       "Bootstrap scores for the gene tree"},
      {"rooted gene tree shows both rooted trees",
       [](CKauri14Doc& d) {
         CompleteTransfers(d);
         d.m_strOutputChoice = "S+T";
         d.m_bRootInGene = 1;
         // Without validation the rooted trees remain and no bootstrap text may appear. The
         // species tree and the tree of record 2 have the same edges and lengths, so both tables
         // begin with the same row.
         d.m_nHgtValidation = 0;
       },
       {"\n\nSpecies tree after addition of the root\n\n1\t\t\t5--1\t\t\t 1.000000 \n",
        "\nGene tree after addition of the root\n\n1\t\t\t5--1\t\t\t 1.000000 \n"},
       "Bootstrap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CKauri14Doc doc(s.app);
    // Each case starts from this document and then changes it; a builder called by the case
    // overwrites what it sets and leaves the remaining fields as they are here.
    TreeWithNames(doc);
    c.change(doc);
    const std::string text = ReportText(doc);
    for (const std::string& piece : c.present) {
      EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    }
    // A null pointer marks a case that names no text to be absent.
    if (c.absent != nullptr) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
  }
  CKauri14Doc failed(s.app);
  Partial(failed);
  failed.m_nStatus = -1;
  // Compared as a whole, because nothing may follow the message, not even a line end.
  EXPECT_EQ(ReportText(failed),
            "Input File for Dissimilarity matrix:  partial.txt\nNumber of objects n = 4\nComputation failed: "
            "dissimilarity matrix is too big or contains too many missing or negative values");
}

TEST(ResultReport, MissingArraysLeaveTheirPiecesOut) {
  StartedApp s;
  CKauri14Doc doc(s.app);
  TreeWithBootstrap(doc);
  doc.m_strOutputChoice = "SD+T";
  doc.m_pTreeDistances.reset();
  doc.m_pSupports = std::make_shared<const std::vector<int>>(std::vector<int>{0, 0});  // edge 3 has no support
  doc.m_pEdgeLengths->resize(4);                                                       // nor edge 5 a length
  std::string text = ReportText(doc);
  EXPECT_EQ(text.find("matrix AD\n\n"), std::string::npos);
  // Row 3 ends after its length because the support at index 3 does not exist. Row 4 is a pendant
  // edge and shows "--" without needing an entry, and row 5 is left out for want of a length.
  EXPECT_NE(text.find("3\t\t\t5--6\t\t\t 1.000000 \n4\t\t\t6--3\t\t\t 1.000000     -- \n\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("\n5\t\t\t"), std::string::npos);

  CKauri14Doc transfers(s.app);
  CompleteTransfers(transfers);
  transfers.m_nK = 3;  // one record short, and no record K for the gene tree
  text = ReportText(transfers);
  EXPECT_EQ(text.find("Bootstrap scores"), std::string::npos);
  // The third transfer reads record 2, whose edges and sum were never set, hence the zeros. Its
  // moved vertex and support would be in record 3, which does not exist, so the line ends after
  // the sum.
  EXPECT_NE(text.find("    3\t(0,0)\t-->\t\t(0,0)\t  0.000000 \n"), std::string::npos) << text;
  transfers.m_pTransfers.reset();
  // Without any records the heading of the table still stands.
  EXPECT_NE(ReportText(transfers).find("Least-squares coefficient\n"), std::string::npos);
  RecordingSurface surface;
  DrawReport(surface, transfers, 0);
  DrawReport(surface, doc, 1);
  EXPECT_FALSE(surface.PrimitivesOf(PrimitiveKind::Text).empty());
  // Neither drawing may show the matrix: one document has lost its distances, and the other's
  // output choice "S" does not ask for them.
  for (const DrawnPrimitive& d : surface.PrimitivesOf(PrimitiveKind::Text)) {
    EXPECT_NE(d.text, "Additive distance (tree metric) matrix AD");
  }
}

// The text primitive at the given point, or an empty string.
std::string TextAt(const RecordingSurface& surface, Point p) {
  // Matches the exact start of a text. A piece drawn one pixel away counts as missing, and the
  // empty result then fails the comparison with the expected text.
  for (const DrawnPrimitive& d : surface.PrimitivesOf(PrimitiveKind::Text)) {
    if (d.points.front() == p) return d.text;
  }
  return {};
}

// The point of the first text primitive equal to `text`.
Point Where(const RecordingSurface& surface, const std::string& text) {
  for (const DrawnPrimitive& d : surface.PrimitivesOf(PrimitiveKind::Text)) {
    if (d.text == text) return d.points.front();
  }
  // The expected positions are not negative, so a text that was not drawn fails the comparison
  // instead of matching by accident.
  return {-1, -1};
}

TEST(ResultReport, DrawnFormPlacesItsPiecesOnTheFontMetrics) {
  StartedApp s;
  CKauri14Doc doc(s.app);
  TreeWithNames(doc);
  RecordingSurface screen;  // c = 8, h = 16, u = 4
  DrawReport(screen, doc, 0);
  EXPECT_EQ(TextAt(screen, {4, 0}), "Input File for Dissimilarity matrix:  four.txt");
  EXPECT_EQ(TextAt(screen, {4, 16}), "Number of objects n = 4");
  EXPECT_EQ(TextAt(screen, {4, 80}), "Additive distance (tree metric) matrix AD");
  EXPECT_EQ(TextAt(screen, {120, 112}), "alpha");  // header from 15c with names, step 12c
  // The third header name: 15c + 2 * 12c = 120 + 192 = 312. The values of a row begin 3c further
  // left, so the third value of "delta" is at 96 + 192 = 288.
  EXPECT_EQ(TextAt(screen, {312, 112}), "gamma");
  EXPECT_EQ(TextAt(screen, {4, 176}), "delta");
  EXPECT_EQ(TextAt(screen, {288, 176}), "    3.00000");  // values from 12c with names
  EXPECT_EQ(TextAt(screen, {0, 256}), "    1");
  EXPECT_EQ(TextAt(screen, {120, 256}), " 5--alpha");   // 30u
  EXPECT_EQ(TextAt(screen, {320, 256}), " 1.000000 ");  // 80u
  EXPECT_EQ(TextAt(screen, {0, 272}), "    2");
  EXPECT_EQ(TextAt(screen, {4, 432}), "Least-squares coefficient  Sum (Dij-ADij)^2  = 0.5000000000");
  EXPECT_EQ(TextAt(screen, {212, 448}), "i<j");  // 26.5c
  // Fractions of a character are cut off, not rounded up: 28.9 * 8 = 231.2 gives 231, and 31.3 * 8
  // = 250.4 gives 250.
  EXPECT_EQ(TextAt(screen, {231, 480}), "i<j");  // 28.9c
  EXPECT_EQ(TextAt(screen, {250, 512}), "i,j");  // 31.3c
  EXPECT_EQ(TextAt(screen, {4, 528}), "Total length of the tree   L  = 7.000000");

  RecordingSurface copy;  // the vector copy: h = 25, u = 3, fixed matrix positions
  DrawReport(copy, doc, 1);
  EXPECT_EQ(TextAt(copy, {3, 25}), "Number of objects n = 4");
  EXPECT_EQ(Where(copy, "alpha"), (Point{96, 175}));
  EXPECT_EQ(Where(copy, "gamma"), (Point{264, 175}));
  EXPECT_EQ(TextAt(copy, {72, 225}), "    3.00000");
  EXPECT_EQ(TextAt(copy, {156, 250}), "    4.00000");
  EXPECT_EQ(Where(copy, " 5--alpha"), (Point{90, 400}));
  EXPECT_EQ(Where(copy, "i<j"), (Point{174, 700}));

  RecordingSurface printer({400, 600}, true);  // columns beyond 400 - 19c = 248 wrap
  DrawReport(printer, doc, 0);
  // The first two names are at 120 and 216. The third would be at 312, beyond 248, so it returns
  // to the first column one line lower, at 112 + 16 = 128.
  EXPECT_EQ(TextAt(printer, {120, 128}), "gamma");
  EXPECT_EQ(TextAt(printer, {96, 208}), "    3.00000");  // row 4's third value, one line down
  // The header and row 4 each take one line more than on the screen, so the edge rows begin 32
  // lower, at 288 instead of 256.
  EXPECT_EQ(TextAt(printer, {0, 288}), "    1");

  CKauri14Doc boot(s.app);
  TreeWithBootstrap(boot);
  boot.m_pTreeDistances->at(PackedIndex(1, 3, 4)) = 1234567.5;  // 13 characters: the next value steps 15c
  boot.m_strOutputChoice = "SD+T";
  RecordingSurface wide;
  DrawReport(wide, boot, 0);
  EXPECT_EQ(Where(wide, "1234567.50000"), (Point{48, 176}));
  EXPECT_EQ(TextAt(wide, {168, 176}), "    4.00000");
  // The row is looked up by its text, since the sections above decide its height. One line higher
  // is the pendant edge 5--2, which shows "--" in the support column.
  const Point row3 = Where(wide, " 5--6");
  EXPECT_EQ(row3.x, 120);
  EXPECT_EQ(TextAt(wide, {440, row3.y}), " 87 ");  // 110u
  EXPECT_EQ(TextAt(wide, {480, row3.y}), "%");     // 120u
  EXPECT_EQ(TextAt(wide, {440, row3.y - 16}), "  --");
}

TEST(ResultReport, DrawnTransferTableAndLineSteps) {
  StartedApp s;
  CKauri14Doc doc(s.app);
  CompleteTransfers(doc);
  RecordingSurface screen;
  DrawReport(screen, doc, 0);
  // Four header lines, the count and a blank line, five option lines.
  EXPECT_EQ(TextAt(screen, {4, 64}), "2 transfers has been found");
  EXPECT_EQ(TextAt(screen, {4, 96}), "Optimization criterion : Least-squares");
  EXPECT_EQ(TextAt(screen, {4, 160}), "Select the root in Gene Tree : NO");
  EXPECT_EQ(TextAt(screen, {4, 192}), "Bootstrap scores for the gene tree branches");
  EXPECT_EQ(TextAt(screen, {520, 224}), " 100.0 ");  // 130u
  EXPECT_EQ(TextAt(screen, {580, 224}), "%");        // 145u
  const Point header = Where(screen, "Branch Number");
  EXPECT_EQ(header, (Point{4, 368}));
  EXPECT_EQ(TextAt(screen, {340, 368}), "Transfers");
  EXPECT_EQ(TextAt(screen, {740, 368}), "Least-squares coefficient");
  EXPECT_EQ(TextAt(screen, {1040, 368}), "Bootstrap scores");
  // The transfer is drawn from edge B to edge A of record 0, (5,1) to (6,3). The moved node 5 and
  // the support 80 on the same line come from record 1.
  EXPECT_EQ(TextAt(screen, {120, 400}), "(5,1)");
  EXPECT_EQ(TextAt(screen, {360, 400}), "-->");
  EXPECT_EQ(TextAt(screen, {440, 400}), "(6,3)");
  EXPECT_EQ(TextAt(screen, {740, 400}), "  2.500000 ");
  EXPECT_EQ(TextAt(screen, {880, 400}), " node 5 moved ");
  EXPECT_EQ(TextAt(screen, {1040, 400}), "80");
  EXPECT_EQ(TextAt(screen, {1072, 400}), "%");
  EXPECT_EQ(TextAt(screen, {0, 416}), "    2");

  // A sum in large units (here 10^12 square units) moves the pieces after it to the right, one
  // character clear of it, instead of under them.
  (*doc.m_pTransfers)[0].leastSquares = 1120134281059.869141;
  RecordingSurface large;
  DrawReport(large, doc, 0);
  const std::string sum = "  1120134281059.869141 ";
  EXPECT_EQ(TextAt(large, {740, 400}), sum);
  // The sum has 23 characters, so one more puts the next piece at 740 + 24 * 8 = 932, past its
  // usual column at 880.
  const int node = 740 + static_cast<int>(sum.size() + 1) * 8;
  EXPECT_EQ(TextAt(large, {node, 400}), " node 5 moved ");
  // " node 5 moved " has 14 characters, and with one to spare the support lands at 932 + 120 =
  // 1052 instead of 1040.
  const int support = node + 15 * 8;
  EXPECT_EQ(TextAt(large, {support, 400}), "80");
  EXPECT_EQ(TextAt(large, {support + 32, 400}), "%");
  // The short sums have 11 characters and would end, with the spare one, at 740 + 12 * 8 = 836,
  // which is before 880, so the fixed column holds.
  EXPECT_EQ(TextAt(large, {880, 416}), " node 6 moved ");  // a short sum keeps its columns
}

// A report longer than a screen: the fitted distances of n = 40 and 77 edge rows.
void LongTree(CKauri14Doc& doc) {
  const int n = 40;
  doc.m_nKind = kKindTreeReport;
  doc.m_strOutputChoice = "SD+T";
  doc.m_strInputFile = "forty.txt";
  doc.m_nMethod = 2;
  doc.m_nObjects = n;
  auto vertices = std::make_shared<std::vector<std::int32_t>>();
  auto lengths = std::make_shared<std::vector<double>>();
  for (int k = 1; k <= 2 * n - 3; ++k) {
    // The inner numbers run from 41 to 78 and the leaves from 1 to 40. The pairs do not form a
    // real tree; the report needs just valid numbers in each of the 77 rows.
    vertices->insert(vertices->end(), {n + 1 + k % (n - 2), k % n + 1});
    lengths->push_back(0.01 * k);
  }
  doc.m_pEdgeVertices = vertices;
  doc.m_pEdgeLengths = lengths;
  doc.m_nEdges = 2 * n - 3;
  doc.m_pTreeDistances = MakePacked(n);
  for (int i = 1; i < n; ++i) {
    // The distances grow by 0.5 from one column or row to the next, so a value drawn in a
    // neighbouring place would not match.
    for (int j = i + 1; j <= n; ++j) (*doc.m_pTreeDistances)[PackedIndex(i, j, n)] = 0.5 * (i + j);
  }
  doc.m_stats = {0.5, 0.125, 1.25, 7.0};
}

struct Piece {
  Point at;
  std::string text;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// A report is expected to consist of text alone. Any other primitive is recorded as a failure,
// which also keeps the comparisons of pieces complete.
std::vector<Piece> Pieces(const RecordingSurface& surface) {
  std::vector<Piece> pieces;
  for (const DrawnPrimitive& d : surface.Primitives()) {
    EXPECT_EQ(d.kind, PrimitiveKind::Text);
    pieces.push_back({d.points.front(), d.text});
  }
  return pieces;
}

// The pieces of the whole drawing whose line [y, y + height) meets the rows of `box`.
std::vector<Piece> Meeting(const std::vector<Piece>& all, Rect box, int height) {
  std::vector<Piece> kept;
  for (const Piece& p : all) {
    // Both ends are half open: with a line height of 16 and the rows 1008 to 1009, a line at 1008
    // is kept, while one at 992 ends at 1008 and is not. The horizontal position plays no part, so
    // a box far to the right keeps its lines.
    if (p.at.y < box.bottom && p.at.y + height > box.top) kept.push_back(p);
  }
  return kept;
}

TEST(ResultReport, DrawnFormLeavesOutTheLinesOutsideTheVisibleBox) {
  StartedApp s;
  CKauri14Doc doc(s.app);
  LongTree(doc);
  // The height that decides whether a line is kept is the larger of the line step and the font's
  // height. In the vector copy the step is 25, which counts with a font of 16, but a font of 40 is
  // taller and takes its place.
  const struct {
    const char* name;
    int copyMode;
    int charHeight;  // of the surface's font
    Rect box;
    int lineBox;     // the height of a piece's line
  } cases[] = {
      {"first screen", 0, 16, {0, 0, 800, 600}, 16},
      {"middle, lines cut at both edges", 0, 16, {0, 1005, 800, 1607}, 16},
      {"one row", 0, 16, {0, 1008, 800, 1009}, 16},
      {"columns far right still show their lines", 0, 16, {5000, 500, 5100, 700}, 16},
      {"beyond the end", 0, 16, {0, 100000, 800, 100600}, 16},
      {"empty", 0, 16, {}, 16},
      {"vector copy, line step 25", 1, 16, {0, 1005, 800, 1607}, 25},
      {"font taller than the line step", 1, 40, {0, 1005, 800, 1607}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FixedTextMeasurer metrics(8, c.charHeight);
    RecordingSurface full({800, 600}, false, metrics);
    DrawReport(full, doc, c.copyMode);
    RecordingSurface clipped({800, 600}, false, metrics);
    clipped.SetVisibleBox(c.box);
    DrawReport(clipped, doc, c.copyMode);
    const std::vector<Piece> all = Pieces(full);
    // Makes sure that the report reaches well below the middle boxes, which end at 1607, so that
    // they really cut lines off at both edges.
    ASSERT_GT(all.back().at.y, 2000);
    EXPECT_EQ(Pieces(clipped), Meeting(all, c.box, c.lineBox));
  }

  // A printed page: the printer's box, moved by the page's shift, keeps that page's lines.
  CKauri14Doc wide(s.app);
  LongTree(wide);
  wide.m_strOutputChoice = "DA";
  RecordingSurface fullPrinter({400, 600}, true);
  OffsetSurface fullPage(fullPrinter, {0, -600});
  DrawReport(fullPage, wide, 0);
  RecordingSurface printer({400, 600}, true);
  // The box is given in the printer's own coordinates, while the report draws through the shifted
  // page. The box has to be moved back by 600 for the lines from 600 to 1200 of the report to be
  // chosen.
  printer.SetVisibleBox(Rect{0, 0, 400, 600});
  OffsetSurface page(printer, {0, -600});
  DrawReport(page, wide, 0);
  const std::vector<Piece> pagePieces = Pieces(printer);
  // Two empty lists would also be equal, so the page must be shown to hold something before the
  // comparison means anything.
  EXPECT_FALSE(pagePieces.empty());
  EXPECT_EQ(pagePieces, Meeting(Pieces(fullPrinter), Rect{0, 0, 400, 600}, 16));
}

// The scroll extent covers every piece the paint draws, measured in the paint's font, for fonts
// whose lines are taller and whose characters are wider than a default font's; the printed pages
// come from the report as the printer draws it.
TEST(ResultReport, ExtentCoversTheDrawnTextAndPagesHoldTheirWholeLines) {
  StartedApp s;
  const Font font{"Times New Roman", 16};
  const struct {
    const char* name;
    Fixture make;
  } cases[] = {
      {"tree with names", TreeWithNames},
      {"wide last row",
       [](CKauri14Doc& d) {
         TreeWithNames(d);
         // 1e20 with five decimals takes 27 characters, far more than the 11 of a column, so the
         // last matrix row becomes the widest part of the report.
         for (int j = 1; j <= 3; ++j) (*d.m_pTreeDistances)[PackedIndex(j, 4, 4)] = 1e20;
       }},
      {"failed run",
       [](CKauri14Doc& d) {
         TreeWithNames(d);
         d.m_nStatus = -1;
       }},
      {"bootstrap", TreeWithBootstrap},
      {"reticulogram", Reticulogram},
      {"gene supports", CompleteTransfers},
      {"no gene sections", PartialTransfers},
  };
  for (const FixedTextMeasurer& measurer : {FixedTextMeasurer(8, 16), FixedTextMeasurer(11, 27)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", line " << measurer.Metrics(font).height);
      CKauri14Doc doc(s.app);
      c.make(doc);
      RecordingSurface drawn({800, 600}, false, measurer);
      // The drawing and the extent must use the same font, or the limits below would compare two
      // different layouts.
      drawn.SelectFont(font);
      DrawReport(drawn, doc, 0);
      int right = 0, bottom = 0;
      for (const DrawnPrimitive& p : drawn.PrimitivesOf(PrimitiveKind::Text)) {
        // Measures the ends of the pieces, not their starts, since a long text may reach further
        // right than one that begins after it.
        right = std::max(right, p.points[0].x + measurer.TextExtent(font, p.text).cx);
        bottom = std::max(bottom, p.points[0].y + measurer.Metrics(font).height);
      }
      const Size extent = ReportExtent(doc, measurer, font);
      EXPECT_GE(extent.cx, right);
      EXPECT_GE(extent.cy, bottom);
      // A margin, not a page of blank.
      EXPECT_LE(extent.cx, right + 2 * measurer.AverageCharWidth(font));
      EXPECT_LE(extent.cy, bottom + measurer.Metrics(font).height);
    }
  }
  CKauri14Doc map(s.app);
  map.m_nKind = kKindTreeMap;
  // This kind of document is no report, so its extent is a fixed small size instead of a measured
  // one.
  EXPECT_EQ(ReportExtent(map, FixedTextMeasurer(), font), (Size{20, 20}));

  // Printed: each page begins with a line of text and shows the next whole lines that fit on it,
  // so that none is blank and the last holds the last line, for every kind of report; a line
  // taller than the page stands alone.
  const struct {
    const char* name;
    FixedTextMeasurer measurer;
    int pageHeight;
  } printers[] = {
      {"lines of 16 on pages of 100", FixedTextMeasurer(8, 16), 100},
      {"lines of 27 on pages of 100", FixedTextMeasurer(11, 27), 100},
      {"lines of 16 on pages of 96", FixedTextMeasurer(8, 16), 96},
      {"lines taller than the page", FixedTextMeasurer(8, 16), 10},
  };
  for (const auto& printer : printers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << printer.name);
      CKauri14Doc doc(s.app);
      c.make(doc);
      const RecordingSurface page({400, printer.pageHeight}, true, printer.measurer);
      const std::vector<int> tops = PrintedReportPages(doc, page, printer.pageHeight).tops;
      // The same width as the page, so that the matrix wraps at the same columns, but tall enough
      // for the whole report to serve as a single sheet of reference.
      RecordingSurface whole({400, 1 << 30}, true, printer.measurer);
      DrawReport(whole, doc, 0);
      const std::vector<DrawnPrimitive> lines = whole.PrimitivesOf(PrimitiveKind::Text);
      ASSERT_FALSE(lines.empty());
      ASSERT_FALSE(tops.empty());
      EXPECT_LE(tops.front(), lines.front().points[0].y);
      const int height = printer.measurer.Metrics(font).height;
      std::vector<int> onPage(tops.size(), 0);
      for (const DrawnPrimitive& line : lines) {
        const int y = line.points[0].y;
        // The page of a line is the last one whose top is not below it. With tops 0 and 96, a line
        // at 80 falls on page 0 and one at 96 on page 1. The index relies on the first top not
        // lying below the first line, which is checked above.
        const auto k = static_cast<std::size_t>(std::upper_bound(tops.begin(), tops.end(), y) - tops.begin() - 1);
        ++onPage[k];
        // Whole on its page, unless taller than any page and then alone on it.
        if (height <= printer.pageHeight) {
          EXPECT_LE(y + height, tops[k] + printer.pageHeight) << line.text;
        } else {
          EXPECT_EQ(y, tops[k]) << line.text;
        }
      }
      EXPECT_GT(onPage.back(), 0);
      for (std::size_t k = 0; k < tops.size(); ++k) EXPECT_GT(onPage[k], 0) << "page " << k + 1;
      // Each page as full as the next line allows.
      for (std::size_t k = 1; k < tops.size() && height <= printer.pageHeight; ++k) {
        // The line that opens page k must not have fitted on the page before. With lines of 16 on
        // pages of 100, six lines end at 96, and the next would end at 112, so a page begins at
        // 96.
        EXPECT_GT(tops[k] + height, tops[k - 1] + printer.pageHeight) << "page " << k + 1;
      }
    }
  }
  EXPECT_EQ(PrintedReportPages(map, RecordingSurface({400, 100}, true), 100).tops, std::vector<int>{0});
}


// A printer whose font's metrics are given whole: a text taller than its line step, or a line step
// below zero, as a font's external leading may make them.
class MetricsPrinter : public RecordingSurface {
 public:
  // The base class measures texts by the width and height alone. The external leading reaches the
  // report through the overridden Metrics().
  MetricsPrinter(Size size, FontMetrics metrics)
      : RecordingSurface(size, true, FixedTextMeasurer(metrics.averageCharWidth, metrics.height)),
        m_metrics(metrics) {}
  [[nodiscard]] FontMetrics Metrics() const override { return m_metrics; }

 private:
  FontMetrics m_metrics;
};

// Each page of a printed report, drawn from the start that the count of the pages gave it, is the
// slice of the whole report that the page shows, piece for piece, as when every page walked the
// whole report: for every kind of report and its tables, on pages that cut the matrix rows, its
// header, the tables and the lines themselves, in fonts whose text reaches into the next line.
TEST(ResultReport, EachPrintedPageDrawnFromItsStartIsItsSliceOfTheWholeReport) {
  StartedApp s;
  const struct {
    const char* name;
    Fixture make;
  } cases[] = {
      {"tree with names", TreeWithNames},
      {"bootstrap", TreeWithBootstrap},
      {"reticulogram", Reticulogram},
      {"partial matrix", Partial},
      {"partial transfers", PartialTransfers},
      {"complete transfers", CompleteTransfers},
      {"complete transfers, root added to the gene tree",
       [](CKauri14Doc& d) {
         CompleteTransfers(d);
         d.m_bRootInGene = 1;
       }},
      {"forty objects", LongTree},
      {"forty named objects",
       [](CKauri14Doc& d) {
         LongTree(d);
         d.m_nDataFormat = kNamesLowerTriangle;
         ObjectNames names;
         for (int i = 1; i <= 40; ++i) names.push_back("taxon_" + std::to_string(i));
         d.m_pNames = Names(names);
       }},
  };
  // The metrics are the height, the external leading and the character width, and the line step is
  // the sum of the first two: 24 + 3 = 27, 20 - 6 = 14, and 10 - 20 = -10, where each line stands
  // above the one before.
  const struct {
    const char* name;
    int width;
    FontMetrics metrics;
    int pageHeight;
  } printers[] = {
      {"lines of 16 on pages of 100", 400, {16, 0, 8}, 100},
      {"lines of 27 on pages of 60", 300, {24, 3, 11}, 60},
      {"one matrix entry a line", 200, {16, 0, 8}, 40},
      {"wide pages", 2000, {16, 0, 8}, 1000},
      {"lines taller than the page", 400, {16, 0, 8}, 10},
      {"text taller than its line step", 300, {20, -6, 8}, 50},
      {"lines that go up", 400, {10, -20, 8}, 45},
  };
  // Collected over all printers and reports, since no single combination has to break its pages in
  // every table.
  std::set<ReportLoop> resumedTables;
  for (const auto& printer : printers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << printer.name);
      CKauri14Doc doc(s.app);
      c.make(doc);
      const MetricsPrinter measure({printer.width, printer.pageHeight}, printer.metrics);
      // Every top comes with a start, the place in the report where drawing can resume for that
      // page. The printer that measures must have the width and metrics of the sheets below, or
      // the starts would belong to other line breaks.
      const ReportPages pages = PrintedReportPages(doc, measure, printer.pageHeight);
      ASSERT_EQ(pages.starts.size(), pages.tops.size());
      MetricsPrinter whole({printer.width, printer.pageHeight}, printer.metrics);
      DrawReport(whole, doc, 0);
      const std::vector<Piece> all = Pieces(whole);
      const int line = printer.metrics.height + printer.metrics.externalLeading;
      for (std::size_t k = 0; k < pages.tops.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "page " << k + 1 << " of " << pages.tops.size());
        const int top = pages.tops[k];
        // A page ends where the next one begins, or at the paper's end if that comes first. With
        // tops 0 and 96 on pages of 100 the slice ends at 96, so the line that opens the second
        // page is not also drawn on the first. The last page has the full height.
        const int bottom = k + 1 < pages.tops.size() ? std::min(pages.tops[k + 1], top + printer.pageHeight)
                                                      : top + printer.pageHeight;
        MetricsPrinter sheet({printer.width, printer.pageHeight}, printer.metrics);
        // The box is as tall as the slice, not as the paper, and lies in the sheet's coordinates,
        // where the page's top is row 0.
        sheet.SetVisibleBox(Rect{0, 0, printer.width, bottom - top});
        OffsetSurface slice(sheet, {0, -top});
        DrawReportFrom(slice, doc, pages.starts[k]);
        // A text taller than its line step reaches below its own line: with a height of 20 and a
        // step of 14, the last line of one page can also touch the next. The larger of the two
        // heights makes the expected slice include it on both.
        std::vector<Piece> expected = Meeting(all, Rect{0, top, printer.width, bottom},
                                              std::max(line, printer.metrics.height));
        // The pieces of the whole drawing have report coordinates, those of the sheet have page
        // coordinates.
        for (Piece& p : expected) p.at.y -= top;
        ASSERT_EQ(Pieces(sheet), expected);
        // A start at the top of the report resumes no table, so it is not counted.
        if (pages.starts[k].loop != kTopOfReport) resumedTables.insert(pages.starts[k].loop);
      }
    }
  }
  // The pages began in every table of the report: the matrix's header and rows, the edges, both
  // gene-tree tables, the reticulations and their criteria, the transfers.
  EXPECT_EQ(resumedTables, (std::set<ReportLoop>{kMatrixHeader, kMatrixRows, kEdgeRows, kGeneSupportRows, kGeneRootRows,
                                                  kReticulationRows, kCriterionRows, kTransferRows}));
}

}  // namespace
}  // namespace kauri
