#include "app/stderr_reporter.h"

#include <unistd.h>

#include "app/posix_files.h"
#include "common/errors.h"

namespace vortanix {
namespace {

// Carriage return, then erase to the end of the line.
constexpr std::string_view kWipe = "\r\x1b[K";

void WriteBestEffort(std::string_view text) {
  try {
    WriteDescriptor(STDERR_FILENO, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  } catch (const Exception&) {
    // Standard error itself is gone; nothing can be said about it.
  }
}

}  // namespace

void StderrReporter::WriteLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  std::string text;
  if (progress_shown_) text = kWipe;
  progress_shown_ = false;
  text += line;
  text += '\n';
  WriteBestEffort(text);
}

void StderrReporter::ShowProgress(std::string_view progress) {
  std::lock_guard lock(mutex_);
  std::string text(kWipe);
  text += progress;
  WriteBestEffort(text);
  progress_shown_ = true;
}

void StderrReporter::ClearProgress() {
  std::lock_guard lock(mutex_);
  ClearLocked();
}

void StderrReporter::ClearLocked() {
  if (!progress_shown_) return;
  WriteBestEffort(kWipe);
  progress_shown_ = false;
}

}  // namespace vortanix
