/*
 * Wraps read, pread, write and pwrite in retry loops. StoreAll writes at most 1 MiB per call,
 * repeats on EINTR and moves the offset forward only when one was given. WriteDescriptor turns its
 * return codes into exceptions. ReadDescriptor repeats interrupted reads and returns short counts
 * as they come.
 */
#include "platform/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

#include "common/errors.h"
#include "platform/system_reason.h"

namespace vortanix {

int StoreAll(int fd, const uint8_t* data, size_t size, int64_t offset) noexcept {
  constexpr size_t kStep = size_t{1} << 20;
  while (size > 0) {
    const size_t step = size < kStep ? size : kStep;
    const ssize_t written = offset >= 0 ? ::pwrite(fd, data, step, static_cast<off_t>(offset))
                                        : ::write(fd, data, step);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // A write that stores zero bytes while bytes remain would loop for ever. It is reported as -1,
    // since errno says nothing about it.
    if (written == 0) return -1;
    data += written;
    size -= static_cast<size_t>(written);
    if (offset >= 0) offset += written;
  }
  return 0;
}

void WriteDescriptor(int fd, const uint8_t* data, size_t size) {
  const int refused = StoreAll(fd, data, size);
  // A positive code is an errno and is carried by the exception; -1 carries no reason.
  if (refused > 0) throw BecauseOf<EWriteError>(refused);
  if (refused != 0) throw EWriteError();
}

size_t ReadDescriptor(int fd, uint8_t* destination, size_t count, int64_t offset) {
  for (;;) {
    const ssize_t got = offset >= 0 ? ::pread(fd, destination, count, static_cast<off_t>(offset))
                                    : ::read(fd, destination, count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw BecauseOf<EReadError>(errno);
    return static_cast<size_t>(got);
  }
}

}  // namespace vortanix
