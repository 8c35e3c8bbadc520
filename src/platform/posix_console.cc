/*
 * Raw console I/O on descriptors 1 and 0, with system errors mapped to the tool's EInOutError
 * codes. Both loops retry on EINTR and throw ConsoleFailure for any other error.
 */
#include "platform/posix_console.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <string>

namespace vortanix {

EInOutError ConsoleFailure(int error_number) {
  switch (error_number) {
    case ENOENT:
      return EInOutError(2);
    case ENOTDIR:
      return EInOutError(3);
    case EMFILE:
    case ENFILE:
      return EInOutError(4);
    case EACCES:
    case EPERM:
      return EInOutError(5);
    case ENOSPC:
      return EInOutError(101);
    default:
      // Every other errno, including the EIO used for a write that stores nothing, keeps its own
      // number.
      return EInOutError::Unlisted(error_number);
  }
}

void WriteConsoleLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw ConsoleFailure(errno);
    }
    // A write that stores nothing and reports no error would loop forever.
    if (written == 0) throw ConsoleFailure(EIO);
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void WaitForEnter() {
  for (;;) {
    char c;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    // End of input counts as Enter, so an empty or closed standard input never blocks.
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ConsoleFailure(errno);
    }
    if (c == '\n') return;
  }
}

void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vortanix
