// LargeArray: an uninitialised array for the compressor's big tables.
//
// The match finder and the parse walk tables of several bytes per input byte,
// mostly in orders unrelated to the address order. Backing them with large
// pages where the system offers them keeps address translation out of the
// way. Allocation failure throws EOutOfMemory; the content starts undefined.
#ifndef VORTANIX_ENCODER_LARGE_ARRAY_H_
#define VORTANIX_ENCODER_LARGE_ARRAY_H_

#include <cstddef>
#include <span>
#include <utility>

namespace vortanix {

// Returns at least `bytes` bytes (never null), or throws EOutOfMemory.
void* AllocateLarge(size_t bytes);
void ReleaseLarge(void* memory) noexcept;
void TouchLarge(void* memory, size_t bytes) noexcept;

template <class T>
class LargeArray {
 public:
  LargeArray() = default;
  explicit LargeArray(size_t size)
      : data_(static_cast<T*>(AllocateLarge(size * sizeof(T)))), size_(size) {}
  ~LargeArray() { ReleaseLarge(data_); }
  LargeArray(LargeArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  size_t Size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  std::span<T> Span() { return {data_, size_}; }
  std::span<const T> Span() const { return {data_, size_}; }

  // Frees the memory early.
  void Reset() { *this = LargeArray(); }

  // Makes the system back every page now (the first write to a page costs
  // its zeroing), so that another thread can take that cost.
  void Touch() { TouchLarge(data_, size_ * sizeof(T)); }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_LARGE_ARRAY_H_
