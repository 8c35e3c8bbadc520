#include "common/usable_cores.h"

#include <gtest/gtest.h>

#include "support/affinity.h"

namespace vortanix {
namespace {

// The count follows the affinity as it changes (taskset -c 0,1 is the same
// restriction made before the process starts).
TEST(UsableCoresTest, FollowsTheAffinityMask) {
  const unsigned all = UsableCores();
  ASSERT_GE(all, 1u);
  for (const int cores : {1, 2}) {
    testing::NarrowedAffinity narrowed(cores);
    if (!narrowed.Ok()) GTEST_SKIP() << "fewer than " << cores << " cores to narrow to";
    EXPECT_EQ(UsableCores(), static_cast<unsigned>(cores));
  }
  EXPECT_EQ(UsableCores(), all);
}

}  // namespace
}  // namespace vortanix
