/*
 * Feeds PHYLIP texts held in strings to the sequence reader and checks the return code, the
 * messages shown, the choice between nucleotides and proteins, and the names and sites kept. The
 * main test walks a table of inputs, and a second one sweeps generated mixes of letters against a
 * formula worked out in the test. Each reading has its own RecordingUi and goes through ReadText,
 * which parses the counts, allocates the buffers and then calls the reader. The last two tests
 * cover distance matrices given in place of sequences and the release of the buffers.
 */
#include <gtest/gtest.h>

#include "SequenceTestUtil.h"

namespace kauri {
namespace {

using test::ReadText;

// Messages are compared character for character, line break included, so a new wording in the
// reader has to be repeated here. The table expects this one for two faults of the first block: a
// name that runs past 20 characters without a blank or tab, and a file that ends before a name is
// closed.
const std::string kSeparator =
    "Incorrect Phylip format. Object names and sequences\nmust be separated by at least one space.";
const std::string kUT =
    "Sequence file contains ambiguous characters U and T !\nKauri cannot decide whether this file contains DNA or "
    "RNA sequences.";
const std::string kHeader =
    "Incorrect Phylip format. The first line must give the number of objects (at least 1) and the number of sites.";

// One row of the table. The lists here count from 0 while the reader's buffers count from 1, hence
// the shifts in the loop below. When result is not 0, nucleotide is not compared and the two lists
// stay empty. A successful row with no sequences, as for a matrix, has just its names checked.
struct ReaderCase {
  const char* label;
  std::string text;
  int model;
  bool quiet;
  int result;
  bool nucleotide;
  std::vector<std::string> names;      // expected on success
  std::vector<std::string> sequences;  // expected on success (sites 1..length)
  std::vector<RecordedMessage> messages;
};

// In the table a Stop message goes with result -1 and a Warn message with result 0, where reading
// went on. The loop compares text and icon; the buttons just complete the record.
RecordedMessage Stop(std::string text) { return {std::move(text), MessageIcon::Stop, MessageButtons::Ok}; }
RecordedMessage Warn(std::string text) { return {std::move(text), MessageIcon::Exclamation, MessageButtons::Ok}; }

TEST(ReadPhylipSequences, TableOfInputs) {
  constexpr int U = kModelUncorrected, JC = kModelJukesCantor, K2 = kModelKimura2p;
  // The limit for ambiguity codes counts both sequences together. In the row at exactly a tenth,
  // RR stands beside 8 bases in a and 10 in b: 2 codes among 20 letters other than N, so
  // nucleotides. One more code in place of a base gives 3 of 20, and the same layout is read as
  // proteins. Rows that differ only in the model show which faults the uncorrected model turns
  // into warnings and which stop it too.
  const std::vector<ReaderCase> cases = {
      {"sequential", "2 4\nalpha ACGT\nbeta  ACGA\n", JC, false, 0, true, {"alpha", "beta"}, {"ACGT", "ACGA"}, {}},
      {"interleaved, empty line between blocks", "2 8\na ACGT\nb ACGA\n\n TTTT\nGGGG\n", JC, false, 0, true,
       {"a", "b"}, {"ACGTTTTT", "ACGAGGGG"}, {}},
      {"CRLF line ends", "2 8\r\na ACGT\r\nb ACGA\r\n\r\nTTTT\r\nGGGG\r\n", JC, false, 0, true, {"a", "b"},
       {"ACGTTTTT", "ACGAGGGG"}, {}},
      {"blanks inside sequences, lower case kept", "2 8\na acgt ACGT\nb ACGA acga\n", JC, false, 0, true, {"a", "b"},
       {"acgtACGT", "ACGAacga"}, {}},
      {"tab after the name", "2 4\na\tACGT\nb\t\tACGA\n", JC, false, 0, true, {"a", "b"}, {"ACGT", "ACGA"}, {}},
      {"20-character name then a blank", "2 2\nabcdefghijklmnopqrst AC\nb AG\n", JC, false, 0, true,
       {"abcdefghijklmnopqrst", "b"}, {"AC", "AG"}, {}},
      {"21-character name", "2 2\nabcdefghijklmnopqrstu AC\nb AG\n", JC, false, -1, true, {}, {},
       {Stop(kSeparator)}},
      {"end of file inside the first block", "2 2\na AC\nb", JC, false, -1, true, {}, {}, {Stop(kSeparator)}},
      {"empty line inside the first block joins the next name", "2 2\na AC\n\nb AG\n", JC, false, 0, true,
       {"a", "\nb"}, {"AC", "AG"}, {}},
      // Ambiguity codes in DNA: nucleotides while A, C, G, T and U make at least half of the
      // letters other than N and the other codes no more than a tenth of them; the codes are kept
      // as read (the models take them as missing bases).
      {"N and R in DNA", "2 12\na ACGNACGTACGT\nb ACRTACGTACGT\n", JC, false, 0, true, {"a", "b"},
       {"ACGNACGTACGT", "ACRTACGTACGT"}, {}},
      {"every ambiguity code, either case",
       "2 60\na BDHKMNRSVWY" + std::string(49, 'A') + "\nb acgtacgtacgn" + std::string(48, 'c') + "\n", K2, false, 0,
       true, {"a", "b"}, {"BDHKMNRSVWY" + std::string(49, 'A'), "acgtacgtacgn" + std::string(48, 'c')}, {}},
      {"gaps and missing bases not counted", "2 6\na A-N?AN\nb NT?-CN\n", K2, false, 0, true, {"a", "b"},
       {"A-N?AN", "NT?-CN"}, {}},
      {"N-padded DNA, N left out of the share", "2 10\na ANNNNNNNNC\nb GNNNNNNNNT\n", K2, false, 0, true,
       {"a", "b"}, {"ANNNNNNNNC", "GNNNNNNNNT"}, {}},
      {"codes a tenth of the letters other than N: DNA", "2 15\na RRACGTACGTNNNNN\nb ACGTACGTACNNNNn\n", K2, false,
       0, true, {"a", "b"}, {"RRACGTACGTNNNNN", "ACGTACGTACNNNNn"}, {}},
      {"codes above a tenth of the letters other than N: proteins", "2 15\na RRrCGTACGTNNNNN\nb ACGTACGTACNNNNN\n",
       JC, false, 0, false, {"a", "b"}, {"RRrCGTACGTNNNNN", "ACGTACGTACNNNNN"}, {}},
      {"a low-complexity protein of G, A, S, Y, V", "2 20\na GAGASGAGAYGAGAVGAGAG\nb GAGAGSAGAYGAGAGVAGAG\n", JC,
       false, 0, false, {"a", "b"}, {"GAGASGAGAYGAGAVGAGAG", "GAGAGSAGAYGAGAGVAGAG"}, {}},
      {"codes and fewer than half bases: proteins", "2 4\na ANNN\nb ARKT\n", JC, false, 0, false, {"a", "b"},
       {"ANNN", "ARKT"}, {}},
      {"a protein letter that is no ambiguity code", "2 4\na ACGE\nb ACGT\n", JC, false, 0, false, {"a", "b"},
       {"ACGE", "ACGT"}, {}},
      {"B refused in proteins", "2 4\na MBKL\nb MKKL\n", JC, false, -1, true, {}, {},
       {Stop("Character B is not a protein or nucleotide")}},
      {"b warned in proteins by uncorrected", "2 4\na MbKL\nb MKKL\n", U, false, 0, false, {"a", "b"},
       {"MbKL", "MKKL"}, {Warn("Character b is not a protein or nucleotide")}},
      {"T and U refused beside ambiguity codes", "2 4\na ATNN\nb AUAC\n", K2, false, -1, true, {}, {},
       {Stop(kUT)}},
      // N stands for any base: the message names the first letter that is neither a base nor N.
      {"U with codes that make proteins", "2 4\na UNNN\nb RKTS\n", U, false, -1, false, {}, {},
       {Stop("Sequence file contains ambiguous characters U (not a protein) and R (not a nucleotide).\nKauri "
             "cannot decide whether this file contains nucleotides or proteins.")}},
      {"X refused by a model other than uncorrected", "2 2\na AX\nb AC\n", JC, false, -1, true, {}, {},
       {Stop("Character X is not a protein or nucleotide")}},
      {"X and a digit warned once by uncorrected", "2 3\na AX1\nb A*C\n", U, false, 0, true, {"a", "b"},
       {"AX1", "A*C"}, {Warn("Character X is not a protein or nucleotide")}},
      {"uncorrected quiet shows nothing", "2 3\na AXU\nb ATC\n", U, true, 0, true, {"a", "b"}, {"AXU", "ATC"}, {}},
      {"T and U refused", "2 2\na AT\nb AU\n", K2, false, -1, true, {}, {}, {Stop(kUT)}},
      {"T and U warned by uncorrected", "2 2\na AT\nb AU\n", U, false, 0, true, {"a", "b"}, {"AT", "AU"},
       {Warn("The characters U and T are both present in this file !")}},
      {"U in protein data names the first protein letter", "2 4\na AEKU\nb AEKK\n", U, false, -1, false, {}, {},
       {Stop("Sequence file contains ambiguous characters U (not a protein) and E (not a nucleotide).\nKauri cannot "
             "decide whether this file contains nucleotides or proteins.")}},
      {"later line with one surplus character loses it", "2 6\na ACG\nb ACG\nTTTX\nGGG\n", JC, false, 0, true,
       {"a", "b"}, {"ACGTTT", "ACGGGG"}, {}},
      {"later line with more surplus gives it to the next object", "2 6\na ACG\nb ACG\nTTTCGGG\n", JC, false, 0,
       true, {"a", "b"}, {"ACGTTT", "ACGGGG"}, {}},
      {"early end of file in a later block, uncorrected too", "2 6\na ACG\nb ACG\nTTT\nGG", U, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The file ends before the sequences hold 6 sites.")}},
      {"first block longer than the length", "2 3\na ACGT\nb ACG\n", JC, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The sequence of a has more than 3 sites.")}},
      {"blocks out of alignment", "2 6\na ACG\nb AC\nTTT\nGGGG\n", JC, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The sequences are out of alignment at site 3 of object b.")}},
      {"square matrix with length 0", "2 0\na 0 0.5\nb 0.5\n 0\n", JC, false, 0, true, {"a", "b"}, {}, {}},
      {"square matrix, a blank after the counts", "2 0 \na 0 0.5\nb 0.5 0\n", JC, false, 0, true, {"a", "b"}, {},
       {}},
      {"square matrix, an option letter after the counts", "2 0 I\na 0 0.5\nb 0.5 0\n", JC, false, 0, true,
       {"a", "b"}, {}, {}},
      {"square matrix, name too long", "2 0\nabcdefghijklmnopqrstu 0 0.5\nb 0.5 0\n", JC, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The name of object 1 has more than 20 characters.")}},
      {"square matrix followed by blanks", "2 0\na 0 0.5\nb 0.5 0  \n                ", JC, false, 0, true,
       {"a", "b"}, {}, {}},
      {"square matrix, cut short", "2 0\na 0 0.5\nb 0.5        \n\n  ", JC, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The file ends before the matrix is complete.")}},
      {"first line not two integers", "two 4\na ACGT\n", JC, false, -1, true, {}, {}, {Stop(kHeader)}},
      {"no object", "0 4\n", JC, false, -1, true, {}, {}, {Stop(kHeader)}},
      {"negative length", "2 -1\n", JC, false, -1, true, {}, {}, {Stop(kHeader)}},
      {"counts the file cannot hold", "3 1000\na ACGT\n", JC, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The file is shorter than the 3 objects of 1000 sites announced on its first "
             "line.")}},
      {"counts that end the file", "70000000 10", JC, false, -1, true, {}, {},
       {Stop("Incorrect Phylip format. The file is shorter than the 70000000 objects of 10 sites announced on its "
             "first line.")}},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingUi ui;
    // A refused first line never reaches the reader: ReadText returns early and the result keeps
    // its initial -1, so those rows need no separate treatment.
    const test::Reading r = ReadText(c.text, c.model, c.quiet, ui);
    EXPECT_EQ(r.result, c.result);
    // ASSERT rather than EXPECT, because the loop below indexes Messages() by the expected count;
    // with fewer messages recorded it would read past the end.
    ASSERT_EQ(ui.Messages().size(), c.messages.size());
    for (std::size_t k = 0; k < c.messages.size(); ++k) {
      EXPECT_EQ(ui.Messages()[k].text, c.messages[k].text);
      EXPECT_EQ(ui.Messages()[k].icon, c.messages[k].icon);
    }
    // After a refusal the contents of the buffers and the data type are left unspecified, so the
    // comparisons stop here.
    if (c.result != 0) continue;
    EXPECT_EQ(r.nucleotide, c.nucleotide);
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(r.data.names[i + 1], c.names[i]);
    // Sites lie at positions 1 to length of each string, so position 0 is cut off before
    // comparing. The rest must match in full, which also catches surplus characters left at the
    // end.
    for (std::size_t i = 0; i < c.sequences.size(); ++i) EXPECT_EQ(r.data.sequences[i + 1].substr(1), c.sequences[i]);
  }
}

// The data type over every mix of up to 40 bases, 6 two- or three-base codes, N and a protein
// letter: nucleotides when there is no protein letter and the codes make at most a tenth of the
// letters other than N. The bases then make the other nine tenths, so the half that an earlier
// rule asked of them besides never decides; the sweep holds the reader to that earlier rule.
TEST(ReadPhylipSequences, DataTypeOverSmallMixes) {
  // U is left out of the bases: beside T or a protein letter it brings in the refusals tested
  // above, and each mix here has to be read with result 0. Both cases are present because they
  // must count alike.
  const std::string bases = "ACGTacgt", codes = "RYKMSWDHVrykmswdhv";
  // The four loops give 41 * 7 * 2 * 2 = 1148 mixes, one of which is empty and skipped.
  for (int b = 0; b <= 40; ++b)
    for (int c = 0; c <= 6; ++c)
      for (const int n : {0, 5})
        for (const int protein : {0, 1}) {
          std::string sites;
          for (int k = 0; k < b; ++k) sites += bases[static_cast<std::size_t>(k) % bases.size()];
          // Steps of 5 through the 18 codes reach six different ones in mixed case: R, W, y, d, K,
          // H.
          for (int k = 0; k < c; ++k) sites += codes[static_cast<std::size_t>(k * 5) % codes.size()];
          // E is neither a base nor an ambiguity code, so a single one must turn the whole mix
          // into proteins.
          sites += std::string(static_cast<std::size_t>(n), 'N') + std::string(static_cast<std::size_t>(protein), 'E');
          // With no site the header would read "1 0", and a length of 0 announces a distance
          // matrix instead of sequences.
          if (sites.empty()) continue;
          SCOPED_TRACE(sites);
          RecordingUi ui;
          const test::Reading r =
              ReadText("1 " + std::to_string(sites.size()) + "\nx " + sites + "\n", kModelUncorrected, true, ui);
          ASSERT_EQ(r.result, 0);
          // N is left out of the total, so the runs with 5 N must give the same answer as those
          // without.
          const int letters = b + c + protein;
          // Multiplying out avoids fractions at the limits. With b = 18 and c = 2 the total is 20
          // and 20 <= 20 holds, so nucleotides; with b = 17 and c = 2 it is 19 and 20 <= 19 fails,
          // so proteins. Five N alone give a total of 0, both comparisons hold, and the mix counts
          // as nucleotides.
          EXPECT_EQ(r.nucleotide, protein == 0 && 2 * b >= letters && 10 * c <= letters);
        }
}

TEST(ReadPhylipSequences, SquareMatrixValues) {
  RecordingUi ui;
  // A length of 0 makes the reader take numbers after each name. The third name is closed by a
  // tab, to show that matrix rows accept it as sequence rows do.
  const test::Reading r = ReadText("3 0\na 0 0.5 1\nb 0.5 0 2\nc\t1 2 0\n", kModelJukesCantor, false, ui);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.data.names[3], "c");
  // Rows and columns count from 1, like the names. The numbers chosen are exact in binary, so they
  // can be compared without a tolerance.
  EXPECT_EQ(r.data.matrix[1][3], 1.0);
  EXPECT_EQ(r.data.matrix[2][3], 2.0);
  EXPECT_EQ(r.data.matrix[3][2], 2.0);
}

// Allocates for 3 objects of 5 sites first, since releasing buffers that were never filled would
// prove nothing. Afterwards the containers must be empty as well as the allocated() flag down.
TEST(FreeMatrices, ReleasesEveryBuffer) {
  AlignedSequences d;
  ASSERT_TRUE(d.Allocate(3, 5));
  CCalculDistances::FreeMatrices(d);
  EXPECT_FALSE(d.allocated());
  EXPECT_TRUE(d.sequences.empty());
  EXPECT_TRUE(d.matrix.empty());
}

}  // namespace
}  // namespace kauri
