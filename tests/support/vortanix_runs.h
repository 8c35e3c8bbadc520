// Running the built `vortanix` (and vortanix-dec beside it) in a work
// directory, and reading what it said: what the black-box suites of the
// companion tool share.
#ifndef VORTANIX_TESTS_SUPPORT_VORTANIX_RUNS_H_
#define VORTANIX_TESTS_SUPPORT_VORTANIX_RUNS_H_

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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

// vortanix-dec with standard input at its end, so that no wait blocks.
inline RunResult VortanixDec(const WorkDir& dir, std::vector<std::string> args) {
  RunOptions options;
  options.Args = std::move(args);
  options.WorkDir = dir.Path();
  options.Stdin = Input::kDevNull;
  options.Timeout = std::chrono::seconds(60);
  return RunTool(options);
}

// `command` run by the shell under a terminal that script(1) gives it; what
// the terminal showed comes back as standard output.
inline RunResult OnATerminal(const WorkDir& dir, const std::string& command) {
  RunOptions options;
  options.Executable = "/usr/bin/script";
  options.Args = {"-qec", command, "/dev/null"};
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

// A file as a child's standard input: a regular file of the work directory,
// or a device of this machine.
class StdinFile {
 public:
  explicit StdinFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  StdinFile(const WorkDir& dir, std::string_view name) : StdinFile(dir.Abs(name)) {}
  ~StdinFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  StdinFile(const StdinFile&) = delete;
  StdinFile& operator=(const StdinFile&) = delete;
  RunOptions Options() const {
    RunOptions options;
    options.Stdin = Input::kFile;
    options.StdinFd = fd_;
    return options;
  }

 private:
  int fd_;
};

// Deterministic bytes that no LZ77 parse can shrink.
inline std::string NoiseBytes(size_t count, uint64_t seed) {
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    seed += 0x9E3779B97F4A7C15u;
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    byte = static_cast<char>(z >> 56);
  }
  return bytes;
}

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_VORTANIX_RUNS_H_
