// A progress indication for the files being compressed at one time.
//
// Tasks report how far they are; the meter draws one line for all of them
// (see progress_line.h): the name while one file is under way, "3 files"
// while several are, with the bytes done of the total, the rate and the time
// left. The rate counts every byte done since the first report, finished
// files included. The line is redrawn at most ten times a second, at the
// terminal's width of that moment, and wiped when the last task finishes.
// Safe to call from any thread.
#ifndef VORTANIX_VORTANIX_PROGRESS_METER_H_
#define VORTANIX_VORTANIX_PROGRESS_METER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "vortanix/stderr_reporter.h"

namespace vortanix {

class ProgressMeter {
 public:
  explicit ProgressMeter(StderrReporter& reporter) : reporter_(reporter) {}

  // Task `task` (named `name`) has done `done` of `total` bytes.
  void Update(size_t task, const std::string& name, uint64_t done, uint64_t total);
  // Task `task` is over; the line is wiped when no task is left.
  void Finish(size_t task);

 private:
  using Clock = std::chrono::steady_clock;
  struct Share {
    std::string Name;
    uint64_t Done = 0;
    uint64_t Total = 0;
  };
  void RedrawLocked(Clock::time_point now);

  StderrReporter& reporter_;
  std::mutex mutex_;
  std::map<size_t, Share> active_;
  uint64_t finished_bytes_ = 0;  // of the tasks that are over
  std::optional<Clock::time_point> started_;
  std::optional<Clock::time_point> drawn_;
  std::string shown_;
};

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_PROGRESS_METER_H_
