#include "encoder/work_meter.h"

#include <algorithm>

namespace vortanix {

WorkMeter::WorkMeter(std::function<void(const EncodeProgress&)> report, uint64_t total)
    : report_(std::move(report)), total_(std::max<uint64_t>(total, 1)) {}

void WorkMeter::Expect(double units) {
  std::lock_guard lock(mutex_);
  expected_ += std::max(units, 0.0);
}

void WorkMeter::Drop(double units) {
  std::lock_guard lock(mutex_);
  expected_ = std::max(0.0, expected_ - std::max(units, 0.0));
  ReportLocked(shown_phase_);
}

void WorkMeter::Advance(EncodePhase phase, double units) {
  std::lock_guard lock(mutex_);
  units = std::max(units, 0.0);
  done_ += units;
  expected_ = std::max(0.0, expected_ - units);
  ReportLocked(phase);
}

void WorkMeter::Finish(EncodePhase phase) {
  std::lock_guard lock(mutex_);
  done_ += expected_;
  expected_ = 0;
  finished_ = true;
  ReportLocked(phase);
}

void WorkMeter::ReportLocked(EncodePhase phase) {
  if (!report_) return;
  const double whole = done_ + expected_;
  // Before any work is expected nothing is known yet: the start, not the
  // end (which the share could then never fall back from).
  const double share = whole > 0 ? done_ / whole : (finished_ ? 1.0 : 0.0);
  uint64_t done = static_cast<uint64_t>(share * static_cast<double>(total_));
  done = std::clamp<uint64_t>(done, shown_, total_);
  // Every thousandth of the whole, or a new phase, is worth a call.
  if (any_shown_ && phase == shown_phase_ && done < total_ && (done - shown_) * 1000 < total_) {
    return;
  }
  any_shown_ = true;
  shown_ = done;
  shown_phase_ = phase;
  report_(EncodeProgress{phase, done, total_});
}

}  // namespace vortanix
