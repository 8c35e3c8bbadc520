#include "encoder/search_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vortanix {
namespace {

// The search's reports reach the meter as they are made: expected work, work
// done and work dropped move the share shown.
TEST(SearchMeterTest, PassesTheWorkOnToTheMeter) {
  std::vector<EncodeProgress> heard;
  WorkMeter work([&](const EncodeProgress& p) { heard.push_back(p); }, 1000);
  SearchMeter meter(&work);
  meter.Expect(100);
  meter.Advance(EncodePhase::kMatching, 25);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().Phase, EncodePhase::kMatching);
  EXPECT_EQ(heard.back().Done, 250u);
  meter.Drop(25);
  meter.Advance(EncodePhase::kParsing, 25);
  EXPECT_EQ(heard.back().Phase, EncodePhase::kParsing);
  EXPECT_EQ(heard.back().Done, 666u);  // 50 done of 50 done and 25 expected
  // Without a meter the same calls are no-ops.
  SearchMeter none(nullptr);
  none.Expect(100);
  none.Advance(EncodePhase::kParsing, 100);
  EXPECT_EQ(heard.back().Done, 666u);
}

}  // namespace
}  // namespace vortanix
