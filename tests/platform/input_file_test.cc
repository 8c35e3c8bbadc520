// Inputs read to their end and no further than asked: what stat tells before
// an open, a limit that keeps the byte after it for a later call, and pipes
// whose size says nothing.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

std::string Held(const ByteStream& image) {
  return {reinterpret_cast<const char*>(image.Data()), static_cast<size_t>(image.Size())};
}

TEST(InputFileTest, KindsFromStatAlone) {
  const cli::WorkDir work;
  const fs::path dir = work.Path();
  std::ofstream(dir / "plain") << "x";
  fs::create_hard_link(dir / "plain", dir / "second");
  // Nobody writes to it: looking must not block.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(LookAtInput((dir / "plain").string()).Kind, InputKind::kRegular);
  EXPECT_EQ(LookAtInput((dir / "plain").string()).Links, 2u);
  EXPECT_EQ(LookAtInput(dir.string()).Kind, InputKind::kDirectory);
  EXPECT_EQ(LookAtInput((dir / "fifo").string()).Kind, InputKind::kSpecial);
  EXPECT_EQ(LookAtInput("/dev/null").Kind, InputKind::kSpecial);
  EXPECT_EQ(LookAtInput("/proc/version").Kind, InputKind::kSpecial);
  EXPECT_THROW(LookAtInput((dir / "missing").string()), EFOpenError);
}

TEST(InputFileTest, ProcFilesAreReadToTheirEnd) {
  std::ifstream in("/proc/version");
  const std::string expected{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(expected.empty());
  InputFile file = InputFile::Open("/proc/version");
  EXPECT_FALSE(file.RegularSize()) << "its size (0) says nothing";
  ByteStream image;
  EXPECT_TRUE(file.ReadUpTo(image, 1 << 20));
  EXPECT_EQ(Held(image), expected);
}

TEST(InputFileTest, ALimitKeepsTheNextByteForLater) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string data = "0123456789abcdef";
  std::thread writer([&] {
    (void)!::write(fds[1], data.data(), data.size());
    ::close(fds[1]);
  });
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  ::close(fds[0]);
  {
    InputFile input = InputFile::StandardInput();
    ByteStream image;
    EXPECT_FALSE(input.ReadUpTo(image, 4)) << "more follows";
    EXPECT_EQ(Held(image), "0123");
    EXPECT_FALSE(input.ReadUpTo(image, 10));
    EXPECT_EQ(Held(image), "0123456789");
    EXPECT_TRUE(input.ReadUpTo(image, 16)) << "the input ends at the limit";
    EXPECT_EQ(Held(image), data);
    EXPECT_EQ(image.Position(), 0);
  }
  writer.join();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

// A regular file is what it was at the open, or the check says so: content
// written meanwhile (appended or in place) shows in its size or times, and a
// name that now names another file is told apart from the file still open.
TEST(InputFileTest, TellsAChangeFromTheOpenOn) {
  const cli::WorkDir work;
  const fs::path dir = work.Path();
  const HeldDirectory held = HeldDirectory::Open(dir.string());
  const auto put = [&](const char* name, const char* bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  put("same", "content");
  put("grown", "content");
  put("rewritten", "content");
  put("replaced", "content");
  put("other", "another");
  InputFile same = InputFile::OpenIn(held, "same", "same", LastLink::kRefuse);
  InputFile grown = InputFile::OpenIn(held, "grown", "grown", LastLink::kRefuse);
  InputFile rewritten = InputFile::OpenIn(held, "rewritten", "rewritten", LastLink::kFollow);
  InputFile replaced = InputFile::OpenIn(held, "replaced", "replaced", LastLink::kRefuse);

  std::ofstream(dir / "grown", std::ios::app) << " and more";
  {
    // Same size, later times: what a rewrite in place looks like.
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(held.Fd(), "rewritten", later, 0), 0);
  }
  fs::rename(dir / "other", dir / "replaced");

  EXPECT_NO_THROW(same.CheckUnchanged());
  EXPECT_TRUE(same.NamedBy(held, "same", LastLink::kRefuse));
  EXPECT_THROW(grown.CheckUnchanged(), EInputChanged);
  EXPECT_FALSE(grown.NamedBy(held, "grown", LastLink::kRefuse));
  EXPECT_THROW(rewritten.CheckUnchanged(), EInputChanged);
  EXPECT_NO_THROW(replaced.CheckUnchanged()) << "the file read is whole, though nameless";
  EXPECT_FALSE(replaced.NamedBy(held, "replaced", LastLink::kRefuse));
  EXPECT_FALSE(InputFile::StandardInput().NamedBy(held, "same", LastLink::kFollow));
}

// Below a tree the last component is never followed, and what is no longer
// a regular file is a change, opened without blocking.
TEST(InputFileTest, OpeningInATreeRefusesLinksAndWhatIsNoLongerAFile) {
  const cli::WorkDir work;
  const fs::path dir = work.Path();
  const HeldDirectory held = HeldDirectory::Open(dir.string());
  std::ofstream(dir / "file") << "x";
  fs::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "sub");
  try {
    (void)InputFile::OpenIn(held, "link", "tree/link", LastLink::kRefuse);
    ADD_FAILURE() << "a link was followed";
  } catch (const EFOpenError& error) {
    EXPECT_NE(error.Message().find(kLinkNotFollowed), std::string::npos) << error.Message();
  }
  EXPECT_THROW((void)InputFile::OpenIn(held, "fifo", "tree/fifo", LastLink::kRefuse),
               EInputChanged);
  EXPECT_THROW((void)InputFile::OpenIn(held, "sub", "tree/sub", LastLink::kRefuse), EInputChanged);
  EXPECT_THROW((void)InputFile::OpenIn(held, "sub", "sub", LastLink::kFollow), EFOpenError);
  EXPECT_THROW((void)InputFile::OpenIn(held, "gone", "gone", LastLink::kFollow), EFOpenError);
  InputFile followed = InputFile::OpenIn(held, "link", "link", LastLink::kFollow);
  ByteStream image;
  EXPECT_TRUE(followed.ReadUpTo(image, 10));
  EXPECT_EQ(Held(image), "x");
}

}  // namespace
}  // namespace vortanix
