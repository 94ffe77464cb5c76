// The bytes of one input held in one block and read straight into it: no staging buffer, and a
// block that grows without copying what it holds. Large blocks are pages mapped from the system
// that ask for large pages (sparing the page faults of hundreds of megabytes) and grow by being
// remapped; small ones come from the heap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kauri {

class InputBytes {
 public:
  InputBytes() = default;
  // A copy of `text`.
  explicit InputBytes(std::string_view text);
  ~InputBytes();
  InputBytes(InputBytes&& other) noexcept;
  InputBytes& operator=(InputBytes&& other) noexcept;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  [[nodiscard]] const char* data() const { return block_ + front_; }
  [[nodiscard]] char* data() { return block_ + front_; }
  [[nodiscard]] std::size_t size() const { return end_ - front_; }
  [[nodiscard]] std::string_view view() const { return {data(), size()}; }

  // Passes over the first `count` bytes (all of them when there are fewer); nothing moves.
  void DropFront(std::size_t count);

  // Keeps the first `count` bytes (all of them when there are fewer); nothing moves.
  void Shrink(std::size_t count) { end_ = front_ + (count < size() ? count : size()); }

  // Room for `more` bytes after the last; may move the block. Throws std::bad_alloc.
  void Reserve(std::size_t more);
  // The room after the last byte, and the bytes written there taken in.
  [[nodiscard]] char* spare() { return block_ + end_; }
  [[nodiscard]] std::size_t spare_size() const { return capacity_ - end_; }
  void Grew(std::size_t count) { end_ += count; }

 private:
  void Release() noexcept;

  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t front_ = 0;  // the bytes passed over
  std::size_t end_ = 0;    // one past the last byte
  bool mapped_ = false;
};

enum class ReadEnd {
  kComplete,   // the input ended
  kPastLimit,  // the input went on past the limit; the bytes up to it and one more are held
  kFailed,     // a read failed; errno tells why
};

// Reads `fd` to its end after the bytes that `bytes` holds. `expected` is the size the input is
// expected to have (a regular file's, 0 for a stream): it is reserved at once, so that a file read
// whole is never moved. At most `limit` bytes are taken. Throws std::bad_alloc when the memory
// runs out.
ReadEnd ReadToEnd(int fd, std::size_t expected, std::size_t limit, InputBytes& bytes);

}  // namespace kauri
