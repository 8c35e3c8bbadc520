// How much compressed stream the decompressor will fetch for data of a size.
//
// The reader takes the stream in 32 KiB blocks, the first one starting 16
// bytes in, and stops after 255 block crossings: at most 2,088,956 words
// (8,355,824 bytes). When the header position plus (size + 16) rounded up to
// 32 is a whole number of blocks, the crossing into that block sends reading
// back to the header; the stream must then end before that point.
#ifndef VORTANIX_ENCODER_STREAM_LIMITS_H_
#define VORTANIX_ENCODER_STREAM_LIMITS_H_

#include <cstdint>

#include "decoder/reader_geometry.h"

namespace vortanix {

struct StreamLimit {
  uint64_t MaxWords = kBudgetWords;
  bool WrapBound = false;  // the wrap point, not the budget, sets MaxWords
};

StreamLimit StreamLimitFor(uint32_t size);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_STREAM_LIMITS_H_
