/*
 * Checks how output names are derived from input names. CompressedName always appends ".vtx".
 * DecodedName strips a trailing ".vtx" only when it ends the last path component with something
 * before it, and otherwise appends ".out". StreamOutputName appends "." and a byte offset.
 * UnderDirectory places a path below a directory and throws EPathRefused when the path holds a
 * whole ".." component. ParentOf returns the directory part of a path.
 */
#include "vortanix/output_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vortanix {
namespace {

// One name and the two names expected from it: the name written when compressing and the name
// written when decoding.
struct NameCase {
  const char* Input;
  const char* Compressed;
  const char* Decoded;
};

// Rows are named by their input in failure messages.
void PrintTo(const NameCase& row, std::ostream* os) {
  *os << row.Input;
}

class OutputNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNamesTest, FollowTheSuffix) {
  EXPECT_EQ(CompressedName(GetParam().Input), GetParam().Compressed);
  EXPECT_EQ(DecodedName(GetParam().Input), GetParam().Decoded);
}

// ".vtx" decodes to ".vtx.out", because stripping the suffix would leave an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputNamesTest,
    ::testing::Values(NameCase{"notes.txt", "notes.txt.vtx", "notes.txt.out"},
                      NameCase{"notes.txt.vtx", "notes.txt.vtx.vtx", "notes.txt"},
                      NameCase{"dir/a.vtx", "dir/a.vtx.vtx", "dir/a"},
                      // A name that is only the suffix has nothing to keep.
                      NameCase{".vtx", ".vtx.vtx", ".vtx.out"},
                      NameCase{"dir/.vtx", "dir/.vtx.vtx", "dir/.vtx.out"},
                      // The suffix is a name's, not a directory's, and case matters.
                      NameCase{"x.vtx/data", "x.vtx/data.vtx", "x.vtx/data.out"},
                      NameCase{"DATA.VTX", "DATA.VTX.vtx", "DATA.VTX.out"}));

// True only when ".vtx" is the exact end and at least one character comes before it.
TEST(HasCompressedSuffixTest, OnlyAfterSomething) {
  EXPECT_TRUE(HasCompressedSuffix("a.vtx"));
  EXPECT_FALSE(HasCompressedSuffix(".vtx"));
  EXPECT_FALSE(HasCompressedSuffix("a.vtxx"));
  EXPECT_FALSE(HasCompressedSuffix("avtx"));
}

TEST(StreamOutputNameTest, AppendsTheOffset) {
  EXPECT_EQ(StreamOutputName("disc.img", 0), "disc.img.0");
  // 4294967301 is 2^32 + 5, so the offset must be written in full, not cut to 32 bits.
  EXPECT_EQ(StreamOutputName("dir/c.bin", 4294967301), "dir/c.bin.4294967301");
}

TEST(UnderDirectoryTest, KeepsThePathAsGivenBelowTheDirectory) {
  EXPECT_EQ(UnderDirectory("packed", "tree/a.txt.vtx"), "packed/tree/a.txt.vtx");
  EXPECT_EQ(UnderDirectory("packed/", "a"), "packed/a");
  // Leading slashes are dropped, even doubled ones, so an absolute path still lands inside the
  // directory.
  EXPECT_EQ(UnderDirectory("back", "/abs/tree/a"), "back/abs/tree/a") << "a leading / is dropped";
  EXPECT_EQ(UnderDirectory("back", "//abs"), "back/abs");
  EXPECT_EQ(UnderDirectory("d", "./a"), "d/./a");
  EXPECT_EQ(UnderDirectory("d", "a..b/..c"), "d/a..b/..c") << "only a whole component counts";
  // Each of these has a whole ".." component, so each throws, including "a/..", which climbs no
  // higher than where it starts.
  for (const char* climbing : {"..", "../a", "a/../../b", "a/..", "/../etc/passwd"}) {
    EXPECT_THROW(UnderDirectory("d", climbing), EPathRefused) << climbing;
  }
}

TEST(ParentOfTest, IsTheDirectoryPart) {
  EXPECT_EQ(ParentOf("a/b/c"), "a/b");
  EXPECT_EQ(ParentOf("c"), "");
  // The parent of a name directly under the root is "/" and not "", unlike the bare "c" above.
  EXPECT_EQ(ParentOf("/c"), "/");
}

}  // namespace
}  // namespace vortanix
