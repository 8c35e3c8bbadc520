/*
 * Maps the three standard streams to their descriptors for terminal checks and width queries, and
 * writes data out whole. Standard output goes through WriteDescriptor, with a broken pipe turned
 * into a SIGPIPE ending; standard error loops on write(2) itself and never throws.
 */
#include "platform/standard_streams.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/errors.h"
#include "platform/descriptor_io.h"
#include "platform/interrupts.h"
#include "platform/system_reason.h"

namespace vortanix {
namespace {

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kOutput:
      return STDOUT_FILENO;
    case StandardStream::kError:
      return STDERR_FILENO;
  }
  return -1;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  return ::isatty(Descriptor(stream)) != 0;
}

unsigned TerminalColumns(StandardStream stream) {
  struct winsize size = {};
  if (::ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void WriteStandardOutput(const uint8_t* data, size_t size) {
  try {
    WriteDescriptor(STDOUT_FILENO, data, size);
  } catch (const EWriteError& error) {
    // A broken pipe (EPIPE) goes to EndBySignal; any other reason is rethrown to the caller.
    if (ReasonOf(error) == EPIPE) EndBySignal(SIGPIPE);
    throw;
  }
}

void WriteStandardOutput(std::string_view text) {
  WriteStandardOutput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void WriteStandardError(std::string_view text) noexcept {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    // A write interrupted by a signal before storing anything is retried.
    if (written < 0 && errno == EINTR) continue;
    // Any other failure, or a write storing nothing, ends it quietly.
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace vortanix
