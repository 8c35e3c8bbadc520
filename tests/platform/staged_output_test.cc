#include "platform/staged_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

class StagedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several huge pages' worth, so that the writer has work of its own.
    data_.resize(5 << 20);
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Hands the data over as a decoding caller would: the memory first, then
  // what is final in steps, giving the writer time to store each step.
  void Report(StagedOutput& staged, size_t upto) const {
    staged.Prepare(data_.data(), data_.size());
    for (size_t size = 0; size <= upto; size += kStagedStep) {
      staged.Final(size);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  cli::WorkDir work_;
  fs::path dir_ = work_.Path();
  std::vector<uint8_t> data_;
};

TEST_F(StagedOutputTest, NothingShowsBeforeSaveAndSaveStoresEverything) {
  // A new file and a file that is replaced, whose permission bits stay.
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    const std::string path = (dir_ / "out.bin").string();
    if (exists) {
      std::ofstream(path) << "old content";
      ::chmod(path.c_str(), 0640);
    }
    const std::set<std::string> before = Entries();
    {
      StagedOutput staged(path);
      Report(staged, 4 << 20);
      EXPECT_EQ(Entries(), before);
      staged.Save(data_.data(), data_.size());
    }
    EXPECT_EQ(Entries(), std::set<std::string>{"out.bin"});
    EXPECT_EQ(Read("out.bin"), data_);
    if (exists) {
      struct stat info;
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    fs::remove(path);
  }
}

TEST_F(StagedOutputTest, AnOutputThatIsNeverSavedLeavesNoTrace) {
  std::ofstream(dir_ / "out.bin") << "old content";
  {
    StagedOutput staged((dir_ / "out.bin").string());
    Report(staged, 4 << 20);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"out.bin"});
  const std::string old = "old content";
  EXPECT_EQ(Read("out.bin"), std::vector<uint8_t>(old.begin(), old.end()));
}

// The file size limit lets the writer store only part of the output, so Save
// starts over, fails as SaveFile fails, and leaves nothing behind. Run in a
// child process, which the limit must not outlive.
TEST_F(StagedOutputTest, AFailedWriteEndsAsSaveFileEnds) {
  const auto child = [this] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1 << 20;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    StagedOutput staged((dir_ / "out.bin").string());
    Report(staged, 4 << 20);
    try {
      staged.Save(data_.data(), data_.size());
      return 3;
    } catch (const EWriteError&) {
    }
    return Entries().empty() ? 0 : 4;
  };
  EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vortanix
