/*
 * Checks FilesAtOnce, which picks how many files to work on at once, against a table of BatchPlan
 * rows. Each row sets the requested count, the reported cores, the file count, each file's peak
 * bytes and the available memory, then compares the result and names the row on failure.
 */
#include "vortanix/files_at_once.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vortanix {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(FilesAtOnceTest, FollowsTheCoresTheFilesAndHalfTheMemory) {
  struct Case {
    const char* Name;
    // Zero leaves the choice to the plan; a nonzero count is expected back unchanged, even beyond
    // cores, files or memory.
    unsigned Requested;
    unsigned Cores;
    size_t Files;
    std::vector<uint64_t> Peaks;
    // std::nullopt stands for unknown memory, which the rows expect to set no limit.
    std::optional<uint64_t> Available;
    unsigned Expected;
  };
  // Eight 16 MiB files at 12 bytes a byte need 192 MiB each.
  const std::vector<uint64_t> eight(8, 192 * kMiB);
  // Worked rows: "exactly half" has 1152 MiB, so 576 MiB may go, which is three files of 192 MiB;
  // "small ones together" has 110 MiB to use and 10+20+30+40 = 100 MiB fits.
  const Case cases[] = {
      {"one per core", 0, 8, 20, std::vector<uint64_t>(20, kMiB), 64 * 1024 * kMiB, 8},
      {"no more than the files", 0, 8, 3, std::vector<uint64_t>(3, kMiB), 64 * 1024 * kMiB, 3},
      {"no limit where memory does not count", 0, 8, 5, {}, 1 * kMiB, 5},
      {"unknown memory", 0, 8, 8, eight, std::nullopt, 8},
      {"all eight in plenty", 0, 8, 8, eight, 4096 * kMiB, 8},
      // 1000 MiB available: 500 MiB may go, two files of 192 MiB fit, three do not.
      {"half the memory", 0, 8, 8, eight, 1000 * kMiB, 2},
      {"exactly half", 0, 8, 8, eight, 2 * 3 * 192 * kMiB, 3},
      // The largest files count, whatever their order.
      {"largest first", 0, 8, 4, {10 * kMiB, 300 * kMiB, 20 * kMiB, 200 * kMiB}, 1000 * kMiB, 2},
      {"small ones together", 0, 8, 4, {10 * kMiB, 20 * kMiB, 30 * kMiB, 40 * kMiB}, 220 * kMiB, 4},
      {"always one", 0, 8, 8, eight, 10 * kMiB, 1},
      {"no cores reported", 0, 0, 8, eight, 4096 * kMiB, 1},
      {"-T honoured beyond memory", 6, 8, 8, eight, 10 * kMiB, 6},
      {"-T honoured beyond the cores", 16, 2, 3, {}, std::nullopt, 16},
      {"no files", 0, 8, 0, {}, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    // A fresh plan per row keeps fields from carrying over.
    BatchPlan plan;
    plan.Requested = c.Requested;
    plan.Cores = c.Cores;
    plan.Files = c.Files;
    plan.PeakBytes = c.Peaks;
    plan.AvailableMemory = c.Available;
    EXPECT_EQ(FilesAtOnce(plan), c.Expected) << c.Name;
  }
}

}  // namespace
}  // namespace vortanix
