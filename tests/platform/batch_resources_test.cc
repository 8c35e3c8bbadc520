/*
 * Checks the memory and size helpers used for a batch. MemAvailableOf reads the MemAvailable line
 * of meminfo text and turns kibibytes into bytes, AvailableMemory gives this system's figure, and
 * RegularFileSize sizes only what resolves to a regular file.
 */
#include "platform/batch_resources.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

TEST(BatchResourcesTest, ReadsMemAvailableInKibibytes) {
  const std::string meminfo =
      "MemTotal:       24608440 kB\n"
      "MemFree:        16220112 kB\n"
      "MemAvailable:   21839120 kB\n"
      "Buffers:          123456 kB\n";
  // 21839120 kB times 1024 is 22363258880 bytes, and only the MemAvailable line counts.
  EXPECT_EQ(MemAvailableOf(meminfo), uint64_t{21839120} * 1024);
  // Last line without a line feed; no other line taken for it.
  EXPECT_EQ(MemAvailableOf("MemFree: 5 kB\nMemAvailable: 7 kB"), uint64_t{7} * 1024);
  // A missing line, a non-numeric value, a unit other than kB and empty text each give no value
  // rather than zero.
  EXPECT_EQ(MemAvailableOf("MemTotal: 100 kB\nMemFree: 5 kB\n"), std::nullopt);
  EXPECT_EQ(MemAvailableOf("MemAvailable:   x kB\n"), std::nullopt);
  EXPECT_EQ(MemAvailableOf("MemAvailable: 7 MB\n"), std::nullopt);
  EXPECT_EQ(MemAvailableOf(""), std::nullopt);
}

TEST(BatchResourcesTest, ThisSystemSaysHowMuchIsAvailable) {
  const std::optional<uint64_t> available = AvailableMemory();
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, uint64_t{0});
}

TEST(BatchResourcesTest, SizesOnlyRegularFiles) {
  const cli::WorkDir work;
  const std::string dir = work.Path();
  const std::string file = dir + "/five";
  std::ofstream(file) << "12345";
  fs::create_symlink(file, dir + "/link");
  EXPECT_EQ(RegularFileSize(file), uint64_t{5});
  // A link is followed to its target, while a directory, a missing path and a device get no size.
  EXPECT_EQ(RegularFileSize(dir + "/link"), uint64_t{5});
  EXPECT_EQ(RegularFileSize(dir), std::nullopt);
  EXPECT_EQ(RegularFileSize(dir + "/missing"), std::nullopt);
  EXPECT_EQ(RegularFileSize("/dev/null"), std::nullopt);
}

}  // namespace
}  // namespace vortanix
