#include "encoder/stream_limits.h"

#include "decoder/reader_geometry.h"

namespace vortanix {

StreamLimit StreamLimitFor(uint32_t size) {
  StreamLimit limit;
  const uint64_t ring = RingSpan(size);  // RingEnd - HeaderBase
  if (WrapsAtRingEnd(size)) {
    // The last word before the wrap sits just below the ring's end.
    const uint64_t words = (ring - kFirstWordOffset) / 4;
    if (words < limit.MaxWords) {
      limit.MaxWords = words;
      limit.WrapBound = true;
    }
  }
  return limit;
}

}  // namespace vortanix
