#include "bench/DistanceFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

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

std::string At(int line, const std::string& what) {
  std::ostringstream message;
  message << "line " << line << ": " << what;
  return message.str();
}

}  // namespace

std::string ReadDistanceFile(const std::string& path, DistanceFile& out) {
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
    return At(tokens.Line(),
              "the number of objects should be a positive integer, found \"" + std::string(token) + "\"");
  }
  // A dense square matrix: beyond this the memory of one matrix alone is out of reach.
  constexpr long kMaxObjects = 100000;
  if (count > kMaxObjects) return At(tokens.Line(), "too many objects (" + std::string(token) + ")");
  const int n = static_cast<int>(count);

  out = DistanceFile{};
  out.n = n;
  out.names.reserve(static_cast<std::size_t>(n));
  out.packed = MakePacked(n);
  // Index of the pair (i, j) is rowStart[i] + j - i - 1: a row of the upper triangle is contiguous.
  std::vector<std::size_t> rowStart(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i < n; ++i) rowStart[i] = PackedIndex(i, i + 1, n);

  for (int i = 1; i <= n; ++i) {
    if (!tokens.Next(token)) {
      std::ostringstream what;
      what << "the file ends before the name of object " << i << " of " << n;
      return what.str();
    }
    out.names.emplace_back(token);
    for (int j = 1; j <= n; ++j) {
      if (!tokens.Next(token)) {
        std::ostringstream what;
        what << "the file ends in the row of \"" << out.names.back() << "\" (object " << i << "), before value " << j
             << " of " << n;
        return what.str();
      }
      double value = 0.0;
      if (!ParseDouble(token, value)) {
        std::ostringstream what;
        what << "value " << j << " of the row of \"" << out.names.back() << "\" is not a finite number: \"" << token
             << "\"";
        return At(tokens.Line(), what.str());
      }
      if (i < j) out.packed[rowStart[i] + (j - i - 1)] = value;
      // Row j came first: check the lower triangle against it as it is read.
      if (i > j) {
        const double upper = out.packed[rowStart[j] + (i - j - 1)];
        out.asymmetry = std::max(out.asymmetry, std::fabs(value - upper));
      }
    }
  }
  return {};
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
