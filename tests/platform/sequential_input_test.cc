// Inputs read in pieces: positioned reads and seeks over regular files, with
// their holes reported; reads and discards over pipes.
#include "platform/sequential_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

// An empty file in the support's scratch directory.
class ScratchFile {
 public:
  ScratchFile() { dir_.Put("pieces", ""); }
  const std::string& Path() const { return path_; }
  void WriteAt(uint64_t offset, const std::string& bytes) const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  void Truncate(uint64_t size) const { fs::resize_file(path_, size); }

 private:
  cli::WorkDir dir_;
  std::string path_ = dir_.Abs("pieces");
};

std::string ReadAll(ByteSource& source, size_t piece) {
  std::string all;
  std::vector<uint8_t> buffer(piece);
  for (size_t got = source.Read(buffer.data(), piece); got != 0;
       got = source.Read(buffer.data(), piece)) {
    all.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  return all;
}

TEST(SequentialInputTest, ReadsAndSkipsARegularFile) {
  ScratchFile file;
  file.WriteAt(0, "0123456789abcdef");
  SequentialInput input(InputFile::Open(file.Path()));
  uint8_t two[2];
  ASSERT_EQ(input.Read(two, 2), 2u);
  EXPECT_EQ(two[0], '0');
  EXPECT_EQ(input.Skip(5), 5u);
  EXPECT_EQ(ReadAll(input, 3), "789abcdef");
  EXPECT_EQ(input.Skip(100), 0u) << "nothing is left to pass over";
}

// A sparse file's holes are told without being read, so that scanning one
// of many gigabytes takes no time.
TEST(SequentialInputTest, ReportsHolesOfASparseFile) {
  ScratchFile file;
  constexpr uint64_t kSize = uint64_t{5} << 30;
  file.Truncate(kSize);
  file.WriteAt(kSize - 10, "end of it!");
  SequentialInput input(InputFile::Open(file.Path()));
  const uint64_t zeros = input.ZerosAhead();
  // Some file systems keep no holes; then none are reported, which is safe.
  if (zeros == 0) GTEST_SKIP() << "the temporary directory keeps no holes";
  EXPECT_LT(zeros, kSize);
  EXPECT_GE(zeros, kSize - (uint64_t{1} << 20));
  EXPECT_EQ(input.Skip(zeros), zeros);
  EXPECT_EQ(input.ZerosAhead(), 0u);
  EXPECT_EQ(ReadAll(input, 4096).substr(kSize - 10 - zeros), "end of it!");
}

TEST(SequentialInputTest, ReadsAndDiscardsAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text = "pipes cannot seek, so skipping reads";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  {
    SequentialInput input{InputFile::StandardInput()};
    EXPECT_EQ(input.ZerosAhead(), 0u);
    EXPECT_EQ(input.Skip(6), 6u);
    EXPECT_EQ(ReadAll(input, 5), text.substr(6));
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

TEST(SequentialInputTest, RefusesWhatLoadFileRefuses) {
  EXPECT_THROW(SequentialInput(InputFile::Open("/nonexistent/vortanix/input")), EFOpenError);
  EXPECT_THROW(SequentialInput(InputFile::Open(fs::temp_directory_path().string())), EFOpenError);
}

}  // namespace
}  // namespace vortanix
