// The built-in tables, their expansion into score matrices, and the user-matrix reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "AlignmentTestUtil.h"
#include "alignment/AlignmentRun.h"
#include "alignment/MatrixTables.h"
#include "alignment/ScoreMatrix.h"
#include "tests/Fifo.h"

namespace kauri::alignment {
namespace {

using test::TempFolder;

// Gives the row or column of a letter in a ScoreMatrix through the library's own alphabet, so the
// expected cells below are written with letters and do not depend on code numbers.
int Code(char c) { return residue_index(residue_alphabet, c); }

// The tables are packed lower triangles: row i holds i + 1 values and ends with its diagonal cell.
// For three rows {d0, a, d1, b, c, d2} the result is a + b + c. N has to be a triangular number
// such as 6 or 276, because the inner loop finishes a row without looking at N.
template <std::size_t N>
int OffDiagonalSum(const std::array<std::int16_t, N>& table) {
  int sum = 0;
  std::size_t k = 0;
  // The loop ends when the cells are used up and not at a given row count, so the same function
  // serves the protein tables and the smaller nucleotide table.
  for (std::size_t i = 0; k < N; ++i)
    for (std::size_t j = 0; j <= i; ++j, ++k)
      if (j < i) sum += table[k];
  return sum;
}

TEST(BuiltInTables, DiagonalsIdentifyThePublishedVersions) {
  struct Row {
    const char* name;
    const ProteinTable& table;
    const char* diagonal;  // over "ABCDEFGHIKLMNPQRSTVWXYZ"
  };
  const std::vector<Row> rows = {
      {"blosum30", blosum30_table, "4 5 17 9 6 10 8 14 6 4 4 6 8 11 8 8 4 5 5 20 -1 9 4"},
      {"blosum40", blosum40_table, "5 5 16 9 7 9 8 13 6 6 6 7 8 11 8 9 5 6 5 19 -1 9 5"},
      {"blosum45", blosum45_table, "5 4 12 7 6 8 7 10 5 5 5 6 6 9 6 7 4 5 5 15 -1 8 4"},
      {"blosum62x2", blosum62x2_table, "8 8 18 12 10 12 12 16 8 10 8 10 12 14 10 10 8 10 8 22 -2 14 8"},
      {"blosum80", blosum80_table, "7 6 13 10 8 10 9 12 7 8 6 9 9 12 9 9 7 8 7 16 -2 11 6"},
      {"pam20", pam20_table, "6 6 10 8 8 9 7 9 9 7 7 11 8 8 9 9 7 7 7 13 -6 10 6"},
      {"pam60", pam60_table, "5 5 9 7 7 8 6 8 7 6 6 10 6 7 7 8 5 6 6 13 -3 9 5"},
      {"pam120", pam120_table, "3 4 9 5 5 8 5 7 6 5 5 8 4 6 6 6 3 4 5 12 -2 8 4"},
      {"pam350", pam350_table, "2 3 18 4 4 13 5 7 5 5 8 6 2 6 4 7 1 2 5 27 -1 14 3"},
      {"identity", identity_table, "10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10"},
      {"gonnet40", gonnet40_table, "92 0 163 111 105 126 105 145 104 103 89 140 115 124 118 112 99 100 97 181 0 135 0"},
      {"gonnet80", gonnet80_table, "75 0 154 96 88 114 97 127 86 85 77 117 97 114 95 97 78 81 80 173 0 123 0"},
      {"gonnet120", gonnet120_table, "59 0 144 82 72 102 90 110 72 69 66 95 80 105 74 83 60 64 65 166 0 111 0"},
      {"gonnet160", gonnet160_table, "46 0 135 70 59 91 82 93 59 55 57 76 65 96 56 71 44 50 53 158 0 100 0"},
      {"gonnet250", gonnet250_table, "24 0 115 47 36 70 66 60 40 32 40 43 38 76 27 47 22 25 34 142 0 78 0"},
      {"gonnet300", gonnet300_table, "16 0 104 37 27 60 58 45 33 24 33 31 27 66 18 37 15 17 26 132 0 67 0"},
      {"gonnet350", gonnet350_table, "10 0 93 29 20 51 51 33 27 18 28 23 20 56 12 28 10 11 21 124 0 57 0"},
  };
  for (const Row& row : rows) {
    std::istringstream expected(row.diagonal);
    for (int i = 0; i < 23; ++i) {
      // The 0 matters when a string holds too few numbers: the extraction then fails and the cell
      // is compared with 0.
      int value = 0;
      expected >> value;
      // The diagonal cell is the last of its row: for Z, with i = 22, the index is 22 * 23 / 2 +
      // 22 = 275, the last of 276 values.
      EXPECT_EQ(row.table[static_cast<std::size_t>(i * (i + 1) / 2 + i)], value)
          << row.name << " " << protein_matrix_order[static_cast<std::size_t>(i)];
    }
  }
  EXPECT_EQ(OffDiagonalSum(iub_dna_table), 752);
}

// Sums over the letters off the diagonal, from the published tables: one mistyped cell changes its
// table's sum. A few cells that are easy to mistype are pinned as well.
TEST(BuiltInTables, OffDiagonalValuesAreThePublishedOnes) {
  const std::vector<std::pair<const ProteinTable*, int>> sums = {
      {&blosum30_table, -262},   {&blosum40_table, -324},   {&blosum45_table, -304},
      {&blosum62x2_table, -666}, {&blosum80_table, -701},   {&pam20_table, -1857},
      {&pam60_table, -1010},     {&pam120_table, -560},     {&pam350_table, -330},
      {&gonnet40_table, -12985}, {&gonnet80_table, -7918},  {&gonnet120_table, -5335},
      {&gonnet160_table, -3777}, {&gonnet250_table, -1900}, {&gonnet300_table, -1358},
      {&gonnet350_table, -982},
  };
  // A failure prints the position in the list, counted from 0, so 4 means blosum80_table.
  for (std::size_t k = 0; k < sums.size(); ++k) EXPECT_EQ(OffDiagonalSum(*sums[k].first), sums[k].second) << k;

  // A pair is stored once, in the row of the letter that comes later in the order. N and K are at
  // 12 and 9, which gives cell 12 * 13 / 2 + 9 = 87. Both letters must occur in
  // protein_matrix_order, or find returns npos and the index means nothing.
  const auto cell = [](const ProteinTable& table, char a, char b) {
    auto i = static_cast<std::size_t>(std::string_view(protein_matrix_order).find(a));
    auto j = static_cast<std::size_t>(std::string_view(protein_matrix_order).find(b));
    if (j > i) std::swap(i, j);
    return table[i * (i + 1) / 2 + j];
  };
  EXPECT_EQ(cell(blosum80_table, 'N', 'K'), 0);
  EXPECT_EQ(cell(blosum80_table, 'W', 'Q'), -4);
  EXPECT_EQ(cell(pam20_table, 'C', 'A'), -8);
  EXPECT_EQ(cell(pam20_table, 'W', 'C'), -18);
  EXPECT_EQ(cell(pam60_table, 'B', 'A'), -2);
  EXPECT_EQ(cell(pam350_table, 'W', 'C'), -10);
}

// One call of expand_score_matrix with its return value, the average it writes through its last
// argument, and some cells of the result. The span only views its table, so the table must outlive
// the case, as the built-in constants do.
struct ExpansionCase {
  const char* label;
  std::span<const std::int16_t> table;
  bool nucleic;
  bool negative;
  int scale;
  // One more than the number of residues in the cross reference: 24 for the 23 protein letters.
  int result;
  int negated_average_mismatch;
  std::vector<std::tuple<char, char, int>> cells;
};

TEST(ExpandScoreMatrix, HandCheckedCells) {
  AlignmentContext context;
  // Without `negative` the values are raised until the lowest is 0: blosum62x2 has -8 as its
  // lowest, so A-A goes from 8 to 16 and F-P from -8 to 0. With `negative` they stay as they are.
  // The scale multiplies, so A-A of gonnet250 goes from 24 to 240. U is not in the protein tables
  // and stays 0, even in a raised matrix. Both blosum62x2 rows expect an average of 2, so that
  // figure does not depend on the raising.
  const std::vector<ExpansionCase> cases = {
      {"identity", identity_table, false, false, 1, 24, 0,
       {{'A', 'A', 10}, {'X', 'X', 10}, {'Z', 'Z', 10}, {'U', 'U', 0}, {'A', 'C', 0}}},
      {"identity, negative", identity_table, false, true, 1, 24, 0, {{'W', 'W', 10}, {'B', 'D', 0}}},
      {"blosum62x2 raised by 8", blosum62x2_table, false, false, 1, 24, 2,
       {{'A', 'A', 16}, {'W', 'W', 30}, {'W', 'C', 4}, {'A', 'W', 2}, {'F', 'P', 0}, {'U', 'A', 0}, {'U', 'U', 0}}},
      {"blosum62x2 negative", blosum62x2_table, false, true, 1, 24, 2,
       {{'A', 'A', 8}, {'F', 'P', -8}, {'X', 'X', -2}, {'U', 'A', 0}}},
      {"gonnet250 times 10", gonnet250_table, false, true, 10, 24, 82,
       {{'A', 'A', 240}, {'W', 'W', 1420}, {'C', 'D', -320}, {'B', 'A', 0}}},
      {"iub", iub_dna_table, true, true, 1, 18, -6,
       {{'A', 'A', 10}, {'A', 'C', -9}, {'A', 'R', 10}, {'C', 'R', -9}, {'T', 'U', 10}, {'N', 'G', 10},
        {'X', 'B', 10}, {'B', 'A', -9}}},
      {"identity dna", identity_dna_table, true, true, 1, 18, 0,
       {{'A', 'A', 10}, {'U', 'U', 10}, {'T', 'U', 0}, {'N', 'N', 0}}},
  };
  for (const ExpansionCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScoreMatrix m;
    for (auto& row : m) row.fill(77);  // every cell the expansion owns is overwritten
    // The identity tables expect 0 here, and the odd start value shows that this 0 was written by
    // the call.
    int nam = 12345;
    // A cross reference turns a position in the packed table into a residue code, so it must
    // belong to the same letter order as the table.
    const CodeXref& xref = c.nucleic ? context.residues.nucleic_code_xref : context.residues.protein_code_xref;
    EXPECT_EQ(expand_score_matrix(c.table, xref, m, c.negative, c.scale, nam), c.result);
    EXPECT_EQ(nam, c.negated_average_mismatch);
    // The source holds one triangle but the matrix is a full square, so both orders of a pair have
    // to be filled.
    for (const auto& [a, b, v] : c.cells) {
      EXPECT_EQ(m[Code(a)][Code(b)], v) << a << b;
      EXPECT_EQ(m[Code(b)][Code(a)], v) << b << a;
    }
    // Gap rows and columns also start at 77 and must come back as 0, in raised matrices too: the
    // raise applies to residues and not to gaps.
    for (int k = 0; k < 32; ++k)
      for (const int gap : {inserted_gap_code, input_gap_code}) {
        EXPECT_EQ(m[gap][k], 0);
        EXPECT_EQ(m[k][gap], 0);
      }
  }
}

TEST(ExpandScoreMatrix, TablesOfFewResiduesHaveNoAverageMismatch) {
  CodeXref xref;
  // With -1 a table position stands for no residue. Positions 0 and 1 alone are in use, which
  // makes the result 2 + 1 = 3.
  xref.fill(-1);
  xref[0] = static_cast<std::int16_t>(Code('C'));
  xref[1] = static_cast<std::int16_t>(Code('D'));
  // Packed, these are C-C 5, D-C -3 and D-D 4. The lowest, -3, lifts them to 8, 0 and 7.
  const std::vector<std::int16_t> table = {5, -3, 4};  // two residues: no pair to average over
  ScoreMatrix m;
  int nam = 99;
  EXPECT_EQ(expand_score_matrix(table, xref, m, false, 1, nam), 3);
  EXPECT_EQ(nam, 0);
  EXPECT_EQ(m[Code('C')][Code('D')], 0);  // raised by 3
  EXPECT_EQ(m[Code('C')][Code('C')], 8);
  EXPECT_EQ(m[Code('D')][Code('D')], 7);
  EXPECT_EQ(m[Code('E')][Code('E')], 0);  // not in the table: not raised
  // The result follows the cross reference and not the length of the table, so a single value
  // still gives 3. The matrix holds 7 for D-D from the call before, so the 0 expected there has to
  // be written anew.
  const std::vector<std::int16_t> shorter = {5};
  EXPECT_EQ(expand_score_matrix(shorter, xref, m, true, 1, nam), 3);  // missing values count as 0
  EXPECT_EQ(m[Code('D')][Code('D')], 0);

  // Column 0 (A) takes part in the minimum only through A-A.
  xref[0] = static_cast<std::int16_t>(Code('A'));
  // The three values now stand for A-A 5, C-A -3 and C-C 4. C-A is left out of the minimum, so
  // nothing negative is found, no raise takes place and the -3 stays, although `negative` is
  // false.
  xref[1] = static_cast<std::int16_t>(Code('C'));
  EXPECT_EQ(expand_score_matrix(table, xref, m, false, 1, nam), 3);
  EXPECT_EQ(m[Code('A')][Code('C')], -3);
}

// A user file holding `table` over protein_matrix_order, with a '*' column and row.
std::string ProteinMatrixFile(const ProteinTable& table, bool star_row) {
  const std::string order(protein_matrix_order);
  std::ostringstream out;
  // The reader has to pass over the comment and the empty line before it looks for the header
  // letters.
  out << "# a comment line\n\n   ";
  for (const char c : order) out << "  " << c;
  out << "  *\n";
  // A file has full rows, so a cell right of the diagonal comes from its mirror image: row 0,
  // column 2 is packed cell 2 * 3 / 2 + 0 = 3.
  const auto value = [&](std::size_t i, std::size_t j) { return i >= j ? table[i * (i + 1) / 2 + j] : table[j * (j + 1) / 2 + i]; };
  for (std::size_t i = 0; i < order.size(); ++i) {
    out << order[i];
    for (std::size_t j = 0; j < order.size(); ++j) out << ' ' << value(i, j);
    // The -4 belongs to the '*' column. Rows end in CR LF but the header in LF alone, so one file
    // holds both line ends.
    out << " -4\r\n";
  }
  if (star_row) {
    out << '*';
    // One value more than there are letters, for the cell where the '*' row and the '*' column
    // meet.
    for (std::size_t j = 0; j <= order.size(); ++j) out << " -4";
    out << "\n";
  }
  return out.str();
}

TEST(UserMatrix, PublishedLayoutReadsAsTheBuiltInTable) {
  TempFolder folder;
  AlignmentContext context;
  EngineReport report;
  PackedTable table;
  CodeXref xref;
  const std::string path = folder.Write("blosum62.txt", ProteinMatrixFile(blosum62x2_table, true));
  // The result is two more than the number of residues kept, here 23 + 2.
  ASSERT_EQ(load_user_matrix_file(path, table, xref, report), 25) << report.engine_message;
  EXPECT_EQ(report.engine_status, kStatusNone);
  // The packed table equals the built-in one cell for cell, so nothing of the '*' row and column
  // is stored.
  EXPECT_EQ(table, PackedTable(blosum62x2_table.begin(), blosum62x2_table.end()));
  EXPECT_EQ(xref, context.residues.protein_code_xref);

  // Both tables go through the same expansion, so equal matrices and averages show that a loaded
  // file can take the place of a built-in table.
  ScoreMatrix from_file, built_in;
  int a = 0, b = 0;
  EXPECT_EQ(expand_score_matrix(table, xref, from_file, false, 1, a), 24);
  expand_score_matrix(blosum62x2_table, context.residues.protein_code_xref, built_in, false, 1, b);
  EXPECT_EQ(from_file, built_in);
  EXPECT_EQ(a, b);
}

struct UserMatrixCase {
  const char* label;
  std::string text;  // "" with `file` false: no file at all
  bool file;
  // 0 for a refusal, otherwise the residues kept plus 2: "A C *" gives 4.
  int result;
  int status;
  std::string message;  // PATH stands for the file's path
  PackedTable table;    // on success
};

TEST(UserMatrix, TableOfFiles) {
  const std::string star_row = " 0 0 0 0\n";
  // Scaling goes by row. Rows A and C of the first case begin with a decimal number and are
  // multiplied by 10 (2.5 becomes 25, 0.33 becomes 3), while row D begins with an integer, so its
  // 2.7 is cut to 2. An unknown header letter costs its row and column and a warning, not the
  // load: without c, A-A 1, D-A 2 and D-D 3 remain, and the result is 4.
  const std::vector<UserMatrixCase> cases = {
      {"decimal and integer rows", "  A C D *\nA 2.5 0 0 0\nC -0.5 0.33 0 0\nD 1 2.7 4 0\n*" + star_row, true, 5,
       kStatusNone, "", {25, -5, 3, 1, 2, 4}},
      {"rows without labels", "A C *\n1 2 0\n2 3 0\n0 0 0\n", true, 4, kStatusNone, "", {1, 2, 3}},
      {"lower-case header letter", "A c D *\nA 1 0 0 0\nc 0 1 0 0\nD 2 0 3 0\n*" + star_row, true, 4, kStatusWarning,
       "Residue c in matrix PATH not recognised.", {1, 2, 3}},
      {"star row missing", "A C D *\nA 1 0 0 0\nC 0 1 0 0\nD 0 0 1 0\n", true, 0, kStatusError,
       "Wrong format in matrix PATH", {}},
      {"comment between rows ends the matrix", "A C *\nA 1 0 0\n# stop\nC 0 1 0\n* 0 0 0\n", true, 0, kStatusError,
       "Wrong format in matrix PATH", {}},
      {"short row", "A C D *\nA 1 0 0 0\nC 0\nD 0 0 1 0\n*" + star_row, true, 0, kStatusError,
       "Wrong format in matrix PATH", {}},
      {"too many rows", "A C *\nA 1 0 0\nC 0 1 0\n* 0 0 0\n* 0 0 0\n", true, 0, kStatusError,
       "Wrong format in matrix PATH", {}},
      {"a value that is not a number", "A C *\nA 1 0 0\nC x1 1 0\n* 0 0 0\n", true, 0, kStatusError,
       "Value x1 in matrix PATH is not a number.", {}},
      {"an infinite value", "A C *\nA inf 0 0\nC 0 1 0\n* 0 0 0\n", true, 0, kStatusError,
       "Value inf in matrix PATH is not a number.", {}},
      {"a value beyond 16 bits", "A C *\nA 40000 0 0\nC 0 1 0\n* 0 0 0\n", true, 0, kStatusError,
       "Value 40000 in matrix PATH is out of range (-32768 to 32767).", {}},
      {"a series file", "MATRIX_SERIES 0 100\n", true, 0, kStatusError, "In PATH - single matrix expected.", {}},
      {"no header letter", "1 2 3\n", true, 0, kStatusError, "Wrong format in matrix PATH", {}},
      {"only comments", "# nothing\n\n", true, 0, kStatusError, "Wrong format in matrix PATH", {}},
      {"more than 32 letters", std::string(33, 'A') + "\n", true, 0, kStatusError, "Too many entries in matrix PATH",
       {}},
      {"no such file", "", false, 0, kStatusError, "Cannot open PATH", {}},
  };
  TempFolder folder;
  for (const UserMatrixCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = c.file ? folder.Write("m.txt", c.text) : folder.Path("absent.txt");
    std::string message = c.message;
    if (const auto at = message.find("PATH"); at != std::string::npos) message.replace(at, 4, path);
    // The reader itself, and the dialog's way to it, which names a file it cannot read otherwise.
    for (const bool dialog : {false, true}) {
      SCOPED_TRACE(dialog ? "through the dialog's entry" : "the reader");
      // A new context and state for each pass keep a message or status from reaching the next one.
      AlignmentContext context;
      AlignmentState state(context);
      PackedTable table = {7, 7};  // an earlier table: kept by every failed load
      CodeXref xref;
      // The 5 is a mark: if it is still there after a refusal, the cross reference was left alone
      // together with the table.
      xref.fill(5);
      if (dialog) {
        EXPECT_EQ(open_user_matrix(state, path, table, xref), c.result > 0);
      } else {
        EXPECT_EQ(load_user_matrix_file(path, table, xref, state.report), c.result);
      }
      // The two ways differ in wording for the absent file alone; complaints about the content
      // pass through the dialog's entry unchanged.
      EXPECT_EQ(state.report.engine_message, dialog && !c.file ? "Cannot find matrix file " + path : message);
      EXPECT_EQ(state.report.engine_status, c.status);
      if (c.result > 0) {
        EXPECT_EQ(table, c.table);
      } else {
        EXPECT_EQ(table, (PackedTable{7, 7}));
        EXPECT_EQ(xref[0], 5);
      }
    }
  }
  EngineReport report;
  report.engine_message = "earlier";
  PackedTable table;
  CodeXref xref;
  // An empty path has its own message, which replaces the earlier text and is not added to it.
  EXPECT_EQ(load_user_matrix_file("", table, xref, report), 0);
  EXPECT_EQ(report.engine_message, "Comparison matrix not specified.");

  // A folder, a FIFO without a writer and a device cannot be opened, at once: the reader says it
  // cannot open them and what they are, the dialog's entry that it cannot find a matrix file there.
  std::filesystem::create_directory(folder.Path("sub"));
  const std::string fifo = folder.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> targets[] = {{folder.Path("sub"), "Is a directory."},
                                                         {fifo, "Is a FIFO, not a regular file."},
                                                         {"/dev/zero", "Is a device, not a regular file."}};
  for (const auto& target : targets) {
    const std::string& path = target.first;
    SCOPED_TRACE(path);
    AlignmentContext context;
    AlignmentState state(context);
    EngineReport refused;
    // Starting with true makes the later EXPECT_FALSE depend on the call having run and returned
    // false.
    bool opened = true;
    EXPECT_TRUE(kauri::testing::EndsWithoutAWriter(fifo, [&] {
      EXPECT_EQ(load_user_matrix_file(path, table, xref, refused), 0);
      opened = open_user_matrix(state, path, table, xref);
    }));
    // The reader puts the kind of target on a second line below the path; the dialog's entry
    // leaves that detail out.
    EXPECT_EQ(refused.engine_message, "Cannot open " + path + "\n" + target.second);
    EXPECT_FALSE(opened);
    EXPECT_EQ(state.report.engine_message, "Cannot find matrix file " + path);
  }
}

TEST(UserMatrix, SplitFieldsAndCommentLines) {
  std::vector<std::string_view> fields;
  EXPECT_EQ(split_fields("  a\tb  c\n", fields, 5), 3);
  EXPECT_EQ(fields[2], "c");
  // Six words with a limit of 2 give 3, so a caller can tell too many fields from just enough.
  EXPECT_EQ(split_fields("a b c d e f", fields, 2), 3);  // at most limit + 1 fields
  EXPECT_EQ(split_fields("   ", fields, 2), 0);
  EXPECT_TRUE(is_matrix_comment_line("# BLOSUM"));
  // A line of blanks counts as a comment, whereas leading blanks before letters do not make one,
  // since header lines begin that way.
  EXPECT_TRUE(is_matrix_comment_line(" \t "));
  EXPECT_FALSE(is_matrix_comment_line("  A R N"));
}

}  // namespace
}  // namespace kauri::alignment
