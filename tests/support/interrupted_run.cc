/*
 * Runs a tool, polls its process counters, and sends a signal once a chosen counter reaches a
 * threshold. It then accepts the run only if it died silently by that signal or exited with status
 * 0, leaving the work directory equal to one of the allowed snapshots. PointsThroughARun spreads
 * such points over reading, processor time and writing.
 */
#include "support/interrupted_run.h"

#include <signal.h>
#include <string.h>

#include <thread>

namespace vortanix::cli {
namespace {

// The final return 0 covers a value outside the three enumerators.
uint64_t Value(const ProcessCounters& counters, Counter by) {
  switch (by) {
    case Counter::kBytesRead:
      return counters.BytesRead;
    case Counter::kBytesWritten:
      return counters.BytesWritten;
    case Counter::kCpuTicks:
      return counters.CpuTicks;
  }
  return 0;
}

}  // namespace

std::string Describe(const InterruptPoint& point) {
  const char* what = point.By == Counter::kBytesRead      ? " bytes read"
                     : point.By == Counter::kBytesWritten ? " bytes written"
                                                          : " clock ticks of processor time";
  return std::string(strsignal(point.Signal)) + " after " + std::to_string(point.AtLeast) + what;
}

InterruptedRun RunInterrupted(const RunOptions& options, const InterruptPoint& point) {
  InterruptedRun run;
  ToolProcess process(options);
  // If the process ends before the threshold is seen, no signal is sent, Sent stays false, and the
  // result is the plain finish.
  while (process.Running()) {
    const std::optional<ProcessCounters> counters = CountersOf(process.Pid());
    if (counters && Value(*counters, point.By) >= point.AtLeast) {
      // Not reaped yet, so the pid cannot have gone to another process.
      ::kill(process.Pid(), point.Signal);
      run.Sent = true;
      run.At = *counters;
      break;
    }
    std::this_thread::yield();
  }
  run.Result = process.Finish();
  return run;
}

::testing::AssertionResult LeftNothingHalfDone(const InterruptedRun& run,
                                               const InterruptPoint& point, const WorkDir& dir,
                                               const std::vector<Tree>& allowed) {
  const RunResult& result = run.Result;
  // A timeout, or death by any other signal, counts as neither allowed outcome.
  const bool by_signal = !result.Exited && !result.TimedOut && result.Signal == point.Signal;
  const bool finished = result.Exited && result.ExitStatus == 0;
  if (!by_signal && !finished) {
    return ::testing::AssertionFailure() << Describe(point) << ": " << Describe(result);
  }
  if (by_signal && !result.Stderr.empty()) {
    return ::testing::AssertionFailure()
           << Describe(point) << ": said something on the way out: " << Describe(result);
  }
  const Tree now = dir.Snapshot();
  for (const Tree& tree : allowed) {
    if (now == tree) return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << Describe(point) << " (" << Describe(result) << ") left the directory in none of the "
          << allowed.size() << " allowed states; against the first:\n";
  // Only the first allowed tree is diffed in the message.
  failure << SameTree(allowed.front(), now).message();
  return failure;
}

std::vector<InterruptPoint> PointsThroughARun(uint64_t input_bytes, uint64_t cpu_ticks,
                                              uint64_t output_bytes, int per_phase) {
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  std::vector<InterruptPoint> points;
  const auto add = [&](Counter by, uint64_t at) {
    // Signals rotate by the number of points so far. With cpu_ticks above 0, each phase step adds
    // three points, so every step sends SIGINT, SIGTERM and SIGHUP in turn.
    points.push_back({by, at, kSignals[points.size() % 3]});
  };
  for (int i = 0; i < per_phase; ++i) {
    const auto step = static_cast<uint64_t>(i);
    const auto parts = static_cast<uint64_t>(per_phase);
    add(Counter::kBytesRead, input_bytes * step / parts);
    // Thresholds go up by step/parts and never reach the full amount. For example, with 1000
    // output bytes and per_phase 4, write points are at 1, 251, 501 and 751. Read points start at
    // 0, so the first one fires on the first poll.
    if (cpu_ticks > 0) add(Counter::kCpuTicks, 1 + cpu_ticks * step / parts);
    add(Counter::kBytesWritten, 1 + output_bytes * step / parts);
  }
  return points;
}

}  // namespace vortanix::cli
