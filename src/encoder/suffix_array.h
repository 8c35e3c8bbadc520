// Suffix sorting for the match finder.
//
// Order lists the starts of all suffixes of the data in lexicographic order
// (a shorter suffix sorts before every longer one that it begins). Lcp gives,
// for every start position p, the length of the longest common prefix of the
// suffix at p and the suffix just before it in Order (0 for the first one):
// the permuted LCP array, in text order.
#ifndef VORTANIX_ENCODER_SUFFIX_ARRAY_H_
#define VORTANIX_ENCODER_SUFFIX_ARRAY_H_

#include <cstdint>
#include <span>

namespace vortanix {

// Fills order and lcp (each with at least data.size() entries) for data of up
// to 2^31 - 1 bytes. Uses the calling thread and at most one more.
void BuildSuffixTables(std::span<const uint8_t> data, std::span<uint32_t> order,
                       std::span<uint32_t> lcp);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_SUFFIX_ARRAY_H_
