#include "encoder/optimal_parse.h"

#include <gtest/gtest.h>

#include <utility>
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
      std::vector<Widths> widths;
      for (int l : c.LengthBits) widths.push_back({c.DistanceBits, l});
      OptimalParseCosts(Exact(longest), widths, bits);
      for (size_t k = 0; k < c.LengthBits.size(); ++k) {
        EXPECT_EQ(bits[k], NaiveParseCost(longest, c.DistanceBits, c.LengthBits[k]))
            << sample.Name << " " << c.DistanceBits << "/" << c.LengthBits[k];
      }
    }
  }
}

// Long inputs are parsed in pieces on several threads and mended: the same
// costs as one thread for pairs of different widths side by side, over
// random matches, a stretch without any, and a run as long as several
// pieces, where the guessed and true costs of a piece never settle.
TEST(OptimalParseTest, CostsInPiecesAgreeWithOneThread) {
  const std::vector<uint32_t> longest = testing::LongLengths();
  const MatchLengths lengths = Exact(longest);
  const std::vector<Widths> widths = {{20, 7}, {19, 6}, {12, 14}, {8, 1},
                                      {24, 0}, {16, 9}, {21, 7},  {3, 13}};
  std::vector<uint64_t> one(widths.size()), many(widths.size());
  OptimalParseCosts(lengths, widths, one, 1);
  OptimalParseCosts(lengths, widths, many, 4);
  for (size_t k = 0; k < widths.size(); ++k) {
    EXPECT_EQ(one[k], OptimalParseCost(lengths, widths[k]))
        << widths[k].DistanceBits << "/" << widths[k].LengthBits;
    EXPECT_EQ(many[k], one[k]) << widths[k].DistanceBits << "/" << widths[k].LengthBits;
  }
}

// The parse that the stream is written from, in pieces: the same bits and
// the same tokens as on one thread. Enough pieces that some meet where the
// guessed costs after a piece change its last choices.
TEST(OptimalParseTest, ChoicesInPiecesAgreeWithOneThread) {
  const std::vector<uint32_t> longest = testing::LongLengths(8'000'000);
  const MatchLengths lengths = Exact(longest);
  const Uint24Array distance = testing::Packed(std::vector<uint32_t>(longest.size(), 1));
  for (const Widths widths : {Widths{20, 7}, Widths{8, 1}, Widths{12, 14}}) {
    const OptimalParse one(lengths, widths, 1), many(lengths, widths, 8);
    EXPECT_EQ(one.Bits(), OptimalParseCost(lengths, widths));
    EXPECT_EQ(many.Bits(), one.Bits());
    std::vector<std::pair<uint32_t, uint32_t>> from_one, from_many;
    one.Walk(distance,
             [&](uint32_t at, const Token& token) { from_one.emplace_back(at, token.Length); });
    many.Walk(distance,
              [&](uint32_t at, const Token& token) { from_many.emplace_back(at, token.Length); });
    EXPECT_TRUE(from_many == from_one) << widths.DistanceBits << "/" << widths.LengthBits;
  }
}

TEST(OptimalParseTest, CostsTogetherRefuseUnfitWidths) {
  const MatchLengths longest = Exact({0, 3, 2, 0});
  std::vector<uint64_t> bits(kParseLanes + 1);
  // Matches under 9 bits, a length field too wide for the small table, too
  // many lanes.
  const std::vector<Widths> refused[] = {{{3, 4}},
                                         {{3, 5}, {3, kMaxLaneLengthBits + 1}},
                                         std::vector<Widths>(kParseLanes + 1, Widths{3, 6})};
  for (const std::vector<Widths>& widths : refused) {
    EXPECT_THROW(OptimalParseCosts(longest, widths, bits), Exception);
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
