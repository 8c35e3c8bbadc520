// The console on this platform: lines to standard output, waits on standard
// input, both as raw, unbuffered file-descriptor I/O so that a line is out
// before the wait that follows it.
#ifndef VORTANIX_PLATFORM_POSIX_CONSOLE_H_
#define VORTANIX_PLATFORM_POSIX_CONSOLE_H_

#include <string_view>

#include "common/console.h"
#include "common/errors.h"

namespace vortanix {

// Writes `text` and CR LF to descriptor 1 in one write, continuing partial
// writes. A refused write throws EInOutError.
void WriteConsoleLine(std::string_view text);

// Reads standard input one byte at a time up to and including the next line
// feed; returns at once at end of input. A refused read throws EInOutError.
void WaitForEnter();

// The console failure for an errno value: EInOutError with the tool's I/O
// code where the meaning is the same, and the errno as a number otherwise.
EInOutError ConsoleFailure(int error_number);

// Makes a closed pipe or a file-size limit a refused write instead of a signal
// that ends the process.
void IgnoreWriteSignals();

// The console that the decoder's diagnostic goes to in the tool.
class StandardConsole final : public Console {
 public:
  void WriteConsoleLine(std::string_view text) override { vortanix::WriteConsoleLine(text); }
  void WaitForEnter() override { vortanix::WaitForEnter(); }
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_POSIX_CONSOLE_H_
