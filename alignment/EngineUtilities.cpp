/*
 * Gives the engine its error reporting, character tests and number conversions. The two error
 * functions change the report and write the diagnostic line, while the plain report functions only
 * write.
 */
#include "alignment/EngineUtilities.h"

#include <climits>
#include <cmath>

#include "alignment/EngineReport.h"

namespace kauri::alignment {
namespace {

void Write(EngineReport& report, std::string_view prefix, std::string_view text) {
  if (report.diagnostics != nullptr) *report.diagnostics << prefix << text << '\n';
}

}  // namespace

void report_error(EngineReport& report, std::string_view text) { Write(report, "ERROR: ", text); }
void report_warning(EngineReport& report, std::string_view text) { Write(report, "WARNING: ", text); }
void report_info(EngineReport& report, std::string_view text) { Write(report, "", text); }

void ReplaceWithError(EngineReport& report, std::string_view text) {
  report.Set(kStatusError, text);
  report_error(report, text);
}

// No separator is put between the old message and the new text; a caller that wants one includes
// it.
void AppendError(EngineReport& report, std::string_view text) {
  report.Append(kStatusError, text);
  report_error(report, text);
}

// A fixed list keeps the answer independent of the locale and defined for negative char values.
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string& trim_trailing_space(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
  text.resize(end);
  return text;
}

std::string& make_name_safe(std::string& text) {
  for (char& c : text)
    if (c == ' ' || c == ';' || c == ',' || c == '(' || c == ')' || c == ':' || IsWhiteSpace(c)) c = '_';
  return text;
}

bool line_starts_with(std::string_view line, std::string_view keyword) { return line.starts_with(keyword); }

// Stricter than a prefix test: "ABCD 1" starts with "ABC", but its first word is not "ABC".
bool first_word_is(std::string_view line, std::string_view keyword) {
  std::size_t end = 0;
  while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
  return line.substr(0, end) == keyword;
}

// Only the first line is judged, so "10 20\nACGT" passes, and so does an empty text.
bool is_blank_or_ruler_line(std::string_view line) {
  for (const char c : line) {
    if (c == '\n') break;
    if (!((c >= '0' && c <= '9') || IsWhiteSpace(c) || c == '*' || c == ':' || c == '.')) return false;
  }
  return true;
}

// Casting a double outside the int range is undefined, hence the tests before the cast. Inside it
// 2.9 gives 2 and -2.9 gives -2.
int TruncateTowardZero(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

std::int64_t TruncateTowardZero64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is the first double beyond the range; -2^63 is in it.
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

}  // namespace kauri::alignment
