/*
 * Maps errno values to the program's I/O error codes and does unbuffered console I/O on the
 * standard descriptors: whole CRLF-ended lines out, and a wait for Enter in.
 */
#include "app/posix_console.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <unistd.h>

#include "common/errors.h"

namespace vortanix {

// Six common errors get small codes, for example ENOENT gives 2 and ENOSPC gives 101; any other
// errno is returned as it is.
int InOutCode(int error_number) {
  switch (error_number) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOSPC: return 101;
    default: return error_number;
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
      // An interrupted write stored nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      throw EInOutError(InOutCode(errno));
    }
    // A write that stores nothing and reports no error would loop forever.
    if (written == 0) throw EInOutError(InOutCode(EIO));
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void WaitForEnter() {
  for (;;) {
    char c;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    // End of input also ends the wait, so a closed standard input cannot block here forever.
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(InOutCode(errno));
    }
    if (c == '\n') return;
  }
}

void IgnoreWriteSignals() {
  // With both signals ignored, a write to a closed pipe or past the file-size limit fails with an
  // errno, which can become an EInOutError, instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vortanix
