/*
 * Keeps each running task's byte counts under one mutex and draws a single combined line. Update
 * records a task's figures, and it redraws only when 100 ms have passed since the last draw.
 * Finish adds the task's total to the finished bytes, then either redraws or clears the line when
 * no task is left. RedrawLocked expects the mutex to be held.
 */
#include "vortanix/progress_meter.h"

#include "platform/standard_streams.h"
#include "vortanix/progress_line.h"

namespace vortanix {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// A rate from less than this says little.
constexpr auto kRateAfter = std::chrono::milliseconds(1000);
constexpr unsigned kAssumedColumns = 80;

}  // namespace

void ProgressMeter::Update(size_t task, const std::string& name, uint64_t done, uint64_t total) {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mutex_);
  if (!started_) started_ = now;
  Share& share = active_[task];
  share.Name = name;
  // Capping each share keeps the summed done at or below the summed total, so total - done below
  // cannot wrap.
  share.Done = done < total ? done : total;
  share.Total = total;
  if (drawn_ && now - *drawn_ < kRedrawEvery) return;
  RedrawLocked(now);
}

void ProgressMeter::Finish(size_t task) {
  std::lock_guard lock(mutex_);
  const auto it = active_.find(task);
  if (it == active_.end()) return;
  finished_bytes_ += it->second.Total;
  active_.erase(it);
  if (active_.empty()) {
    reporter_.ClearProgress();
    shown_.clear();
    // With drawn_ cleared, the next Update draws at once.
    drawn_.reset();
    return;
  }
  RedrawLocked(Clock::now());
}

void ProgressMeter::RedrawLocked(Clock::time_point now) {
  uint64_t done = 0;
  uint64_t total = 0;
  for (const auto& [task, share] : active_) {
    done += share.Done;
    total += share.Total;
  }
  const std::string several = std::to_string(active_.size()) + " files";
  ProgressFigures figures;
  figures.Subject = active_.size() == 1 ? std::string_view(active_.begin()->second.Name)
                                        : std::string_view(several);
  figures.Done = done;
  figures.Total = total;
  const auto elapsed = now - *started_;
  const uint64_t processed = finished_bytes_ + done;
  if (elapsed >= kRateAfter && processed > 0) {
    // The rate counts every byte since the first Update, finished tasks included. The time left
    // uses only what the active tasks still have: 6 MiB in 3 s gives 2 MiB/s, and 4 MiB left then
    // gives 2 s.
    const double rate =
        static_cast<double>(processed) / std::chrono::duration<double>(elapsed).count();
    figures.Rate = rate;
    figures.SecondsLeft = static_cast<double>(total - done) / rate;
  }
  unsigned columns = TerminalColumns(StandardStream::kError);
  if (columns == 0) columns = kAssumedColumns;
  drawn_ = now;
  const std::string text = FormatProgressLine(figures, columns);
  // An unchanged text is not sent again, but drawn_ is still updated.
  if (text == shown_) return;
  shown_ = text;
  reporter_.ShowProgress(text);
}

}  // namespace vortanix
