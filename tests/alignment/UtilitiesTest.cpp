// The engine's shared services: text tests, conversions, the report channel, the settings with
// their active values, the sequence arrays and the residue tables.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

#include "alignment/AlignmentEngine.h"
#include "alignment/EngineUtilities.h"

namespace kauri::alignment {
namespace {

// Calls the engine's helpers directly, with no alignment run, and compares their results with
// fixed values. The text and conversion tests work through independent inputs. The report,
// settings and array tests each carry one object through a series of calls, so their expectations
// hold only in the order written. The residue test reads the tables that a new context already
// holds, then builds them once more over the same storage.
TEST(EngineText, TrimSafeNamesAndKeywords) {
  std::string t = "name \r\n";
  EXPECT_EQ(trim_trailing_space(t), "name");
  // Trimming from the end has to stop at the start of the string when there is nothing but spaces,
  // or nothing at all.
  t = "   ";
  EXPECT_EQ(trim_trailing_space(t), "");
  t = "";
  EXPECT_EQ(trim_trailing_space(t), "");
  // Each unsafe character becomes one underscore and runs are not merged, so the 13 characters
  // stay 13: ";(" gives "__".
  t = "seq 1;(a,b):c";
  EXPECT_EQ(make_name_safe(t), "seq_1__a_b__c");
  t = "a\tb";
  EXPECT_EQ(make_name_safe(t), "a_b");  // a tab would split the name in a PHYLIP file

  // The word must begin in the first column and end where the keyword ends: a leading space or a
  // longer word such as "names" fails. line_starts_with compares the prefix alone, and case
  // counts.
  EXPECT_TRUE(first_word_is("name  foo", "name"));
  EXPECT_FALSE(first_word_is(" name  foo", "name"));
  EXPECT_FALSE(first_word_is("names", "name"));
  EXPECT_TRUE(line_starts_with("names", "name"));
  EXPECT_FALSE(line_starts_with("Names", "name"));
}

TEST(EngineText, BlankOrRulerLines) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"", true},           {"    ", true},       {" *:. **::..", true}, {"  10    20   30", true},
      {"\t\r", true},       {"seq1 ACGT", false}, {"  .  x", false},      {"ab\ncd", false},
      {"12 \nletters", true},  // only the characters before the first line feed count
  };
  for (const auto& [line, blank] : rows) EXPECT_EQ(is_blank_or_ruler_line(line), blank) << line;
}

TEST(EngineText, TruncationIsDefinedForEveryDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  // Values beyond the int range stop at its ends and NaN gives 0, because a plain cast of them is
  // undefined in C++. Negative values go toward zero: -2.7 gives -2, not -3.
  const std::vector<std::pair<double, int>> rows = {
      {2.7, 2}, {-2.7, -2}, {0.0, 0}, {30.9, 30}, {inf, INT_MAX}, {-inf, INT_MIN}, {1e300, INT_MAX},
      {-1e300, INT_MIN}, {std::nan(""), 0}, {2147483647.5, INT_MAX},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(TruncateTowardZero(value), expected) << value;
}

TEST(EngineReportChannel, ReplaceAppendAndDiagnostics) {
  EngineReport report;
  EXPECT_EQ(report.engine_status, kStatusNone);
  std::ostringstream lines;
  report.diagnostics = &lines;
  const std::string long_text(150, 'x');
  ReplaceWithError(report, long_text);
  EXPECT_EQ(report.engine_message, long_text);  // kept whole, not cut at 99
  AppendError(report, "!");
  EXPECT_EQ(report.engine_message.size(), 151u);
  report.Set(kStatusWarning, "w");
  EXPECT_EQ(report.engine_status, kStatusWarning);
  EXPECT_EQ(report.engine_message, "w");
  report_info(report, "info");
  // Each error call writes only its own text after the prefix, so the append shows as "!" and not
  // as the joined message. Set changed the status and message without writing a line.
  EXPECT_EQ(lines.str(), "ERROR: " + long_text + "\nERROR: !\ninfo\n");
  report.Clear();
  EXPECT_EQ(report.engine_status, kStatusNone);
  EXPECT_EQ(report.engine_message, "");
}

TEST(EngineSettingsTest, DefaultsAndActiveValues) {
  EngineSettings s;
  EXPECT_EQ(s.matrix.name, "gonnet");
  EXPECT_EQ(s.matrix.menu, 3);
  EXPECT_EQ(s.dnamatrix.name, "iub");
  EXPECT_EQ(s.dnamatrix.menu, 1);
  EXPECT_FALSE(s.quicktree);
  EXPECT_FALSE(s.negative);
  EXPECT_EQ(s.maxdiv, 30);
  EXPECT_FLOAT_EQ(s.transweight, 0.5f);
  EXPECT_TRUE(s.output_aln);
  EXPECT_FALSE(s.output_phylip);
  // The dialog's first opening shows the protein values.
  EXPECT_FLOAT_EQ(s.gapopen, 10.0f);
  EXPECT_FLOAT_EQ(s.gapext, 0.2f);
  EXPECT_EQ(s.pairgap, 3);
  EXPECT_EQ(s.ktuple, 1);
  EXPECT_EQ(s.topdiags, 5);
  EXPECT_EQ(s.window, 5);

  // The flag true selects the DNA values, false the protein ones.
  activate_gap_values(s, true);
  EXPECT_FLOAT_EQ(s.gapopen, 15.0f);
  EXPECT_FLOAT_EQ(s.gapext, 6.66f);
  EXPECT_EQ(s.ktuple, 1);  // only the two gap values move after a read
  activate_dialog_values(s, true);
  EXPECT_EQ(s.pairgap, 5);
  EXPECT_EQ(s.ktuple, 2);
  EXPECT_EQ(s.topdiags, 4);
  EXPECT_EQ(s.window, 4);
  EXPECT_FLOAT_EQ(s.pwgapopen, 10.0f);  // the pairwise values move only before a run
  activate_all_values(s, true);
  EXPECT_FLOAT_EQ(s.pwgapopen, 15.0f);
  EXPECT_FLOAT_EQ(s.pwgapext, 6.66f);
  // Going back to protein restores 0.2 and 0.1, so activating the DNA values did not overwrite the
  // stored protein set.
  activate_all_values(s, false);
  EXPECT_FLOAT_EQ(s.pwgapext, 0.1f);
  EXPECT_FLOAT_EQ(s.gapext, 0.2f);
}

TEST(SequenceArrays, MadeForNAndFreedWithIt) {
  SequenceSet set;
  free_sequence_arrays(set, 0);  // nothing to do
  alloc_sequence_arrays(set, 3);
  EXPECT_EQ(set.allocated, 3);
  // Three sequences get four entries, which makes the indexes 1 to 3 valid.
  ASSERT_EQ(set.seq_names.size(), 4u);
  EXPECT_EQ(set.seq_weights, std::vector<int>(4, 100));
  EXPECT_EQ(set.output_order, std::vector<int>(4, 0));
  EXPECT_EQ(set.tmat.at(2, 3), 0.0);
  // The two halves of the matrix are separate cells: writing (2,3) leaves (3,2) at 0.
  set.tmat[2][3] = 0.25;
  EXPECT_EQ(set.tmat.at(2, 3), 0.25);
  EXPECT_EQ(set.tmat.at(3, 2), 0.0);

  alloc_sequence(set, 2, 4);
  // A sequence of length n gets n + 2 codes: 4 gives 6, and 9 gives 11 below. Growing keeps the
  // codes already stored and fills the new ones with 0.
  ASSERT_EQ(set.seq_codes[2].size(), 6u);
  set.seq_codes[2][1] = 7;
  realloc_sequence(set, 2, 9);
  ASSERT_EQ(set.seq_codes[2].size(), 11u);
  EXPECT_EQ(set.seq_codes[2][1], 7);
  EXPECT_EQ(set.seq_codes[2][10], 0);

  free_sequence_arrays(set, set.allocated);
  EXPECT_EQ(set.allocated, 0);
  EXPECT_TRUE(set.seq_names.empty());
}

TEST(ResidueTablesTest, CrossReferencesAndCharacterMap) {
  AlignmentContext context;
  const ResidueTables& t = context.residues;
  for (std::size_t i = 0; i < protein_matrix_order.size(); ++i)
    EXPECT_EQ(residue_alphabet[t.protein_code_xref[i]], protein_matrix_order[i]);
  // The entry after the last matched residue is -1, which must not be used as an index into the
  // alphabet.
  EXPECT_EQ(t.protein_code_xref[23], -1);
  for (std::size_t i = 0; i < nucleic_matrix_order.size(); ++i)
    EXPECT_EQ(residue_alphabet[t.nucleic_code_xref[i]], nucleic_matrix_order[i]);
  EXPECT_EQ(t.nucleic_code_xref[17], -1);

  const ResidueCharMap& map = t.residue_char_map;
  // Lower case maps to the upper-case letter, and U stays U instead of turning into T.
  EXPECT_EQ(ResidueLetter(map, 'a'), 'A');
  EXPECT_EQ(ResidueLetter(map, 'U'), 'U');
  EXPECT_EQ(ResidueLetter(map, 'u'), 'U');
  EXPECT_EQ(ResidueLetter(map, '-'), '-');
  for (const char c : std::string("JjOo0 .*~\t"))
    EXPECT_EQ(ResidueLetter(map, c), '\0') << c;
  // This byte is negative where char is signed, so it must not index the map directly. It is also
  // 'A' with the high bit set, and must not pass for 'A'.
  EXPECT_EQ(ResidueLetter(map, static_cast<char>(0xC1)), '\0');
  EXPECT_EQ(residue_index(residue_alphabet, 'Z'), 23);
  EXPECT_EQ(residue_index(residue_alphabet, 'J'), -1);

  EngineReport report;
  build_residue_index(context.residues, report);  // the orders are all residues: nothing reported
  EXPECT_EQ(report.engine_status, kStatusNone);
}

}  // namespace
}  // namespace kauri::alignment
