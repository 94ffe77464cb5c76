#include "platform/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <limits>
#include <system_error>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kauri {

namespace {

// Closes on every way out, a failed allocation included.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) close(fd);
  }
};

// Sets `fault`, when given, to the failure `error` or to the type `mode`.
void Fail(ReadFault* fault, int error, unsigned mode = 0) {
  if (fault != nullptr) *fault = ReadFault{error, mode};
}

// The regular file at `path` opened for reading, or -1 with why in `fault`. Non-blocking, so that
// opening a FIFO returns at once; the type is checked on what was opened.
int OpenRegularFile(const std::string& path, struct stat& info, ReadFault* fault) {
  ReadFault opened;
  const int fd = OpenForReading(path, O_NONBLOCK | O_NOCTTY, opened, &info);
  if (fd < 0) {
    Fail(fault, opened.error, opened.mode);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    Fail(fault, 0, static_cast<unsigned>(info.st_mode));
    close(fd);
    return -1;
  }
  return fd;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Drops in place the marks at the start of lines among data[0, size), `lineStart` telling whether
// data[0] begins a line; it is left telling whether the first byte not read does. Unless `atEnd`,
// the start of a mark at a line start that the bytes end in is left unread, for the bytes that
// follow to show whether it is one. Returns the bytes kept, at the front; `read` is set to the
// bytes read, and the place among the kept bytes of each mark dropped goes to `drops` when given.
std::size_t DropLineStartMarks(char* data, std::size_t size, bool atEnd, bool& lineStart, std::size_t& read,
                               std::vector<std::size_t>* drops) {
  const std::size_t markSize = kByteOrderMark.size();
  std::size_t r = 0, w = 0;
  while (r < size) {
    if (lineStart) {
      const std::size_t left = size - r;
      const std::size_t compared = std::min(left, markSize);
      if (std::memcmp(data + r, kByteOrderMark.data(), compared) == 0 && (left >= markSize || !atEnd)) {
        if (left < markSize) break;
        if (drops != nullptr) drops->push_back(w);
        r += markSize;
        continue;
      }
    }
    // Up to and with the next line end, as it stands.
    const char* from = data + r;
    const char* end = data + size;
    const char* stop = std::find_if(from, end, IsLineEnd);
    lineStart = stop != end;
    if (stop != end) ++stop;
    const std::size_t length = static_cast<std::size_t>(stop - from);
    if (w != r) std::memmove(data + w, from, length);
    w += length;
    r += length;
  }
  read = r;
  return w;
}

}  // namespace

std::string SystemReason(int code) { return std::string(std::strerror(code)) + "."; }

std::string CannotBeRead(int code) { return std::string("cannot be read: ") + std::strerror(code); }

int OpenForReading(const std::string& path, int flags, ReadFault& fault, struct stat* info) {
  fault = ReadFault{};
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    fault.error = errno;
    return -1;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    fault.error = errno;
    close(fd);
    return -1;
  }
  if (S_ISDIR(status.st_mode)) {
    fault.mode = static_cast<unsigned>(status.st_mode);
    close(fd);
    return -1;
  }
  if (info != nullptr) *info = status;
  return fd;
}

std::string NotRegularReason(unsigned mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return SystemReason(EISDIR);
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file.";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a regular file.";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file.";
  return "Is not a regular file.";
}

bool ReadFault::Missing() const { return error == ENOENT; }

std::string ReadFault::Reason() const {
  if (error != 0) return SystemReason(error);
  return mode != 0 ? NotRegularReason(mode) : std::string();
}

std::string WithReadFault(const std::string& message, const ReadFault& fault) {
  const std::string reason = fault.Missing() ? std::string() : fault.Reason();
  return reason.empty() ? message : message + "\n" + reason;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CanReadRegularFile(const std::string& path) {
  struct stat info {};
  const Closer closer{OpenRegularFile(path, info, nullptr)};
  return closer.fd >= 0;
}

std::optional<InputBytes> ReadRegularFileBytes(const std::string& path, ReadFault* fault) {
  struct stat info {};
  const Closer closer{OpenRegularFile(path, info, fault)};
  if (closer.fd < 0) return std::nullopt;
  InputBytes bytes;
  // The size the file has now; what is read decides (the file may shrink or grow).
  const auto expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  if (ReadToEnd(closer.fd, expected, std::numeric_limits<std::size_t>::max(), bytes) != ReadEnd::kComplete) {
    Fail(fault, errno);
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> ReadRegularFile(const std::string& path, ReadFault* fault) {
  struct stat info {};
  const Closer closer{OpenRegularFile(path, info, fault)};
  const int fd = closer.fd;
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // The size the file has now, as a hint; what is read decides (the file may shrink or grow).
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      Fail(fault, errno);
      return std::nullopt;
    }
  }
  return bytes;
}

std::size_t DropByteOrderMarks(char* data, std::size_t size) {
  // Most texts hold no mark at all: they are not written to.
  if (std::string_view(data, size).find(kByteOrderMark) == std::string_view::npos) return size;
  bool lineStart = true;
  std::size_t read = 0;
  return DropLineStartMarks(data, size, true, lineStart, read, nullptr);
}

void DropByteOrderMarks(std::string& text) { text.resize(DropByteOrderMarks(text.data(), text.size())); }

std::optional<std::string> ReadRegularTextFile(const std::string& path, ReadFault* fault) {
  std::optional<std::string> bytes = ReadRegularFile(path, fault);
  if (bytes) DropByteOrderMarks(*bytes);
  return bytes;
}

namespace {

void SkipMark(std::istream& in) {
  using Traits = std::istream::traits_type;
  std::streambuf* const buf = in.rdbuf();
  if (buf == nullptr || !in.good()) return;
  const auto markByte = [](std::size_t i) { return Traits::to_int_type(kByteOrderMark[i]); };
  if (buf->sgetc() != markByte(0)) return;
  // Bytes that the get area holds are read and given back again within it: no putback beyond it
  // is needed. When it holds fewer than a mark, the stream is sought back if it can be.
  const bool held = buf->in_avail() >= static_cast<std::streamsize>(kByteOrderMark.size());
  const std::streampos start = held ? std::streampos(-1) : buf->pubseekoff(0, std::ios::cur, std::ios::in);
  std::size_t matched = 0;
  while (matched < kByteOrderMark.size() && buf->sgetc() == markByte(matched)) {
    buf->sbumpc();
    ++matched;
  }
  if (matched == kByteOrderMark.size()) return;
  // The start of a mark is bytes of the text: they are read as they stand.
  if (start != std::streampos(-1)) {
    if (buf->pubseekpos(start, std::ios::in) != start) in.setstate(std::ios::badbit);
    return;
  }
  // A stream that cannot be sought in gives them back as far as it can, as unget() would.
  while (matched-- > 0) {
    if (Traits::eq_int_type(buf->sungetc(), Traits::eof())) {
      in.setstate(std::ios::badbit);
      return;
    }
  }
}

}  // namespace

void SkipByteOrderMark(std::istream& in) {
  // A read of the buffer that fails turns the stream bad, as it does in the stream's own reads.
  try {
    SkipMark(in);
  } catch (...) {
    in.setstate(std::ios::badbit);
  }
}

// --- TextStreamBuf ---

TextStreamBuf::TextStreamBuf(int fd, bool owns, std::size_t block)
    : m_fd(fd), m_owns(owns), m_block(std::max<std::size_t>(block, 1)), m_buffer(m_block + 1 + kByteOrderMark.size()) {
  const off_t at = m_fd >= 0 ? lseek(m_fd, 0, SEEK_CUR) : -1;
  m_seekable = at >= 0;
  struct stat info {};
  m_regular = m_fd >= 0 && fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode);
  m_blockAt = m_next = m_seekable ? static_cast<long long>(at) : 0;
  // Nothing stands before the start: there is no byte to put back.
  setg(Base(), Base(), Base());
}

TextStreamBuf::~TextStreamBuf() {
  if (m_owns && m_fd >= 0) close(m_fd);
}

bool TextStreamBuf::Fill() {
  char* base = Base();
  // The last byte given stays in front of the block, for a putback; when none was given, the byte
  // that stands there (if any) stays.
  const bool gave = egptr() > base;
  const bool back = gave || eback() < base;
  const char last = gave ? egptr()[-1] : '\0';
  const long long lastAt = gave ? FilePosition(egptr() - 1) : m_backAt;
  if (m_carried > 0) std::memmove(base, m_buffer.data() + m_carryAt, m_carried);
  std::size_t total = m_carried;
  ssize_t got = 0;
  do {
    got = m_fd >= 0 ? read(m_fd, base + total, m_block) : (errno = EBADF, -1);
  } while (got < 0 && errno == EINTR);
  const bool atEnd = got <= 0;
  if (got < 0) {
    const int error = errno;
    if (!m_failed) {
      m_failed = true;
      m_error = error;
    }
    // Nothing was written to the buffer: what it holds can still be put back and told. Bytes held
    // over from the block before (the start of a mark) are given first, as at an end.
    if (total == 0)
      throw std::ios_base::failure("the text cannot be read", std::error_code(error, std::system_category()));
  }
  if (atEnd && total == 0) {
    // The end, nothing held back: the get area stays as it was, so that its bytes can still be put
    // back and its positions told.
    return false;
  }
  if (!atEnd) total += static_cast<std::size_t>(got);
  if (gave) {
    m_buffer[0] = last;
    m_backAt = lastAt;
  }
  m_blockAt = m_next;
  m_drops.clear();
  std::size_t consumed = 0;
  const std::size_t kept = DropLineStartMarks(base, total, atEnd, m_lineStart, consumed, &m_drops);
  m_carryAt = 1 + consumed;
  m_carried = total - consumed;
  m_next = m_blockAt + static_cast<long long>(consumed);
  setg(back ? m_buffer.data() : base, base, base + kept);
  return kept > 0 || !atEnd;
}

TextStreamBuf::int_type TextStreamBuf::underflow() {
  while (gptr() == egptr()) {
    if (m_holding) {
      LeaveHeldByte(true);
      continue;
    }
    if (!Fill()) return traits_type::eof();
  }
  return traits_type::to_int_type(*gptr());
}

std::size_t TextStreamBuf::Take(char* s, std::size_t n) {
  if (n == 0 || (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof()))) return 0;
  const std::size_t take = std::min(n, static_cast<std::size_t>(egptr() - gptr()));
  std::memcpy(s, gptr(), take);
  setg(eback(), gptr() + take, egptr());
  return take;
}

std::streamsize TextStreamBuf::showmanyc() {
  if (m_holding) {
    LeaveHeldByte(true);
    if (gptr() < egptr()) return egptr() - gptr();
  }
  if (!m_regular) {
    // A pipe's bytes come without waiting only when it holds some already.
    int ready = 0;
    if (m_fd < 0 || ioctl(m_fd, FIONREAD, &ready) != 0 || ready <= 0) return 0;
    Fill();
    return egptr() - gptr();
  }
  // At the end nothing is known to come, as a file's buffer tells it.
  return traits_type::eq_int_type(underflow(), traits_type::eof()) ? 0 : egptr() - gptr();
}

void TextStreamBuf::HoldPutback(char c) {
  m_holding = true;
  m_held = c;
  m_heldBack = eback();
  m_heldNext = gptr();
  m_heldEnd = egptr();
  setg(&m_held, &m_held, &m_held + 1);
}

void TextStreamBuf::LeaveHeldByte(bool past) {
  m_holding = false;
  setg(m_heldBack, past ? m_heldNext + 1 : m_heldNext, m_heldEnd);
}

TextStreamBuf::int_type TextStreamBuf::pbackfail(int_type c) {
  const bool other = !traits_type::eq_int_type(c, traits_type::eof());
  if (m_holding) {
    if (gptr() > eback()) {
      // The held byte was given: it is put back again, or another held in its place.
      gbump(-1);
      if (other) m_held = traits_type::to_char_type(c);
      return traits_type::not_eof(c);
    }
    // Before the held byte: the text again, from the byte it stood for.
    LeaveHeldByte(false);
  }
  if (gptr() == eback()) {
    // No byte before in the buffer (after a seek, or a putback that used it): the text's byte
    // before the position is read again from the file, as a file's stream does. A pipe has none.
    if (!m_seekable) return traits_type::eof();
    const long long before = TextByteBefore(Position());
    if (before < 0 || seekpos(pos_type(off_type(before)), std::ios_base::in) == pos_type(off_type(-1)) ||
        traits_type::eq_int_type(underflow(), traits_type::eof()))
      return traits_type::eof();
  } else {
    gbump(-1);
  }
  // A byte `c` other than the one before is given in its place, once; the buffer keeps the text.
  if (other && !traits_type::eq(traits_type::to_char_type(c), *gptr())) HoldPutback(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

long long TextStreamBuf::FilePosition(const char* at) const {
  // The byte in front of the block belongs to the block before, whose dropped marks lie between
  // it and this block's start.
  if (at < m_buffer.data() + 1) return m_backAt;
  const auto kept = static_cast<std::size_t>(at - (m_buffer.data() + 1));
  // The marks dropped before the byte at `kept` (one just before it included) lie behind it.
  const auto dropped = std::upper_bound(m_drops.begin(), m_drops.end(), kept) - m_drops.begin();
  return m_blockAt + static_cast<long long>(kept) +
         static_cast<long long>(dropped) * static_cast<long long>(kByteOrderMark.size());
}

long long TextStreamBuf::MarksBefore(long long at) const {
  const auto markSize = static_cast<long long>(kByteOrderMark.size());
  char bytes[3];
  while (at >= markSize && pread(m_fd, bytes, sizeof bytes, static_cast<off_t>(at - markSize)) == markSize &&
         std::memcmp(bytes, kByteOrderMark.data(), sizeof bytes) == 0)
    at -= markSize;
  return at;
}

bool TextStreamBuf::LineEndBefore(long long at) const {
  char byte = 0;
  return at == 0 || (pread(m_fd, &byte, 1, static_cast<off_t>(at - 1)) == 1 && IsLineEnd(byte));
}

long long TextStreamBuf::TextByteBefore(long long at) const {
  if (at <= 0) return -1;
  const long long marks = MarksBefore(at);
  // Marks just before `at` that begin a line are dropped: the byte before them is the one.
  if (marks < at && LineEndBefore(marks)) return marks - 1;
  return at - 1;
}

TextStreamBuf::pos_type TextStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) {
  // Only a descriptor that can be sought in has positions.
  if (!m_seekable) return pos_type(off_type(-1));
  long long from = 0;
  if (dir == std::ios_base::cur) {
    from = Position();
    if (offset == 0) return pos_type(off_type(from));
  } else if (dir == std::ios_base::end) {
    // Asked without moving the descriptor, which stands ahead of the bytes held.
    struct stat info {};
    if (fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) {
      from = static_cast<long long>(info.st_size);
    } else {
      const off_t was = lseek(m_fd, 0, SEEK_CUR);
      const off_t end = was < 0 ? -1 : lseek(m_fd, 0, SEEK_END);
      if (end >= 0 && lseek(m_fd, was, SEEK_SET) != was) return pos_type(off_type(-1));
      if (end < 0) return pos_type(off_type(-1));
      from = static_cast<long long>(end);
    }
  }
  long long target = 0;
  if (__builtin_add_overflow(from, static_cast<long long>(offset), &target)) return pos_type(off_type(-1));
  return seekpos(pos_type(off_type(target)), std::ios_base::in);
}

TextStreamBuf::pos_type TextStreamBuf::seekpos(pos_type position, std::ios_base::openmode) {
  const long long target = static_cast<long long>(off_type(position));
  if (!m_seekable || target < 0) return pos_type(off_type(-1));
  // Whether the byte at `target` begins a line: the marks just before it passed over, the byte
  // before them is a line end or there is none. Read before the descriptor moves.
  const bool lineStart = LineEndBefore(MarksBefore(target));
  if (lseek(m_fd, static_cast<off_t>(target), SEEK_SET) < 0) return pos_type(off_type(-1));
  m_lineStart = lineStart;
  m_holding = false;
  m_blockAt = m_next = target;
  m_carried = 0;
  m_drops.clear();
  // What stood before the position is not in the buffer: a putback reads it from the file.
  setg(Base(), Base(), Base());
  return pos_type(off_type(target));
}

ReadFault TextFileStream::Fault() const {
  if (m_buf == nullptr) return m_fault;
  return m_buf->Failed() ? ReadFault{m_buf->ErrorNumber(), 0} : ReadFault{};
}

TextFileStream::TextFileStream(const std::string& path) : std::istream(nullptr) {
  struct stat info {};
  const int fd = OpenRegularFile(path, info, &m_fault);
  if (fd < 0) {
    setstate(std::ios::failbit);
    return;
  }
  // Opened without waiting; read as any file is.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_buf = std::make_unique<TextStreamBuf>(fd, true);
  rdbuf(m_buf.get());
}

}  // namespace kauri
