// Directories held by descriptor: walking below one never passes through a
// symbolic link, making what is missing on the way, and the directory stays
// the one that was opened whatever is renamed meanwhile.
#include "platform/held_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

// The support's scratch directory, with paths below it by "/".
class ScratchDir {
 public:
  std::string operator/(const std::string& name) const { return work_.Abs(name); }

 private:
  cli::WorkDir work_;
};

// Looking up "." succeeds on the directory the descriptor holds, which shows the descriptor is
// usable. AT_SYMLINK_NOFOLLOW makes a link entry count as itself.
bool HasEntry(const HeldDirectory& directory, const std::string& name) {
  struct stat info;
  return ::fstatat(directory.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

TEST(HeldDirectoryTest, OpensAndMakesBelowWithoutFollowingLinks) {
  ScratchDir dir;
  fs::create_directories(dir / "top/a/b");
  fs::create_directories(dir / "outside");
  fs::create_symlink(dir / "outside", dir / "top/link");
  fs::create_symlink(dir / "outside", dir / "top/a/deeper-link");
  std::ofstream(dir / "top/a/file") << "x";

  const HeldDirectory top = HeldDirectory::Open(dir / "top");
  // The second argument of Below is the name shown for the held directory in messages.
  EXPECT_TRUE(HasEntry(top.Below("a/b", "top"), "."));
  EXPECT_TRUE(HasEntry(top.Below("", "top"), "a")) << "an empty path is the directory itself";
  EXPECT_TRUE(HasEntry(top.Below("a//b/", "top"), ".")) << "empty components are passed over";

  struct Refusal {
    const char* Below;
    bool Make;
    std::string Says;
  };
  // Each row gives a path below top, whether missing directories may be made, and text the message
  // must contain. A link is refused even when making is allowed.
  for (const Refusal& refusal : {
           // Messages name the path shown, from the current directory.
           Refusal{"link", false, fs::absolute("top/link").string()},
           Refusal{"a/deeper-link/new", true, fs::absolute("top/a/deeper-link").string()},
           Refusal{"a/file/new", true, "Not a directory"},
           Refusal{"a/missing", false, "No such file or directory"},
       }) {
    SCOPED_TRACE(refusal.Below);
    try {
      (void)top.Below(refusal.Below, "top", refusal.Make);
      ADD_FAILURE() << "not refused";
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(refusal.Says), std::string::npos) << error.Message();
      if (std::string(refusal.Below).find("link") != std::string::npos) {
        EXPECT_NE(error.Message().find(kLinkNotFollowed), std::string::npos) << error.Message();
      }
    }
  }
  // Making a/deeper-link/new through the link would have put new inside outside.
  EXPECT_TRUE(fs::is_empty(dir / "outside")) << "nothing was made through a link";

  // Here a exists but new and deeper do not, so both are created and the result holds deeper.
  const HeldDirectory made = top.Below("a/new/deeper", "top", true);
  EXPECT_TRUE(fs::is_directory(dir / "top/a/new/deeper"));
  EXPECT_TRUE(HasEntry(made, "."));
}

TEST(HeldDirectoryTest, StaysTheDirectoryThatWasOpened) {
  ScratchDir dir;
  fs::create_directories(dir / "tree/sub");
  std::ofstream(dir / "tree/sub/file") << "x";
  const HeldDirectory tree = HeldDirectory::Open(dir / "tree");
  // Afterwards the path tree is a link to outside, which has its own sub, yet the held descriptor
  // still reaches moved/sub/file.
  fs::rename(dir / "tree", dir / "moved");
  fs::create_directories(dir / "outside/sub");
  fs::create_symlink(dir / "outside", dir / "tree");
  EXPECT_TRUE(HasEntry(tree.Below("sub", "tree"), "file"));
  EXPECT_THROW(HeldDirectory::Open(dir / "missing"), EFOpenError);
  try {
    (void)HeldDirectory::Open(dir / "missing", "shown/name");
    ADD_FAILURE();
  } catch (const EFOpenError& error) {
    EXPECT_NE(error.Message().find("shown/name"), std::string::npos) << error.Message();
  }
}

TEST(HeldDirectoryTest, MakesEveryMissingParentOfATypedPath) {
  ScratchDir dir;
  const HeldDirectory made = HeldDirectory::Make(dir / "x/y/z");
  EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
  EXPECT_TRUE(HasEntry(made, "."));
  std::ofstream(dir / "plain") << "x";
  // A plain file where the directory should be is refused, not replaced.
  EXPECT_THROW(HeldDirectory::Make(dir / "plain"), EFCreateError);
}

TEST(SplitLastTest, DirectoryAndName) {
  EXPECT_EQ(SplitLast("a/b/c").Directory, "a/b");
  EXPECT_EQ(SplitLast("a/b/c").Name, "c");
  // A name with no slash has an empty directory part, and a name right below the root keeps "/" as
  // its directory.
  EXPECT_EQ(SplitLast("c").Directory, "");
  EXPECT_EQ(SplitLast("/c").Directory, "/");
  EXPECT_EQ(SplitLast("/c").Name, "c");
}

}  // namespace
}  // namespace vortanix
