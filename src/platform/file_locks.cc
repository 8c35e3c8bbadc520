/*
 * Tries a flock without waiting; ENOLCK, EOPNOTSUPP and EINVAL mean there is no locking, so they
 * never refuse.
 */
#include "platform/file_locks.h"

#include <sys/file.h>

#include <cerrno>

namespace vortanix {

bool LockRefused(int fd, int operation, int& error_number) {
  if (::flock(fd, operation | LOCK_NB) == 0) return false;
  error_number = errno;
  return error_number != ENOLCK && error_number != EOPNOTSUPP && error_number != EINVAL;
}

}  // namespace vortanix
