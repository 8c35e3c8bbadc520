// Suffix sorting for the match finder.
//
// Order lists the starts of all suffixes of a text in lexicographic order (a
// shorter suffix sorts before every longer one that it begins). The permuted
// LCP array gives, for every start p, the length of the longest common prefix
// of the suffix at p and the suffix just before it in Order (0 for the first
// one), in text order.
#ifndef VORTANIX_ENCODER_SUFFIX_ARRAY_H_
#define VORTANIX_ENCODER_SUFFIX_ARRAY_H_

#include <cstdint>
#include <span>

#include "encoder/uint24_array.h"

namespace vortanix {

// Fills order (text.size() entries) for a text of up to 2^31 - 1 bytes, on
// the calling thread.
void SortSuffixes(std::span<const uint8_t> text, std::span<uint32_t> order);

// Fills plcp (text.size() entries) from order by the Phi method: first, at
// each start, the start just before it in Order; then the common prefix with
// it, in text order, where it shrinks by at most one from one start to the
// next. The text order is cut into pieces for up to `threads` threads.
void PermutedLcp(std::span<const uint8_t> text, std::span<const uint32_t> order,
                 std::span<uint32_t> plcp, unsigned threads);
// The same in three bytes a start, for texts below 2^24 - 1 bytes.
void PermutedLcp(std::span<const uint8_t> text, std::span<const uint32_t> order, Uint24Array& plcp,
                 unsigned threads);

// The common prefix of each suffix with the one before it in Order, by rank
// (0 for the first), compared directly and counted only up to `cap`: cheap
// for a small cap, where the Phi method's scattered accesses cost more than
// the comparisons.
void RankLcpUpTo(std::span<const uint8_t> text, std::span<const uint32_t> order,
                 std::span<uint8_t> lcp, uint8_t cap);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_SUFFIX_ARRAY_H_
