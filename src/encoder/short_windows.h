// Longest matches within short windows, by comparing the data directly.
//
// For windows of at most 2^kShortWindowBits bytes trying every distance is
// cheaper than any index: for each distance D, the length of the match at i
// is one more than at i + 1 when the bytes at i and i - D agree, else 0.
#ifndef VORTANIX_ENCODER_SHORT_WINDOWS_H_
#define VORTANIX_ENCODER_SHORT_WINDOWS_H_

#include <cstdint>
#include <span>

#include "encoder/uint24_array.h"

namespace vortanix {

inline constexpr int kShortWindowBits = 7;
// Windows up to this are still searched this way where an index would have
// to measure matches far longer than the window.
inline constexpr int kLongestDirectWindowBits = 7;

// Sets distance[i] to the smallest distance within 2^distance_bits back that
// gives the longest match at i, or 0 where that match is shorter than 2.
// distance_bits is 0 to kLongestDirectWindowBits. The data is cut into pieces for up
// to `threads` threads, each started from the matches at its end, measured
// directly.
void FindShortWindowDistances(std::span<const uint8_t> data, int distance_bits,
                              Uint24Array& distance, unsigned threads);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_SHORT_WINDOWS_H_
