#include "vortanix/progress_meter.h"

#include "vortanix/cli_options.h"

namespace vortanix {

void ProgressMeter::Update(size_t task, const std::string& name, uint64_t done, uint64_t total) {
  std::lock_guard lock(mutex_);
  Share& share = active_[task];
  share.Name = name;
  share.Done = done < total ? done : total;
  share.Total = total;
  RedrawLocked();
}

void ProgressMeter::Finish(size_t task) {
  std::lock_guard lock(mutex_);
  if (active_.erase(task) == 0) return;
  if (active_.empty()) {
    reporter_.ClearProgress();
    shown_.clear();
    return;
  }
  RedrawLocked();
}

void ProgressMeter::RedrawLocked() {
  uint64_t done = 0;
  uint64_t total = 0;
  for (const auto& [task, share] : active_) {
    done += share.Done;
    total += share.Total;
  }
  const auto percent =
      total == 0
          ? 0
          : static_cast<unsigned>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
  std::string text(kToolName);
  text += ": ";
  text += active_.size() == 1 ? active_.begin()->second.Name
                              : std::to_string(active_.size()) + " files";
  text += ": " + std::to_string(percent) + "%";
  if (text == shown_) return;
  shown_ = text;
  reporter_.ShowProgress(text);
}

}  // namespace vortanix
