// A console that prints nothing and keeps, in order, every line written to it
// and every wait, so a test can hold the calls against what it expects.
#ifndef VORTANIX_TESTS_SUPPORT_RECORDING_CONSOLE_H_
#define VORTANIX_TESTS_SUPPORT_RECORDING_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace vortanix::testing {

class RecordingConsole final : public Console {
 public:
  // How a wait stands among the lines; no line the tools write looks like it.
  static constexpr std::string_view kWait = "<wait>";

  void WriteConsoleLine(std::string_view text) override { calls_.emplace_back(text); }
  void WaitForEnter() override { calls_.emplace_back(kWait); }
  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  std::vector<std::string> calls_;
};

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_SUPPORT_RECORDING_CONSOLE_H_
