// Reading an input file and asking what a path names: only a regular file is read or counts as
// one, and nothing waits on a FIFO that has no writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBCXX__)
#include <ext/stdio_filebuf.h>
#endif

#include "platform/FileRead.h"
#include "tests/FailingDescriptor.h"
#include "tests/Fifo.h"

namespace kauri {
namespace {

namespace fs = std::filesystem;

TEST(FileRead, OnlyARegularFileIsReadOrCountsAsOne) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-fileread-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "text.txt", std::ios::binary) << "two\nlines\r\n";
  std::ofstream(dir / "empty.txt", std::ios::binary);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "text.txt", dir / "link");
  fs::create_symlink(dir / "none", dir / "dangling");
  struct Case {
    std::string path;
    std::optional<std::string> bytes;  // none: refused
  };
  const Case cases[] = {
      {(dir / "text.txt").string(), "two\nlines\r\n"},
      {(dir / "empty.txt").string(), ""},
      {(dir / "link").string(), "two\nlines\r\n"},
      {(dir / "none").string(), std::nullopt},
      {(dir / "dangling").string(), std::nullopt},
      {(dir / "folder").string(), std::nullopt},
      {(dir / "fifo").string(), std::nullopt},
      {"/dev/zero", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<std::string> bytes = std::string("unset");
    bool regular = false, readable = false;
    EXPECT_TRUE(testing::EndsWithoutAWriter((dir / "fifo").string(), [&] {
      bytes = ReadRegularFile(c.path);
      regular = IsRegularFile(c.path);
      readable = CanReadRegularFile(c.path);
    }));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(regular, c.bytes.has_value());
    EXPECT_EQ(readable, c.bytes.has_value());
  }
  fs::remove_all(dir);
}

// What is left to read of `in`.
std::string Rest(std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

// What `read` makes of the bytes that a pipe gives, read through TextStreamBuf in reads of `block`
// bytes; by default all of them.
std::string ThroughPipe(const std::string& bytes, std::size_t block,
                        const std::function<std::string(std::istream&)>& read = Rest) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t put = write(fds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 3));
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    close(fds[1]);
  });
  std::string text;
  {
    TextStreamBuf buf(fds[0], false, block);
    std::istream in(&buf);
    text = read(in);
  }
  // What was not read, so that the writer ends.
  char rest[4096];
  while (::read(fds[0], rest, sizeof rest) > 0) {
  }
  close(fds[0]);
  writer.join();
  return text;
}

// A mark at the start of the text or of any line is passed over, several in a row too, whatever
// the line ends and wherever a read cuts the bytes; the start of a mark that goes on otherwise,
// and a mark inside a line, are bytes of the text. Files joined by cat are the case in point.
TEST(FileRead, ATextLosesTheByteOrderMarksAtTheStartOfItsLines) {
  const fs::path path = fs::temp_directory_path() / ("kauri-fileread-mark-" + std::to_string(getpid()));
  const std::string M = "\xEF\xBB\xBF";
  const struct {
    std::string bytes, text;
  } cases[] = {
      {M + "3 4\n", "3 4\n"},
      {"3 4\n", "3 4\n"},
      {"", ""},
      {M, ""},
      {M + M + "x", "x"},
      {"\xEF\xBB" "x", "\xEF\xBB" "x"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF", "\xEF"},
      {"x" + M, "x" + M},
      {">a\nAC\n" + M + ">b\nGT\n", ">a\nAC\n>b\nGT\n"},
      {M + ">a\r\nAC\r\n" + M + ">b\r\nGT", ">a\r\nAC\r\n>b\r\nGT"},
      {"a\rb\r" + M + "c\r", "a\rb\rc\r"},
      {"a\n" + M + M + "b\n" + M, "a\nb\n"},
      {"a\n\xEF\xBB" "b\n\xEF", "a\n\xEF\xBB" "b\n\xEF"},
      {"a " + M + "b\n", "a " + M + "b\n"},
      {"a\n \xEF\xBB\xBF", "a\n \xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadRegularTextFile(path.string()), c.text);
    std::string text = c.bytes;
    DropByteOrderMarks(text);
    EXPECT_EQ(text, c.text);
    TextFileStream file(path.string());
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.text);
    for (const std::size_t block : {1, 2, 3, 4, 5, 7, 64}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(ThroughPipe(c.bytes, block), c.text);
    }
  }
  fs::remove(path);
}

// The positions of a text file are those of its bytes, marks included, so that a reader can bound
// what is left from here to the end; a seek back reads on from there, a mark after it dropped when
// it begins a line. A pipe has no positions. A putback after a read that crossed a block holds.
TEST(FileRead, ATextStreamKnowsWhereItStandsInTheFile) {
  const fs::path path = fs::temp_directory_path() / ("kauri-fileread-seek-" + std::to_string(getpid()));
  const std::string M = "\xEF\xBB\xBF";
  const std::string bytes = M + "2 5\n" + M + "alpha ACGTA\n" + M + "beta  ACGTT\n";
  std::ofstream(path, std::ios::binary) << bytes;
  for (const std::size_t block : {1, 3, 5, 64}) {
    SCOPED_TRACE(block);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextStreamBuf buf(fd, true, block);
    std::istream in(&buf);
    int n = 0, sites = 0;
    ASSERT_TRUE(in >> n >> sites);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(sites, 5);
    const std::streampos here = in.tellg();
    EXPECT_EQ(static_cast<long long>(here), 3 + 3);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<long long>(in.tellg()), static_cast<long long>(bytes.size()));
    in.seekg(here);
    EXPECT_EQ(in.get(), '\n');
    EXPECT_EQ(in.get(), 'a');
    EXPECT_TRUE(in.putback('a'));
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, "alpha ACGTA\nbeta  ACGTT\n");
    // At a mark that begins a line.
    in.clear();
    in.seekg(static_cast<std::streamoff>(3 + 4));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "alpha ACGTA\nbeta  ACGTT\n");
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  TextStreamBuf pipeBuf(fds[0], true);
  std::istream fromPipe(&pipeBuf);
  EXPECT_EQ(static_cast<long long>(fromPipe.tellg()), -1);
  fs::remove(path);
}

// A stream of a folder, a FIFO or a missing file fails at once, without waiting for a writer.
TEST(FileRead, ATextFileStreamOpensOnlyARegularFile) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-fileread-stream-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const fs::path& p : {dir / "folder", dir / "fifo", dir / "none"}) {
    SCOPED_TRACE(p.string());
    bool opened = true, failed = false;
    EXPECT_TRUE(testing::EndsWithoutAWriter((dir / "fifo").string(), [&] {
      TextFileStream in(p.string());
      opened = in.is_open();
      failed = !in;
    }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(failed);
  }
  fs::remove_all(dir);
}

// A stream loses the one mark it begins with, and only a whole mark: the start of one is left to
// be read, the stream good, whether it is in memory, a file or a pipe, and whatever its buffer
// holds. No putback beyond the bytes its buffer holds is needed: a stream that holds one byte at
// a time and puts none back is sought back instead.
TEST(FileRead, AStreamLosesTheMarkItBeginsWith) {
  const fs::path path = fs::temp_directory_path() / ("kauri-fileread-skip-" + std::to_string(getpid()));
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBF" "3 4\n", "3 4\n"},
      {"3 4\n", "3 4\n"},
      {"\xEF\xBB" "x", "\xEF\xBB" "x"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF", "\xEF"},
      {"\xEF\xBB\xBF", ""},
      {"", ""},
      {"\xEF\xBB\xEF\xBB\xBF" "x", "\xEF\xBB\xEF\xBB\xBF" "x"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
  };
  // One byte at a time in its get area, no putback at all, but positions.
  class Stingy : public std::streambuf {
   public:
    explicit Stingy(std::string bytes) : bytes_(std::move(bytes)) {}

   protected:
    int_type underflow() override {
      if (at_ >= bytes_.size()) return traits_type::eof();
      setg(&bytes_[at_], &bytes_[at_], &bytes_[at_] + 1);
      ++at_;
      return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
      if (dir != std::ios_base::cur || offset != 0) return pos_type(off_type(-1));
      return seekpos(pos_type(off_type(at_ - static_cast<std::size_t>(egptr() - gptr()))), which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override {
      at_ = static_cast<std::size_t>(off_type(position));
      setg(nullptr, nullptr, nullptr);
      return position;
    }

   private:
    std::string bytes_;
    std::size_t at_ = 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto skipped = [](std::istream& in) {
      SkipByteOrderMark(in);
      const bool good = in.good();
      std::string rest = Rest(in);
      return good ? rest : "not good: " + rest;
    };
    std::istringstream text(c.bytes);
    EXPECT_EQ(skipped(text), c.text);
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(skipped(file), c.text);
    Stingy stingy(c.bytes);
    std::istream fromStingy(&stingy);
    EXPECT_EQ(skipped(fromStingy), c.text);
    // A text stream drops the marks itself, several in a row too; on a pipe it cannot be sought in.
    std::string dropped = c.bytes;
    DropByteOrderMarks(dropped);
    TextFileStream textFile(path.string());
    EXPECT_EQ(skipped(textFile), dropped);
    for (const std::size_t block : {1, 2, 3, 64}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(ThroughPipe(c.bytes, block, skipped), dropped);
    }
  }
  fs::remove(path);
}

// The file at `path` (a fresh one for each call) holding `bytes`.
fs::path FileOf(const std::string& bytes) {
  static int count = 0;
  const fs::path path =
      fs::temp_directory_path() / ("kauri-fileread-as-" + std::to_string(getpid()) + "-" + std::to_string(count++));
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// One call on a stream, as a script of them writes it down.
struct Step {
  enum Kind {
    kGet, kPeek, kUnget, kPutback, kSeek, kSeekTo, kTell, kRead, kWord, kClear, kRest, kSungetc, kSgetn, kReadsome
  };
  Kind kind;
  long long n = 0;
  std::ios::seekdir dir = std::ios::beg;
};

// Bytes as a trace writes them: a long run by its size, its ends and a sum of them all.
std::string Summary(const std::string& bytes) {
  if (bytes.size() <= 40) return ::testing::PrintToString(bytes);
  unsigned long long sum = 0;
  for (const char c : bytes) sum = sum * 131 + static_cast<unsigned char>(c);
  return std::to_string(bytes.size()) + " bytes " + ::testing::PrintToString(bytes.substr(0, 12)) + "..." +
         ::testing::PrintToString(bytes.substr(bytes.size() - 12)) + " sum " + std::to_string(sum);
}

// The rest of `in` as its own reads take it: a read of its buffer that fails ends it, bad.
std::string RestRead(std::istream& in) {
  std::string rest;
  for (char c = 0; in.get(c);) rest += c;
  return rest;
}

// What each step of `steps` gave on `in`, and the state it left; a call on the buffer that
// throws is written as such.
std::string Trace(std::istream& in, const std::vector<Step>& steps) {
  std::ostringstream out;
  for (const Step& s : steps) {
    try {
      switch (s.kind) {
        case Step::kGet:
          out << "get " << in.get();
          break;
        case Step::kPeek:
          out << "peek " << in.peek();
          break;
        case Step::kUnget:
          out << "unget";
          in.unget();
          break;
        case Step::kPutback:
          out << "putback";
          in.putback(static_cast<char>(s.n));
          break;
        case Step::kSeek:
          out << "seek " << s.n << " from " << s.dir;
          in.seekg(s.n, s.dir);
          break;
        case Step::kSeekTo:
          out << "seek to " << s.n;
          in.seekg(std::streampos(s.n));
          break;
        case Step::kTell:
          out << "tell " << in.tellg();
          break;
        case Step::kRead: {
          std::string bytes(static_cast<std::size_t>(s.n), '\0');
          in.read(bytes.data(), s.n);
          bytes.resize(static_cast<std::size_t>(in.gcount()));
          out << "read " << Summary(bytes);
          break;
        }
        case Step::kWord: {
          std::string word;
          in >> word;
          out << "word " << word;
          break;
        }
        case Step::kClear:
          out << "clear";
          in.clear();
          break;
        case Step::kRest:
          out << "rest " << Summary(RestRead(in));
          break;
        case Step::kSungetc:
          out << "sungetc " << in.rdbuf()->sungetc();
          break;
        case Step::kSgetn: {
          std::string bytes(static_cast<std::size_t>(s.n), '\0');
          out << "sgetn ";
          bytes.resize(static_cast<std::size_t>(in.rdbuf()->sgetn(bytes.data(), s.n)));
          out << Summary(bytes);
          break;
        }
        case Step::kReadsome: {
          // Pieces of at most n bytes while some come at once: all of the text from a file.
          std::string bytes, part(static_cast<std::size_t>(s.n), '\0');
          for (std::streamsize got = 0; (got = in.readsome(part.data(), s.n)) > 0;)
            bytes.append(part, 0, static_cast<std::size_t>(got));
          out << "readsome " << Summary(bytes);
          break;
        }
      }
    } catch (const std::ios_base::failure&) {
      out << "throws";
    }
    out << " [" << in.rdstate() << "]\n";
  }
  return out.str();
}

// Every call on a text stream of a text without marks gives what it gives on std::ifstream: a
// failed seek leaves the stream where it stood, a putback after a seek or at the start of a block
// reads the byte before from the file (several in a row too), none is there before the first
// byte, a seek past the end reads the end, and long reads cross the blocks.
TEST(FileRead, ATextStreamDoesWhatAFileStreamDoes) {
  using S = Step;
  std::string large;
  for (int row = 0; large.size() < 100000; ++row) large += "row " + std::to_string(row) + " 0.125\t2.5\n";
  large.resize(100000);
  large += "END\n";
  const std::string hello = "hello world\n";
  const long long size = static_cast<long long>(large.size());
  const struct {
    const char* what;
    std::string text;
    std::vector<Step> steps;
  } cases[] = {
      {"a failed seek from the end",
       large,
       {{S::kGet}, {S::kSeek, -1000000, std::ios::end}, {S::kClear}, {S::kTell}, {S::kRest}}},
      {"a failed seek from here",
       large,
       {{S::kRead, 70000}, {S::kSeek, -1000000, std::ios::cur}, {S::kClear}, {S::kTell}, {S::kRest}}},
      {"a failed seek before the start", hello, {{S::kGet}, {S::kSeekTo, -5}, {S::kClear}, {S::kTell}, {S::kRest}}},
      {"a putback after a seek", hello, {{S::kWord}, {S::kSeekTo, 6}, {S::kUnget}, {S::kTell}, {S::kRest}}},
      {"a putback after a seek from the end",
       hello,
       {{S::kSeek, -2, std::ios::end}, {S::kUnget}, {S::kUnget}, {S::kTell}, {S::kRest}}},
      {"putbacks back to the start",
       hello,
       {{S::kRead, 4},
        {S::kUnget},
        {S::kTell},
        {S::kUnget},
        {S::kUnget},
        {S::kUnget},
        {S::kTell},
        {S::kPeek},
        {S::kUnget},
        {S::kClear},
        {S::kTell},
        {S::kRest}}},
      {"putbacks across the blocks",
       large,
       {{S::kRead, 65540},
        {S::kUnget},
        {S::kUnget},
        {S::kUnget},
        {S::kUnget},
        {S::kUnget},
        {S::kUnget},
        {S::kTell},
        {S::kRead, 10},
        {S::kTell}}},
      {"a putback at the start", hello, {{S::kSungetc}, {S::kUnget}, {S::kClear}, {S::kTell}, {S::kRest}}},
      {"a putback at the end",
       hello,
       {{S::kRest}, {S::kPeek}, {S::kClear}, {S::kUnget}, {S::kUnget}, {S::kTell}, {S::kRest}}},
      {"a putback of another byte", hello, {{S::kGet}, {S::kGet}, {S::kPutback, 'Z'}, {S::kGet}, {S::kRest}}},
      {"a putback of another byte after a seek", hello, {{S::kSeekTo, 3}, {S::kPutback, 'Z'}, {S::kGet}, {S::kRest}}},
      // The byte put back is given once: read past and put back, the text's byte is there.
      {"a putback of another byte read past",
       hello,
       {{S::kGet}, {S::kPutback, 'Z'}, {S::kGet}, {S::kGet}, {S::kUnget}, {S::kUnget}, {S::kGet}, {S::kRest}}},
      {"a putback of another byte at the end of a block, read past",
       large,
       {{S::kRead, 65536},
        {S::kPutback, 'Z'},
        {S::kPeek},
        {S::kRead, 3},
        {S::kUnget},
        {S::kUnget},
        {S::kUnget},
        {S::kRead, 5},
        {S::kSeek, -4, std::ios::end},
        {S::kRest}}},
      {"a putback of another byte put back again",
       hello,
       {{S::kRead, 2}, {S::kPutback, 'Z'}, {S::kGet}, {S::kUnget}, {S::kRest}}},
      {"reads of what comes at once",
       large,
       {{S::kReadsome, 1000}, {S::kTell}, {S::kClear}, {S::kSeekTo, 99990}, {S::kReadsome, 4}}},
      {"reads of what comes at once, from the start", hello, {{S::kReadsome, 5}, {S::kGet}, {S::kClear}, {S::kTell}}},
      {"a seek past the end",
       hello,
       {{S::kSeekTo, 20},
        {S::kTell},
        {S::kGet},
        {S::kClear},
        {S::kTell},
        {S::kUnget},
        {S::kClear},
        {S::kSeek, -3, std::ios::end},
        {S::kRest}}},
      {"seeks from here",
       large,
       {{S::kGet},
        {S::kTell},
        {S::kSeek, 0, std::ios::cur},
        {S::kGet},
        {S::kSeek, 70000, std::ios::cur},
        {S::kTell},
        {S::kGet},
        {S::kSeek, -69000, std::ios::cur},
        {S::kTell},
        {S::kRead, 20}}},
      {"seeks from the end",
       large,
       {{S::kSeek, 0, std::ios::end},
        {S::kTell},
        {S::kGet},
        {S::kClear},
        {S::kSeek, -size, std::ios::end},
        {S::kTell},
        {S::kRead, 12},
        {S::kSeek, -4, std::ios::end},
        {S::kRest}}},
      {"long reads",
       large,
       {{S::kSgetn, 70001},
        {S::kTell},
        {S::kSgetn, 1 << 20},
        {S::kTell},
        {S::kSgetn, 10},
        {S::kGet},
        {S::kClear},
        {S::kSeekTo, 5},
        {S::kRead, 1 << 20},
        {S::kClear},
        {S::kTell}}},
      {"words", hello, {{S::kWord}, {S::kTell}, {S::kWord}, {S::kTell}, {S::kWord}, {S::kClear}, {S::kTell}}},
      {"nothing",
       "",
       {{S::kSungetc}, {S::kPeek}, {S::kClear}, {S::kTell}, {S::kSeek, -1, std::ios::end}, {S::kClear}, {S::kRest}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = FileOf(c.text);
    std::ifstream file(path, std::ios::binary);
    const std::string expected = Trace(file, c.steps);
    for (const std::size_t block : {1, 3, 4, 7, 64, 4096, 65536}) {
      SCOPED_TRACE(block);
      if (block == 1 && c.text.size() > 1000) continue;
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      TextStreamBuf buf(fd, true, block);
      std::istream in(&buf);
      EXPECT_EQ(Trace(in, c.steps), expected);
    }
    fs::remove(path);
  }
}

// The text of `bytes` (the marks at the start of its lines dropped) and the file position of each
// of its bytes.
std::pair<std::string, std::vector<long long>> TextAndPositions(const std::string& bytes) {
  std::string text;
  std::vector<long long> at;
  bool lineStart = true;
  for (std::size_t r = 0; r < bytes.size();) {
    if (lineStart && bytes.compare(r, kByteOrderMark.size(), kByteOrderMark) == 0) {
      r += kByteOrderMark.size();
      continue;
    }
    text += bytes[r];
    at.push_back(static_cast<long long>(r));
    lineStart = bytes[r] == '\n' || bytes[r] == '\r';
    ++r;
  }
  return {text, at};
}

// With marks, a text stream tells the file position of each byte it gives, forth and back, block
// cut where it may: a putback across a block that a dropped mark ended, or across dropped marks
// themselves, stands at the byte before them. A seek to a position told reads on from that byte.
TEST(FileRead, ATextStreamTellsThePositionOfEachByteForthAndBack) {
  const std::string M(kByteOrderMark);
  {
    // The case in point: a putback across the start of a block that a dropped mark ended.
    const fs::path path = FileOf("ab\n" + M + "cd\n");
    for (const std::size_t block : {1, 2, 3, 4, 5, 6, 7, 64}) {
      SCOPED_TRACE(block);
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      TextStreamBuf buf(fd, true, block);
      std::istream in(&buf);
      in.get();
      in.get();
      in.get();
      EXPECT_EQ(in.peek(), 'c');
      EXPECT_TRUE(in.unget());
      EXPECT_EQ(static_cast<long long>(in.tellg()), 2);
      in.seekg(in.tellg());
      EXPECT_EQ(Rest(in), "\ncd\n");
    }
    fs::remove(path);
  }
  const std::string cases[] = {
      "hello world\n",
      "ab\n" + M + "cd\n",
      M + M + "x\n" + M + "\r" + M + M + "y " + M + "z\n" + M,
      "\n" + M + "\xEF\xBB" "q\r\n" + M + "\xEF" "\n" + M + M + M,
      M + "2 5\n" + M + "alpha ACGTA\n" + M + "beta  ACGTT\n",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const auto [text, at] = TextAndPositions(bytes);
    const fs::path path = FileOf(bytes);
    for (const std::size_t block : {1, 2, 3, 4, 5, 6, 7, 64}) {
      SCOPED_TRACE(block);
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      TextStreamBuf buf(fd, true, block);
      std::istream in(&buf);
      for (std::size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(in.peek(), static_cast<unsigned char>(text[i]));
        // What the buffer holds is given without waiting, and never more than the text holds.
        EXPECT_GE(buf.in_avail(), 1);
        EXPECT_LE(buf.in_avail(), static_cast<std::streamsize>(text.size() - i));
        ASSERT_EQ(static_cast<long long>(in.tellg()), at[i]);
        // From that position on, the same text.
        const int again = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        TextStreamBuf other(again, true, block);
        std::istream from(&other);
        from.seekg(in.tellg());
        EXPECT_EQ(Rest(from), text.substr(i));
        in.get();
      }
      EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
      in.clear();
      EXPECT_EQ(static_cast<long long>(in.tellg()), static_cast<long long>(bytes.size()));
      for (std::size_t i = text.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(in.unget());
        ASSERT_EQ(static_cast<long long>(in.tellg()), at[i]);
        ASSERT_EQ(in.peek(), static_cast<unsigned char>(text[i]));
      }
      // Nothing before the first byte.
      EXPECT_FALSE(in.unget());
      in.clear();
      EXPECT_EQ(static_cast<long long>(in.tellg()), at.empty() ? 0 : at[0]);
      EXPECT_EQ(Rest(in), text);
      // Long reads across the blocks and the marks.
      for (const std::streamsize chunk : {1, 5, 4096}) {
        in.clear();
        in.seekg(0);
        std::string read;
        std::string part(static_cast<std::size_t>(chunk), '\0');
        for (std::streamsize got = 0; (got = buf.sgetn(part.data(), chunk)) > 0;)
          read.append(part, 0, static_cast<std::size_t>(got));
        EXPECT_EQ(read, text);
      }
    }
    fs::remove(path);
  }
}

// A pipe has no positions: every seek fails and leaves the stream where it stood, and there is
// nothing to put back before the first byte.
TEST(FileRead, ASeekInAPipeFailsAndLosesNothing) {
  for (const std::size_t block : {1, 4, 64}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(ThroughPipe("hello world\n", block,
                          [](std::istream& in) {
                            std::ostringstream trace;
                            trace << in.rdbuf()->sungetc() << ' ' << static_cast<char>(in.get()) << ' '
                                  << in.tellg() << ' ';
                            in.clear();
                            in.seekg(-1000000, std::ios::end);
                            in.clear();
                            in.seekg(0);
                            in.clear();
                            in.seekg(2, std::ios::cur);
                            in.clear();
                            trace << Rest(in);
                            return trace.str();
                          }),
              "-1 h -1 ello world\n");
  }
}

// A read that fails ends the text there as it ends a file's stream: the bytes before it are
// given (their marks dropped), then the stream is bad, not at its end; a call on the buffer that
// needs more bytes throws, and a reader of blocks (Take) gets every byte before it first. The
// stream tells why.
TEST(FileRead, AReadThatFailsEndsTheText) {
  const std::string M(kByteOrderMark);
  std::string large = M;
  for (int row = 0; large.size() < 200000; ++row)
    large += (row % 7 == 0 ? M : "") + "row " + std::to_string(row) + "\n";
  const std::string cases[] = {large, "", "x", "two\n" + M + "lines\n" + M, "x\n\xEF\xBB"};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(Summary(bytes));
    std::string text = bytes;
    DropByteOrderMarks(text);
    for (const std::size_t block : {1, 3, 4096, 65536}) {
      SCOPED_TRACE(block);
      if (block == 1 && bytes.size() > 1000) continue;
      const int fd = testing::OpenFailingAfter(bytes);
      if (fd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened here (" << std::strerror(errno) << ")";
      TextStreamBuf buf(fd, true, block);
      std::istream in(&buf);
      EXPECT_TRUE(RestRead(in) == text);
      EXPECT_TRUE(in.bad());
      EXPECT_FALSE(in.eof());
      EXPECT_TRUE(buf.Failed());
      EXPECT_EQ(buf.ErrorNumber(), EIO);
      in.clear();
      EXPECT_EQ(in.get(), std::char_traits<char>::eof());
      EXPECT_TRUE(in.bad());
      char more[16];
      EXPECT_THROW(buf.sgetn(more, sizeof more), std::ios_base::failure);
    }
    // As the readers of the bench read it, a block at a time: every byte before the failure, then
    // the failure.
    const int fd = testing::OpenFailingAfter(bytes);
    if (fd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened here (" << std::strerror(errno) << ")";
    TextStreamBuf buf(fd, true);
    std::string read, part(std::size_t{1} << 20, '\0');
    bool threw = false;
    try {
      for (std::size_t got = 0; (got = buf.Take(part.data(), part.size())) > 0;) read.append(part, 0, got);
    } catch (const std::ios_base::failure& failure) {
      threw = true;
      EXPECT_EQ(failure.code().value(), EIO);
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(read == text);
    EXPECT_TRUE(buf.Failed());
    EXPECT_EQ(buf.ErrorNumber(), EIO);
  }
  // A text that reads to its end has not failed.
  const fs::path path = FileOf("text\n");
  TextFileStream file(path.string());
  EXPECT_EQ(RestRead(file), "text\n");
  EXPECT_TRUE(file.eof());
  EXPECT_FALSE(file.bad());
  EXPECT_FALSE(static_cast<TextStreamBuf*>(file.rdbuf())->Failed());
  fs::remove(path);
}

#if defined(__GLIBCXX__)
// On a descriptor whose read fails after some bytes, a text stream does what a file's stream
// buffer over the same descriptor does, call by call.
TEST(FileRead, AReadThatFailsIsWhatItIsToAFileStream) {
  using S = Step;
  std::string large;
  for (int row = 0; large.size() < 100000; ++row) large += "row " + std::to_string(row) + "\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<Step> steps;
  } cases[] = {
      {"nothing", "", {{S::kGet}, {S::kClear}, {S::kPeek}, {S::kClear}, {S::kSgetn, 4}}},
      {"a line", "a line\n", {{S::kWord}, {S::kRest}, {S::kClear}, {S::kUnget}, {S::kGet}, {S::kSgetn, 4}}},
      {"the start of a mark", "x\n\xEF\xBB", {{S::kRest}, {S::kClear}, {S::kGet}, {S::kClear}, {S::kSgetn, 4}}},
      {"long reads",
       large,
       {{S::kRead, 70000}, {S::kRead, 1 << 20}, {S::kClear}, {S::kGet}, {S::kClear}, {S::kSgetn, 1 << 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fileFd = testing::OpenFailingAfter(c.text);
    if (fileFd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened here (" << std::strerror(errno) << ")";
    std::string expected;
    {
      __gnu_cxx::stdio_filebuf<char> file(fileFd, std::ios::in);
      std::istream in(&file);
      expected = Trace(in, c.steps);
    }
    for (const std::size_t block : {1, 3, 4096, 65536}) {
      SCOPED_TRACE(block);
      if (block == 1 && c.text.size() > 1000) continue;
      TextStreamBuf buf(testing::OpenFailingAfter(c.text), true, block);
      std::istream in(&buf);
      EXPECT_EQ(Trace(in, c.steps), expected);
    }
  }
}
#endif

// The memory of the process is a regular file that cannot be read from its start: the readers of
// regular files fail, and say why.
TEST(FileRead, AFileThatCannotBeReadFailsWithTheSystemsReason) {
  const std::string memory = "/proc/self/mem";
  const int fd = open(memory.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << memory << " cannot be opened here (" << std::strerror(errno) << ")";
  close(fd);
  ASSERT_TRUE(IsRegularFile(memory));
  EXPECT_TRUE(CanReadRegularFile(memory));
  ReadFault fault;
  EXPECT_EQ(ReadRegularFile(memory, &fault), std::nullopt);
  EXPECT_EQ(fault.error, EIO);
  fault = ReadFault{};
  EXPECT_EQ(ReadRegularTextFile(memory, &fault), std::nullopt);
  EXPECT_EQ(fault.error, EIO);
  TextFileStream stream(memory);
  ASSERT_TRUE(stream.is_open());
  EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
  const auto* buf = static_cast<const TextStreamBuf*>(stream.rdbuf());
  EXPECT_TRUE(buf->Failed());
  EXPECT_EQ(buf->ErrorNumber(), EIO);
}

}  // namespace
}  // namespace kauri
