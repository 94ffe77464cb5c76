// Working score matrices and user substitution tables. expand_score_matrix turns a packed table
// (built in, or read by load_user_matrix_file) into a 32 x 32 matrix indexed by residue codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/ResidueCodes.h"

namespace kauri::alignment {

struct EngineReport;

using ScoreMatrix = std::array<std::array<std::int32_t, 32>, 32>;

// A table read from a file: at most 32 letters, so at most 528 values.
using PackedTable = std::vector<std::int16_t>;

// Expands `table` over the order that `xref` describes into `matrix`, every value times `scale`.
// Sets negated_average_mismatch to minus the mean off-diagonal score (truncated toward zero; 0
// when the table has fewer than three residues). Unless `negative`, scores are raised so that
// the lowest is 0. The rows and columns of both gap codes are 0. Returns the number of diagonal
// entries plus 1. Values missing from the end of a short table count as 0.
int expand_score_matrix(std::span<const std::int16_t> table, const CodeXref& xref, ScoreMatrix& matrix,
                        bool negative, int scale, int& negated_average_mismatch);

// Reads one substitution matrix from a text file: a header of column letters (other characters
// such as a '*' column are ignored), then one complete row per letter plus one (the '*' row).
// On success fills `table` and `xref` and returns the number of recognised letters plus 2; a
// letter that is not a residue is warned about (status 2) and left out. On failure returns 0
// with the reason in the report, and `table` and `xref` are left as they were.
int load_user_matrix_file(const std::string& path, PackedTable& table, CodeXref& xref, EngineReport& report);

// The same for the text of a matrix file that the caller read (from a pipe, say), which `path`
// names in the messages; the byte-order marks at its start and at the start of its lines are
// passed over, as in a file.
int load_user_matrix_text(const std::string& path, std::string text, PackedTable& table, CodeXref& xref,
                          EngineReport& report);

// Splits the line at spaces, tabs and line feeds into at most limit + 1 fields; returns their count.
int split_fields(std::string_view line, std::vector<std::string_view>& fields, int limit);

// True for a line that begins with '#' or holds only white space.
[[nodiscard]] bool is_matrix_comment_line(std::string_view line);

}  // namespace kauri::alignment
