// Small text tests and conversions that the alignment engine's readers are built from: trimming,
// safe names, keyword and ruler-line tests, and float-to-integer conversions that are defined
// for every value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kauri::alignment {

// Removes trailing white space (space, tab, line feed, vertical tab, form feed, carriage return).
std::string& trim_trailing_space(std::string& text);

// Replaces ' ', ';', ',', '(', ')', ':' and every other white-space character each by '_', so the
// name is safe in a tree file and stays one field of a PHYLIP file.
std::string& make_name_safe(std::string& text);

// True when the line begins with the keyword (exact comparison).
[[nodiscard]] bool line_starts_with(std::string_view line, std::string_view keyword);

// True when the run of characters from the line's start up to its first white space equals the
// keyword exactly (a line that begins with white space has an empty first word).
[[nodiscard]] bool first_word_is(std::string_view line, std::string_view keyword);

// True when every character up to the first line feed is a digit, white space, '*', ':' or '.':
// empty lines, numbering rulers and consensus lines.
[[nodiscard]] bool is_blank_or_ruler_line(std::string_view line);

[[nodiscard]] bool IsWhiteSpace(char c);

// Truncation toward zero that is defined for every double: NaN gives 0, values beyond the int
// range give its nearest end.
[[nodiscard]] int TruncateTowardZero(double value);
// The same in 64 bits, for the profile alignment's penalties and scores.
[[nodiscard]] std::int64_t TruncateTowardZero64(double value);

}  // namespace kauri::alignment
