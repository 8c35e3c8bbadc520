// Decodes a written file in memory with the project's own decompressor and
// compares the result with the data it was made from.
#ifndef VORTANIX_ENCODER_DECODE_CHECK_H_
#define VORTANIX_ENCODER_DECODE_CHECK_H_

#include <cstdint>
#include <span>

namespace vortanix {

// Throws Exception("internal error: ...") unless `file` is recognised with its
// header at `header_base` and decodes to exactly `data`: completely, or, for
// empty data and only then, by the one overrunning match; and unless the last
// word the decoder fetched ends where `file` does (or within a file of the
// minimum size), so that no byte appended to it could change the result.
void CheckDecodesTo(std::span<const uint8_t> file, uint32_t header_base,
                    std::span<const uint8_t> data);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_DECODE_CHECK_H_
