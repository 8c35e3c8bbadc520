/*
 * Sorts the suffixes of each sample, then checks that order and three common-prefix tables against
 * direct byte comparison: one indexed by position in a vector, one by position in a Uint24Array,
 * and one indexed by rank and capped at 9.
 */
#include "encoder/suffix_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "reference.h"

namespace vortanix {
namespace {

uint32_t CommonPrefix(const std::vector<uint8_t>& data, uint32_t p, uint32_t q) {
  uint32_t h = 0;
  while (p + h < data.size() && q + h < data.size() && data[p + h] == data[q + h]) ++h;
  return h;
}

// Sorting and both ways of finding the common prefixes agree with
// comparing the suffixes directly.
TEST(SuffixArrayTest, CommonPrefixesAgreeWithDirectComparison) {
  for (const auto& sample : testing::Samples()) {
    const std::vector<uint8_t>& data = sample.Data;
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::vector<uint32_t> order(n);
    SortSuffixes(data, order);
    for (uint32_t r = 1; r < n; ++r) {
      // The order must be strict: no two suffixes are equal, since they differ in length, and a
      // suffix that is a prefix of another sorts first.
      ASSERT_TRUE(std::lexicographical_compare(data.begin() + order[r - 1], data.end(),
                                               data.begin() + order[r], data.end()))
          << sample.Name << " rank " << r;
    }
    std::vector<uint32_t> plcp(n);
    PermutedLcp(data, order, plcp, 3);
    Uint24Array packed(n);
    PermutedLcp(data, order, packed, 1);
    std::vector<uint8_t> capped(n);
    RankLcpUpTo(data, order, capped, 9);
    for (uint32_t r = 0; r < n; ++r) {
      // Rank 0 has no suffix before it, so its entry is 0.
      const uint32_t expected = r == 0 ? 0 : CommonPrefix(data, order[r], order[r - 1]);
      ASSERT_EQ(plcp[order[r]], expected) << sample.Name << " rank " << r;
      ASSERT_EQ(packed.Get(order[r]), expected) << sample.Name << " rank " << r;
      ASSERT_EQ(capped[r], std::min(expected, 9u)) << sample.Name << " rank " << r;
    }
  }
}

}  // namespace
}  // namespace vortanix
