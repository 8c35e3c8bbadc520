// vortanix-dec started with interrupts ignored, as nohup and the background
// jobs of a shell start it: those signals stay ignored, so a run that a
// closed terminal or a Ctrl-C meant for its shell reaches goes on to its end.
#include <signal.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/tool_texts.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

// Ignores `signal` in this process, and so in the children it starts.
class IgnoredInThisScope {
 public:
  explicit IgnoredInThisScope(int signal) : signal_(signal) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(signal_, &ignore, &saved_);
  }
  ~IgnoredInThisScope() { ::sigaction(signal_, &saved_, nullptr); }
  IgnoredInThisScope(const IgnoredInThisScope&) = delete;
  IgnoredInThisScope& operator=(const IgnoredInThisScope&) = delete;

 private:
  int signal_;
  struct sigaction saved_ = {};
};

TEST(IgnoredInterrupts, StayIgnoredAndTheRunEndsNormally) {
  for (const int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    WorkDir dir;
    const IgnoredInThisScope ignored(signal);
    RunOptions options;
    options.WorkDir = dir.Path();
    options.Stdin = Input::kHeldOpen;  // the usage line waits for Enter
    ToolProcess tool(options);
    ASSERT_TRUE(tool.AwaitStdout(UsageFor("vortanix-dec"), std::chrono::seconds(20)));
    ASSERT_EQ(::kill(tool.Pid(), signal), 0);
    // Had the signal been taken, the tool would be gone before Enter came.
    tool.Send("\n");
    const RunResult result = tool.Finish();
    EXPECT_TRUE(result.Exited) << Describe(result);
    EXPECT_EQ(result.ExitStatus, 0) << Describe(result);
    EXPECT_EQ(result.Stdout, Screen({UsageFor("vortanix-dec")}));
  }
}

}  // namespace
}  // namespace vortanix::cli
