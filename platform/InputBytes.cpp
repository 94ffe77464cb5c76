#include "platform/InputBytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kauri {

namespace {

// Blocks from this size on are mapped pages.
constexpr std::size_t kMapThreshold = std::size_t{1} << 20;
// The first block of an input whose size is not known.
constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
// What one read asks for at most (Linux reads at most about 2 GB at a time anyway).
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

constexpr std::size_t kNoSize = std::numeric_limits<std::size_t>::max();

std::size_t WholePages(std::size_t bytes) {
  const std::size_t page = 4096;
  if (bytes > kNoSize - page) throw std::bad_alloc();
  return (bytes + page - 1) / page * page;
}

}  // namespace

InputBytes::InputBytes(std::string_view text) {
  Reserve(text.size());
  if (!text.empty()) std::memcpy(spare(), text.data(), text.size());
  Grew(text.size());
}

InputBytes::~InputBytes() { Release(); }

InputBytes::InputBytes(InputBytes&& other) noexcept
    : block_(other.block_), capacity_(other.capacity_), front_(other.front_), end_(other.end_), mapped_(other.mapped_) {
  other.block_ = nullptr;
  other.capacity_ = other.front_ = other.end_ = 0;
  other.mapped_ = false;
}

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
  if (this != &other) {
    Release();
    block_ = other.block_;
    capacity_ = other.capacity_;
    front_ = other.front_;
    end_ = other.end_;
    mapped_ = other.mapped_;
    other.block_ = nullptr;
    other.capacity_ = other.front_ = other.end_ = 0;
    other.mapped_ = false;
  }
  return *this;
}

void InputBytes::Release() noexcept {
  if (block_ == nullptr) return;
#if defined(__linux__)
  if (mapped_) {
    munmap(block_, capacity_);
    block_ = nullptr;
    return;
  }
#endif
  std::free(block_);
  block_ = nullptr;
}

void InputBytes::DropFront(std::size_t count) { front_ += count < size() ? count : size(); }

void InputBytes::Reserve(std::size_t more) {
  if (more <= capacity_ - end_) return;
  if (more > kNoSize - end_) throw std::bad_alloc();
  std::size_t wanted = end_ + more;
#if defined(__linux__)
  if (wanted >= kMapThreshold) {
    wanted = WholePages(wanted);
    void* block = nullptr;
    if (mapped_) {
      // The pages move with the mapping: nothing is copied.
      block = mremap(block_, capacity_, wanted, MREMAP_MAYMOVE);
      if (block == MAP_FAILED) throw std::bad_alloc();
    } else {
      block = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) throw std::bad_alloc();
      if (end_ > 0) std::memcpy(block, block_, end_);
      std::free(block_);
    }
    madvise(block, wanted, MADV_HUGEPAGE);  // a hint; refused on some systems, harmless then
    block_ = static_cast<char*>(block);
    capacity_ = wanted;
    mapped_ = true;
    return;
  }
#endif
  void* block = std::realloc(block_, wanted);
  if (block == nullptr) throw std::bad_alloc();
  block_ = static_cast<char*>(block);
  capacity_ = wanted;
}

ReadEnd ReadToEnd(int fd, std::size_t expected, std::size_t limit, InputBytes& bytes) {
  // What may still be taken: up to the limit and one byte more, which tells that the input goes on.
  std::size_t left = limit == kNoSize ? kNoSize : limit + 1;
  // An expected input and one byte more: the read that finds its end needs no room of its own.
  if (expected > 0) bytes.Reserve(expected < left - 1 ? expected + 1 : left);
  for (;;) {
    if (left == 0) return ReadEnd::kPastLimit;
    if (bytes.spare_size() == 0) {
      // The block doubles, within what may still be taken.
      const std::size_t grow = bytes.size() > kFirstBlock ? bytes.size() : kFirstBlock;
      bytes.Reserve(grow < left ? grow : left);
    }
    std::size_t room = bytes.spare_size();
    if (room > left) room = left;
    if (room > kLargestRead) room = kLargestRead;
    const ssize_t got = read(fd, bytes.spare(), room);
    if (got > 0) {
      bytes.Grew(static_cast<std::size_t>(got));
      if (left != kNoSize) left -= static_cast<std::size_t>(got);
    } else if (got == 0) {
      return ReadEnd::kComplete;
    } else if (errno != EINTR) {
      return ReadEnd::kFailed;
    }
  }
}

}  // namespace kauri
