#include "bench/DistanceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ios>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

#include "bench/InputItems.h"
#include "platform/DecimalText.h"
#include "platform/FileRead.h"

namespace kauri::bench {
namespace {

// The whitespace-separated tokens of a file, read a block at a time, with the line of each; the
// byte-order marks at the start of the file and of its lines are passed over. A token is cut after
// kMaxItemBytes + 1 bytes, so that no input makes it grow further: a token longer than
// kMaxItemBytes is at fault, and nothing is read after it.
class Tokens {
 public:
  // Reads `fd` from where it stands (it stays open).
  explicit Tokens(int fd) : text_(std::make_unique<TextStreamBuf>(fd, false)), buffer_(kBlock) {}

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
      while (stop < end_ && stop - pos_ <= kMaxItemBytes && !IsSpace(buffer_[stop])) ++stop;
      if (stop < end_ || stop - pos_ > kMaxItemBytes || eof_) break;
      // The token runs on past the block: keep it and read more behind it. The refill moves it to
      // the front of the block, whether more comes or the file ends there.
      const std::size_t kept = stop - pos_;
      const bool more = Refill();
      stop = pos_ + kept;
      if (!more) break;
    }
    // A token that a failed read cut short is no token.
    if (failed_) return false;
    token = std::string_view(buffer_.data() + pos_, stop - pos_);
    pos_ = stop;
    return true;
  }
  [[nodiscard]] int Line() const { return line_; }
  [[nodiscard]] bool Failed() const { return failed_; }
  // "cannot be read: reason", for a read that failed.
  [[nodiscard]] std::string Fault() const { return CannotBeRead(error_); }

 private:
  // A token kept while the block is refilled takes at most kMaxItemBytes + 1 bytes of it.
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static_assert(kMaxItemBytes < kBlock / 2);
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

  // Moves what is left of the block to its front and reads behind it; false when nothing came.
  bool Refill() {
    if (eof_) return false;
    const std::size_t left = end_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, left);
    pos_ = 0;
    end_ = left;
    // The text's next bytes, a block of them at most; none at its end or when a read fails.
    std::size_t got = 0;
    try {
      got = text_->Take(buffer_.data() + end_, buffer_.size() - end_);
    } catch (const std::ios_base::failure&) {
      got = 0;  // Failed() tells it
    }
    if (got == 0) {
      eof_ = true;
      failed_ = text_->Failed();
      error_ = text_->ErrorNumber();
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  std::unique_ptr<TextStreamBuf> text_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  int line_ = 1;
  bool eof_ = false, failed_ = false;
  int error_ = 0;
};

// Where the values of the upper triangle go as the rows are read, each at its packed index (the
// indexes come in order, from 1): nowhere, when the file is only checked.
struct Checked {
  static constexpr bool kKeeps = false;
  void Put(std::size_t, double) {}
  [[nodiscard]] double Get(std::size_t) const { return 0.0; }
};

// Into the packed matrix.
struct Packed {
  static constexpr bool kKeeps = true;
  double* data;
  void Put(std::size_t k, double value) { data[k] = value; }
  [[nodiscard]] double Get(std::size_t k) const { return data[k]; }
};

// Into blocks taken as the values come, for a stream, whose length cannot be known before it is
// read: the memory grows with what was read, whatever count the stream announced.
class Blocks {
 public:
  static constexpr bool kKeeps = true;
  void Put(std::size_t k, double value) {
    while ((k >> kShift) >= blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<double[]>(kSize));
    blocks_[k >> kShift][k & kMask] = value;
  }
  [[nodiscard]] double Get(std::size_t k) const { return blocks_[k >> kShift][k & kMask]; }
  // Copies the values 1 to size - 1 into `packed`, each block given back once copied, so that
  // the two hold little more than one matrix together.
  void MoveTo(LargeBuffer<double>& packed) {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const std::size_t first = std::max<std::size_t>(b << kShift, 1);
      const std::size_t last = std::min(packed.size(), (b + 1) << kShift);
      const double* from = blocks_[b].get() + (first & kMask);
      if (first < last) std::copy(from, from + (last - first), packed.data() + first);
      blocks_[b].reset();
    }
    blocks_.clear();
  }

 private:
  static constexpr int kShift = 17;  // 1 MB a block
  static constexpr std::size_t kSize = std::size_t{1} << kShift, kMask = kSize - 1;
  std::vector<std::unique_ptr<double[]>> blocks_;
};

bool ParseDouble(std::string_view text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (ParsePlainDecimal(first, last, value) == last) return true;
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && std::isfinite(value);
}

// The n rows of the file behind its count, their values put into `store` (nothing is allocated
// for them before they are read). Returns the message of the first fault, empty when every row is
// there.
template <class Store>
std::string ReadRows(Tokens& rows, int n, int countLine, DistanceFile& out, Store& store) {
  std::string_view token;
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
        const double upper = store.Get(row + static_cast<std::size_t>(i - j - 1));
        out.asymmetry = std::max(out.asymmetry, std::fabs(value - upper));
      }
    }
    blockStart = blockEnd;
  };
  if constexpr (Store::kKeeps) {
    rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i < n; ++i) rowStart[i] = PackedIndex(i, i + 1, n);
  }
  for (int i = 1; i <= n; ++i) {
    double* lowerRow = nullptr;
    if constexpr (Store::kKeeps) {
      if (i - blockStart == kBlock) compareBlock(i);
      // Grown with the rows read, so that a short file costs no block of the declared width.
      const std::size_t offset = static_cast<std::size_t>(i - blockStart) * (n + 1);
      if (lower.size() < offset + n + 1) lower.resize(offset + n + 1);
      lowerRow = lower.data() + offset;
    }
    if (!rows.Next(token)) {
      if (rows.Failed()) return rows.Fault();
      std::ostringstream what;
      what << "the file ends before the name of object " << i << " of " << n;
      return what.str();
    }
    if (i == 1 && rows.Line() == countLine) {
      return AtLine(rows.Line(), "the line of the number of objects should hold that number alone, but " +
                                     Shown(token) + " follows " + std::to_string(n));
    }
    if (token.size() > kMaxNameBytes) {
      std::ostringstream what;
      what << "the name of object " << i << " is longer than " << kMaxNameBytes << " bytes: " << Shown(token);
      return AtLine(rows.Line(), what.str());
    }
    if (!IsPlainText(token)) {
      std::ostringstream what;
      what << "the name of object " << i << " holds bytes that are no text: " << Shown(token);
      return AtLine(rows.Line(), what.str());
    }
    out.names.emplace_back(token);
    for (int j = 1; j <= n; ++j) {
      if (!rows.Next(token)) {
        if (rows.Failed()) return rows.Fault();
        std::ostringstream what;
        what << "the file ends in the row of \"" << out.names.back() << "\" (object " << i << "), before value " << j
             << " of " << n;
        return what.str();
      }
      if (token.size() > kMaxItemBytes) {
        std::ostringstream what;
        what << "value " << j << " of the row of \"" << out.names.back() << "\" is longer than " << kMaxItemBytes
             << " bytes: " << Shown(token);
        return AtLine(rows.Line(), what.str());
      }
      double value = 0.0;
      if (!ParseDouble(token, value)) {
        std::ostringstream what;
        what << "value " << j << " of the row of \"" << out.names.back() << "\" is not a finite number: "
             << Shown(token);
        return AtLine(rows.Line(), what.str());
      }
      if constexpr (Store::kKeeps) {
        if (i < j) {
          store.Put(rowStart[i] + (j - i - 1), value);
        } else if (i > j) {
          lowerRow[j] = value;
        }
      }
    }
  }
  if constexpr (Store::kKeeps) compareBlock(n + 1);
  return {};
}

// ReadDistanceFile, the count of objects read set in `n`. Throws std::bad_alloc.
std::string ReadMatrix(const std::string& path, DistanceFile& out, int& n) {
  // A FIFO without a writer waits for one here, as any reader of a pipe does.
  struct stat status {};
  ReadFault fault;
  const int fd = OpenForReading(path, 0, fault, &status);
  if (fd < 0) return fault.Reason();
  const struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // What was opened decides: a regular file can be read twice, a pipe or a device only once.
  const bool regular = S_ISREG(status.st_mode);
  int countLine = 0;
  // Reads the count from the start of the file; empty when it is there.
  auto readCount = [&](Tokens& tokens) -> std::string {
    std::string_view token;
    if (!tokens.Next(token)) {
      if (tokens.Failed()) return tokens.Fault();
      return "the file is empty: the first item should be the number of objects";
    }
    long count = 0;
    const auto [countEnd, countError] = std::from_chars(token.data(), token.data() + token.size(), count);
    if (token.size() > kMaxItemBytes || countError != std::errc() || countEnd != token.data() + token.size() ||
        count < 1) {
      return AtLine(tokens.Line(), "the number of objects should be a positive integer, found " + Shown(token));
    }
    // A dense square matrix: beyond this the memory of one matrix alone is out of reach.
    constexpr long kMaxObjects = 100000;
    if (count > kMaxObjects) return AtLine(tokens.Line(), "too many objects (" + std::string(token) + ")");
    n = static_cast<int>(count);
    countLine = tokens.Line();
    return {};
  };

  out = DistanceFile{};
  Tokens tokens(fd);
  if (std::string fault = readCount(tokens); !fault.empty()) return fault;
  if (!regular) {
    // A stream is read once, into blocks that grow with it, then moved into the matrix.
    Blocks blocks;
    if (std::string fault = ReadRows(tokens, n, countLine, out, blocks); !fault.empty()) return fault;
    out.n = n;
    out.packed = LargeBuffer<double>(PackedSize(n));
    out.packed[0] = n;
    blocks.MoveTo(out.packed);
    return {};
  }
  // The n rows hold n (n + 1) items, each of a byte at least and a blank before it. A file too
  // short for them is read through for its first fault before anything of the declared size is
  // allocated, so that a few bytes announcing a large count cost no memory.
  const double needed = 2.0 * static_cast<double>(n) * (static_cast<double>(n) + 1.0);
  if (static_cast<double>(status.st_size) < needed + 1.0) {
    Checked checked;
    std::string fault = ReadRows(tokens, n, countLine, out, checked);
    out.names.clear();
    if (!fault.empty()) return fault;
    // The file is read again from its start.
    if (lseek(fd, 0, SEEK_SET) != 0) return CannotBeRead(errno);
    tokens = Tokens(fd);
    if (std::string again = readCount(tokens); !again.empty()) return again;
  }
  out.n = n;
  out.names.reserve(static_cast<std::size_t>(n));
  out.packed = LargeBuffer<double>(PackedSize(n));
  out.packed[0] = n;
  Packed packed{out.packed.data()};
  return ReadRows(tokens, n, countLine, out, packed);
}

}  // namespace

std::string ReadDistanceFile(const std::string& path, DistanceFile& out) {
  int n = 0;
  try {
    return ReadMatrix(path, out, n);
  } catch (const std::bad_alloc&) {
    out = DistanceFile{};
    return n > 0 ? "not enough memory to hold a matrix of " + std::to_string(n) + " objects"
                 : std::string("not enough memory to read the file");
  }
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

bool CompleteTreeInput(const char* program, const std::string& path, const DistanceFile& file) {
  const ObjectPair pair = FirstMissingPair(std::span<const double>(file.packed.data(), file.packed.size()), file.n);
  if (!pair.Found()) return true;
  const auto name = [&](int object) { return file.names[static_cast<std::size_t>(object) - 1].c_str(); };
  std::fprintf(stderr,
               "%s: %s: the matrix holds missing values (-99), such as the distance between \"%s\" and \"%s\"; %s "
               "builds a tree from a complete matrix only\n",
               program, path.c_str(), name(pair.i), name(pair.j), program);
  return false;
}

}  // namespace kauri::bench
