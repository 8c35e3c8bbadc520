// Running the tools' fault variants (linked with the fault-injection seam of
// src/platform) with one fault set, and telling whether it really happened.
#ifndef VORTANIX_TESTS_SUPPORT_FAULT_RUNS_H_
#define VORTANIX_TESTS_SUPPORT_FAULT_RUNS_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/run_tool.h"
#include "support/work_dir.h"

namespace vortanix::cli {

// Sanitized builds link the C++ runtime as a shared library, whose own calls
// (thread creation among them) the seam cannot see.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSharedRuntime = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSharedRuntime = true;
#else
inline constexpr bool kSharedRuntime = false;
#endif
#else
inline constexpr bool kSharedRuntime = false;
#endif

// Sets VORTANIX_FAULT (see src/platform/fault_injection.cc) and a log of the
// failures injected, outside the work directory, so the tree stays the
// tool's.
class FaultRun {
 public:
  explicit FaultRun(std::string_view fault)
      : log_(::testing::TempDir() + "vortanix-faults-" + std::to_string(::getpid()) + ".log") {
    std::remove(log_.c_str());
    ::setenv("VORTANIX_FAULT", std::string(fault).c_str(), 1);
    ::setenv("VORTANIX_FAULT_LOG", log_.c_str(), 1);
  }
  ~FaultRun() {
    ::unsetenv("VORTANIX_FAULT");
    ::unsetenv("VORTANIX_FAULT_LOG");
    std::remove(log_.c_str());
  }
  FaultRun(const FaultRun&) = delete;
  FaultRun& operator=(const FaultRun&) = delete;

  // One line per failure injected: "<service> <use> <errno>".
  std::string Injected() const {
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string log_;
};

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_FAULT_RUNS_H_
