// Reading sequence files for alignment: each format from a small file, detection, the nucleotide
// decision, the refusals, and the files that must be read whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "AlignmentTestUtil.h"
#include "alignment/SequenceReaders.h"
#include "tests/Sanitizers.h"

namespace kauri::alignment {
namespace {

using test::Letters;
using test::TempFolder;

// The message is compared as a whole, so the three leading blanks and the line break belong to it.
const std::string kFormatError = "   Check your data file.\nPossibly incorrect data format.";
const std::string kPirMarker = "PIR format sequence end marker '*'\nmissing for one or more sequences.";

// One input file and what a successful read leaves behind. `names`, `letters` and `titles` count
// from 0, while the sequences in the state count from 1.
struct ReadCase {
  const char* label;
  std::string text;
  int result;
  SequenceFormat format;
  bool is_dna;
  std::vector<std::string> names;
  std::vector<std::string> letters;
  std::vector<std::string> titles = {};  // empty: every title empty
};

// The state works on this context and not on a copy, so the context must stay at one address and
// outlive it. Being declared first, it is destroyed last, and ReadFile keeps the whole object on
// the heap.
struct Read {
  int result = 0;
  AlignmentContext context;
  std::unique_ptr<AlignmentState> state;
};

// Writes the text to a file, names it in the settings and reads it. Each call in the same folder
// overwrites input.seq, so a result has to be judged from the returned state and not from the
// file.
std::unique_ptr<Read> ReadFile(const TempFolder& folder, const std::string& text) {
  auto r = std::make_unique<Read>();
  r->context.settings.infile = folder.Write("input.seq", text);
  r->state = std::make_unique<AlignmentState>(r->context);
  r->result = read_sequence_file(*r->state);
  return r;
}

void ExpectSequences(const ReadCase& c, const Read& r) {
  const AlignmentState& st = *r.state;
  // The checks below index by the expected count, so a wrong count has to end the helper here.
  // ASSERT returns from this function only; the caller goes on with its next case.
  ASSERT_EQ(r.result, c.result) << st.report.engine_message;
  EXPECT_EQ(st.report.engine_status, kStatusNone) << st.report.engine_message;
  EXPECT_EQ(st.input_format, c.format);
  EXPECT_EQ(r.context.is_dna, c.is_dna);
  // The reader's name width has a floor of 10, so names like "seq1" give 10 and not 4.
  std::size_t longest = 0, widest = 10;
  for (int i = 1; i <= c.result; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    EXPECT_EQ(st.sequences.seq_names[i], c.names[k]) << i;
    EXPECT_EQ(Letters(st, i), c.letters[k]) << i;
    EXPECT_EQ(st.sequences.seq_titles[i], c.titles.empty() ? "" : c.titles[k]) << i;
    EXPECT_EQ(st.sequences.output_order[i], i);
    const auto& codes = st.sequences.seq_codes[i];
    // A sequence takes two places more than its letters: one in front, which makes positions count
    // from 1, and the end code behind.
    ASSERT_EQ(codes.size(), c.letters[k].size() + 2);
    EXPECT_EQ(codes.back(), sequence_end_code);
    for (std::size_t p = 0; p < c.letters[k].size(); ++p)
      if (c.letters[k][p] == '-') {
        // Gaps that were read from the file must carry the input code, which is distinct from
        // inserted_gap_code.
        EXPECT_EQ(codes[p + 1], input_gap_code);
      }
    longest = std::max(longest, c.letters[k].size());
    widest = std::max(widest, c.names[k].size());
  }
  // The room for an alignment is twice the longest sequence: 14 letters give 28.
  EXPECT_EQ(st.max_alignment_length, static_cast<int>(2 * longest));
  EXPECT_EQ(st.longest_name, static_cast<int>(widest));
}

TEST(ReadSequenceFile, EachFormat) {
  using F = SequenceFormat;
  // The formats treat the same marks differently. A dot is dropped in ALN but is a gap in MSF and
  // RSF, and MSF also takes '~' as a gap and a '*' as X. In the EMBL case the line ending in ".."
  // yields no residues, while the letters before "//" on the same line count. A GDE offset becomes
  // leading gaps, so prot2(3) with MNPQ reads as ---MNPQ. Names are cut to 30 characters: the 26
  // letters and 0123 remain.
  const std::vector<ReadCase> cases = {
      {"EMBL/Swiss-Prot",
       "ID   SEQ1       standard; PRT; 12 AA.\nDE   first\nSQ   SEQUENCE 12 AA;\n     ACDEFGHIKL MN\n//\n"
       "ID   SEQ2 standard;\nFT   HELIX\nSQ   SEQUENCE\n     acdefg 6\n     hik       ..\n     LMN//\n",
       2, F::Embl, false, {"SEQ1", "SEQ2"}, {"ACDEFGHIKLMN", "ACDEFGLMN"}},
      {"EMBL entry ended by a blank line", "ID   A\nSQ\nACDE\n\nKLMN\n//\nID   B\nSQ\nWWW\n", 2, F::Embl, false,
       {"A", "B"}, {"ACDE", "WWW"}},
      {"PIR", ">P1;my seq\nglobin, human\nACDEF GHIK\nLMN*\n>P1;second\ntitle two\nMNPQ RSTV*\n", 2, F::Pir, false,
       {"my_seq", "second"}, {"ACDEFGHIKLMN", "MNPQRSTV"}, {"globin, human", "title two"}},
      {"Pearson, descriptions dropped, CRLF", ">seq1 a description here\r\nACGTACGTAC\r\nGTAC\r\n>seq2\r\nacgtacgtnn\r\n",
       2, F::Pearson, true, {"seq1", "seq2"}, {"ACGTACGTACGTAC", "ACGTACGTNN"}},
      {"GDE protein entries, a text entry between", "%prot1\nACDEF\nGHIK\n\"text entry\nSS_ HHHH\n%prot2(3)\nMNPQ\n", 2,
       F::Gde, false, {"prot1", "prot2"}, {"ACDEFGHIK", "---MNPQ"}},
      {"GDE nucleotide entry with an offset", "#seq1(5)\nACGT\n#seq2\nACGTAC\n", 2, F::Gde, true, {"seq1", "seq2"},
       {"-----ACGT", "ACGTAC"}},
      // Only a first line "#mega" alone heads a file of another format.
      {"GDE entries named mega1 and mega", "#mega1\nACGT\n#mega\nACGA\n", 2, F::Gde, true, {"mega1", "mega"},
       {"ACGT", "ACGA"}},
      {"a GDE entry mega with an offset", "#mega(2)\nACGT\n#b\nACGTAC\n", 2, F::Gde, true, {"mega", "b"},
       {"--ACGT", "ACGTAC"}},
      {"ALN with numbers and a consensus line",
       "ALN W (1.83) multiple sequence alignment\n\nseq1      ACDEFGHIKL 10\nseq2      ACDEF.HIKL 10\n"
       "          ***** ****\n\nseq1      MNPQ\nseq2      MN-Q\n\n",
       2, F::Aln, false, {"seq1", "seq2"}, {"ACDEFGHIKLMNPQ", "ACDEFHIKLMN-Q"}},
      {"Pileup/MSF",
       "PileUp\n\n MSF: 14  Type: P  Check: 1234 ..\n\n Name: seq1 Len: 14\n Name: seq2 Len: 14\n\n//\n\n"
       "seq1  ACDEFGHIKL\nseq2  ACDEF.HIK~\n\n   11\nseq1  MNP*\nseq2  MN-Q\n\n",
       2, F::Msf, false, {"seq1", "seq2"}, {"ACDEFGHIKLMNPX", "ACDEF-HIK-MN-Q"}},
      {"RSF", "!!RICH_SEQUENCE 1.0\n..\n{\nname  seq1\ndescrip  something\nsequence\nACDEF..GHI\nKL\n}\n"
              "{\nname seq2\nsequence\nMNPQ}\n",
       2, F::Rsf, false, {"seq1", "seq2"}, {"ACDEF--GHIKL", "MNPQ"}},
      {"letters kept, J, O, digits, blanks and * dropped", ">p\nac dJe1O2*uXbz\n", 1, F::Pearson, false, {"p"},
       {"ACDEUXBZ"}},
      {"a name of more than 30 characters is cut", ">abcdefghijklmnopqrstuvwxyz0123456789 d\nAC\n", 1, F::Pearson,
       true, {"abcdefghijklmnopqrstuvwxyz0123"}, {"AC"}},
      // Files that must be read whole.
      {"ALN whose first block starts right after the header", "ALN\nseq1 ACGT\nseq2 ACGA\n\nseq1 TTTT\nseq2 GGGG\n", 2,
       F::Aln, true, {"seq1", "seq2"}, {"ACGTTTTT", "ACGAGGGG"}},
      {"ALN with blank lines before its header", "\n  \nALN x\n\nseq1 ACGT\nseq2 ACGA\n\n", 2, F::Aln, true,
       {"seq1", "seq2"}, {"ACGT", "ACGA"}},
      {"ALN of one block without a blank line after it", "ALN\n\nseq1 ACGT\nseq2 ACGA", 2, F::Aln, true,
       {"seq1", "seq2"}, {"ACGT", "ACGA"}},
      {"MSF of one block without a blank line after it", "PileUp\n\n MSF: 4 ..\n\n//\n\nseq1 ACGT\nseq2 ACGA", 2,
       F::Msf, true, {"seq1", "seq2"}, {"ACGT", "ACGA"}},
      {"a header longer than 512 characters", ">seq1 " + std::string(600, 'w') + "\nACGT\n>seq2\nACGA\n", 2,
       F::Pearson, true, {"seq1", "seq2"}, {"ACGT", "ACGA"}},
      {"a residue line longer than 512 characters", ">seq1\n" + std::string(1500, 'K') + "\n", 1, F::Pearson, false,
       {"seq1"}, {std::string(1500, 'K')}},
  };
  TempFolder folder;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = ReadFile(folder, c.text);
    ExpectSequences(c, *r);
  }
}

// ALN files as other programs write them: a header in the writer's own words, then blocks of
// "name residues [count]" lines, each block ended by a blank or a conservation line. They are
// recognised by that layout after every other rule, and read as files headed "ALN" are.
TEST(ReadSequenceFile, AlnFilesOfOtherWriters) {
  using F = SequenceFormat;
  // The last of several blocks may be ended by the file itself, since the blocks before it have
  // already shown the layout. Dots are dropped after the lines were found to match in width:
  // MKV..LAG and MKVWWLAG are both 8 columns wide, but the sequences end up with 7 and 9 letters
  // once W is added.
  const std::vector<ReadCase> accepted = {
      {"a version in brackets, counts and conservation lines",
       "MYALIGNER X (1.83) multiple sequence alignment\n\n\n"
       "Agathis_1      MKVLAAGIVG 10\nWollemia       MKVLA-GIVG 9\n               ***** ****\n\n"
       "Agathis_1      LLTEHKRD 18\nWollemia       LLSEHKRD 17\n               ** *****\n",
       2, F::Aln, false, {"Agathis_1", "Wollemia"}, {"MKVLAAGIVGLLTEHKRD", "MKVLA-GIVGLLSEHKRD"}},
      {"a bare version, blocks ended by blank lines",
       "MYALIGNER 2.1 multiple sequence alignment\n\nseq1 ACGTACGTAC\nseq2 ACGTTCGTAC\nseq3 ACG--CGTAC\n\n"
       "seq1 GGCC\nseq2 GGCA\nseq3 GGCC\n\n",
       3, F::Aln, true, {"seq1", "seq2", "seq3"}, {"ACGTACGTACGGCC", "ACGTTCGTACGGCA", "ACG--CGTACGGCC"}},
      {"a version against the name, CRLF",
       "OTHERTOOL(3.8) multiple sequence alignment\r\n\r\nalpha    MKVLW\r\nbeta     MRVLF\r\n         *:**.\r\n"
       "\r\nalpha    GIVG\r\nbeta     GIAG\r\n         **.*\r\n",
       2, F::Aln, false, {"alpha", "beta"}, {"MKVLWGIVG", "MRVLFGIAG"}},
      {"the format named first, lower case, the last line without its line end",
       "MYFORMAT format alignment by OTHERTOOL (v7.505)\n\nx1  acgtac 6\nx2  acg-ac 5\n    *** **\n"
       "x1  gt 8\nx2  gt 7\n    **",
       2, F::Aln, true, {"x1", "x2"}, {"ACGTACGT", "ACG-ACGT"}},
      {"the format in capitals, dots dropped as in any ALN file",
       "MYFORMAT FORMAT for OTHERTOOL Version_13\n\n\nP1 MKV..LAG\nP2 MKVWWLAG\n          \nP1 W\nP2 W\n\n", 2,
       F::Aln, false, {"P1", "P2"}, {"MKVLAGW", "MKVWWLAGW"}},
      {"one word alone after blank lines, one block", "\n  \nMYALIGNER\n\nseqA ACGTTGCA\nseqB ACGTTGCC\n\n", 2,
       F::Aln, true, {"seqA", "seqB"}, {"ACGTTGCA", "ACGTTGCC"}},
      {"the last of two blocks ended by the file, its blank conservation line dropped",
       "MYALIGNER 2.1 multiple sequence alignment\n\na ACGT\nb ACGA\n    ** *\n\na GG\nb GC", 2, F::Aln, true,
       {"a", "b"}, {"ACGTGG", "ACGAGC"}},
      {"three blocks of two lengths, gaps and counts",
       "MYALIGNER 2.1 multiple sequence alignment\n\na ACGT-C 5\nb AC.TAC 5\n\na GGCCAA 11\nb GGC--A 9\n\n"
       "a TG 13\nb -G 10\n\n",
       2, F::Aln, true, {"a", "b"}, {"ACGT-CGGCCAATG", "ACTACGGC--A-G"}},
  };
  TempFolder folder;
  for (const ReadCase& c : accepted) {
    SCOPED_TRACE(c.label);
    const auto r = ReadFile(folder, c.text);
    ExpectSequences(c, *r);
  }

  // Each text breaks one part of the layout. A single block needs an end of its own here, although
  // a file headed "ALN" is read without it. Block lines must be equally wide, which turns away the
  // notes: "distances" has 9 letters and "matrices" 8. Names must return in the same order in each
  // block, and a first line of numbers is no header.
  const struct {
    const char* label;
    std::string text;
  } refused[] = {
      {"PHYLIP, interleaved", " 2 14\nseq1 ACGTACGTAC\nseq2 ACGTTCGTAC\n\nGGCC\nGGCA\n"},
      {"PHYLIP, a blank line after its counts", "2 10\n\nseq1 ACGTACGTAC\nseq2 ACGTTCGTAC\n\n"},
      {"a first line of two numbers before an ALN layout", " 2 4\n\nseqs\n\na ACGT\nb ACGA\n\n"},
      {"a letter", "Dear reader,\n\nthis is a letter\nwritten in plain words.\n\nYours\n"},
      {"a list of counts", "Notes\n\nmilk 2\neggs 12\n\n"},
      {"one block with no end", "MYALIGNER 2.1 multiple sequence alignment\n\nseq1 ACGT\nseq2 ACGA"},
      {"a last block one line short at the end", "MYALIGNER\n\na ACGT\nb ACGA\n\na ACGT"},
      {"names that change", "MYALIGNER\n\na ACGT\nb ACGA\n\na ACGT\nc ACGA\n\n"},
      {"names in another order", "MYALIGNER\n\na ACGT\nb ACGA\n\nb ACGT\na ACGA\n\n"},
      {"a block one line short", "MYALIGNER\n\na ACGT\nb ACGA\n\na ACGT\n\n"},
      {"a word that is not residues", "MYALIGNER\n\na ACGT\nb AC2T\n\n"},
      {"a fourth word", "MYALIGNER\n\na ACGT 4 x\nb ACGA 4 x\n\n"},
      {"a count that is not a number", "MYALIGNER\n\na ACGT four\nb ACGA four\n\n"},
      {"a name line without residues", "MYALIGNER\n\na\nb\n\n"},
      {"a header that is no word", "(MYALIGNER)\n\na ACGT\nb ACGA\n\n"},
      {"blocks right after the header", "MYALIGNER\na ACGT\nb ACGA\n\n"},
      // Notes whose words are all residue letters: the lines of a block have no common length.
      {"notes of one block", "Kauri example data\n\nsample.phy distances\nother.phy matrices\n\n"},
      {"notes of two blocks",
       "Kauri example data\n\nsample.phy distances\nother.phy distances\n\nsample.phy trees\nother.phy matrices\n\n"},
      {"a block of residue words one column short", "MYALIGNER\n\na ACGT 4\nb ACG 3\n\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    const auto r = ReadFile(folder, c.text);
    // An unrecognised file gives 0 without an error status, so the caller has to look at the
    // format to tell this from a refusal with a message.
    EXPECT_EQ(r->result, 0);
    EXPECT_EQ(r->state->input_format, F::Unknown);
    EXPECT_EQ(r->state->report.engine_status, kStatusNone);
  }
}

// The name of an EMBL entry is the first word of its ID line; current entries end it with ';'.
TEST(ReadSequenceFile, EmblNames) {
  // A ';' at the end of the first word is dropped, but one inside it becomes '_', so "A;B;" gives
  // A_B. The cut to 30 characters applies here as well: 32 times k leaves 30.
  const std::pair<std::string, std::string> rows[] = {
      {"ID   L48662; SV 1; linear; genomic DNA; STD; PLN; 1200 BP.", "L48662"},
      {"ID   AB000263 standard; RNA; PRI; 368 BP.", "AB000263"},
      {"ID   CYC_HUMAN               Reviewed;         105 AA.", "CYC_HUMAN"},
      {"ID   A;B; SV 1; linear", "A_B"},
      {"ID   " + std::string(32, 'k') + "; SV 1", std::string(30, 'k')},
  };
  TempFolder folder;
  for (const auto& [id, name] : rows) {
    SCOPED_TRACE(id);
    const auto r = ReadFile(folder, id + "\r\nSQ   Sequence 4 BP;\n     acgt 4\n//\n");
    ASSERT_EQ(r->result, 1) << r->state->report.engine_message;
    EXPECT_EQ(r->state->sequences.seq_names[1], name);
  }
}

TEST(ReadSequenceFile, NucleotideDecisionFromTheFirstSequence) {
  // The limit is 85 percent of the letters: 16 of 20 is 80 percent and means protein, 17 of 20 is
  // just enough, and 84 and 85 of 100 lie on either side. N and U count as nucleotides. A sequence
  // of gaps alone has no letters to judge and means protein.
  const std::vector<std::pair<std::string, bool>> rows = {
      {"ACGTACGTACGTACGTEFKL", false},    // 16 of 20
      {"ACGTACGTACGTACGTAEFK---", true},  // 17 of 20 is enough; gaps are not counted
      {std::string(84, 'A') + std::string(16, 'E'), false},
      {std::string(85, 'T') + std::string(15, 'E'), true},
      {"NNNNNNNNNNACGU", true},
      {"----", false},
  };
  TempFolder folder;
  for (const auto& [first, dna] : rows) {
    SCOPED_TRACE(first);
    // The second sequence is pure nucleotide, so counting both together would turn the first row
    // around: 16 + 12 of 20 + 12 letters is 87.5 percent.
    const auto r = ReadFile(folder, ">a\n" + first + "\n>b\nACGTACGTACGT\n");
    // The row "----" also gives 2, so a sequence made of gaps alone is not refused as one without
    // residues.
    ASSERT_EQ(r->result, 2);
    EXPECT_EQ(r->context.is_dna, dna);
  }
}

// The outcome of a read that mostly fails. A result of 0 goes with an error and its message, or
// with no status and an empty message when the reader finds nothing it can name.
struct RefusalCase {
  const char* label;
  std::string text;
  int result;
  int status;
  std::string message;
};

TEST(ReadSequenceFile, Refusals) {
  // Of two clashing pairs, the one whose first member comes earliest is reported: x at 1 and 4 is
  // named before the long names at 2 and 3. An offset may be as large as the file in bytes but no
  // larger: "%a(10)", "AC" and their two line ends make 10 bytes, so 10 passes. The test on the
  // offset also keeps a short file from asking for 2000000000 gaps.
  const std::vector<RefusalCase> cases = {
      {"NEXUS", "#NEXUS\nbegin data;\n", 0, kStatusError, "Cannot read nexus format."},
      {"nexus in lower case", "#nexus\n", 0, kStatusError, "Cannot read nexus format."},
      {"MEGA",
       "#mega\n!Title two globins;\n!Format DataType=Protein;\n\n#HBA_HUMAN\nVLSPADKTNVKAAWGKVGAHAGEYGAEALERMF\n"
       "#HBB_HUMAN\nVHLTPEEKSAVTALWGKVNVDEVGGEALGRLL\n",
       0, kStatusError, "Cannot read mega format."},
      {"MEGA in capitals, CR LF", "#MEGA\r\n!Title two globins;\r\n#a\r\nACGT\r\n#b\r\nAC..\r\n", 0, kStatusError,
       "Cannot read mega format."},
      {"MEGA after a blank line, blanks after it", "\n#Mega  \n#a\nACGT\n#b\nAC..\n", 0, kStatusError,
       "Cannot read mega format."},
      {"unknown format: nothing said here", "hello world\nACGT\n", 0, kStatusNone, ""},
      {"empty file", "\n\n", 0, kStatusNone, ""},
      {"PIR entry without '*' before the next", ">P1;a\nt\nACDE\n>P1;b\nt\nKLM*\n", 0, kStatusError, kPirMarker},
      {"last PIR entry without '*'", ">P1;a\nt\nACDE*\n>P1;b\nt\nKLM\n", 0, kStatusError, kPirMarker},
      {"entry without residues", ">a\n\n>b\nACGT\n", 0, kStatusError, kFormatError},
      {"RSF entry without its name line", "!!RICH_SEQUENCE\n..\n{\nsequence\nAC\n}\n", 0, kStatusError, kFormatError},
      {"MSF without its // line", "PileUp\n\nseq1 ACGT\n", 0, kStatusNone, ""},
      {"an empty name", ">  \nACGT\n>b\nACGT\n", 0, kStatusError, "Sequence 1 has no name."},
      {"blanks turned to '_' meet an equal name", ">P1;seq 1\nt\nAC*\n>P1;seq_1\nt\nAC*\n", 0, kStatusError,
       "Multiple sequences found with same name, seq_1 (first 30 chars are significant)."},
      {"names equal in their first 30 characters",
       ">x\nAC\n>abcdefghijklmnopqrstuvwxyz0123456789\nAC\n>abcdefghijklmnopqrstuvwxyz0123xyz\nAC\n>x\nAC\n", 0,
       kStatusError, "Multiple sequences found with same name, x (first 30 chars are significant)."},
      {"an offset larger than the file", "%a(2000000000)\nAC\n", 0, kStatusError,
       "The offset 2000000000 of sequence a is larger than the file."},
      {"an offset the size of the file", "%a(10)\nAC\n", 1, kStatusNone, ""},
  };
  TempFolder folder;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = ReadFile(folder, c.text);
    EXPECT_EQ(r->result, c.result);
    EXPECT_EQ(r->state->report.engine_status, c.status);
    EXPECT_EQ(r->state->report.engine_message, c.message);
  }

  AlignmentContext context;
  context.settings.infile = folder.Path("absent.fasta");
  AlignmentState state(context);
  // The reader adds its message to what the report already holds, so the expected text begins with
  // this one.
  state.report.engine_message = "earlier. ";
  // -1 means that the file could not be opened; a file that was opened but gave no usable
  // sequences returns 0.
  EXPECT_EQ(read_sequence_file(state), -1);
  EXPECT_EQ(state.report.engine_status, kStatusError);
  EXPECT_EQ(state.report.engine_message, "earlier. Could not open sequence file " + context.settings.infile);

  // A folder, a FIFO without a writer and a device cannot be opened either, at once; the message
  // says what they are.
  std::filesystem::create_directory(folder.Path("sub"));
  ASSERT_EQ(mkfifo(folder.Path("pipe").c_str(), 0600), 0);
  const std::pair<std::string, std::string> targets[] = {{folder.Path("sub"), "Is a directory."},
                                                         {folder.Path("pipe"), "Is a FIFO, not a regular file."},
                                                         {"/dev/zero", "Is a device, not a regular file."}};
  for (const auto& [path, what] : targets) {
    SCOPED_TRACE(path);
    // Messages are added up in the report, so each target needs a fresh state for its text to be
    // compared whole.
    AlignmentContext other;
    other.settings.infile = path;
    AlignmentState read(other);
    EXPECT_EQ(read_sequence_file(read), -1);
    // The cause follows on a line of its own; for the absent file above no such line is added.
    EXPECT_EQ(read.report.engine_message, "Could not open sequence file " + path + "\n" + what);
  }
}

// A name holding a NUL or another control byte is refused in every format, with the sequence
// named, so that no such byte reaches the PHYLIP output. Blanks, tabs and line ends in a name
// are not refused: they become '_' as always.
TEST(ReadSequenceFile, NamesWithControlBytesAreRefused) {
  using namespace std::string_literals;
  // Literals are split after codes such as \x01 because a hex escape takes in all hex digits that
  // follow, and the "ad" after it would become part of the number. The s suffix on the Pearson
  // text keeps its full length; without it the string would end at the NUL. The first name is good
  // in each text, so the number 2 in the message shows that the faulty entry itself was found.
  const struct {
    const char* label;
    std::string text;
    // A control byte appears as a backslash, x and two hex digits, so the message itself holds no
    // such byte.
    std::string shown;  // the second name as the message shows it
  } cases[] = {
      {"EMBL/Swiss-Prot", "ID   ok\nSQ\nACDE\n//\nID   b\x01" "ad\nSQ\nACDE\n//\n", "b\\x01ad"},
      {"PIR", ">P1;ok\nt\nACDE*\n>P1;b\x1b[31mad\nt\nACDE*\n", "b\\x1b[31mad"},
      {"Pearson", ">ok\nACDE\n>b\0ad\nACDE\n"s, "b\\x00ad"},
      {"GDE", "%ok\nACDE\n%b\x7f" "ad\nACDE\n", "b\\x7fad"},
      {"ALN", "ALN\n\nok     ACDE\nb\x02" "ad   ACDE\n\n", "b\\x02ad"},
      {"Pileup/MSF", "PileUp\n\n MSF: 4 ..\n\n//\n\nok    ACDE\nb\x1f" "ad  ACDE\n\n", "b\\x1fad"},
      {"RSF", "!!RICH_SEQUENCE\n..\n{\nname ok\nsequence\nACDE\n}\n{\nname b\x08" "ad\nsequence\nACDE\n}\n",
       "b\\x08ad"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = ReadFile(folder, c.text);
    EXPECT_EQ(r->result, 0);
    EXPECT_EQ(r->state->report.engine_status, kStatusError);
    EXPECT_EQ(r->state->report.engine_message,
              "The name of sequence 2, \"" + c.shown + "\", holds a control character.");
  }
  // White space inside a name is no refusal.
  const auto r = ReadFile(folder, "%a\tb\vc\fd\nACDE\n");
  // Tab, vertical tab and form feed are control bytes too, but as white space they are turned into
  // '_' and the name is accepted.
  ASSERT_EQ(r->result, 1) << r->state->report.engine_message;
  EXPECT_EQ(r->state->sequences.seq_names[1], "a_b_c_d");
}

TEST(ReadSequenceFile, ANewReadReplacesTheLoadedSet) {
  TempFolder folder;
  AlignmentContext context;
  AlignmentState state(context);
  // The state was made before the path was set, and it still reads this file: the settings are
  // looked up in the context at the time of the read.
  context.settings.infile = folder.Write("three.fa", ">a\nAC\n>b\nAG\n>c\nAT\n");
  ASSERT_EQ(read_sequence_file(state), 3);
  context.settings.infile = folder.Write("bad.fa", ">a\nAC\n>\nAG\n");
  // The second name is empty, so the read is refused.
  EXPECT_EQ(read_sequence_file(state), 0);
  // The three sequences loaded before are gone even though this read failed: the set already has
  // the size of the new file.
  EXPECT_EQ(state.sequences.allocated, 2);
  // Without this the message of the refused read would still be in the report, since the reader
  // does not empty it.
  state.report.Clear();
  context.settings.infile = folder.Write("one.fa", ">z\nKLMN\n");
  ASSERT_EQ(read_sequence_file(state), 1);
  EXPECT_EQ(state.sequences.allocated, 1);
  // Slot 0 is unused because sequences count from 1, so one sequence needs two elements.
  EXPECT_EQ(state.sequences.seq_names.size(), 2u);
  EXPECT_EQ(Letters(state, 1), "KLMN");
  // The decision is made anew with each read: AC had set nucleotide, and KLMN has to take it back.
  EXPECT_FALSE(context.is_dna);
}

TEST(DetectSequenceFormat, FirstLineDecides) {
  using F = SequenceFormat;
  struct Row {
    std::string text;
    F format;
    int dna;  // -1: unchanged
  };
  // Lines of numbers or conservation marks before an ALN header are skipped. Upper-casing reaches
  // seven characters: "ab.msf:" fits and becomes "AB.MSF:", but of "abcd.msf:" just "abcd.ms" is
  // changed, which leaves "MSf:" and no match. In the same way "!!NA_multiple" keeps its small
  // letters from the eighth character on.
  const std::vector<Row> rows = {
      {"ID   x\n", F::Embl, -1},
      {"id   x\n", F::Embl, -1},
      {"\n 10 20\n **::\naln x\n", F::Aln, -1},
      {"PileUp\n", F::Msf, -1},
      {"!!AA_MULTIPLE_ALIGNMENT 1.0\n", F::Msf, 0},
      {"!!NA_MULTIPLE_ALIGNMENT 1.0\n", F::Msf, 1},
      {"!!na_MULTIPLE_ALIGNMENT 1.0\n", F::Msf, 1},  // the first seven characters are upper-cased
      {"!!NA_multiple_ALIGNMENT 1.0\n", F::Unknown, -1},
      {" seqs.msf  MSF: 14  Type: P  Check: 1 ..  \r\n", F::Msf, -1},
      // Only the first seven characters are upper-cased, and what follows the last visible one is
      // not the end that ".." is looked for at.
      {"ab.msf: 4 ..\x01 \x7f\n", F::Msf, -1},
      {"abcd.msf: 4 ..\n", F::Unknown, -1},
      {"!!RICH_SEQUENCE 1.0\n", F::Rsf, -1},
      {"#NEXUS\n", F::Nexus, -1},
      {"#mega\n", F::Mega, -1},
      {"#MeGa\r\n", F::Mega, -1},
      {"#megan\n", F::Gde, 1},
      {">P1;x\n", F::Pir, -1},
      {">x\n", F::Pearson, -1},
      {"%x\n", F::Gde, 0},
      {"#x\n", F::Gde, 1},
      {"\"text\n", F::Gde, -1},
      {"MULTIPLE ALIGNMENT\n", F::Unknown, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    AlignmentContext context;
    // Starting with true separates the outcomes: a 0 has to change the flag, while 1 and -1 both
    // leave it true.
    context.is_dna = true;
    AlignmentState state(context);
    const SequenceText text(row.text);
    EXPECT_EQ(detect_sequence_format(text, state).format, row.format);
    // Detection alone may settle the sequence type, before a residue is read, and it writes that
    // straight to the context.
    EXPECT_EQ(context.is_dna, row.dna != 0);
  }
  EXPECT_EQ(sequence_format_name(F::Msf), "Pileup/MSF");
  EXPECT_EQ(sequence_format_name(F::Unknown), "unknown");
}

TEST(DetectSequenceFormat, AlnBlankLines) {
  // Annotation lines that begin with "!" count as blank in an ALN file, as do conservation lines;
  // a line that begins with a name does not.
  EXPECT_TRUE(is_aln_blank_line("!SS_seq1 HHHH"));
  EXPECT_TRUE(is_aln_blank_line("   ** : ."));
  EXPECT_FALSE(is_aln_blank_line("seq1 ACGT"));
}

// Memory runs out while a sequence is read: the read is refused with a message and the program
// goes on. The address space is limited in a child process, so the test process keeps its own.
TEST(ReadSequenceFileDeathTest, RunningOutOfMemoryIsReported) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  TempFolder folder;
  // The file is written before the limit is set. Its 16 MiB are four times the 4 MiB of room the
  // child gets, so holding its bytes must fail.
  const std::string path = folder.Write("large.fasta", ">a\n" + std::string(16u << 20, 'A') + "\n");
  // The child reports through its exit code, as expectations that fail there would not reach this
  // process: 0 stands for a refusal with the right status and message. std::_Exit leaves at once,
  // without running destructors or exit handlers while memory is short.
  EXPECT_EXIT(
      {
        testing::LimitAddressSpaceToUsePlus(4u << 20);
        AlignmentContext context;
        context.settings.infile = path;
        AlignmentState state(context);
        const int result = read_sequence_file(state);
        std::_Exit(result == 0 && state.report.engine_status == kStatusError &&
                           state.report.engine_message == "Insufficient memory capacity."
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The bytes of a file are held once: 64 MiB of zeros, read in an address space that has room for
// them once but not twice, reach the reader's verdict (no sequences) instead of running out.
TEST(ReadSequenceFileDeathTest, TheBytesAreHeldOnce) {
  KAURI_SKIP_WHEN_ADDRESS_SPACE_IS_LIMITED();
  TempFolder folder;
  // The file is created empty and then stretched, which fills it with zeros without building 64
  // MiB of text in this process.
  const std::string path = folder.Write("zeros", "");
  std::filesystem::resize_file(path, 64u << 20);
  // The room of 96 MiB lies between one copy, 64 MiB, and two, 128 MiB. Both running out of memory
  // and finding no sequences return 0, so the empty message is what tells them apart.
  EXPECT_EXIT(
      {
        testing::LimitAddressSpaceToUsePlus(96u << 20);
        AlignmentContext context;
        context.settings.infile = path;
        AlignmentState state(context);
        const int result = read_sequence_file(state);
        std::_Exit(result == 0 && state.report.engine_message.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kauri::alignment
