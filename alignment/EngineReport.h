// The alignment engine's report channel: a status word and a message through which its routines
// tell their caller what went wrong, and the diagnostic lines they write along the way.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kauri::alignment {

inline constexpr int kStatusNone = -1;    // nothing reported (only the caller sets it)
inline constexpr int kStatusError = 0;    // the operation stopped; the message says why
inline constexpr int kStatusWarning = 2;  // the operation went on

inline constexpr std::string_view kOutOfMemory = "Insufficient memory capacity.";

// The caller empties the message and sets the status to kStatusNone before each call it wants
// to judge; the engine never does. The message is kept whole, however long it grows.
struct EngineReport {
  int engine_status = kStatusNone;
  std::string engine_message;
  // Where report_error, report_warning and report_info write; none drops the lines.
  std::ostream* diagnostics = nullptr;

  void Clear() {
    engine_status = kStatusNone;
    engine_message.clear();
  }
  // Replaces the message.
  void Set(int status, std::string_view text) {
    engine_status = status;
    engine_message.assign(text);
  }
  // Adds to the message.
  void Append(int status, std::string_view text) {
    engine_status = status;
    engine_message.append(text);
  }
};

// Diagnostic lines: written to report.diagnostics when there is one; nothing else changes.
void report_error(EngineReport& report, std::string_view text);
void report_warning(EngineReport& report, std::string_view text);
void report_info(EngineReport& report, std::string_view text);

// An error that both goes into the message (replacing it) and is written as a diagnostic.
void ReplaceWithError(EngineReport& report, std::string_view text);
// The same, added to the message.
void AppendError(EngineReport& report, std::string_view text);

}  // namespace kauri::alignment
