// Uint24Array: values below 2^24, three bytes each.
//
// Positions and distances in a Vortanix file are below 2^24, so the
// compressor's per-position tables of them take three bytes a position, not
// four. Each value is its own three bytes: threads may write different
// elements at the same time.
#ifndef VORTANIX_ENCODER_UINT24_ARRAY_H_
#define VORTANIX_ENCODER_UINT24_ARRAY_H_

#include <cstddef>
#include <cstdint>

#include "encoder/large_array.h"

namespace vortanix {

inline constexpr uint32_t kUint24Limit = uint32_t{1} << 24;

class Uint24Array {
 public:
  Uint24Array() = default;
  explicit Uint24Array(size_t size) : bytes_(3 * size), size_(size) {}

  size_t Size() const { return size_; }

  uint32_t Get(size_t i) const {
    const uint8_t* at = bytes_.Data() + 3 * i;
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
  }
  void Set(size_t i, uint32_t value) {
    uint8_t* at = bytes_.Data() + 3 * i;
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
  }

  // Asks for the line of element i ahead of a Get or Set: walks that visit
  // the elements out of order would otherwise wait on memory at each one.
  void Prefetch(size_t i) const { __builtin_prefetch(bytes_.Data() + 3 * i); }

  void Reset() { *this = Uint24Array(); }

  // The values of `values`, in place: the memory of the fourth bytes goes
  // back to the system.
  static Uint24Array Compact(LargeArray<uint32_t>&& values) {
    const size_t size = values.Size();
    Uint24Array compact;
    compact.bytes_ = std::move(values).IntoBytes();
    uint8_t* bytes = compact.bytes_.Data();
    // Each value is read before its own or any later place is written.
    for (size_t i = 0; i < size; ++i) {
      const uint32_t value = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 |
                             uint32_t{bytes[4 * i + 2]} << 16;
      bytes[3 * i] = static_cast<uint8_t>(value);
      bytes[3 * i + 1] = static_cast<uint8_t>(value >> 8);
      bytes[3 * i + 2] = static_cast<uint8_t>(value >> 16);
    }
    compact.bytes_.Shrink(3 * size);
    compact.size_ = size;
    return compact;
  }

 private:
  LargeArray<uint8_t> bytes_;
  size_t size_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_UINT24_ARRAY_H_
