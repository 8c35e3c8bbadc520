// LargeArray: an uninitialised array for the compressor's big tables.
//
// The match finder and the parse walk tables of several bytes per input byte,
// mostly in orders unrelated to the address order. Backing them with large
// pages where the system offers them keeps address translation out of the
// way, and a mapping of their own gives their memory back to the system as
// soon as they go (or shrink), which keeps the peak of a run what its tables
// need at one time. Allocation failure throws EOutOfMemory; the content
// starts undefined.
#ifndef VORTANIX_ENCODER_LARGE_ARRAY_H_
#define VORTANIX_ENCODER_LARGE_ARRAY_H_

#include <cstddef>
#include <span>
#include <utility>

namespace vortanix {

// Returns at least `bytes` bytes (never null), or throws EOutOfMemory.
void* AllocateLarge(size_t bytes);
// `bytes` as allocated.
void ReleaseLarge(void* memory, size_t bytes) noexcept;
// Returns the whole pages between byte offsets `from` and `to` of a block of
// `bytes` bytes to the system where the block has its own mapping.
void ReleaseLargeRange(void* memory, size_t from, size_t to, size_t bytes) noexcept;
void TouchLarge(void* memory, size_t bytes) noexcept;

template <class T>
class LargeArray {
  template <class U>
  friend class LargeArray;

 public:
  LargeArray() = default;
  explicit LargeArray(size_t size)
      : data_(static_cast<T*>(AllocateLarge(size * sizeof(T)))), size_(size), allocated_(size) {}
  ~LargeArray() { ReleaseLarge(data_, allocated_ * sizeof(T)); }
  LargeArray(LargeArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        allocated_(std::exchange(other.allocated_, 0)) {}
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(allocated_, other.allocated_);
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

  // The same memory, as bytes.
  LargeArray<unsigned char> IntoBytes() && {
    LargeArray<unsigned char> bytes;
    bytes.data_ = reinterpret_cast<unsigned char*>(std::exchange(data_, nullptr));
    bytes.size_ = std::exchange(size_, 0) * sizeof(T);
    bytes.allocated_ = std::exchange(allocated_, 0) * sizeof(T);
    return bytes;
  }

  // Keeps the first `size` elements and gives the memory of the rest back.
  void Shrink(size_t size) {
    if (size >= size_) return;
    ReleaseLargeRange(data_, size * sizeof(T), size_ * sizeof(T), allocated_ * sizeof(T));
    size_ = size;
  }

  // Makes the system back every page now (the first write to a page costs
  // its zeroing), so that another thread can take that cost.
  void Touch() { TouchLarge(data_, size_ * sizeof(T)); }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t allocated_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_LARGE_ARRAY_H_
