#include "vortanix/stderr_reporter.h"

#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "vortanix/name_text.h"

namespace vortanix {
namespace {

// Carriage return, then erase to the end of the line.
constexpr std::string_view kWipe = "\r\x1b[K";

}  // namespace

void StderrReporter::WriteLine(std::string_view line) {
  WriteLines({std::string(line)});
}

void StderrReporter::WriteLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::lock_guard lock(mutex_);
  std::string text;
  if (progress_shown_) text = kWipe;
  progress_shown_ = false;
  SetProgressLineShown(false);
  for (const std::string& line : lines) {
    // Names reach lines from every side (inputs, outputs, paths in the
    // system's words), so the whole line is shown escaped here, once.
    text += NameText(line);
    text += '\n';
  }
  WriteStandardError(text);
}

void StderrReporter::ShowProgress(std::string_view progress) {
  std::lock_guard lock(mutex_);
  std::string text(kWipe);
  text += progress;
  WriteStandardError(text);
  progress_shown_ = true;
  SetProgressLineShown(true);
}

void StderrReporter::ClearProgress() {
  std::lock_guard lock(mutex_);
  ClearLocked();
}

void StderrReporter::ClearLocked() {
  if (!progress_shown_) return;
  WriteStandardError(kWipe);
  progress_shown_ = false;
  SetProgressLineShown(false);
}

}  // namespace vortanix
