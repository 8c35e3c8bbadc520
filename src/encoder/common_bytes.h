// How many bytes two places of the data have in common, eight at a time.
#ifndef VORTANIX_ENCODER_COMMON_BYTES_H_
#define VORTANIX_ENCODER_COMMON_BYTES_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace vortanix {

// The length of the common prefix of a and b, which share at least `known`
// bytes, counted up to `limit` (readable from both).
inline uint32_t CommonBytes(const uint8_t* a, const uint8_t* b, uint32_t known, uint32_t limit) {
  static_assert(std::endian::native == std::endian::little);
  uint32_t h = known;
  while (h + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + h, 8);
    std::memcpy(&y, b + h, 8);
    if (x != y) return h + static_cast<uint32_t>(std::countr_zero(x ^ y) >> 3);
    h += 8;
  }
  while (h < limit && a[h] == b[h]) ++h;
  return h;
}

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_COMMON_BYTES_H_
