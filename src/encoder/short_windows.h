// Longest matches within short windows, by comparing the data directly.
//
// For windows of at most 2^kShortWindowBits bytes trying every distance is
// cheaper than any index: for each distance D, the length of the match at i
// is one more than at i + 1 when the bytes at i and i - D agree, else 0.
#ifndef VORTANIX_ENCODER_SHORT_WINDOWS_H_
#define VORTANIX_ENCODER_SHORT_WINDOWS_H_

#include <cstdint>
#include <span>

namespace vortanix {

inline constexpr int kShortWindowBits = 4;

// Fills length[i] with the longest match at i within 2^distance_bits back (0
// below 2) and distance[i] with the smallest distance that gives it.
// distance_bits is 0 to kShortWindowBits.
void FindShortWindowMatches(std::span<const uint8_t> data, int distance_bits,
                            std::span<uint32_t> length, std::span<uint32_t> distance);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_SHORT_WINDOWS_H_
