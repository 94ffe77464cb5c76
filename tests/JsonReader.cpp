/*
 * Parses JSON by recursive descent. ReadJson makes a Reader for one text, and ReadValue picks the
 * method for what comes next from a single character, with ReadContainer calling it again for
 * nested items. The methods share one position, m_at, which each moves past what it has read, so
 * the next starts where the last one stopped. The first fault ends the reading: Fail turns the
 * position into a line and column and throws, and no partial value is returned.
 */
#include "JsonReader.h"

#include <cstdint>
#include <utility>

namespace kauri::testing {

const JsonValue* JsonValue::Member(std::string_view key) const {
  if (kind != Kind::kObject) return nullptr;
  // Searching from the back makes the last of repeated names win. The result points into `items`,
  // so it holds only while this value lives and its items are not changed.
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (keys[i] == key) return &items[i];
  }
  return nullptr;
}

JsonError::JsonError(std::size_t line, std::size_t column, const std::string& fault)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + fault),
      line(line),
      column(column) {}

namespace {

// Plain comparisons also work for a negative char, for which std::isdigit is undefined.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Reader {
 public:
  // Only a view is kept, so the characters must outlive the Reader.
  explicit Reader(std::string_view text) : m_text(text) {}

  JsonValue ReadDocument() {
    SkipSpace();
    JsonValue value = ReadValue(0);
    SkipSpace();
    if (m_at < m_text.size()) Fail("text after the value");
    return value;
  }

 private:
  // The line and column are counted only for the message, so reading stays one pass.
  [[noreturn]] void Fail(const std::string& fault) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < m_at && i < m_text.size(); ++i) {
      if (m_text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonError(line, column, fault);
  }

  bool AtEnd() const { return m_at >= m_text.size(); }
  // Needs !AtEnd(): a string_view has no terminator that could be read at its end.
  char Peek() const { return m_text[m_at]; }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++m_at;
  }

  void Expect(char c, const char* what) {
    if (AtEnd() || Peek() != c) Fail(std::string("expected ") + what);
    ++m_at;
  }

  // `depth` is the number of containers already open around this value. White space before the
  // value must have been skipped by the caller.
  JsonValue ReadValue(int depth) {
    if (AtEnd()) Fail("expected a value, found the end of the text");
    switch (Peek()) {
      case '{':
        return ReadContainer(depth + 1, JsonValue::Kind::kObject, '}');
      case '[':
        return ReadContainer(depth + 1, JsonValue::Kind::kArray, ']');
      case '"': {
        JsonValue value;
        value.kind = JsonValue::Kind::kString;
        value.text = ReadString();
        return value;
      }
      case 't':
        return ReadWord("true", JsonValue::Kind::kBoolean);
      case 'f':
        return ReadWord("false", JsonValue::Kind::kBoolean);
      case 'n':
        return ReadWord("null", JsonValue::Kind::kNull);
      default:
        if (Peek() == '-' || IsDigit(Peek())) return ReadNumber();
        Fail(std::string("expected a value, found '") + Peek() + "'");
    }
  }

  void CheckDepth(int depth) const {
    // Called before the bracket is passed, so the error points at the bracket that goes too deep:
    // the 512th level is read, the 513th refused.
    if (depth > kJsonDepthLimit) Fail("arrays and objects nested deeper than " + std::to_string(kJsonDepthLimit));
  }

  // An object or an array: its items (an object's with their names) up to `close`.
  JsonValue ReadContainer(int depth, JsonValue::Kind kind, char close) {
    CheckDepth(depth);
    const bool object = kind == JsonValue::Kind::kObject;
    JsonValue value;
    value.kind = kind;
    ++m_at;
    SkipSpace();
    // Only here may a container close without an item. After a comma the loop demands another one,
    // so [1,] fails at the bracket.
    if (!AtEnd() && Peek() == close) {
      ++m_at;
      return value;
    }
    for (;;) {
      SkipSpace();
      if (object) {
        if (AtEnd() || Peek() != '"') Fail("expected a member name in quotes");
        value.keys.push_back(ReadString());
        SkipSpace();
        Expect(':', "':' after a member name");
        SkipSpace();
      }
      // The name was pushed just before, which keeps keys[i] and items[i] together.
      value.items.push_back(ReadValue(depth));
      SkipSpace();
      if (!AtEnd() && Peek() == ',') {
        ++m_at;
        continue;
      }
      Expect(close, object ? "',' or '}' in an object" : "',' or ']' in an array");
      return value;
    }
  }

  JsonValue ReadWord(std::string_view word, JsonValue::Kind kind) {
    // substr shortens at the end of the text, so a cut-off word such as "tru" compares unequal.
    if (m_text.substr(m_at, word.size()) != word) Fail("expected a value, found '" + std::string(1, Peek()) + "'");
    m_at += word.size();
    JsonValue value;
    value.kind = kind;
    if (kind == JsonValue::Kind::kBoolean) value.text = word;
    return value;
  }

  void Digits(const char* what) {
    if (AtEnd() || !IsDigit(Peek())) Fail(std::string("expected a digit ") + what);
    while (!AtEnd() && IsDigit(Peek())) ++m_at;
  }

  JsonValue ReadNumber() {
    const std::size_t start = m_at;
    if (Peek() == '-') ++m_at;
    if (!AtEnd() && Peek() == '0') {
      // A leading zero stands alone: of 01 only the 0 is taken, and the caller then fails on the
      // 1.
      ++m_at;
    } else {
      Digits("in a number");
    }
    if (!AtEnd() && Peek() == '.') {
      ++m_at;
      Digits("after a decimal point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++m_at;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++m_at;
      Digits("in an exponent");
    }
    JsonValue value;
    value.kind = JsonValue::Kind::kNumber;
    // The slice is kept without conversion, so no digits are lost and no large exponent overflows.
    value.text = m_text.substr(start, m_at - start);
    return value;
  }

  std::uint32_t ReadHex4() {
    std::uint32_t code = 0;
    // m_at moves with each digit, so a fault is reported at the very character that is wrong.
    for (int i = 0; i < 4; ++i, ++m_at) {
      if (AtEnd()) Fail("expected four hexadecimal digits after \\u");
      const char c = Peek();
      code <<= 4;
      if (IsDigit(c)) {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        Fail("expected four hexadecimal digits after \\u");
      }
    }
    return code;
  }

  // Writes one to four bytes, six bits in each byte after the first: 0x20AC becomes E2 82 AC.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A code point of \uXXXX, a surrogate pair written as two of them.
  std::uint32_t ReadEscapedCode() {
    const std::size_t start = m_at;
    std::uint32_t code = ReadHex4();
    if (code >= 0xDC00 && code <= 0xDFFF) {
      // Goes back to the first hex digit, so that the error points at the escape and not past it.
      m_at = start;
      Fail("a low surrogate \\u escape without a high one before it");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (m_text.substr(m_at, 2) != "\\u") Fail("a high surrogate \\u escape without a low one after it");
      m_at += 2;
      const std::uint32_t low = ReadHex4();
      if (low < 0xDC00 || low > 0xDFFF) Fail("a high surrogate \\u escape without a low one after it");
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // largest pair gives 0x10FFFF.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    return code;
  }

  std::string ReadString() {
    ++m_at;
    std::string out;
    for (;;) {
      if (AtEnd()) Fail("a string without its closing quote");
      const char c = Peek();
      if (c == '"') {
        ++m_at;
        return out;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (c != '\\') {
        out += c;
        ++m_at;
        continue;
      }
      ++m_at;
      if (AtEnd()) Fail("a string without its closing quote");
      const char e = Peek();
      ++m_at;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          AppendUtf8(out, ReadEscapedCode());
          break;
        default:
          // Steps back onto the letter after the backslash, where the error should point.
          --m_at;
          Fail(std::string("an unknown escape \\") + e + " in a string");
      }
    }
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

}  // namespace

JsonValue ReadJson(std::string_view text) { return Reader(text).ReadDocument(); }

}  // namespace kauri::testing
