// A progress indication for the files being compressed at one time.
//
// Tasks report how far they are; the meter draws one line for all of them,
// "vortanix: NAME: 42%" while one file is under way and "vortanix: 3 files:
// 42%" (by bytes) while several are, and redraws only when that text changes.
// Safe to call from any thread.
#ifndef VORTANIX_VORTANIX_PROGRESS_METER_H_
#define VORTANIX_VORTANIX_PROGRESS_METER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "vortanix/stderr_reporter.h"

namespace vortanix {

class ProgressMeter {
 public:
  explicit ProgressMeter(StderrReporter& reporter) : reporter_(reporter) {}

  // Task `task` (named `name`) has done `done` of `total` units.
  void Update(size_t task, const std::string& name, uint64_t done, uint64_t total);
  // Task `task` is over; the line is wiped when no task is left.
  void Finish(size_t task);

 private:
  struct Share {
    std::string Name;
    uint64_t Done = 0;
    uint64_t Total = 0;
  };
  void RedrawLocked();

  StderrReporter& reporter_;
  std::mutex mutex_;
  std::map<size_t, Share> active_;
  std::string shown_;
};

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_PROGRESS_METER_H_
