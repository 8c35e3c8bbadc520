#include "encoder/suffix_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "reference.h"

namespace vortanix {
namespace {

uint32_t CommonPrefix(const std::vector<uint8_t>& data, uint32_t p, uint32_t q) {
  uint32_t h = 0;
  while (p + h < data.size() && q + h < data.size() && data[p + h] == data[q + h]) ++h;
  return h;
}

// Sorting, both ways of the common prefixes, and putting them in rank
// order agree with comparing the suffixes directly.
TEST(SuffixArrayTest, CommonPrefixesAgreeWithDirectComparison) {
  for (const auto& sample : testing::Samples()) {
    const std::vector<uint8_t>& data = sample.Data;
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::vector<uint32_t> order(n);
    SortSuffixes(data, order);
    for (uint32_t r = 1; r < n; ++r) {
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
    std::vector<uint32_t> by_rank = plcp;
    std::vector<uint32_t> order_copy = order;
    ToRankOrder(order_copy, by_rank);
    EXPECT_EQ(order_copy, order) << sample.Name;
    for (uint32_t r = 0; r < n; ++r) {
      const uint32_t expected = r == 0 ? 0 : CommonPrefix(data, order[r], order[r - 1]);
      ASSERT_EQ(plcp[order[r]], expected) << sample.Name << " rank " << r;
      ASSERT_EQ(packed.Get(order[r]), expected) << sample.Name << " rank " << r;
      ASSERT_EQ(by_rank[r], expected) << sample.Name << " rank " << r;
      ASSERT_EQ(capped[r], std::min(expected, 9u)) << sample.Name << " rank " << r;
    }
  }
}

TEST(SuffixArrayTest, RankOrderFollowsAnyPermutation) {
  std::mt19937 random(5);
  for (const uint32_t n : {1u, 2u, 7u, 1000u}) {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<uint32_t> values(n);
    for (auto& v : values) v = static_cast<uint32_t>(random());
    std::vector<uint32_t> expected(n);
    for (uint32_t r = 0; r < n; ++r) expected[r] = values[order[r]];
    const std::vector<uint32_t> order_before = order;
    ToRankOrder(order, values);
    EXPECT_EQ(values, expected) << n;
    EXPECT_EQ(order, order_before) << n;
  }
}

}  // namespace
}  // namespace vortanix
