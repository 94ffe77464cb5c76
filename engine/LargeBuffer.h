// Zero-filled buffers for the large working matrices. Big ones come straight from the system
// (already zero, no first pass over them) and ask for large pages, which spares the many page
// faults of a fresh matrix of millions of cells.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace kauri {

// Gives the whole pages inside [p, p + bytes) back to the system; they read as zeros afterwards.
void ReleasePages(void* p, std::size_t bytes) noexcept;

namespace detail {
void* AllocateZeroed(std::size_t bytes);  // throws std::bad_alloc
void ReleaseZeroed(void* p, std::size_t bytes) noexcept;
}  // namespace detail

template <class T>
class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t count) : count_(count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    data_ = static_cast<T*>(detail::AllocateZeroed(count * sizeof(T)));
  }
  ~LargeBuffer() { Release(); }
  LargeBuffer(LargeBuffer&& other) noexcept : data_(other.data_), count_(other.count_) {
    other.data_ = nullptr;
    other.count_ = 0;
  }
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      count_ = other.count_;
      other.data_ = nullptr;
      other.count_ = 0;
    }
    return *this;
  }
  LargeBuffer(const LargeBuffer& other) : LargeBuffer(other.count_) {
    for (std::size_t i = 0; i < count_; ++i) data_[i] = other.data_[i];
  }
  LargeBuffer& operator=(const LargeBuffer& other) {
    if (this != &other) *this = LargeBuffer(other);
    return *this;
  }

  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  void Release() noexcept {
    if (data_ != nullptr) detail::ReleaseZeroed(data_, count_ * sizeof(T));
    data_ = nullptr;
  }
  T* data_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace kauri
