/*
 * Checks the tree walk and directory making. ListRegularFiles lists the regular files below a
 * root, both as full paths and as paths below it, keeps the root held, and records unreadable
 * directories as failures. MakeDirectories throws EFCreateError where a file is in the way.
 */
#include "platform/directory_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

// The support's scratch directory (which also takes back a locked one), with
// files that hold their own names.
class ScratchDir {
 public:
  std::string operator/(const std::string& name) const { return dir_.Abs(name); }
  void Put(const std::string& name) { dir_.Put(name, name); }

 private:
  cli::WorkDir dir_;
};

TEST(ListRegularFilesTest, WalksDepthFirstInNameOrderWithoutFollowingLinks) {
  ScratchDir dir;
  dir.Put("t/b.txt");
  dir.Put("t/a/z.txt");
  dir.Put("t/a/deep/x");
  dir.Put("t/c");
  fs::create_directories(dir / "t/empty");
  fs::create_symlink(dir / "t/c", dir / "t/link-to-file");
  fs::create_symlink(dir / "t/a", dir / "t/link-to-dir");
  ASSERT_EQ(::mkfifo((dir / "t/fifo").c_str(), 0600), 0);

  const std::string root = dir / "t";
  const TreeListing listing = ListRegularFiles(root);
  // In depth-first name order, a's subtree comes before b.txt, so a/deep/x precedes a/z.txt. The
  // links, the fifo and the empty directory add nothing.
  EXPECT_EQ(listing.Files, (std::vector<std::string>{root + "/a/deep/x", root + "/a/z.txt",
                                                     root + "/b.txt", root + "/c"}));
  EXPECT_EQ(listing.Below, (std::vector<std::string>{"a/deep/x", "a/z.txt", "b.txt", "c"}));
  EXPECT_TRUE(listing.Root.Valid()) << "the root stays held for the work on its files";
  EXPECT_TRUE(listing.Failures.empty());
  // A trailing slash on the root does not double the slash in listed paths.
  EXPECT_EQ(ListRegularFiles(root + "/").Files.front(), root + "/a/deep/x") << "one slash";
  EXPECT_TRUE(IsDirectory(dir / "t/link-to-dir")) << "a typed path is followed";
  EXPECT_FALSE(IsDirectory(dir / "t/c"));
}

TEST(ListRegularFilesTest, GoesOnPastADirectoryItCannotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ScratchDir dir;
  dir.Put("locked/secret");
  dir.Put("open/file");
  fs::permissions(dir / "locked", fs::perms::none);
  // The locked directory lands in Failures while its sibling is still walked.
  const TreeListing listing = ListRegularFiles(dir / "");
  EXPECT_EQ(listing.Files, std::vector<std::string>{dir / "open/file"});
  ASSERT_EQ(listing.Failures.size(), 1u);
  EXPECT_EQ(listing.Failures[0].Path, dir / "locked");
}

TEST(MakeDirectoriesTest, MakesEveryMissingParent) {
  ScratchDir dir;
  MakeDirectories(dir / "a/b/c");
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  MakeDirectories(dir / "a/b/c");  // already there
  dir.Put("file");
  // A path through a regular file and a path that is one both fail instead of counting as present.
  EXPECT_THROW(MakeDirectories(dir / "file/sub"), EFCreateError);
  EXPECT_THROW(MakeDirectories(dir / "file"), EFCreateError);
}

}  // namespace
}  // namespace vortanix
