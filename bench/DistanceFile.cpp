#include "bench/DistanceFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/DecimalText.h"

namespace kauri::bench {
namespace {

// The whitespace-separated tokens of a file, read a block at a time, with the line of each.
class Tokens {
 public:
  explicit Tokens(std::FILE* file) : file_(file), buffer_(kBlock) {}

  // False at the end of the file (or when it cannot be read further).
  bool Next(std::string_view& token) {
    for (;;) {
      while (pos_ < end_) {
        const char c = buffer_[pos_];
        if (c == '\n') {
          ++line_;
        } else if (!IsSpace(c)) {
          break;
        }
        ++pos_;
      }
      if (pos_ < end_) break;
      if (!Refill()) return false;
    }
    std::size_t stop = pos_;
    for (;;) {
      while (stop < end_ && !IsSpace(buffer_[stop])) ++stop;
      if (stop < end_ || eof_) break;
      // The token runs on past the block: keep it and read more behind it.
      const std::size_t kept = stop - pos_;
      if (!Refill()) break;
      stop = pos_ + kept;
    }
    token = std::string_view(buffer_.data() + pos_, stop - pos_);
    pos_ = stop;
    return true;
  }
  [[nodiscard]] int Line() const { return line_; }
  [[nodiscard]] bool Failed() const { return failed_; }
  // The bytes read from the file so far and not yet taken.
  [[nodiscard]] std::size_t Buffered() const { return end_ - pos_; }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

  // Moves what is left of the block to its front and reads behind it; false when nothing came.
  bool Refill() {
    if (eof_) return false;
    const std::size_t left = end_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, left);
    pos_ = 0;
    end_ = left;
    if (buffer_.size() - end_ < kBlock / 2) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) {
      eof_ = true;
      failed_ = std::ferror(file_) != 0;
      return false;
    }
    end_ += got;
    return true;
  }

  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  int line_ = 1;
  bool eof_ = false, failed_ = false;
};

bool ParseDouble(std::string_view text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (ParsePlainDecimal(first, last, value) == last) return true;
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
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return "cannot open " + path;
  std::string_view token;
  int n = 0;
  int countLine = 1;
  // Reads the count from the start of the file; empty when it is there.
  auto readCount = [&](Tokens& tokens) -> std::string {
    if (!tokens.Next(token)) {
      if (tokens.Failed()) return "cannot read " + path;
      return "the file is empty: the first item should be the number of objects";
    }
    long count = 0;
    const auto [countEnd, countError] = std::from_chars(token.data(), token.data() + token.size(), count);
    if (countError != std::errc() || countEnd != token.data() + token.size() || count < 1) {
      return At(tokens.Line(), "the number of objects should be a positive integer, found " + Shown(token));
    }
    // A dense square matrix: beyond this the memory of one matrix alone is out of reach.
    constexpr long kMaxObjects = 100000;
    if (count > kMaxObjects) return At(tokens.Line(), "too many objects (" + std::string(token) + ")");
    n = static_cast<int>(count);
    countLine = tokens.Line();
    return {};
  };

  out = DistanceFile{};
  // The rows, read with their values kept (`packed` of n objects) or only checked. Returns the
  // message of the first fault, empty when every row is there.
  const auto readRows = [&](Tokens& rows, double* packed) -> std::string {
    // Index of the pair (i, j) is rowStart[i] + j - i - 1: a row of the upper triangle is contiguous.
    std::vector<std::size_t> rowStart;
    // The values left of the diagonal wait for a block of rows to be read, then are compared with
    // the upper triangle, which a block of rows reads as short contiguous runs of each earlier row.
    constexpr int kBlock = 32;
    std::vector<double> lower;
    int blockStart = 1;
    auto compareBlock = [&](int blockEnd) {  // rows blockStart..blockEnd-1
      for (int j = 1; j < blockEnd - 1; ++j) {
        const std::size_t row = rowStart[j];  // the pair (j, i) at row + (i - j - 1)
        for (int i = std::max(blockStart, j + 1); i < blockEnd; ++i) {
          const double value = lower[static_cast<std::size_t>(i - blockStart) * (n + 1) + j];
          const double upper = packed[row + static_cast<std::size_t>(i - j - 1)];
          out.asymmetry = std::max(out.asymmetry, std::fabs(value - upper));
        }
      }
      blockStart = blockEnd;
    };
    if (packed != nullptr) {
      rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
      for (int i = 1; i < n; ++i) rowStart[i] = PackedIndex(i, i + 1, n);
      lower.assign(static_cast<std::size_t>(kBlock) * (static_cast<std::size_t>(n) + 1), 0.0);
    }
    for (int i = 1; i <= n; ++i) {
      if (packed != nullptr && i - blockStart == kBlock) compareBlock(i);
      double* lowerRow = packed != nullptr ? lower.data() + static_cast<std::size_t>(i - blockStart) * (n + 1) : nullptr;
      if (!rows.Next(token)) {
        if (rows.Failed()) return "cannot read " + path;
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
          if (rows.Failed()) return "cannot read " + path;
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
        if (i < j) {
          packed[rowStart[i] + (j - i - 1)] = value;
        } else if (i > j) {
          lowerRow[j] = value;
        }
      }
    }
    if (packed != nullptr) compareBlock(n + 1);
    return {};
  };

  Tokens tokens(file.get());
  if (std::string fault = readCount(tokens); !fault.empty()) return fault;
  // The n rows hold n (n + 1) items, each of a byte at least and a blank before it. A file too
  // short for them is read through for its first fault before anything of the declared size is
  // allocated, so that a few bytes announcing a large count cost no memory.
  const double needed = 2.0 * static_cast<double>(n) * (static_cast<double>(n) + 1.0);
  if (static_cast<double>(status.st_size) < needed + 1.0) {
    std::string fault = readRows(tokens, nullptr);
    out.names.clear();
    if (!fault.empty()) return fault;
    // The file is read again from its start.
    std::rewind(file.get());
    tokens = Tokens(file.get());
    if (std::string again = readCount(tokens); !again.empty()) return again;
  }
  (void)countLine;
  out.n = n;
  out.names.reserve(static_cast<std::size_t>(n));
  out.packed = LargeBuffer<double>(PackedSize(n));
  out.packed[0] = n;
  return readRows(tokens, out.packed.data());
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
