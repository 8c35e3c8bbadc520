// Messages on standard error, and a progress line that keeps out of their way.
//
// Every operation is safe to call from any thread; each line goes out in one
// write, so lines from different threads never interleave. A progress line is
// drawn in place (carriage return, no line feed) and wiped before any message,
// so it never leaves debris in front of one. Failures to write to standard
// error are ignored: there is nowhere left to report them.
#ifndef VORTANIX_VORTANIX_STDERR_REPORTER_H_
#define VORTANIX_VORTANIX_STDERR_REPORTER_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vortanix {

class StderrReporter {
 public:
  // Writes `line`, shown as NameText shows it, and a line feed.
  void WriteLine(std::string_view line);
  // Writes each of `lines` so, in one write.
  void WriteLines(const std::vector<std::string>& lines);
  // Replaces the progress line with `text`.
  void ShowProgress(std::string_view text);
  // Wipes the progress line, if one is shown.
  void ClearProgress();

 private:
  void ClearLocked();

  std::mutex mutex_;
  bool progress_shown_ = false;
};

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_STDERR_REPORTER_H_
