// The process's standard streams as the tools use them apart from the
// console lines of vortanix-dec: whether one is a terminal and how wide,
// and data or messages written out whole.
#ifndef VORTANIX_PLATFORM_STANDARD_STREAMS_H_
#define VORTANIX_PLATFORM_STANDARD_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vortanix {

enum class StandardStream { kInput, kOutput, kError };

bool IsTerminal(StandardStream stream);

// The width of the terminal behind `stream` in columns; 0 when it is no
// terminal or does not say.
unsigned TerminalColumns(StandardStream stream);

// Writes all of `data` to standard output, continuing partial writes. Throws
// EWriteError when the system stores nothing more. A reader that has gone
// (EPIPE) ends the process at once and quietly by SIGPIPE, after the
// interrupt clean-up, as a pipeline such as `| head` expects.
void WriteStandardOutput(const uint8_t* data, size_t size);
void WriteStandardOutput(std::string_view text);

// Writes `text` to standard error as far as the system allows; never throws,
// since there is nowhere left to report a failure to.
void WriteStandardError(std::string_view text) noexcept;

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_STANDARD_STREAMS_H_
