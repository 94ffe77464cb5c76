/*
 * Feeds distance matrix texts to ReadDistanceMatrixText and checks the status, the read flag, the
 * messages, the packed matrix and the object names. One test walks a table of small texts,
 * accepted and refused, giving each its own recording UI. The other generates the same 70 objects
 * in formats 0 to 6 and compares the values with strtod on the same strings. Both address the
 * result through PackedIndex with objects counted from 1, and do so only after the read flag and
 * the object count have been confirmed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "app/DistanceMatrixReader.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

// One expected distance, with i < j and both counted from 1. A row may list only some of its
// pairs.
struct Pair {
  int i, j;
  double value;
};

// The rows use three outcomes: status 1 with read true and no message; status 1 with read false
// and one message; status 0 with read false and no message, where the text is left to the caller.
struct Case {
  const char* what;
  int format;
  std::string text;
  int status;
  bool read;
  std::string message;  // empty: no message
  // Compared only when the text is read, so refused rows can leave this and the next two fields at
  // their defaults.
  int n = 0;
  std::vector<Pair> pairs = {};
  std::vector<std::string> names = {};
};

// Exactly at the name limit; k21 is one character past it.
const std::string k20 = "abcdefghijklmnopqrst";
const std::string k21 = "abcdefghijklmnopqrstu";
const char* const kCount = "Incorrect data file or format specified. Check the Data Format menu.";
const char* const kNames = "Names of objects must not exceed 20 characters";

TEST(ReadDistanceMatrixText, EveryLayoutWithItsGoodAndBadContents) {
  // Without names, n objects need n(n-1)/2 numbers in a triangle and n * n in a square. Three
  // lower numbers give 3 objects, a fourth is still accepted and a fifth is refused; a square of 4
  // accepts 16 or 17 numbers but not 15. With names, the lower triangle refuses even one extra
  // number.
  const std::vector<Case> cases = {
      // Lower triangle.
      {"one number", 0, "3.5", 1, true, "", 2, {{1, 2, 3.5}}, {"1", "2"}},
      {"lower", 0, "1\n2 3\n", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}}, {"1", "2", "3"}},
      {"lower, one more", 0, "1 2 3 4", 1, true, "", 3, {{2, 3, 3}}},
      {"lower, long", 0, "1 2 3 4 5", 1, false, kCount},
      {"leading point", 0, ".5 1 2", 0, false, ""},
      {"leading tab", 0, "\t1 2 3", 0, false, ""},
      {"leading empty line", 0, "\n1 2 3", 0, false, ""},
      {"non-numeric", 0, "1 x 3", 1, false, "Incorrect data file"},
      {"saved document", 0, "1\xFB", 0, false, ""},
      // Square.
      {"square", 1, "0 1 2 3\n1 0 4 5\n2 4 0 6\n3 5 6 0", 1, true, "", 4, {{1, 4, 3}, {2, 3, 4}, {3, 4, 6}}},
      {"square, one more", 1, "0 1 2 3\n1 0 4 5\n2 4 0 6\n3 5 6 0 9", 1, true, "", 4, {{3, 4, 6}}},
      {"square, short", 1, "0 1 2 3\n1 0 4 5\n2 4 0 6\n3 5 6", 1, false, kCount},
      {"square, diagonal", 1, "0 1\n1 2", 1, false,
       "Incorrect data file or format specified.\n    D[2][2] is not equal to 0."},
      {"square keeps the lower triangle", 1, "0 9\n2 0", 1, true, "", 2, {{1, 2, 2}}},
      // Upper triangle.
      {"upper", 2, "1 2\n3", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}}},
      {"upper, long", 2, "1 2 3 4 5", 1, false, kCount},
      // Names and lower triangle.
      {"names lower", 3, "a\nb 1\nc 2 3", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}}, {"a", "b", "c"}},
      {"names lower, short", 3, "a\nb 1\nc 2", 1, false, kCount},
      {"names lower, long", 3, "a\nb 1\nc 2 3 4", 1, false, kCount},
      {"names lower, 20 characters", 3, k20 + "\nb 1\nc 2 3", 1, true, "", 3, {}, {k20, "b", "c"}},
      {"names lower, 21 characters", 3, k21 + "\nb 1\nc 2 3", 1, false, kNames},
      {"names lower, late long name", 3, "a\nb 1\n" + k21 + " 2 3", 1, false, kNames},
      {"names lower, non-numeric", 3, "a\nb 1\nc 2 y", 1, false, "Incorrect data file"},
      // Names and square.
      {"names square", 4, "a 0 1 2\nb 1 0 3\nc 2 3 0", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}},
       {"a", "b", "c"}},
      {"names square, short", 4, "a 0 1 2\nb 1 0 3\nc 2 3", 1, false, kCount},
      {"names square, diagonal", 4, "a 0 1 2\nb 1 0.5 3\nc 2 3 0", 1, false,
       "Incorrect data file or format specified.\n    D[2][2] is not equal to 0."},
      // Names and upper triangle: the line of object i holds the row of object i - 1.
      {"names upper", 5, "a\nb 1 2\nc 3", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}}, {"a", "b", "c"}},
      {"names upper, short", 5, "a\nb 1 2\nc", 1, false, kCount},
      // PHYLIP.
      {"phylip", 6, "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}},
       {"a", "b", "c"}},
      {"phylip, CRLF", 6, "3\r\na 0 1 2\r\nb 1 0 3\r\nc 2 3 0\r\n", 1, true, "", 3, {{2, 3, 3}}},
      {"phylip, asymmetric", 6, "3\na 0 9 9\nb 1 0 9\nc 2 3 0", 1, true, "", 3, {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}}},
      {"phylip, short row", 6, "3\na 0 1\nb 1 0 3\nc 2 3 0", 1, false, "Number of data in row 1 is different of 3"},
      {"phylip, long row", 6, "3\na 0 1 2\nb 1 0 3 4\nc 2 3 0", 1, false,
       "Number of data in row 2 is different of 3"},
      {"phylip, no count", 6, "x\na 0 1\nb 1 0", 1, false, "It is not a correct PHYLIP file format"},
      {"phylip, size", 6, "3.5\na 0 1 2\nb 1 0 3\nc 2 3 0", 1, false, "Incorrect data size"},
      {"phylip, diagonal", 6, "2\na 1 1\nb 1 0", 1, false,
       "Incorrect data file or format specified.\n    D[1][1] is not equal to 0."},
      {"phylip, non-numeric", 6, "3\na 0 1 2\nb 1 0 z\nc 2 3 0", 1, false, "Incorrect data file"},
      {"phylip, 20 characters", 6, "2\n" + k20 + " 0 1\nb 1 0", 1, true, "", 2, {{1, 2, 1}}, {k20, "b"}},
      {"phylip, long name", 6, "2\n" + k21 + " 0 1\nb 1 0", 1, false, kNames},
      {"phylip, sequences start", 6, "2\na ACGT\nb ACGA", 0, false, ""},
      // Not a matrix at all: no message here, the caller says what the file is not.
      {"phylip, a long first word without numbers", 6, "((A:0.1,B:0.2):0.3,C:1,D:0.2);\n", 0, false, ""},
      {"names square, a long word and text", 4, k21 + " is not a name\n", 0, false, ""},
      {"bytes", 6, std::string("\x7f" "ELF\x02\x01\x01\0\0\0 0 1 2", 16), 0, false, ""},
      {"bytes that begin with digits", 0, std::string("12 3\0\x05\x07", 7), 0, false, ""},
      {"bytes after a count", 6, "3\na\x01\x02 0 1 2\n", 0, false, ""},
      {"phylip, missing value", 6, "2\na 0 -99\nb -99 0", 1, true, "", 2, {{1, 2, -99}}},
      {"phylip, count beyond the integers", 6, "266666666666666666 \v b -9 0", 1, false,
       "Number of data in row 1 is different of 2147483647"},
      {"phylip, count below the integers", 6, "-3e10\na 0 1\nb 1 0", 1, false,
       "Number of data in row 1 is different of -2147483648"},
      // Values that are no finite double are refused as the letters of "inf" are, before anything runs.
      {"lower, overflow", 0, "1 1e400 3", 1, false, "Incorrect data file"},
      {"lower, first value overflows", 0, "1e400 1 3", 1, false, "Incorrect data file"},
      {"lower, minus infinity", 0, "1 -inf 3", 1, false, "Incorrect data file"},
      {"square, not a number", 1, "0 -nan\n-nan 0", 1, false, "Incorrect data file"},
      {"names lower, overflow", 3, "a\nb -1e400\nc 2 3", 1, false, "Incorrect data file"},
      {"phylip, overflow", 6, "2\na 0 1e400\nb 1e400 0", 1, false, "Incorrect data file"},
      {"phylip, infinite count", 6, "1e400\na 0 1\nb 1 0", 1, false, "It is not a correct PHYLIP file format"},
      {"phylip, underflow is zero", 6, "2\na 0 1e-400\nb 1e-400 0", 1, true, "", 2, {{1, 2, 0}}},
      {"outside the layouts reads PHYLIP", 9, "2\na 0 1\nb 1 0", 1, true, "", 2, {{1, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each row, so that a message from an earlier row cannot be counted here.
    RecordingUi ui;
    const MatrixReadResult r = ReadDistanceMatrixText(c.text, c.format, ui);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.read, c.read);
    if (c.message.empty()) {
      // The streamed front() is evaluated only when the expectation fails, which means there is a
      // message to show.
      EXPECT_TRUE(ui.Messages().empty()) << ui.Messages().front().text;
    } else {
      // Fatal, because the next line reads element 0. Exactly one message is wanted, so a refusal
      // reported twice fails too.
      ASSERT_EQ(ui.Messages().size(), 1u);
      EXPECT_EQ(ui.Messages()[0].text, c.message);
    }
    if (!c.read) {
      // A refused text must leave no partly filled matrix behind.
      EXPECT_TRUE(r.matrix.empty());
      continue;
    }
    // This and the size check are fatal because the indices below are computed from c.n and could
    // otherwise fall outside the matrix.
    ASSERT_EQ(r.n, c.n);
    ASSERT_EQ(r.matrix.size(), PackedSize(c.n));
    // Slot 0 holds the object count, not a distance.
    EXPECT_EQ(r.matrix[0], c.n);
    for (const Pair& p : c.pairs) EXPECT_EQ(r.matrix[PackedIndex(p.i, p.j, c.n)], p.value) << p.i << "," << p.j;
    // An empty list means the row does not check names, not that none are expected.
    if (!c.names.empty()) {
      EXPECT_EQ(r.names, c.names);
    }
  }
}

// A matrix of 70 objects in every layout (rows go into the matrix in blocks), its numbers written
// in every form the C conversion reads, keeps each value as that conversion gives it.
TEST(ReadDistanceMatrixText, EveryLayoutOfALargerMatrixKeepsTheConvertedValues) {
  const int n = 70;
  // Includes a hexadecimal 0.25, an integer too long for a double to hold exactly, and a value
  // that underflows to zero.
  const char* const forms[] = {"0.125", "17", "-0", ".5", "5.", "+3.25", "1.5e1", "2E-3", "0x1p-2",
                               "12345678901234567", "0.12345678901234567", "1e-400", "-99", "00012.50"};
  const int kinds = static_cast<int>(sizeof forms / sizeof *forms);
  // The text of the pair (i, j), i < j, and the same for (j, i) in the square layouts.
  auto text = [&](int i, int j) { return std::string(forms[(i * 7 + j * 3) % kinds]); };
  // Gives columns from..to of row i, with a tab before each column divisible by 5 and a space
  // before the others. The first column gets no separator, so a line cannot open with a tab. An
  // empty range such as row(1, 1, 0) gives an empty string.
  auto row = [&](int i, int from, int to) {
    std::string line;
    for (int j = from; j <= to; ++j) {
      if (!line.empty()) line += j % 5 == 0 ? "\t" : " ";
      // The choice of form is not symmetric: (1, 2) gives 13 % 14 = 13, but (2, 1) gives 17 % 14 =
      // 3. Ordering the pair makes both halves of a square agree.
      line += i == j ? "0" : text(std::min(i, j), std::max(i, j));
    }
    return line;
  };
  for (int format = 0; format <= 6; ++format) {
    SCOPED_TRACE(format);
    // Only the count line ends in CRLF; the rows below end in LF, so the PHYLIP text mixes both.
    std::string file = format == kPhylip ? std::to_string(n) + "\r\n" : "";
    for (int i = 1; i <= n; ++i) {
      // Relies on the layouts with names being numbered from kNamesLowerTriangle upwards.
      const std::string name = format >= kNamesLowerTriangle ? "object" + std::to_string(i) + " " : "";
      switch (format) {
        // Object 1 has no lower row. Writing its empty line would open the text with a line break,
        // which the table above shows is not taken as a matrix.
        case kLowerTriangle: if (i > 1) file += row(i, 1, i - 1) + "\n"; break;
        case kUpperTriangle: if (i < n) file += row(i, i + 1, n) + "\n"; break;
        case kNamesLowerTriangle: file += name + row(i, 1, i - 1) + "\n"; break;
        // The line of object 3 holds row 2 from column 3 on, that is (2, 3) to (2, 70). The first
        // line holds a name alone.
        case kNamesUpperTriangle: file += name + (i > 1 ? row(i - 1, i, n) : "") + "\n"; break;
        // The square layouts and PHYLIP take full rows including the zero diagonal; name is empty
        // for the plain square.
        default: file += name + row(i, 1, n) + "\n"; break;
      }
    }
    RecordingUi ui;
    const MatrixReadResult r = ReadDistanceMatrixText(file, format, ui);
    // A text can be turned down without a message, hence the test before element 0 is read.
    ASSERT_TRUE(r.read) << (ui.Messages().empty() ? "" : ui.Messages()[0].text);
    ASSERT_EQ(r.n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        // The expected value comes from the very string written to the file, so the comparison can
        // be exact, with no tolerance. Negative and positive zero compare equal, so the sign of
        // "-0" is not checked.
        const double expected = std::strtod(text(i, j).c_str(), nullptr);
        // Fatal, so a broken layout reports its first wrong pair rather than up to 2415 of them.
        ASSERT_EQ(r.matrix[PackedIndex(i, j, n)], expected) << i << "," << j << " " << text(i, j);
      }
    if (format >= kNamesLowerTriangle) {
      // The names are counted from 0, so object 70 is at index 69.
      EXPECT_EQ(r.names[n - 1], "object" + std::to_string(n));
    }
  }
}

}  // namespace
}  // namespace kauri
