// A small JSON reader for the test tools: reads a whole text into a tree of values in one pass, so
// its time grows with the text's length. Numbers keep the text they were written with.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kauri::testing {

struct JsonValue {
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  // A number as written, a string's characters (escapes decoded, UTF-8), "true" or "false".
  std::string text;
  // The items of an array, or the values of an object in the order written.
  std::vector<JsonValue> items;
  // The names of an object's members, one for each of its items.
  std::vector<std::string> keys;

  // The member of an object named `key` (the last one if the name is repeated), or null.
  [[nodiscard]] const JsonValue* Member(std::string_view key) const;
};

// Text that is not one JSON value; what() gives the line and column (from 1, in bytes) and the fault.
class JsonError : public std::runtime_error {
 public:
  JsonError(std::size_t line, std::size_t column, const std::string& fault);
  std::size_t line, column;
};

// Arrays and objects nested deeper than this are refused, so that no text can exhaust the stack.
inline constexpr int kJsonDepthLimit = 512;

// The one value that `text` holds, with white space only around it. Throws JsonError.
[[nodiscard]] JsonValue ReadJson(std::string_view text);

}  // namespace kauri::testing
