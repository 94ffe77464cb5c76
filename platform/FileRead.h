// Reading a whole input file into memory without trusting what its name stands for: only a
// regular file is read, never a folder, a FIFO, a device or a socket, and never more is
// allocated than the bytes the file holds. The questions whether a file is there and whether it
// can be read go through here too, so that none of them opens a stream that may wait. A text file
// may hold the UTF-8 byte-order mark that some editors write, at its start or, joined to others,
// at the start of a line; every reader of text passes it over here.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InputBytes.h"

struct stat;

namespace kauri {

// The system's reason for the failure `code` (an errno value), as a sentence: "Permission denied.".
[[nodiscard]] std::string SystemReason(int code);

// A read that failed with `code`, as the command-line drivers tell it after the file's path:
// "cannot be read: Input/output error".
[[nodiscard]] std::string CannotBeRead(int code);

// What a file of type `mode` (st_mode) is, as a sentence, when it is not a regular file: "Is a
// directory.", "Is a FIFO, not a regular file.", a device or a socket; empty for a regular file.
[[nodiscard]] std::string NotRegularReason(unsigned mode);

// Why a file could not be read: the failure of the system's open or read, or the type of what
// the path names when that is no regular file.
struct ReadFault {
  int error = 0;      // errno of the open or the read that failed; 0 when the fault is the type
  unsigned mode = 0;  // st_mode of a file that is no regular file
  // Nothing is there: a message that says the file was not found says it all.
  [[nodiscard]] bool Missing() const;
  // The reason as a sentence: SystemReason(error), else NotRegularReason(mode); empty for no
  // fault (error and mode 0).
  [[nodiscard]] std::string Reason() const;
};

// `message` for a file that could not be read: as it stands when nothing is there or there is no
// fault, otherwise followed on a line of its own by the reason (what the path names, or the
// system's reason).
[[nodiscard]] std::string WithReadFault(const std::string& message, const ReadFault& fault);

// The file at `path` opened for reading (O_RDONLY | O_CLOEXEC | `flags`), the open tried again
// while a signal interrupts it, and its status in `info` when given. A folder is refused. -1 with
// why in `fault` (the errno of the open, or the folder's mode); otherwise `fault` is no fault.
// Without O_NONBLOCK a FIFO waits for a writer here, as any reader of a pipe does.
[[nodiscard]] int OpenForReading(const std::string& path, int flags, ReadFault& fault, struct stat* info = nullptr);

// The bytes of the regular file at `path` in one block, opened as ReadRegularFile opens it. None
// when it cannot be opened or read, with why in `fault` when given. Throws std::bad_alloc when
// the memory runs out.
[[nodiscard]] std::optional<InputBytes> ReadRegularFileBytes(const std::string& path, ReadFault* fault = nullptr);

// The bytes of the regular file at `path` (a symbolic link is followed). None when the file
// cannot be opened, is not a regular file or cannot be read, with why in `fault` when given;
// opening never waits (a FIFO without a writer does not block the caller).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::string& path, ReadFault* fault = nullptr);

// Whether `path` names a regular file (a symbolic link is followed), asked of stat: nothing is
// opened, so nothing waits on a FIFO.
[[nodiscard]] bool IsRegularFile(const std::string& path);

// Whether ReadRegularFile could read `path` now: it is opened as ReadRegularFile opens it (never
// waiting), its type is checked and it is closed again, nothing read.
[[nodiscard]] bool CanReadRegularFile(const std::string& path);

// The UTF-8 byte-order mark, which a Windows editor writes at the start of a text file. Files
// joined together (`cat a.fa b.fa`) hold it at the start of a line as well: every reader of text
// passes over a mark at the start of the text and at the start of any line (after '\n' or '\r'),
// several in a row included. A mark anywhere else is bytes of the text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes from `text`, in place, the marks at its start and at the start of its lines.
void DropByteOrderMarks(std::string& text);
// The same on the `size` bytes at `data`: the bytes kept are moved to the front, and their number
// is returned.
[[nodiscard]] std::size_t DropByteOrderMarks(char* data, std::size_t size);

// ReadRegularFile for a text file: its bytes without the byte-order marks at the start of the
// file and of its lines.
[[nodiscard]] std::optional<std::string> ReadRegularTextFile(const std::string& path, ReadFault* fault = nullptr);

// Reads the byte-order mark at the position of `in` (the start of a file) when it is there; any
// other bytes are left to be read, the stream good. No putback beyond the bytes that the stream's
// buffer holds is needed: when it holds fewer than a mark, the stream is sought back; one that
// cannot be sought in must put them back (a TextStreamBuf, which drops the marks itself, does).
void SkipByteOrderMark(std::istream& in);

// The bytes read from a file descriptor (a file, a pipe or a device) without the byte-order marks
// at the start of the text and of its lines, block by block, so that the memory it takes does not
// grow with the input. A seekable descriptor can be sought in: positions are those of the bytes in
// the file, so that the distance from here to the end bounds what is left to read.
// A read that fails is no end of the text: as a file's stream buffer does, the buffer throws
// std::ios_base::failure from the call that needed the bytes, so that a stream over it turns bad.
// Take() gives a reader of blocks every byte before the failure.
class TextStreamBuf : public std::streambuf {
 public:
  // Reads `fd` from where it stands, that place taken as the start of a line; closes it at the end
  // when `owns`. `block` is the size of a read.
  explicit TextStreamBuf(int fd, bool owns, std::size_t block = std::size_t{1} << 16);
  ~TextStreamBuf() override;
  TextStreamBuf(const TextStreamBuf&) = delete;
  TextStreamBuf& operator=(const TextStreamBuf&) = delete;

  // Up to `n` bytes: those the buffer holds, or when it holds none those of the next read; 0 at
  // the end. Throws std::ios_base::failure when that read fails, so that the bytes before a
  // failure are all given by the calls before it.
  std::size_t Take(char* s, std::size_t n);

  // Whether a read failed (nothing after it was given), and the errno of the first that did.
  [[nodiscard]] bool Failed() const { return m_failed; }
  [[nodiscard]] int ErrorNumber() const { return m_error; }

 protected:
  int_type underflow() override;
  // A putback where the buffer holds no byte before: the byte is read again from the file, as a
  // file's stream does; none on a pipe, and none before the first byte of the file. A byte other
  // than the one before is held apart and given once in its place: the text does not change.
  int_type pbackfail(int_type c) override;
  // The bytes that come without waiting: a block of a regular file, or of a pipe that holds some.
  std::streamsize showmanyc() override;
  // A seek that fails (a pipe, a target before the start) leaves the stream where it stood; one
  // past the end is allowed, and reading there gives the end.
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool Fill();
  // The file position of the byte at `at` in the get area (the byte in front of the block included).
  [[nodiscard]] long long FilePosition(const char* at) const;
  // The file position of the next byte given: a held byte stands at the byte it stands for.
  [[nodiscard]] long long Position() const {
    if (!m_holding) return FilePosition(gptr());
    return FilePosition(gptr() == egptr() ? m_heldNext + 1 : m_heldNext);
  }
  // The start of the marks that stand in a row just before the file position `at` (`at` when none).
  [[nodiscard]] long long MarksBefore(long long at) const;
  // Whether the byte before `at` is a line end, or there is none.
  [[nodiscard]] bool LineEndBefore(long long at) const;
  // The file position of the text's byte before `at` (the line-start marks passed over), or -1.
  [[nodiscard]] long long TextByteBefore(long long at) const;
  char* Base() { return m_buffer.data() + 1; }
  // The byte of a putback that differs from the text's, given in place of the byte at gptr().
  void HoldPutback(char c);
  // Back to the buffer from the held byte, at the byte it stood for or (`past`) after it.
  void LeaveHeldByte(bool past);

  int m_fd;
  bool m_owns;
  bool m_seekable = false;  // the descriptor can be sought in: positions are known
  bool m_regular = false;   // a regular file: its bytes come without waiting
  std::size_t m_block;
  std::vector<char> m_buffer;        // one byte kept for a putback, then the block
  std::vector<std::size_t> m_drops;  // where in the block a mark was dropped, in kept bytes
  std::size_t m_carryAt = 0, m_carried = 0;  // the start of a mark held for the next block
  long long m_blockAt = 0;  // the file position of the block's first byte
  long long m_next = 0;     // the file position of the first byte not yet in a block
  long long m_backAt = 0;   // the file position of the byte kept in front of the block
  bool m_lineStart = true;  // the next byte read begins a line
  bool m_failed = false;
  int m_error = 0;
  // A putback byte held apart, and the buffer's get area it stands in (its next byte the one the
  // held byte stands for).
  bool m_holding = false;
  char m_held = 0;
  char* m_heldBack = nullptr;
  char* m_heldNext = nullptr;
  char* m_heldEnd = nullptr;
};

// A regular text file read through TextStreamBuf. A folder, FIFO, device or socket is not opened
// (the stream is failed from the start), and opening never waits.
class TextFileStream : public std::istream {
 public:
  explicit TextFileStream(const std::string& path);
  [[nodiscard]] bool is_open() const { return m_buf != nullptr; }
  // Why the file was not opened, or why a read of it failed (the stream then ended there); no
  // fault (error and mode 0) while neither happened.
  [[nodiscard]] ReadFault Fault() const;

 private:
  std::unique_ptr<TextStreamBuf> m_buf;
  ReadFault m_fault;
};

}  // namespace kauri
