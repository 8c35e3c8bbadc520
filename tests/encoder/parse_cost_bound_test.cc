/*
 * Checks ParseCostBound, built from an exact match-length table, against brute force: its bound
 * for each width pair never exceeds the cheapest parse, equals the literal cost when no match
 * exists, and comes out the same when built with 1 or 4 as its second argument.
 */
#include "encoder/parse_cost_bound.h"

#include <gtest/gtest.h>

#include <vector>

#include "reference.h"

namespace vortanix {
namespace {

using testing::Exact;
using testing::NaiveLongest;
using testing::NaiveParseCost;
using testing::Samples;

TEST(ParseCostBoundTest, NeverExceedsTheCheapestParse) {
  for (const auto& sample : Samples()) {
    for (int d : {0, 1, 3, 5, 8, 11}) {
      const std::vector<uint32_t> longest = NaiveLongest(sample.Data, d);
      const ParseCostBound bound(Exact(longest));
      for (int l = 0; l <= 24; ++l) {
        // NaiveParseCost tries every token length at every position, so it is the true minimum
        // that the bound must stay at or under.
        EXPECT_LE(bound.Bound(Widths{d, l}), NaiveParseCost(longest, d, l))
            << sample.Name << " " << d << "/" << l;
      }
    }
  }
}

TEST(ParseCostBoundTest, IsExactForLiteralsOnly) {
  const MatchLengths none = Exact(std::vector<uint32_t>(100, 0));
  // 100 positions with no match, 9 bits each, make 900.
  EXPECT_EQ(ParseCostBound(none).Bound(Widths{5, 5}), 900u);
  EXPECT_EQ(ParseCostBound(none).LengthBitsReachingAll(), 0);
  const MatchLengths long_one = Exact({0, 40, 39, 38});
  EXPECT_EQ(ParseCostBound(long_one).LengthBitsReachingAll(),
            6);  // 2^6 + 1 >= 40 > 2^5 + 1
}

// Cut into pieces on several threads, the bound is the same as on one, also
// where a run reaches across pieces.
TEST(ParseCostBoundTest, PiecesAgreeWithOneThread) {
  const MatchLengths lengths = Exact(testing::LongLengths());
  const ParseCostBound one(lengths, 1), many(lengths, 4);
  EXPECT_EQ(many.LengthBitsReachingAll(), one.LengthBitsReachingAll());
  for (int d : {0, 8, 16, 21, 24}) {
    for (int l = 0; l <= 24; ++l) {
      EXPECT_EQ(many.Bound(Widths{d, l}), one.Bound(Widths{d, l})) << d << "/" << l;
    }
  }
}

}  // namespace
}  // namespace vortanix
