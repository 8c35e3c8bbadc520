#include "encoder/match_lengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/errors.h"
#include "reference.h"

namespace vortanix {
namespace {

using testing::NaiveLongest;
using testing::NaiveMatch;
using testing::Samples;

// Longer than one chunk of the table, with long runs across chunk ends.
std::vector<uint8_t> LongSample() {
  std::vector<uint8_t> data = testing::RandomBytes(60000, 4, 21);
  data.insert(data.end(), 10000, 'q');
  const std::vector<uint8_t> more = testing::RandomBytes(40000, 3, 22);
  data.insert(data.end(), more.begin(), more.end());
  data.insert(data.end(), more.begin(), more.begin() + 30000);
  return data;
}

// The smallest distance with the longest match at each position, 0 for none.
std::vector<uint32_t> NaiveDistances(const std::vector<uint8_t>& data,
                                     const std::vector<uint32_t>& longest, int distance_bits) {
  std::vector<uint32_t> distance(data.size(), 0);
  const uint64_t window = uint64_t{1} << distance_bits;
  for (uint32_t i = 0; i < data.size(); ++i) {
    for (uint32_t d = 1; longest[i] != 0 && d <= std::min<uint64_t>(window, i); ++d) {
      if (NaiveMatch(data, i, d) >= longest[i]) {
        distance[i] = d;
        break;
      }
    }
  }
  return distance;
}

std::vector<uint32_t> Forwards(const MatchLengths& lengths) {
  std::vector<uint32_t> values;
  MatchLengths::Forward in(lengths);
  for (size_t i = 0; i < lengths.Size(); ++i) values.push_back(in.Next());
  return values;
}

std::vector<uint32_t> Backwards(const MatchLengths& lengths) {
  std::vector<uint32_t> values(lengths.Size());
  MatchLengths::Backward in(lengths);
  for (size_t i = lengths.Size(); i-- > 0;) values[i] = in.Next();
  return values;
}

// Values below 2 stand for no match, whichever they are.
std::vector<uint32_t> AsLongest(std::vector<uint32_t> values) {
  for (uint32_t& v : values) v = v >= 2 ? v : 0;
  return values;
}

TEST(MatchLengthsTest, ReadsBackTheSameLengthsBothWays) {
  std::vector<testing::Sample> samples = Samples();
  samples.push_back({"long", LongSample()});
  for (const auto& sample : samples) {
    for (int d : {0, 3, 9, 17}) {
      if (sample.Name == "long" && d > 9) continue;  // brute force would take long
      const std::vector<uint32_t> longest = NaiveLongest(sample.Data, d);
      const MatchLengths table = testing::Exact(longest);
      ASSERT_EQ(table.Size(), longest.size());
      EXPECT_EQ(AsLongest(Forwards(table)), longest) << sample.Name << " d=" << d;
      EXPECT_EQ(Forwards(table), Backwards(table)) << sample.Name << " d=" << d;
      EXPECT_EQ(table.Longest(), *std::max_element(longest.begin(), longest.end())) << sample.Name;
    }
  }
}

TEST(MatchLengthsTest, RefusesAReachThatFalls) {
  MatchLengths table(3, 100);
  MatchLengths::Writer writer(table, 0);
  writer.Append(7);
  writer.Append(6);
  EXPECT_THROW(writer.Append(4), Exception);
}

// The measure from brute-force distances is exact up to its limit, on one
// thread and on several, whose runs start from nothing.
TEST(MatchLengthsTest, MeasuresExactlyUpToTheLimit) {
  std::vector<testing::Sample> samples = Samples();
  samples.push_back({"long", LongSample()});
  for (const auto& sample : samples) {
    const int d = sample.Name == "long" ? 6 : 8;
    const std::vector<uint32_t> longest = NaiveLongest(sample.Data, d);
    const Uint24Array distance = testing::Packed(NaiveDistances(sample.Data, longest, d));
    for (const uint32_t limit : {2u, 5u, 300u, 100000u}) {
      for (const unsigned threads : {1u, 4u}) {
        std::vector<uint32_t> expected = longest;
        for (uint32_t& v : expected) v = std::min(v, limit);
        const MatchLengths measured = MeasureLengths(sample.Data, distance, limit, threads);
        EXPECT_EQ(measured.ExactUpTo(), limit);
        EXPECT_EQ(AsLongest(Forwards(measured)), AsLongest(expected))
            << sample.Name << " limit " << limit << " threads " << threads;
      }
    }
  }
}

// A distance whose match is only as long as the limit, where a longer one
// exists, still measures exactly up to that limit.
TEST(MatchLengthsTest, ShorterDistancesMeasureUpToTheirLimit) {
  // "abcabc..." then the same with a change: in the copy every match runs
  // up to the changed byte, 40 bytes from the copy's start, and on after it.
  std::vector<uint8_t> data(60);
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>("abc"[k % 3]);
  std::vector<uint8_t> copy(data.begin(), data.end());
  copy[40] = 'x';
  data.insert(data.end(), copy.begin(), copy.end());
  std::vector<uint32_t> distance(data.size(), 0);
  for (uint32_t i = 3; i < data.size(); ++i) distance[i] = 3;
  const MatchLengths measured = MeasureLengths(data, testing::Packed(distance), 30, 1);
  const std::vector<uint32_t> values = Forwards(measured);
  EXPECT_EQ(values[60], 30u);  // at least 30, as the limit says
  for (uint32_t i = 3; i < data.size(); ++i) {
    EXPECT_EQ(values[i], std::min(NaiveMatch(data, i, 3), 30u)) << i;
  }
}

}  // namespace
}  // namespace vortanix
