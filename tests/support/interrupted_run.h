// A run of a tool that is sent a signal at a chosen point of its work, and
// the check of what it left: the directory as it was, or as it was plus a
// complete output, and an end by that very signal (or a normal end, where
// the work was done before the point came).
//
// Points are chosen by the child's own counters (bytes read, bytes written,
// processor time), read from /proc while it runs, so they do not move with
// the load of the machine.
#ifndef VORTANIX_TESTS_SUPPORT_INTERRUPTED_RUN_H_
#define VORTANIX_TESTS_SUPPORT_INTERRUPTED_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process_counters.h"
#include "support/run_tool.h"
#include "support/work_dir.h"

namespace vortanix::cli {

enum class Counter { kBytesRead, kBytesWritten, kCpuTicks };

struct InterruptPoint {
  Counter By;
  uint64_t AtLeast;
  int Signal;
};

std::string Describe(const InterruptPoint& point);

struct InterruptedRun {
  RunResult Result;
  bool Sent = false;   // false: the run ended before the point came
  ProcessCounters At;  // the counters when the signal was sent
};

InterruptedRun RunInterrupted(const RunOptions& options, const InterruptPoint& point);

// The run ended by the point's signal, or by itself with status 0 when the
// signal was not sent or came too late to stop it; and `dir` holds exactly
// one of `allowed` (before, and before with each complete result).
::testing::AssertionResult LeftNothingHalfDone(const InterruptedRun& run,
                                               const InterruptPoint& point, const WorkDir& dir,
                                               const std::vector<Tree>& allowed);

// Points through the three phases of a run: reading `input_bytes`, working
// for about `cpu_ticks`, and writing `output_bytes`; the three signals in
// turn.
std::vector<InterruptPoint> PointsThroughARun(uint64_t input_bytes, uint64_t cpu_ticks,
                                              uint64_t output_bytes, int per_phase);

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_INTERRUPTED_RUN_H_
