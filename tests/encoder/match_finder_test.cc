#include "encoder/match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "reference.h"

namespace vortanix {
namespace {

using testing::NaiveLongest;
using testing::NaiveMatch;
using testing::Samples;

// Calls `visit` for d = highest, highest - 1, ..., lowest.
void VisitWindows(MatchFinder& finder, int highest, int lowest,
                  const std::function<void(const WindowMatches&)>& visit) {
  finder.VisitChosenWindows(highest, lowest, [&](const WindowMatches& matches) {
    visit(matches);
    return matches.DistanceBits - 1;
  });
}

// Checks every window that the finder visits against brute force, and that
// each distance given really leads to a match of the given length.
void ExpectExact(const std::vector<uint8_t>& data, int highest, int lowest,
                 const std::string& name) {
  MatchFinder finder(data);
  if (highest < 0) highest = finder.WidestBits();
  int expected_bits = highest;
  VisitWindows(finder, highest, lowest, [&](const WindowMatches& matches) {
    ASSERT_EQ(matches.DistanceBits, expected_bits--);
    const std::vector<uint32_t> naive = NaiveLongest(data, matches.DistanceBits);
    const uint64_t window = uint64_t{1} << matches.DistanceBits;
    for (uint32_t i = 0; i < data.size(); ++i) {
      ASSERT_EQ(matches.Length[i], naive[i]) << name << " d=" << matches.DistanceBits << " i=" << i;
      if (naive[i] == 0) continue;
      const uint32_t distance = matches.Distance[i];
      ASSERT_GE(distance, 1u);
      ASSERT_LE(distance, std::min<uint64_t>(window, i));
      ASSERT_EQ(NaiveMatch(data, i, distance), naive[i]) << name << " i=" << i;
    }
  });
  EXPECT_EQ(expected_bits, lowest - 1) << name;
}

TEST(MatchFinderTest, AgreesWithBruteForceForEveryWindow) {
  for (const auto& sample : Samples()) ExpectExact(sample.Data, -1, 0, sample.Name);
}

TEST(MatchFinderTest, AgreesWhenStartingBelowTheWidestWindow) {
  for (const auto& sample : Samples()) {
    ExpectExact(sample.Data, 6, 2, sample.Name);
    ExpectExact(sample.Data, 0, 0, sample.Name);
  }
}

// Visits the windows of `wanted` (widest first) and checks each against
// brute force; the finder passes over all others, several levels at a time.
void ExpectChosenExact(const std::vector<uint8_t>& data, const std::vector<int>& wanted, int lowest,
                       const std::string& name) {
  MatchFinder finder(data);
  size_t next = 0;
  finder.VisitChosenWindows(wanted.front(), lowest, [&](const WindowMatches& matches) {
    EXPECT_LT(next, wanted.size()) << name;
    if (next >= wanted.size()) return lowest - 1;
    EXPECT_EQ(matches.DistanceBits, wanted[next]) << name;
    const std::vector<uint32_t> naive = NaiveLongest(data, matches.DistanceBits);
    const uint64_t window = uint64_t{1} << matches.DistanceBits;
    for (uint32_t i = 0; i < data.size(); ++i) {
      EXPECT_EQ(matches.Length[i], naive[i]) << name << " d=" << matches.DistanceBits << " i=" << i;
      if (naive[i] == 0 || matches.Length[i] != naive[i]) continue;
      EXPECT_LE(matches.Distance[i], std::min<uint64_t>(window, i)) << name << " i=" << i;
      EXPECT_EQ(NaiveMatch(data, i, matches.Distance[i]), naive[i]) << name << " i=" << i;
    }
    ++next;
    return next < wanted.size() ? wanted[next] : lowest - 1;
  });
  EXPECT_EQ(next, wanted.size()) << name;
}

TEST(MatchFinderTest, AgreesForChosenWindows) {
  // Gaps of one level, of more than one narrowing pass goes, into the short
  // windows and within them; a visitor that asks for no narrower window
  // ends the visits.
  const std::vector<std::vector<int>> sequences = {{11, 9, 8, 2}, {11, 5, 4, 0}, {10, 3, 1}, {9, 6},
                                                   {8, 7, 6, 5},  {4, 2},        {11}};
  for (const auto& sample : Samples()) {
    MatchFinder probe(sample.Data);
    for (std::vector<int> wanted : sequences) {
      for (int& d : wanted) d = std::min(d, probe.WidestBits());
      wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
      ExpectChosenExact(sample.Data, wanted, 0, sample.Name);
    }
  }
  int visits = 0;
  const auto samples = Samples();  // the finder holds on to the data
  MatchFinder finder(samples[0].Data);
  finder.VisitChosenWindows(9, 0, [&](const WindowMatches& matches) {
    ++visits;
    return matches.DistanceBits;  // not below: no more windows
  });
  EXPECT_EQ(visits, 1);
}

TEST(MatchFinderTest, WidestWindowReachesTheStart) {
  struct Case {
    size_t size;
    int widest;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{5, 2}, Case{6, 3}, Case{1025, 10},
                       Case{1026, 11}}) {
    EXPECT_EQ(MatchFinder(std::vector<uint8_t>(c.size, 'x')).WidestBits(), c.widest) << c.size;
  }
}

// Beyond brute force for every position, every result is checked to be a
// real match and a sample of positions against brute force.
void ExpectRealAndSampledExact(const std::vector<uint8_t>& data, const WindowMatches& matches) {
  const uint64_t window = uint64_t{1} << matches.DistanceBits;
  for (uint32_t i = 0; i < data.size(); ++i) {
    if (matches.Length[i] == 0) continue;
    ASSERT_LE(matches.Distance[i], std::min<uint64_t>(window, i));
    ASSERT_EQ(NaiveMatch(data, i, matches.Distance[i]), matches.Length[i]) << i;
  }
  for (uint32_t i = 0; i < data.size(); i += 1009) {
    uint32_t best = 0;
    for (uint32_t d = 1; d <= std::min<uint64_t>(window, i); ++d) {
      best = std::max(best, NaiveMatch(data, i, d));
    }
    ASSERT_EQ(matches.Length[i], best < 2 ? 0 : best) << "d=" << matches.DistanceBits << " i=" << i;
  }
}

// Past 2^18 positions the lists of the widest windows are narrowed another
// way; beyond brute force for every position, every result is checked to be
// a real match and a sample of positions against brute force, from the
// widest window down and from one below it.
TEST(MatchFinderTest, LargeInputAgreesOnASample) {
  std::mt19937 random(17);
  std::vector<uint8_t> data = testing::RandomBytes(4000, 4, 18);
  while (data.size() < 600000) {  // copies from near and far, a little changed
    const size_t from = random() % data.size();
    const size_t length = std::min<size_t>(1 + random() % 3000, data.size() - from);
    for (size_t k = 0; k < length; ++k) data.push_back(data[from + k]);
    data.push_back(static_cast<uint8_t>(random()));
  }
  MatchFinder all(data);
  ASSERT_EQ(all.WidestBits(), 20);
  VisitWindows(all, 20, 0, [&](const WindowMatches& m) { ExpectRealAndSampledExact(data, m); });
  MatchFinder below(data);
  VisitWindows(below, 19, 17, [&](const WindowMatches& m) { ExpectRealAndSampledExact(data, m); });
  // Levels passed over, above and below the size where aligned lists are
  // split in place.
  for (const std::vector<int>& wanted : {std::vector<int>{20, 17, 14, 9, 3}, {17, 12}, {9, 6}}) {
    size_t next = 0;
    MatchFinder chosen(data);
    chosen.VisitChosenWindows(wanted.front(), 0, [&](const WindowMatches& m) {
      EXPECT_EQ(m.DistanceBits, wanted[next]);
      ExpectRealAndSampledExact(data, m);
      return ++next < wanted.size() ? wanted[next] : -1;
    });
    EXPECT_EQ(next, wanted.size());
  }
}

// Checks one window's distances against brute force: each gives a match at
// least min(longest, exact) long within the window, and none is given
// where the longest match is shorter than 2.
void ExpectDistancesExact(const std::vector<uint8_t>& data, int d,
                          const std::vector<uint32_t>& naive, const WindowDistances& found,
                          const std::string& name) {
  const uint64_t window = uint64_t{1} << d;
  for (uint32_t i = 0; i < data.size(); ++i) {
    const uint32_t distance = found.Distance.Get(i);
    if (naive[i] == 0) {
      ASSERT_EQ(distance, 0u) << name << " d=" << d << " i=" << i;
      continue;
    }
    ASSERT_GE(distance, 1u) << name << " d=" << d << " i=" << i;
    ASSERT_LE(distance, std::min<uint64_t>(window, i)) << name << " d=" << d << " i=" << i;
    ASSERT_GE(NaiveMatch(data, i, distance), std::min(naive[i], found.ExactUpTo))
        << name << " d=" << d << " i=" << i;
  }
}

// Copies from near and far, long runs and periods among random bytes: a
// few thousand bytes, so that segments of a few hundred are many.
std::vector<uint8_t> MixedSample() {
  std::mt19937 random(31);
  std::vector<uint8_t> data = testing::RandomBytes(600, 3, 32);
  while (data.size() < 9000) {
    switch (random() % 4) {
      case 0:
        data.insert(data.end(), 20 + random() % 400, static_cast<uint8_t>('a' + random() % 3));
        break;
      case 1: {
        const size_t from = random() % data.size();
        const size_t length = std::min<size_t>(1 + random() % 700, data.size() - from);
        for (size_t k = 0; k < length; ++k) data.push_back(data[from + k]);
        break;
      }
      default:
        for (int k = 0; k < 50; ++k) data.push_back(static_cast<uint8_t>('a' + random() % 4));
    }
  }
  return data;
}

// Each way of searching a window, on one thread and on several, with
// matches measured exactly a short way or all the way.
TEST(MatchFinderTest, EveryPlanAgreesWithBruteForce) {
  using Method = FinderPlan::Method;
  std::vector<testing::Sample> samples = Samples();
  samples.push_back({"mixed", MixedSample()});
  for (const auto& sample : samples) {
    const std::vector<uint8_t>& data = sample.Data;
    MatchFinder finder(data, 3);
    for (const int d : {0, 2, 4, 5, 7, 8, 10}) {
      const std::vector<uint32_t> naive = NaiveLongest(data, d);
      for (const uint32_t exact : {3u, 255u, 256u, 5000u}) {
        std::vector<FinderPlan> plans = {{Method::kWhole, 0, 3}};
        if (d <= 7) plans.push_back({Method::kShort, 0, 3});
        for (const uint32_t segment : {64u, 700u, 4096u}) {
          if (segment >= (1u << d)) {
            plans.push_back({Method::kSegments, segment, 1});
            plans.push_back({Method::kSegments, segment, 4});
          }
        }
        for (const FinderPlan& plan : plans) {
          WindowDistances found;
          finder.Find(d, exact, found, plan);
          EXPECT_GE(found.ExactUpTo, std::min<uint64_t>(exact, data.size()));
          ExpectDistancesExact(data, d, naive, found,
                               sample.Name + " plan " + std::to_string(static_cast<int>(plan.How)) +
                                   " segment " + std::to_string(plan.SegmentSize) + " exact " +
                                   std::to_string(exact));
        }
      }
    }
  }
}

// A window found after a wider one keeps the wider one's distances that
// fit; the result is as exact as for a window found afresh.
TEST(MatchFinderTest, NarrowerWindowsKeepWhatFits) {
  using Method = FinderPlan::Method;
  const std::vector<uint8_t> data = MixedSample();
  MatchFinder finder(data, 2);
  WindowDistances found;
  const FinderPlan plans[] = {{Method::kWhole, 0, 2},
                              {Method::kSegments, 2048, 2},
                              {Method::kSegments, 512, 2},
                              {Method::kShort, 0, 2}};
  int d = 13;
  for (const FinderPlan& plan : plans) {
    finder.Find(d, 300, found, plan);
    ExpectDistancesExact(data, d, NaiveLongest(data, d), found, "after a wider window");
    d -= 3;
  }
}

// The finder's own choices, on data large enough for segments, and the
// plain tables built from them.
TEST(MatchFinderTest, OwnPlansAgreeOnASample) {
  std::mt19937 random(41);
  std::vector<uint8_t> data = testing::RandomBytes(3000, 8, 42);
  while (data.size() < 400000) {
    const size_t from = random() % data.size();
    const size_t length = std::min<size_t>(1 + random() % 2000, data.size() - from);
    for (size_t k = 0; k < length; ++k) data.push_back(data[from + k]);
    data.push_back(static_cast<uint8_t>(random()));
  }
  MatchFinder finder(data, 4);
  EXPECT_EQ(finder.PlanFor(12, 129).How, FinderPlan::Method::kSegments);
  EXPECT_EQ(finder.PlanFor(18, 129).How, FinderPlan::Method::kWhole);
  EXPECT_EQ(finder.PlanFor(3, 129).How, FinderPlan::Method::kShort);
  finder.VisitChosenWindows(18, 3, [&](const WindowMatches& m) {
    ExpectRealAndSampledExact(data, m);
    return m.DistanceBits == 18 ? 12 : m.DistanceBits == 12 ? 9 : 3;
  });
}

TEST(MatchFinderTest, TinyInputs) {
  for (const char* text : {"a", "aa", "ab", "aaa", "aba", "abab"}) {
    ExpectExact(testing::BytesOf(text), -1, 0, text);
  }
}

}  // namespace
}  // namespace vortanix
