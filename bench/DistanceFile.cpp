#include "bench/DistanceFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace kauri::bench {
namespace {

// Splits the text of a whole file into whitespace-separated tokens, remembering the line of each.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // False at the end of the text.
  bool Next(std::string_view& token) {
    const std::size_t size = text_.size();
    while (pos_ < size) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
        break;
      }
      ++pos_;
    }
    if (pos_ == size) return false;
    const std::size_t start = pos_;
    while (pos_ < size) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') break;
      ++pos_;
    }
    token = text_.substr(start, pos_ - start);
    return true;
  }
  [[nodiscard]] int Line() const { return line_; }
  // The bytes not read yet.
  [[nodiscard]] std::size_t Rest() const { return text_.size() - pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

bool ParseDouble(std::string_view text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && std::isfinite(value);
}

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

// Whether a name is text that a terminal and a tree file can show as it is.
bool IsPlainText(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = TextCharLength(name, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// A token as a message may show it, quoted: at most 40 bytes, text kept, every other byte
// (controls, the bytes of a binary file) written as \xNN.
std::string Shown(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  std::size_t i = 0;
  while (i < token.size() && i < kShown) {
    const std::size_t length = TextCharLength(token, i);
    if (length == 0) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(token[i]));
      out += escaped;
      ++i;
    } else {
      out.append(token.substr(i, length));
      i += length;
    }
  }
  if (i < token.size()) out += "...";
  return out + "\"";
}

std::string At(int line, const std::string& what) {
  std::ostringstream message;
  message << "line " << line << ": " << what;
  return message.str();
}

}  // namespace

std::string ReadDistanceFile(const std::string& path, DistanceFile& out) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "this is a folder, not a distance file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) return "cannot read " + path;
  // Uninitialised: filling tens of megabytes with zeros first costs as much as the parse.
  const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size) + 1);
  if (!in.read(buffer.get(), size)) return "cannot read " + path;
  Tokens tokens(std::string_view(buffer.get(), static_cast<std::size_t>(size)));
  std::string_view token;
  if (!tokens.Next(token)) return "the file is empty: the first item should be the number of objects";
  long count = 0;
  const auto [countEnd, countError] = std::from_chars(token.data(), token.data() + token.size(), count);
  if (countError != std::errc() || countEnd != token.data() + token.size() || count < 1) {
    return At(tokens.Line(), "the number of objects should be a positive integer, found " + Shown(token));
  }
  // A dense square matrix: beyond this the memory of one matrix alone is out of reach.
  constexpr long kMaxObjects = 100000;
  if (count > kMaxObjects) return At(tokens.Line(), "too many objects (" + std::string(token) + ")");
  const int n = static_cast<int>(count);

  out = DistanceFile{};
  out.n = n;
  // The rows, read with their values kept (`packed` of n objects) or only checked. Returns the
  // message of the first fault, empty when every row is there.
  const auto readRows = [&](Tokens rows, PackedDistances* packed) -> std::string {
    // Index of the pair (i, j) is rowStart[i] + j - i - 1: a row of the upper triangle is contiguous.
    std::vector<std::size_t> rowStart;
    if (packed != nullptr) {
      rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
      for (int i = 1; i < n; ++i) rowStart[i] = PackedIndex(i, i + 1, n);
    }
    for (int i = 1; i <= n; ++i) {
      if (!rows.Next(token)) {
        std::ostringstream what;
        what << "the file ends before the name of object " << i << " of " << n;
        return what.str();
      }
      if (!IsPlainText(token)) {
        std::ostringstream what;
        what << "the name of object " << i << " holds bytes that are no text: " << Shown(token);
        return At(rows.Line(), what.str());
      }
      out.names.emplace_back(token);
      for (int j = 1; j <= n; ++j) {
        if (!rows.Next(token)) {
          std::ostringstream what;
          what << "the file ends in the row of \"" << out.names.back() << "\" (object " << i << "), before value " << j
               << " of " << n;
          return what.str();
        }
        double value = 0.0;
        if (!ParseDouble(token, value)) {
          std::ostringstream what;
          what << "value " << j << " of the row of \"" << out.names.back() << "\" is not a finite number: "
               << Shown(token);
          return At(rows.Line(), what.str());
        }
        if (packed == nullptr) continue;
        if (i < j) (*packed)[rowStart[i] + (j - i - 1)] = value;
        // Row j came first: check the lower triangle against it as it is read.
        if (i > j) {
          const double upper = (*packed)[rowStart[j] + (i - j - 1)];
          out.asymmetry = std::max(out.asymmetry, std::fabs(value - upper));
        }
      }
    }
    return {};
  };
  // The n rows hold n (n + 1) items, each of a byte at least and a blank before it. A file too
  // short for them is read through for its first fault before anything of the declared size is
  // allocated, so that a few bytes announcing a large count cost no memory.
  const double needed = 2.0 * static_cast<double>(n) * (static_cast<double>(n) + 1.0);
  if (static_cast<double>(tokens.Rest()) < needed) {
    std::string fault = readRows(tokens, nullptr);
    out.names.clear();
    if (!fault.empty()) return fault;
  }
  out.names.reserve(static_cast<std::size_t>(n));
  out.packed = MakePacked(n);
  return readRows(tokens, &out.packed);
}

bool LoadTreeInput(const char* program, const std::string& path, DistanceFile& out) {
  const std::string error = ReadDistanceFile(path, out);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), error.c_str());
    return false;
  }
  if (out.n < 2) {
    std::fprintf(stderr, "%s: %s: a tree needs at least two objects\n", program, path.c_str());
    return false;
  }
  return true;
}

}  // namespace kauri::bench
