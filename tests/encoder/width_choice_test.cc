/*
 * Checks EncodeWithBestWidths against parsing every pair of a WidthRange: the same pair and bit
 * count, bytes rounded up to whole 4-byte words, and fewer than 25 by 25 pairs parsed, also where
 * the range pins one width or both.
 */
#include "encoder/width_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "reference.h"

namespace vortanix {
namespace {

using testing::Exact;
using testing::NaiveLongest;
using testing::Samples;

struct Best {
  Widths Pair;
  uint64_t Bits;
};

// Every pair of the range parsed (with the parse that its own test checks
// against brute force); ties to the smaller distance, then length field.
Best Exhaustive(const std::vector<uint8_t>& data, WidthRange range) {
  // Starting from the largest value lets the first pair parsed win.
  Best best{{}, ~uint64_t{0}};
  for (int d = range.MinDistanceBits; d <= range.MaxDistanceBits; ++d) {
    // The match table depends on the window, so it is rebuilt once per distance width and shared
    // by every length width.
    const MatchLengths longest = Exact(NaiveLongest(data, d));
    for (int l = range.MinLengthBits; l <= range.MaxLengthBits; ++l) {
      const uint64_t bits = OptimalParseCost(longest, Widths{d, l});
      // Strict less keeps the first of equal costs; distance ascends in the outer loop and length
      // in the inner one.
      if (bits < best.Bits) best = {Widths{d, l}, bits};
    }
  }
  return best;
}

TEST(WidthChoiceTest, ChoosesTheExhaustiveBest) {
  for (const auto& sample : Samples()) {
    const WidthRange all;
    const Best expected = Exhaustive(sample.Data, all);
    const EncodedStream chosen = EncodeWithBestWidths(sample.Data, all, {});
    EXPECT_EQ(chosen.Bits, expected.Bits) << sample.Name;
    EXPECT_EQ(chosen.Chosen, expected.Pair)
        << sample.Name << " got " << chosen.Chosen.DistanceBits << "/" << chosen.Chosen.LengthBits;
    // For example, 33 bits gives (33 + 31) / 32 * 4 = 8 bytes.
    EXPECT_EQ(chosen.Bytes.size(), (chosen.Bits + 31) / 32 * 4) << sample.Name;
    EXPECT_LT(chosen.PairsParsed, 25u * 25u) << sample.Name;
  }
}

TEST(WidthChoiceTest, HonoursAFixedWidthOrPair) {
  const std::vector<uint8_t> data = Samples()[5].Data;  // periodic
  const WidthRange ranges[] = {{3, 3, 0, 24}, {0, 24, 2, 2}, {4, 4, 4, 4}, {20, 20, 1, 1}};
  for (const WidthRange range : ranges) {
    const Best expected = Exhaustive(data, range);
    const EncodedStream chosen = EncodeWithBestWidths(data, range, {});
    EXPECT_EQ(chosen.Chosen, expected.Pair) << range.MinDistanceBits << "/" << range.MinLengthBits;
    EXPECT_EQ(chosen.Bits, expected.Bits);
  }
}

}  // namespace
}  // namespace vortanix
