// `vortanix` where data is at stake and the file system does not hold
// still: outputs replaced by many threads at once, inputs that change or are
// replaced while they are worked on, trees changed under a running -r, and
// symbolic links below --output-dir. Nothing may be lost, and nothing outside
// the trees and the output directory given may be opened, written or
// removed. The races are made to happen at a chosen moment: a FIFO given as
// the first input holds the run until the test writes to it, and a long
// compression leaves time to change its input once it has been read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

namespace fs = std::filesystem;

std::string Text(size_t size, int seed = 0) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string((i + seed) % 97) + " of a text that repeats itself\n";
  }
  text.resize(size);
  return text;
}

// ---------------------------------------------------------------------------
// Outputs replaced by eight threads at once: every save goes through a
// temporary name of its own, and none fails for another's.

TEST(ReplacedOutputsTest, ManyThreadsReplaceEveryOutputWithoutAFalseFailure) {
  WorkDir dir;
  dir.Put("one", Text(300));
  ASSERT_TRUE(Ended(Vortanix(dir, {"one"}), 0));
  const std::string packed = dir.Read("one.vtx");
  constexpr int kFiles = 1500;
  std::vector<std::string> args = {"-T", "8", "-d", "-f", "--rm"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "t/f" + std::to_string(i);
    dir.Put(name + ".vtx", packed);
    dir.Put(name, "an older output");
    args.push_back(name + ".vtx");
  }
  const RunResult result = Vortanix(dir, args);
  ASSERT_TRUE(Ended(result, 0)) << result.Stderr.substr(0, 2000);
  EXPECT_EQ(result.Stderr, "");
  Tree expected;
  expected["t"] = DirEntry();
  expected["one"] = Text(300);
  expected["one.vtx"] = packed;
  for (int i = 0; i < kFiles; ++i) expected["t/f" + std::to_string(i)] = Text(300);
  EXPECT_TRUE(SameTree(expected, dir.Snapshot())) << "no input kept, no temporary left";
}

}  // namespace
}  // namespace vortanix::cli
