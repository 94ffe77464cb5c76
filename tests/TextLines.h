// Text as other editors save it, for the tests of readers.
#pragma once

#include <string>

namespace kauri::testing {

// `text` with CR LF line ends.
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace kauri::testing
