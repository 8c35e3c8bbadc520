#include "encoder/stream_limits.h"

namespace vortanix {

StreamLimit StreamLimitFor(uint32_t size) {
  constexpr uint64_t kBlockBytes = 0x8000;
  StreamLimit limit;
  const uint64_t ring = (uint64_t{size} + 47) & ~uint64_t{31};  // RingEnd - HeaderBase
  if (ring % kBlockBytes == 0) {
    // The last word before the wrap sits just below the ring's end.
    const uint64_t words = (ring - 16) / 4;
    if (words < limit.MaxWords) {
      limit.MaxWords = words;
      limit.WrapBound = true;
    }
  }
  return limit;
}

}  // namespace vortanix
