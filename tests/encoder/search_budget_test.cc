#include "encoder/search_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace vortanix {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct RoomCase {
  uint64_t Data, Stream;
  bool Sorted;
  uint64_t Room;
};

// 11.5 bytes a byte (at least 64 MiB) less the data, its distances and
// lengths (4.25 bytes a byte with the data), the stream, and the sorted
// suffixes while they are held (6 bytes a byte).
TEST(SearchBudgetTest, RoomIsTheBudgetLessWhatTheSearchHolds) {
  const std::vector<RoomCase> cases = {
      {16 * kMiB, 0, false, 16 * kMiB * 23 / 2 - 16 * kMiB * 17 / 4},
      {16 * kMiB, 0, true, 16 * kMiB * 23 / 2 - 16 * kMiB * 41 / 4},
      {16 * kMiB, 4 * kMiB, true, 16 * kMiB * 23 / 2 - 16 * kMiB * 41 / 4 - 4 * kMiB},
      // Small data: the 64 MiB floor.
      {kMiB, 0, true, 64 * kMiB - kMiB * 41 / 4},
      {0, 0, false, 64 * kMiB},
      // Nothing left is 0, not a wrapped figure.
      {16 * kMiB, 64 * kMiB, true, 0},
  };
  for (const RoomCase& c : cases) {
    EXPECT_EQ(ParseRoom(c.Data, c.Stream, c.Sorted), c.Room)
        << c.Data << " " << c.Stream << " " << c.Sorted;
  }
}

}  // namespace
}  // namespace vortanix
