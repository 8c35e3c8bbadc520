#include "encoder/work_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vortanix {
namespace {

// The share shown grows with the work done over all expected, never falls
// (not even when expected work is added), jumps when work is dropped, and
// ends at the total.
TEST(WorkMeterTest, ShowsTheShareOfTheWorkDone) {
  std::vector<EncodeProgress> shown;
  WorkMeter meter([&](const EncodeProgress& p) { shown.push_back(p); }, 1000);
  meter.Expect(100);
  meter.Advance(EncodePhase::kSorting, 25);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().Done, 250u);
  EXPECT_EQ(shown.back().Phase, EncodePhase::kSorting);
  meter.Expect(150);  // more work found: 25 of 250
  meter.Advance(EncodePhase::kMatching, 25);
  EXPECT_EQ(shown.back().Done, 250u);  // 50 of 250 would be 200: it does not go back
  EXPECT_EQ(shown.back().Phase, EncodePhase::kMatching);
  meter.Advance(EncodePhase::kMatching, 50);  // 100 of 250
  EXPECT_EQ(shown.back().Done, 400u);
  meter.Drop(100);  // 100 of 150
  EXPECT_EQ(shown.back().Done, 666u);
  meter.Finish(EncodePhase::kChecking);
  EXPECT_EQ(shown.back().Done, 1000u);
  EXPECT_EQ(shown.back().Total, 1000u);
  EXPECT_EQ(shown.back().Phase, EncodePhase::kChecking);
  for (size_t k = 1; k < shown.size(); ++k) EXPECT_GE(shown[k].Done, shown[k - 1].Done);
}

// A report before any work is expected is the start; finishing without any
// expected work (empty input) is still the whole.
TEST(WorkMeterTest, StartsAtNothingBeforeWorkIsExpected) {
  std::vector<EncodeProgress> shown;
  WorkMeter meter([&](const EncodeProgress& p) { shown.push_back(p); }, 1000);
  meter.Advance(EncodePhase::kSorting, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back().Done, 0u);
  meter.Expect(100);
  meter.Advance(EncodePhase::kSorting, 50);
  EXPECT_EQ(shown.back().Done, 500u);

  std::vector<EncodeProgress> empty;
  WorkMeter nothing([&](const EncodeProgress& p) { empty.push_back(p); }, 0);
  nothing.Advance(EncodePhase::kSorting, 0);
  nothing.Finish(EncodePhase::kChecking);
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(empty.front().Done, 0u);
  EXPECT_EQ(empty.back().Done, empty.back().Total);
}

TEST(WorkMeterTest, SkipsChangesTooSmallToShow) {
  int calls = 0;
  WorkMeter meter([&](const EncodeProgress&) { ++calls; }, 1000000);
  meter.Expect(1000000);
  for (int k = 0; k < 1000000; ++k) meter.Advance(EncodePhase::kParsing, 1);
  EXPECT_LE(calls, 1001);
  EXPECT_GE(calls, 1000);
}

}  // namespace
}  // namespace vortanix
