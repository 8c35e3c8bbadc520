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

}  // namespace
}  // namespace vortanix
