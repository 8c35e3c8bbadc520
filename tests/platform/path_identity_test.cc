/*
 * Tests that CanonicalPath resolves links, "." and ".." into a real path and gives nullopt when a
 * component is missing or is not a directory. They also test that IdentityOf follows a final link
 * only for kFollow. The fixture builds a directory holding an empty file, a relative link to that
 * directory, and a relative link to the file.
 */
#include "platform/path_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/work_dir.h"

namespace vortanix {
namespace {

class PathIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch root is made canonical first, so the expected strings stay in resolved form even
    // if the scratch path itself passes through a link.
    const std::optional<std::string> canonical = CanonicalPath(dir_.Path());
    ASSERT_TRUE(canonical);
    root_ = *canonical;
    ASSERT_EQ(::mkdir((root_ + "/dir").c_str(), 0700), 0);
    const int fd = ::open((root_ + "/dir/file").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::symlink("dir", (root_ + "/link").c_str()), 0);
    ASSERT_EQ(::symlink("dir/file", (root_ + "/to_file").c_str()), 0);
  }
  cli::WorkDir dir_;
  std::string root_;
};

TEST_F(PathIdentityTest, CanonicalPathResolvesLinksDotsAndDotDots) {
  EXPECT_EQ(CanonicalPath(root_ + "/link/./file"), root_ + "/dir/file");
  EXPECT_EQ(CanonicalPath(root_ + "/link/../dir"), root_ + "/dir");
  // This fails instead of collapsing to the root as text would, which shows ".." is applied only
  // after "missing" is looked up.
  EXPECT_EQ(CanonicalPath(root_ + "/missing/.."), std::nullopt);
  EXPECT_EQ(CanonicalPath(root_ + "/dir/file/x"), std::nullopt);
}

TEST_F(PathIdentityTest, IdentityFollowsAFinalLinkOnlyWhenAsked) {
  const std::optional<FileIdentity> file = IdentityOf(root_ + "/dir/file", FinalLink::kNoFollow);
  ASSERT_TRUE(file);
  EXPECT_EQ(IdentityOf(root_ + "/to_file", FinalLink::kFollow), file);
  EXPECT_EQ(IdentityOf(root_ + "/link/file", FinalLink::kNoFollow), file);
  const std::optional<FileIdentity> link = IdentityOf(root_ + "/to_file", FinalLink::kNoFollow);
  ASSERT_TRUE(link);
  // Without following, to_file names the link itself, so its identity differs from the file's.
  EXPECT_NE(link, file);
  EXPECT_EQ(IdentityOf(root_ + "/missing", FinalLink::kFollow), std::nullopt);
}

}  // namespace
}  // namespace vortanix
