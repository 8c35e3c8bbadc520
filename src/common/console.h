// Console: the two console operations, as the decoder sees them.
//
// The decoder library touches no terminal by itself: whoever runs a decode
// hands it a Console. The command-line tool passes one that writes to standard
// output and waits on standard input; tests, benchmarks and fuzzers pass a
// quiet one. Both operations throw the Exception family on failure.
#ifndef VORTANIX_COMMON_CONSOLE_H_
#define VORTANIX_COMMON_CONSOLE_H_

#include <string_view>

namespace vortanix {

class Console {
 public:
  virtual ~Console() = default;
  // Writes one line of text followed by CR LF.
  virtual void WriteConsoleLine(std::string_view text) = 0;
  // Waits for the user to press Enter; returns at once at end of input.
  virtual void WaitForEnter() = 0;
};

// A console that says nothing and never waits.
class QuietConsole final : public Console {
 public:
  void WriteConsoleLine(std::string_view) override {}
  void WaitForEnter() override {}
};

}  // namespace vortanix

#endif  // VORTANIX_COMMON_CONSOLE_H_
