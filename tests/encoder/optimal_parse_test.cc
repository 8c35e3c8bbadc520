#include "encoder/optimal_parse.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/errors.h"
#include "reference.h"

namespace vortanix {
namespace {

using testing::Exact;
using testing::NaiveLongest;
using testing::NaiveMatch;
using testing::NaiveParseCost;
using testing::Samples;

// Widths on both sides of 9 bits per match, the zero widths included.
const Widths kWidths[] = {{0, 0}, {0, 3}, {2, 1}, {3, 4},  {4, 4},   {1, 7},
                          {6, 2}, {8, 0}, {5, 9}, {10, 3}, {12, 12}, {24, 24}};

TEST(OptimalParseTest, CostMatchesBruteForce) {
  for (const auto& sample : Samples()) {
    for (const Widths w : kWidths) {
      const std::vector<uint32_t> longest = NaiveLongest(sample.Data, w.DistanceBits);
      EXPECT_EQ(OptimalParseCost(Exact(longest), w),
                NaiveParseCost(longest, w.DistanceBits, w.LengthBits))
          << sample.Name << " " << w.DistanceBits << "/" << w.LengthBits;
    }
  }
}

// Several length widths in one pass: lane counts up to the most, caps below
// and above the longest matches, widths that differ by many bits side by
// side, and a zero-width length field where matches cost 9 bits.
TEST(OptimalParseTest, CostsTogetherMatchBruteForce) {
  struct Case {
    int DistanceBits;
    std::vector<int> LengthBits;
  };
  const Case cases[] = {{8, {0}},
                        {5, {3, 4}},
                        {12, {0, 1, 2, 3, 4, 5, 6, 7}},
                        {10, {14, 1, 9, 4, 12}},
                        {6, {2, 8, 2, 13, 3, 11, 5}},
                        {24, {6, 7, 5, 8, 4, 9, 3, 10}}};
  for (const auto& sample : Samples()) {
    for (const Case& c : cases) {
      const std::vector<uint32_t> longest = NaiveLongest(sample.Data, c.DistanceBits);
      std::vector<uint64_t> bits(c.LengthBits.size(), 0);
      OptimalParseCosts(Exact(longest), c.DistanceBits, c.LengthBits, bits);
      for (size_t k = 0; k < c.LengthBits.size(); ++k) {
        EXPECT_EQ(bits[k], NaiveParseCost(longest, c.DistanceBits, c.LengthBits[k]))
            << sample.Name << " " << c.DistanceBits << "/" << c.LengthBits[k];
      }
    }
  }
}

TEST(OptimalParseTest, CostsTogetherRefuseUnfitWidths) {
  const MatchLengths longest = Exact({0, 3, 2, 0});
  std::vector<uint64_t> bits(kParseLanes + 1);
  // Matches under 9 bits, a length field too wide for the small table, too
  // many lanes.
  const std::vector<int> refused[] = {
      {4}, {5, kMaxLaneLengthBits + 1}, std::vector<int>(kParseLanes + 1, 6)};
  for (const std::vector<int>& length_bits : refused) {
    EXPECT_THROW(OptimalParseCosts(longest, 3, length_bits, bits), Exception);
  }
}

// The tokens rebuild the data, respect the widths, and cost what the table
// says; the greedy parse never costs less.
TEST(OptimalParseTest, TokensRebuildTheDataAtTheOptimalCost) {
  for (const auto& sample : Samples()) {
    for (const Widths w : kWidths) {
      const std::vector<uint8_t>& data = sample.Data;
      const std::vector<uint32_t> longest = NaiveLongest(data, w.DistanceBits);
      std::vector<uint32_t> distance(data.size(), 0);
      for (uint32_t i = 0; i < data.size(); ++i) {
        for (uint32_t d = 1; longest[i] && d <= i; ++d) {
          if (NaiveMatch(data, i, d) >= longest[i]) {
            distance[i] = d;
            break;
          }
        }
      }
      const MatchLengths table = Exact(longest);
      const uint64_t bits = OptimalParseCost(table, w);
      std::vector<uint8_t> rebuilt;
      uint64_t spent = 0;
      for (const Token token : OptimalTokens(table, testing::Packed(distance), w)) {
        if (token.Length == 0) {
          rebuilt.push_back(data[rebuilt.size()]);
          spent += kLiteralBits;
          continue;
        }
        ASSERT_GE(token.Length, 2u);
        ASSERT_LE(token.Length, w.LengthCap());
        ASSERT_LE(token.Distance, uint64_t{1} << w.DistanceBits);
        ASSERT_LE(token.Distance, rebuilt.size());
        for (uint32_t k = 0; k < token.Length; ++k)
          rebuilt.push_back(rebuilt[rebuilt.size() - token.Distance]);
        spent += w.MatchBits();
      }
      EXPECT_EQ(rebuilt, data) << sample.Name;
      EXPECT_EQ(spent, bits) << sample.Name;
      EXPECT_GE(GreedyParseCost(longest, w), bits) << sample.Name;
    }
  }
}

TEST(OptimalParseTest, ShortInputs) {
  EXPECT_EQ(OptimalParseCost(Exact({}), Widths{3, 3}), 0u);
  EXPECT_EQ(OptimalParseCost(Exact({0}), Widths{3, 3}), 9u);
  // "aaaaaa" with distance 1: a literal and one match of 5 (cap 2^2 + 1).
  const MatchLengths run = Exact({0, 5, 4, 3, 2, 0});
  EXPECT_EQ(OptimalParseCost(run, Widths{0, 2}), 9u + 3u);
  EXPECT_EQ(OptimalParseCost(run, Widths{0, 1}), 9u + 2 * 2u);  // lengths of at most 3
}

}  // namespace
}  // namespace vortanix
