/*
 * Reads substitution tables from text and expands packed tables into square matrices indexed by
 * residue code. Both halves rest on one packing: the lower triangle row by row, diagonal included,
 * holding just the pairs whose two letters have a code in the cross-reference. ParseUserMatrix
 * writes values in that order and expand_score_matrix reads them back with the same test, so
 * neither can change alone. Both loaders end in ParseUserMatrix, which turns its internal
 * exceptions into a report entry and a return of 0.
 */
#include "alignment/ScoreMatrix.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <new>
#include <stdexcept>

#include "alignment/EngineReport.h"
#include "alignment/EngineUtilities.h"
#include "platform/FileRead.h"

namespace kauri::alignment {

int expand_score_matrix(std::span<const std::int16_t> table, const CodeXref& xref, ScoreMatrix& matrix,
                        bool negative, int scale, int& negated_average_mismatch) {
  // Codes 24 to 29 belong to no table: their cells are 0 like those of the codes a table lacks.
  for (auto& row : matrix) row.fill(0);

  // The position in the packed table moves on only for pairs that both have a code, since a
  // skipped letter has no values there.
  std::size_t next = 0;
  int diagonal = 0;
  for (int i = 0; i <= max_residue_code; ++i) {
    const int ci = xref[i];
    if (ci < 0) continue;
    for (int j = 0; j <= i; ++j) {
      const int cj = xref[j];
      if (cj < 0) continue;
      const std::int32_t value = next < table.size() ? table[next] * scale : 0;
      ++next;
      if (ci == cj) {
        matrix[ci][ci] = value;
        ++diagonal;
      } else {
        matrix[ci][cj] = value;
        matrix[cj][ci] = value;
      }
    }
  }

  const int b = diagonal - 1;
  // The mean comes from the scaled scores before they are raised below, so it does not depend on
  // `negative`.
  double sum = 0.0;
  for (int i = 0; i <= max_residue_code; ++i)
    for (int j = 0; j < i; ++j) sum += matrix[i][j];
  const double divisor = (static_cast<double>(b) * b - b) / 2.0;
  // Two residues make b 1 and the divisor 0, hence the guard.
  negated_average_mismatch = divisor > 0.0 ? -TruncateTowardZero(sum / divisor) : 0;

  // Column 0 takes part only through [0][0].
  std::int32_t lowest = matrix[0][0];
  for (int i = 1; i <= max_residue_code; ++i)
    for (int j = 1; j <= i; ++j) lowest = std::min(lowest, matrix[i][j]);

  // Only cells between codes of the table are raised; the others stay 0. With a lowest score of
  // -4, a 9 becomes 13 and the -4 becomes 0.
  if (!negative && lowest < 0) {
    std::array<bool, 32> present{};
    for (int i = 0; i <= max_residue_code; ++i)
      if (xref[i] >= 0) present[xref[i]] = true;
    for (int x = 0; x < 32; ++x)
      for (int y = 0; y < 32; ++y)
        if (present[x] && present[y]) matrix[x][y] -= lowest;
  }

  for (int c = 0; c < 32; ++c) {
    matrix[inserted_gap_code][c] = matrix[c][inserted_gap_code] = 0;
    matrix[input_gap_code][c] = matrix[c][input_gap_code] = 0;
  }
  return diagonal + 1;
}

// The fields are views into the line and last only as long as its text is unchanged. Whatever
// follows field limit + 1 is dropped without notice.
int split_fields(std::string_view line, std::vector<std::string_view>& fields, int limit) {
  fields.clear();
  std::size_t i = 0;
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < line.size() && static_cast<int>(fields.size()) <= limit) {
    while (i < line.size() && separator(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !separator(line[i])) ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return static_cast<int>(fields.size());
}

// An empty line counts as a comment too.
bool is_matrix_comment_line(std::string_view line) {
  if (line.starts_with('#')) return true;
  for (const char c : line) {
    if (c == '\n') break;
    if (!IsWhiteSpace(c)) return false;
  }
  return true;
}

namespace {

// The error of one user matrix file, with the message it appends.
struct MatrixFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One value of a row: a number, truncated toward zero (times 10 first in a decimal row).
std::int16_t ParseValue(std::string_view field, bool decimal, const std::string& path) {
  // strtod needs a terminated string, which a view into the line is not.
  const std::string text(field);
  errno = 0;
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  // The whole field must be a number: "1.5x" is refused, as are infinities and NaN.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(read))
    throw MatrixFileError("Value " + text + " in matrix " + path + " is not a number.");
  // In a decimal row 1.25 becomes 12 and -0.37 becomes -3. The range is checked before the cast,
  // because converting a value that does not fit is undefined.
  const double value = std::trunc(decimal ? read * 10.0 : read);
  if (!(value >= INT16_MIN && value <= INT16_MAX))
    throw MatrixFileError("Value " + text + " in matrix " + path + " is out of range (-32768 to 32767).");
  return static_cast<std::int16_t>(value);
}

// The matrix in `text`, whose marks are passed over already, as load_user_matrix_file reads it.
int ParseUserMatrix(const std::string& path, std::string text, PackedTable& table, CodeXref& xref,
                    EngineReport& report) {
  std::istringstream in(std::move(text));
  const std::string wrong = "Wrong format in matrix " + path;
  try {
    std::string line;
    const auto next_line = [&]() -> bool {
      if (!std::getline(in, line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    };
    bool have_header = false;
    while (next_line())
      if (!is_matrix_comment_line(line)) {
        have_header = true;
        break;
      }
    if (have_header && line_starts_with(line, "MATRIX_SERIES"))
      throw MatrixFileError("In " + path + " - single matrix expected.");

    std::string letters;
    if (have_header)
      for (const char c : line)
        if (IsLetter(c)) letters.push_back(c);
    // The cross-reference has 32 places, one per header letter.
    if (letters.size() > 32) throw MatrixFileError("Too many entries in matrix " + path);
    if (letters.empty()) throw MatrixFileError(wrong);

    // Results are built in locals and handed over only after the last check, which leaves the
    // caller's table and xref untouched on failure.
    CodeXref read_xref;
    read_xref.fill(-1);
    int recognised = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const int code = residue_index(residue_alphabet, letters[i]);
      // Lower-case letters end up here as well, since residue_alphabet holds capitals only. The
      // letter still takes up its row and column.
      if (code < 0) {
        const std::string text =
            std::string("Residue ") + letters[i] + " in matrix " + path + " not recognised.";
        report.Append(kStatusWarning, text);
        report_warning(report, text);
        continue;
      }
      read_xref[i] = static_cast<std::int16_t>(code);
      ++recognised;
    }

    const int count = static_cast<int>(letters.size());
    PackedTable read_table;
    std::vector<std::string_view> fields;
    int rows = 0;
    while (next_line()) {
      if (line.empty()) continue;
      // Once rows have begun, such a line ends the table; before the header, '#' lines are merely
      // skipped.
      if (line[0] == '#' || line[0] == '!') break;
      // The limit leaves room for count + 2 fields: a row letter, one value per header letter and
      // one extra column.
      const int n = split_fields(line, fields, count + 1);
      if (n == 0 || n < recognised || rows > count) throw MatrixFileError(wrong);
      const int first = IsLetter(fields[0][0]) ? 1 : 0;
      // The first value decides for the whole row: "A 4.0 -1.5" is stored as 40 and -15, and "A 4
      // -1.5" as 4 and -1.
      const bool decimal = first < n && fields[first].find('.') != std::string_view::npos;
      // Only the lower triangle is stored. The extra last row, where rows equals count, is checked
      // for its number of fields but its values are not parsed.
      if (rows < count && read_xref[rows] >= 0)
        for (int c = 0; c <= rows; ++c) {
          if (read_xref[c] < 0) continue;
          if (first + c >= n) throw MatrixFileError(wrong);
          read_table.push_back(ParseValue(fields[first + c], decimal, path));
        }
      ++rows;
    }
    // 23 letters need exactly 24 rows.
    if (rows != count + 1) throw MatrixFileError(wrong);

    table = std::move(read_table);
    xref = read_xref;
    // Adding 2 keeps success apart from the 0 of failure, even when no letter was recognised.
    return recognised + 2;
  } catch (const MatrixFileError& e) {
    AppendError(report, e.what());
  } catch (const std::bad_alloc&) {
    AppendError(report, kOutOfMemory);
  } catch (const std::length_error&) {
    AppendError(report, kOutOfMemory);
  }
  return 0;
}

}  // namespace

int load_user_matrix_file(const std::string& path, PackedTable& table, CodeXref& xref, EngineReport& report) {
  if (path.empty()) {
    ReplaceWithError(report, "Comparison matrix not specified.");
    return 0;
  }
  // Only a regular file: a folder, a FIFO or a device cannot be opened (and is never waited on).
  ReadFault fault;
  std::optional<std::string> bytes = ReadRegularTextFile(path, &fault);
  if (!bytes) {
    AppendError(report, WithReadFault("Cannot open " + path, fault));
    return 0;
  }
  return ParseUserMatrix(path, std::move(*bytes), table, xref, report);
}

int load_user_matrix_text(const std::string& path, std::string text, PackedTable& table, CodeXref& xref,
                          EngineReport& report) {
  // ParseUserMatrix expects text without these marks, so they must go first.
  DropByteOrderMarks(text);
  return ParseUserMatrix(path, std::move(text), table, xref, report);
}

}  // namespace kauri::alignment
