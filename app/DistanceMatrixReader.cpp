#include "app/DistanceMatrixReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/DecimalText.h"

namespace kauri {

namespace {

const char* const kNamesTooLong = "Names of objects must not exceed 20 characters";
const char* const kIncorrectFile = "Incorrect data file";
const char* const kCountTest = "Incorrect data file or format specified. Check the Data Format menu.";

bool IsTriangular(int format) {
  return format == kLowerTriangle || format == kUpperTriangle || format == kNamesLowerTriangle ||
         format == kNamesUpperTriangle;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A cursor over the file's bytes with the reads the layouts need.
class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : s_(bytes) {}

  [[nodiscard]] bool AtEnd() const { return at_ >= s_.size(); }
  [[nodiscard]] char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0';
  }
  void Rewind() { at_ = 0; }

  void Skip() { ++at_; }
  void SkipSpaces() {
    while (!AtEnd() && s_[at_] == ' ') ++at_;
  }
  void SkipWhite() {
    while (!AtEnd() && IsSpace(s_[at_])) ++at_;
  }
  // Blanks and tabs, not line ends ('\r' belongs to a line end).
  void SkipBlanks() {
    while (!AtEnd() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
  }
  [[nodiscard]] bool AtLineEnd() const { return AtEnd() || Peek() == '\n' || Peek() == '\r'; }

  // The length of the run of non-blank characters after white space, which is passed over.
  std::size_t SkipToken() {
    SkipWhite();
    const std::size_t from = at_;
    while (!AtEnd() && !IsSpace(s_[at_])) ++at_;
    return at_ - from;
  }

  // A run of non-blank characters after white space; empty at the end of the file.
  std::string Token() {
    SkipWhite();
    const std::size_t from = at_;
    while (!AtEnd() && !IsSpace(s_[at_])) ++at_;
    return std::string(s_.substr(from, at_ - from));
  }

  // Number() for a number whose value is not wanted.
  bool SkipNumber() {
    SkipWhite();
    if (AtEnd()) return false;
    const char* here = s_.data() + at_;
    if (const char* end = SkipPlainDecimal(here, s_.data() + s_.size())) {
      at_ += static_cast<std::size_t>(end - here);
      return true;
    }
    double value = 0.0;
    return Number(value);
  }

  // A number in the C conversion for doubles, after white space. False when none can be read,
  // and for a value that is no finite double ("inf", "nan", or "1e400", which overflows).
  bool Number(double& value) {
    SkipWhite();
    if (AtEnd()) return false;
    // A plain decimal (nearly every number of a matrix file) is converted where it lies, to the
    // value the C conversion gives.
    const char* here = s_.data() + at_;
    if (const char* end = ParsePlainDecimal(here, s_.data() + s_.size(), value)) {
      at_ += static_cast<std::size_t>(end - here);
      return true;
    }
    // Copy a bounded piece so that the conversion stops within the file.
    std::size_t end = at_;
    while (end < s_.size() && !IsSpace(s_[end]) && end - at_ < 400) ++end;
    const std::string piece(s_.substr(at_, end - at_));
    char* stop = nullptr;
    value = std::strtod(piece.c_str(), &stop);
    if (stop == piece.c_str() || !std::isfinite(value)) return false;
    at_ += static_cast<std::size_t>(stop - piece.c_str());
    return true;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

// The number of values per row that a PHYLIP header announces, as the int a row count is
// compared with: truncated, and held at the ends of the int range (no count at all for NaN).
int AnnouncedRowCount(double count) {
  if (std::isnan(count)) return 0;
  if (count >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (count <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(count);
}

// The characters that may begin a number in the counting pass.
bool MayBeginNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+'; }

// A file of bytes rather than text: a control character other than white space near its start.
bool LooksBinary(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, 4096);
  return std::any_of(start.begin(), start.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && !IsSpace(c)) || u == 0x7F;
  });
}

}  // namespace

MatrixReadResult ReadDistanceMatrixText(std::string_view bytes, int format, Ui& ui) {
  MatrixReadResult result;
  if (format < 0 || format > 6) format = kPhylip;
  Scanner in(bytes);
  auto refuse = [&](const std::string& message, int status) {
    if (!message.empty()) ui.ShowMessage(message);
    result.status = status;
    return result;
  };
  const bool named = format >= kNamesLowerTriangle;
  const bool triangular = IsTriangular(format);

  // Sniffing: a saved document, a file of bytes, or a file that does not begin as this layout does
  // is no matrix, and the caller says so. Past this point the file is taken for a matrix, so each
  // refusal is the one message the user sees (status 1).
  in.SkipSpaces();
  if (static_cast<unsigned char>(in.Peek(1)) == 0xFB) return refuse({}, 0);
  if (LooksBinary(bytes)) return refuse({}, 0);
  if (!named) {
    const char first = in.Peek();
    if (!((first >= '0' && first <= '9') || first == '-')) return refuse({}, 0);
  } else {
    const int tokens = format == kNamesSquare ? 1 : 2;
    bool longName = false;
    for (int t = 0; t < tokens; ++t) {
      if (in.Token().size() > static_cast<std::size_t>(kMaxObjectNameLength)) longName = true;
    }
    while (!in.AtEnd() && (in.Peek() == ' ' || in.Peek() == '\t' || in.Peek() == '.')) in.Skip();
    const char next = in.Peek();
    if (!((next >= '0' && next <= '9') || next == '-')) return refuse({}, 0);
    // A long first word followed by numbers: a matrix whose name is too long.
    if (longName) return refuse(kNamesTooLong, 1);
  }
  in.Rewind();

  // Counting pass: k numbers (plus one for the layouts 3 to 5, whose count starts at 1).
  long long k = 1;
  double value = 0;
  double phylipCount = 0;
  if (format == kNamesLowerTriangle || format == kNamesUpperTriangle) {
    (void)in.Token();
  } else if (!named) {
    if (!in.Number(value)) return refuse(kIncorrectFile, 1);
  } else if (format == kPhylip) {
    if (!in.Number(phylipCount)) return refuse("It is not a correct PHYLIP file format", 1);
  }
  if (!named) {
    while (true) {
      in.SkipWhite();
      if (in.AtEnd()) break;
      if (!MayBeginNumber(in.Peek()) || !in.SkipNumber()) return refuse(kIncorrectFile, 1);
      ++k;
    }
  } else {
    const int expected = AnnouncedRowCount(phylipCount);
    int numberedRows = 0;
    while (true) {
      in.SkipWhite();
      if (in.AtEnd()) break;
      if (in.SkipToken() > static_cast<std::size_t>(kMaxObjectNameLength)) return refuse(kNamesTooLong, 1);
      int inRow = 0;
      while (true) {
        in.SkipBlanks();
        if (in.AtLineEnd()) break;
        if (!MayBeginNumber(in.Peek()) || !in.SkipNumber()) return refuse(kIncorrectFile, 1);
        ++k;
        ++inRow;
      }
      if (format == kPhylip && inRow > 0) {
        ++numberedRows;
        if (inRow != expected) {
          char message[96];
          std::snprintf(message, sizeof message, "Number of data in row %d is different of %d", numberedRows,
                        expected);
          return refuse(message, 1);
        }
      }
    }
  }

  // The number of objects and the count test.
  int n = 2;
  if (k > 2) {
    const double x = triangular ? (1.0 + std::sqrt(8.0 * static_cast<double>(k) + 1.0)) / 2.0
                                : std::sqrt(static_cast<double>(k));
    if (x > 2.0e9) return refuse(kCountTest, 1);
    n = RoundToNearest(x);
  }
  const long long nn = n;
  bool countOk = false;
  if (triangular) {
    countOk = 2 * k == nn * (nn - 1) || 2 * k - 2 == nn * (nn - 1);
    // Layouts 3 and 5 count one more than their numbers: one number fewer is refused too.
    if (named) countOk = 2 * k - 2 == nn * (nn - 1);
  } else {
    countOk = k == nn * nn || k == nn * nn + 1;
    // Layout 4 likewise: exactly n * n numbers.
    if (format == kNamesSquare) countOk = k == nn * nn + 1;
  }
  if (!countOk || n < 2) return refuse(kCountTest, 1);

  try {
    result.matrix = MakePacked(n);
    result.names.assign(static_cast<std::size_t>(n), std::string());
  } catch (const std::bad_alloc&) {
    result.matrix.clear();
    result.names.clear();
    return refuse("Data matrix is too large", 1);
  }

  // Reading pass.
  in.Rewind();
  PackedDistances& D = result.matrix;
  // The pair (i, j), i < j, lies at rowStart[i] + (j - i - 1): the index PackedIndex gives. Offsets
  // stay in index space, every one inside the matrix.
  std::vector<std::size_t> rowStart(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i < n; ++i) rowStart[i] = PackedIndex(i, i + 1, n);
  auto put = [&](int i, int j, double v) {
    if (i > j) std::swap(i, j);
    D[rowStart[i] + static_cast<std::size_t>(j - i - 1)] = v;
  };
  // The values of row i left of its diagonal, the pairs (j, i), lie one in each row of the packed
  // matrix: they wait for a block of rows and go in as short contiguous runs of each row.
  constexpr int kBlock = 32;
  std::vector<double> block;
  int blockStart = 0;
  auto flushBlock = [&](int end) {  // rows blockStart .. end - 1
    for (int j = 1; j < end - 1; ++j) {
      const std::size_t row = rowStart[j];  // the pair (j, i) at row + (i - j - 1)
      for (int i = std::max(blockStart, j + 1); i < end; ++i) {
        D[row + static_cast<std::size_t>(i - j - 1)] =
            block[static_cast<std::size_t>(i - blockStart) * (n + 1) + static_cast<std::size_t>(j)];
      }
    }
    blockStart = end;
  };
  auto putLower = [&](int i, int j, double v) {  // j < i; rows come in increasing order
    if (block.empty()) {
      block.assign(static_cast<std::size_t>(kBlock) * (static_cast<std::size_t>(n) + 1), 0.0);
      blockStart = i;
    }
    if (i - blockStart >= kBlock) flushBlock(i);
    block[static_cast<std::size_t>(i - blockStart) * (n + 1) + static_cast<std::size_t>(j)] = v;
  };
  auto number = [&](double& v) { return in.Number(v); };
  auto name = [&](int i) {
    std::string token = in.Token();
    if (token.size() > static_cast<std::size_t>(kMaxObjectNameLength)) return false;
    result.names[static_cast<std::size_t>(i - 1)] = std::move(token);
    return true;
  };
  bool diagonalFailed = false;
  auto diagonal = [&](int i, double v) {
    if (std::fabs(v) <= 0.00001) return true;
    diagonalFailed = true;
    char message[128];
    std::snprintf(message, sizeof message,
                  "Incorrect data file or format specified.\n    D[%d][%d] is not equal to 0.", i, i);
    ui.ShowMessage(message);
    return false;
  };
  auto squareRow = [&](int i) {
    for (int j = 1; j <= n; ++j) {
      if (!number(value)) return false;
      if (i == j && !diagonal(i, value)) return false;
      if (j < i) putLower(i, j, value);
    }
    return true;
  };
  bool good = true;
  switch (format) {
    case kLowerTriangle:
      for (int i = 2; i <= n && good; ++i)
        for (int j = 1; j < i && good; ++j) good = number(value) && (putLower(i, j, value), true);
      break;
    case kUpperTriangle:
      for (int i = 1; i < n && good; ++i)
        for (int j = i + 1; j <= n && good; ++j) good = number(value) && (put(i, j, value), true);
      break;
    case kSquare:
      for (int i = 1; i <= n && good; ++i) good = squareRow(i);
      break;
    case kNamesLowerTriangle:
      good = name(1);
      for (int i = 2; i <= n && good; ++i) {
        good = name(i);
        for (int j = 1; j < i && good; ++j) good = number(value) && (putLower(i, j, value), true);
      }
      break;
    case kNamesUpperTriangle:
      good = name(1);
      for (int i = 2; i <= n && good; ++i) {
        good = name(i);
        for (int j = i; j <= n && good; ++j) good = number(value) && (put(i - 1, j, value), true);
      }
      break;
    case kNamesSquare:
    case kPhylip:
      if (format == kPhylip) {
        (void)number(value);
        if (static_cast<long long>(std::ceil(value)) != n) {
          result.matrix.clear();
          result.names.clear();
          return refuse("Incorrect data size", 1);
        }
      }
      for (int i = 1; i <= n && good; ++i) {
        good = name(i);
        if (!good) break;
        good = squareRow(i);
      }
      break;
    default:
      break;
  }
  if (good && !block.empty()) flushBlock(n + 1);
  if (!good) {
    result.matrix.clear();
    result.names.clear();
    // The diagonal message is already shown; a name or number that the counting pass let
    // through and this pass cannot take is a bad file.
    if (!diagonalFailed) ui.ShowMessage(kIncorrectFile);
    result.status = 1;
    return result;
  }
  D[0] = n;
  if (!named) {
    for (int i = 1; i <= n; ++i) result.names[static_cast<std::size_t>(i - 1)] = std::to_string(i);
  }
  result.n = n;
  result.read = true;
  result.status = 1;
  return result;
}

}  // namespace kauri
