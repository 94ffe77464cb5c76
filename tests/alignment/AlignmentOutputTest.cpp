// The PHYLIP writer and the opening of output files: the exact text, names cut to 20 characters
// with their warning, and the file read back by the application's PHYLIP sequence reader.
#include <gtest/gtest.h>

#include <sstream>

#include "AlignmentTestUtil.h"
#include "alignment/AlignmentOutput.h"
#include "platform/RecordingUi.h"
#include "sequences/CalculDistances.h"

namespace kauri::alignment {
namespace {

using test::Slurp;
using test::TempFolder;

// A loaded set made from letters ('-' an input gap, '~' a gap put in by the aligner).
void Load(AlignmentState& state, const std::vector<std::pair<std::string, std::string>>& rows) {
  // Sequences and their positions are numbered from 1 in the state, while rows and letters start
  // at 0, hence the i - 1 and p + 1 below.
  const int n = static_cast<int>(rows.size());
  // The per-sequence arrays must exist before the loop fills their entries, and alloc_sequence
  // must make room for a row before its codes are stored.
  alloc_sequence_arrays(state.sequences, n);
  for (int i = 1; i <= n; ++i) {
    const auto& [name, letters] = rows[static_cast<std::size_t>(i - 1)];
    state.sequences.seq_names[i] = name;
    // Rows are written in input order unless a test changes this afterwards.
    state.sequences.output_order[i] = i;
    state.sequences.seq_lengths[i] = static_cast<int>(letters.size());
    alloc_sequence(state.sequences, i, static_cast<int>(letters.size()));
    // '~' is singled out before the alphabet is asked, since it stands for a code of its own. A
    // letter at index 24 is stored as input_gap_code, any other as its index.
    for (std::size_t p = 0; p < letters.size(); ++p)
      state.sequences.seq_codes[i][p + 1] =
          letters[p] == '~' ? inserted_gap_code
                            : static_cast<std::uint8_t>(residue_index(residue_alphabet, letters[p]) == 24
                                                            ? input_gap_code
                                                            : residue_index(residue_alphabet, letters[p]));
    // The end mark goes one past the last letter: "AC" has codes at 1 and 2 and the mark at 3, an
    // empty row has it at 1.
    state.sequences.seq_codes[i][letters.size() + 1] = sequence_end_code;
  }
  state.seq_count = n;
}

// The width is that of the longest row, so shorter rows are asked for columns past their end; with
// nothing but empty rows it is 0.
std::string Phylip(AlignmentState& state) {
  int columns = 0;
  for (int i = 1; i <= state.seq_count; ++i) columns = std::max(columns, state.sequences.seq_lengths[i]);
  std::string out;
  // Both ranges, columns and rows, start at 1 and include their last number.
  write_phylip_alignment(out, state, 1, columns, 1, state.seq_count);
  return out;
}

std::string Repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

TEST(PhylipWriter, ExactText) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string text;
  };
  // Blocks after the first carry no names: 21 blanks stand for the 20 characters of the name and
  // the blank after it.
  const std::string pad = std::string(21, ' ');
  const std::string ten = "ACDEFGHIKL";
  // A block holds 50 columns in groups of ten, and a full group is followed by a blank even at the
  // end of a line, which is why 50 columns end in "L " before the line end while the MN of 12
  // columns has none after it. Both kinds of gap are written as '-'.
  const std::vector<Case> cases = {
      {"12 columns",
       {{"seq1", "ACDEFGHIKLMN"}, {"seq2", "ACDEF-HI~LMN"}},
       "     2     12\nseq1                 ACDEFGHIKL MN\nseq2                 ACDEF-HI-L MN\n"},
      {"60 columns: a second block after an empty line",
       {{"a", Repeat(ten, 6)}, {"b", Repeat(ten, 6)}},
       "     2     60\na                    " + Repeat(ten + " ", 5) + "\nb                    " + Repeat(ten + " ", 5) +
           "\n\n" + pad + ten + " \n" + pad + ten + " \n"},
      {"exactly 50 columns: one block", {{"a", Repeat(ten, 5)}},
       "     1     50\na                    " + Repeat(ten + " ", 5) + "\n"},
      {"51 columns: one column in the second block", {{"a", Repeat(ten, 5) + "W"}},
       "     1     51\na                    " + Repeat(ten + " ", 5) + "\n\n" + pad + "W\n"},
      {"a name of exactly 20 characters", {{"abcdefghijklmnopqrst", "AC"}}, "     1      2\nabcdefghijklmnopqrst AC\n"},
      {"a shorter row stops at its end", {{"a", "ACDEFGHIKLMN"}, {"b", "ACD"}},
       "     2     12\na                    ACDEFGHIKL MN\nb                    ACD\n"},
      {"no columns: the header alone", {{"a", ""}}, "     1      0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new context and state for each case keep one case's report and sequences out of the next.
    AlignmentContext context;
    AlignmentState state(context);
    Load(state, c.rows);
    EXPECT_EQ(Phylip(state), c.text);
    EXPECT_EQ(state.report.engine_status, kStatusNone);
  }
}

TEST(PhylipWriter, RowsFollowTheOutputOrder) {
  AlignmentContext context;
  AlignmentState state(context);
  Load(state, {{"first", "AC"}, {"second", "KL"}});
  // Entry k names the sequence written as row k, so 2, 1 puts the second sequence first.
  state.sequences.output_order[1] = 2;
  state.sequences.output_order[2] = 1;
  EXPECT_EQ(Phylip(state), "     2      2\nsecond               KL\nfirst                AC\n");
}

TEST(PhylipWriter, NamesCutTo20CharactersAreWarnedAbout) {
  const std::string cut_warning = "Truncating sequence names to 20 characters for PHYLIP output.";
  // The first pair stays distinct after the cut. The second differs in character 21 alone and
  // becomes equal; in the third the cut name becomes equal to one that needed no cut. The last
  // shows that exactly 20 characters are not cut.
  const std::vector<std::tuple<std::vector<std::string>, std::string>> rows = {
      {{"abcdefghijklmnopqrstu", "b"}, cut_warning},
      {{"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstv"},
       cut_warning + "\nNames in the PHYLIP format file are NOT unambiguous."},
      {{"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst"},
       cut_warning + "\nNames in the PHYLIP format file are NOT unambiguous."},
      {{"abcdefghijklmnopqrst", "b"}, ""},
  };
  for (const auto& [names, warning] : rows) {
    SCOPED_TRACE(names[0] + " " + names[1]);
    AlignmentContext context;
    AlignmentState state(context);
    Load(state, {{names[0], "AC"}, {names[1], "AD"}});
    // A message left from before shows two things: a warning replaces it, and a run without a
    // warning leaves it alone.
    state.report.engine_message = "earlier";
    const std::string text = Phylip(state);
    EXPECT_EQ(state.report.engine_message, warning.empty() ? "earlier" : warning);
    EXPECT_EQ(state.report.engine_status, warning.empty() ? kStatusNone : kStatusWarning);
    // Each first name has at least 20 characters, so its row begins with just those and a blank,
    // without padding.
    EXPECT_NE(text.find("\n" + names[0].substr(0, 20) + " "), std::string::npos) << text;
  }
}

// The written file is a PHYLIP sequence file: the application's reader takes every name and site.
TEST(PhylipWriter, ReadBackByThePhylipSequenceReader) {
  TempFolder folder;
  AlignmentContext context;
  context.settings.outfile = folder.Path("aligned.phy");
  context.settings.output_phylip = true;
  AlignmentState state(context);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i <= 7; ++i) {
    std::string letters;
    // Row i steps through the 21 symbols i at a time, so the rows differ and gaps fall in
    // different columns. Row 3 starts at index 3, a D, and goes on with index 6, an E. The 123
    // columns need three blocks, 50 + 50 + 23, which the reader has to join again.
    for (int p = 0; p < 123; ++p) letters += "ARNDCQEGHILKMFPSTWYV-"[(p * i + i) % 21];
    // The third name has exactly 20 characters, the longest that survives the writer uncut, so the
    // status stays free of warnings.
    rows.push_back({i == 3 ? std::string("a_name_of_twenty_ch3") : "seq" + std::to_string(i), letters});
  }
  Load(state, rows);
  // The stem goes unused because outfile is set.
  ASSERT_TRUE(open_output_files(state, "unused."));
  write_output_files(state, 1, state.seq_count);
  EXPECT_EQ(state.report.engine_status, kStatusNone) << state.report.engine_message;

  std::istringstream in(Slurp(context.settings.outfile));
  RecordingUi ui;
  int n = 0, length = 0;
  // Takes the counts from the front of the stream; the sequence reader then goes on from there, so
  // the order of the two calls matters.
  ASSERT_EQ(ReadSequenceCounts(in, n, length, ui), 0);
  ASSERT_EQ(n, 7);
  ASSERT_EQ(length, 123);
  AlignedSequences data;
  ASSERT_TRUE(data.Allocate(n, length));
  // Starts as true so that the check below proves the reader recognised the letters as protein.
  bool nucleotide = true;
  CCalculDistances calc(ui, 1);
  ASSERT_EQ(calc.ReadPhylipSequences(in, data, n, length, nucleotide, kModelJukesCantor, false), 0);
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_FALSE(nucleotide);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(data.names[i], rows[static_cast<std::size_t>(i - 1)].first);
    // Sites are numbered from 1 in the read data too, so the character at index 0 is no site and
    // is dropped before comparing.
    EXPECT_EQ(data.sequences[i].substr(1), rows[static_cast<std::size_t>(i - 1)].second);
  }
}

// One state passes through all the steps, and the settings changed in one step hold for the next
// ones. The report is cleared where an earlier message could be mistaken for a new one.
TEST(OutputFiles, OpeningAndWritingFailures) {
  TempFolder folder;
  AlignmentContext context;
  AlignmentState state(context);
  Load(state, {{"a", "AC"}});

  context.settings.output_phylip = false;
  EXPECT_FALSE(open_output_files(state, "x."));
  EXPECT_EQ(state.report.engine_message, "You must select an alignment output format.");
  EXPECT_EQ(state.report.engine_status, kStatusError);

  state.report.Clear();
  context.settings.output_phylip = true;
  // The folder is absent, so the file cannot be made in it.
  context.settings.outfile = folder.Path("no-such-folder/out.phy");
  EXPECT_FALSE(open_output_files(state, "x."));
  EXPECT_EQ(state.report.engine_message, "Cannot open output file " + context.settings.outfile);

  state.report.Clear();
  EXPECT_FALSE(open_output_named(state, "").has_value());
  EXPECT_EQ(state.report.engine_message, "Bad output file ");
  EXPECT_EQ(state.report.engine_status, kStatusError);

  // Without outfile the file is the stem followed by "phy"; one equal to the input is warned about.
  state.report.Clear();
  context.settings.outfile.clear();
  // The stem "in." and "phy" give this very path. That is a warning and not an error, so opening
  // still succeeds.
  context.settings.infile = folder.Path("in.phy");
  ASSERT_TRUE(open_output_files(state, folder.Path("in.")));
  EXPECT_EQ(state.phylip_output->path, folder.Path("in.phy"));
  EXPECT_EQ(state.report.engine_message, "Output file name is the same as input file.");
  EXPECT_EQ(state.report.engine_status, kStatusWarning);
  std::string name;
  // The same stem with another ending; the name that was chosen comes back through the third
  // argument.
  EXPECT_TRUE(open_output_prompted(state, folder.Path("in."), name, "dnd").has_value());
  EXPECT_EQ(name, folder.Path("in.dnd"));

  // A file opened for the run is left as it was until the alignment is written.
  const std::string target = folder.Write("kept.phy", "old\n");
  context.settings.outfile = target;
  state.report.Clear();
  ASSERT_TRUE(open_output_files(state, "x."));
  EXPECT_EQ(Slurp(target), "old\n");
  write_output_files(state, 1, 1);
  EXPECT_EQ(Slurp(target), "     1      2\na                    AC\n");
  // Writing uses up the opened output, so the file has to be opened again before the next write.
  EXPECT_FALSE(state.phylip_output.has_value());

  // A write that fails is reported: here the target became a folder after it was checked.
  ASSERT_TRUE(open_output_files(state, "x."));
  // The swap must come after opening, which would otherwise meet the folder itself. The file put
  // inside lets the last check show that the failed write left the folder's contents alone.
  std::filesystem::remove(target);
  std::filesystem::create_directory(target);
  folder.Write("kept.phy/inside", "x");
  write_output_files(state, 1, 1);
  EXPECT_EQ(state.report.engine_status, kStatusError);
  EXPECT_EQ(state.report.engine_message, "Cannot write output file " + target + "\nIs a directory.");
  // The reason is also kept by itself, without the path that the message puts before it.
  EXPECT_EQ(state.output_fault, "Is a directory.");
  EXPECT_EQ(Slurp(folder.Path("kept.phy/inside")), "x");
}

}  // namespace
}  // namespace kauri::alignment
