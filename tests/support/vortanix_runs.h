// Running the built `vortanix` in a work directory, and reading what it
// said: what the black-box suites of the companion tool share.
#ifndef VORTANIX_TESTS_SUPPORT_VORTANIX_RUNS_H_
#define VORTANIX_TESTS_SUPPORT_VORTANIX_RUNS_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/work_dir.h"

namespace vortanix::cli {

inline constexpr const char* kVortanix = VORTANIX_PATH;

inline RunResult Vortanix(const WorkDir& dir, std::vector<std::string> args,
                          RunOptions options = {}) {
  options.Executable = kVortanix;
  options.Args = std::move(args);
  options.WorkDir = dir.Path();
  options.Timeout = std::chrono::seconds(180);
  return RunTool(options);
}

inline ::testing::AssertionResult Ended(const RunResult& result, int status) {
  if (result.Exited && !result.TimedOut && result.ExitStatus == status) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected status " << status << ", " << Describe(result);
}

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_VORTANIX_RUNS_H_
