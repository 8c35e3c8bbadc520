// vortanix-dec interrupted: at many points of a 16 MiB decompression, and
// while it waits for Enter. The directory holds what it held, or that plus
// the complete output; an existing output is never left changed, and the run
// ends by the signal it got.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/crafted_files.h"
#include "support/interrupted_run.h"
#include "support/run_tool.h"
#include "support/tool_texts.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

constexpr uint32_t kLongest = (1u << 18) + 1;

// 16 MiB of one byte from a handful of tokens, so that the output, not the
// input, is what takes time to store.
std::string BigFile() {
  testing::StreamBuilder stream(1, 18);
  stream.Literal('z');
  for (int i = 0; i < 63; ++i) stream.Match(1, kLongest);
  return testing::AsString(testing::VortanixFile(1 + 63 * kLongest, stream));
}

TEST(Interrupts, AtManyPointsOfADecompression) {
  const std::string big = BigFile();
  const std::string decoded(1 + 63 * kLongest, 'z');
  const std::vector<InterruptPoint> points = PointsThroughARun(big.size(), 0, decoded.size(), 8);
  int interrupted = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const InterruptPoint& point = points[i];
    const bool replacing = i % 2 == 1;
    SCOPED_TRACE(Describe(point) + (replacing ? ", replacing out.bin" : ""));
    WorkDir dir;
    dir.Put("big.bin", big);
    if (replacing) dir.Put("out.bin", "an older file");
    const Tree before = dir.Snapshot();
    Tree done = before;
    done["out.bin"] = decoded;
    RunOptions options;
    options.Args = {"big.bin", "out.bin"};
    options.WorkDir = dir.Path();
    options.Stdin = Input::kDevNull;
    options.Timeout = std::chrono::seconds(60);
    const InterruptedRun run = RunInterrupted(options, point);
    EXPECT_TRUE(LeftNothingHalfDone(run, point, dir, {before, done}));
    if (!run.Result.Exited) ++interrupted;
  }
  ::testing::Test::RecordProperty("interrupted", interrupted);
  EXPECT_GT(interrupted, 0);
}

// The waits are points of their own: after the overrun's diagnostic (the
// output is not saved yet) and after a failure's message.
TEST(Interrupts, WhileWaitingForEnter) {
  struct Row {
    std::string File;
    std::string Line;
  };
  const std::vector<Row> rows = {
      {testing::AsString(testing::OverrunExampleFile()), std::string(kDiagnostic)},
      {testing::AsString(
           testing::VortanixFile(100, testing::StreamBuilder(4, 4).Literals(std::string(28, 'z')))),
       std::string(kReadError)},
  };
  for (const Row& row : rows) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(row.Line + ", " + strsignal(signal));
      WorkDir dir;
      dir.Put({{"in.bin", row.File}, {"out.bin", "an older file"}});
      const Tree before = dir.Snapshot();
      RunOptions options;
      options.Args = {"in.bin", "out.bin"};
      options.WorkDir = dir.Path();
      options.Stdin = Input::kHeldOpen;
      ToolProcess process(options);
      ASSERT_TRUE(process.AwaitStdout(row.Line + "\r\n", std::chrono::seconds(20)));
      ::kill(process.Pid(), signal);
      const RunResult result = process.Finish();
      EXPECT_FALSE(result.Exited) << Describe(result);
      EXPECT_EQ(result.Signal, signal);
      EXPECT_EQ(result.Stdout, Screen({row.Line})) << "nothing more was said";
      EXPECT_TRUE(SameTree(before, dir.Snapshot()));
    }
  }
}

}  // namespace
}  // namespace vortanix::cli
