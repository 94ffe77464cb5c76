#include "bench/InputItems.h"

#include <cstdio>

#include "platform/FileRead.h"

namespace kauri::bench {
namespace {

// The length of the printable character (ASCII, or well-formed UTF-8 beyond the C1 controls) that
// starts at byte i, 0 when none does.
std::size_t TextCharLength(std::string_view token, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(token[k]); };
  const unsigned char c = byte(i);
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c < 0xC2 || c > 0xF4) return 0;
  const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + length > token.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  const unsigned char next = byte(i + 1);
  // C1 controls, overlong forms, surrogates and code points beyond U+10FFFF.
  if ((c == 0xC2 && next < 0xA0) || (c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) ||
      (c == 0xF0 && next < 0x90) || (c == 0xF4 && next >= 0x90)) {
    return 0;
  }
  return length;
}

}  // namespace

bool IsPlainText(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = TextCharLength(name, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Shown(std::string_view item) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  std::size_t i = 0;
  while (i < item.size() && i < kShown) {
    std::size_t length = TextCharLength(item, i);
    // The byte-order mark is a character that shows as nothing.
    if (item.substr(i, length) == kByteOrderMark) length = 0;
    if (length == 0) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(item[i]));
      out += escaped;
      ++i;
    } else {
      out.append(item.substr(i, length));
      i += length;
    }
  }
  if (i < item.size()) out += "...";
  return out + "\"";
}

std::string AtLine(long long line, std::string_view what) {
  std::string message = "line " + std::to_string(line) + ": ";
  message += what;
  return message;
}

}  // namespace kauri::bench
