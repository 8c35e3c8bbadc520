// Advisory locks between cooperating processes: a reader shares, a writer
// holds a file alone.
#ifndef VORTANIX_PLATFORM_FILE_LOCKS_H_
#define VORTANIX_PLATFORM_FILE_LOCKS_H_

namespace vortanix {

// Tries the flock(2) `operation` (LOCK_SH or LOCK_EX) without waiting. True
// when another holder refuses it, with its errno in `error_number`; false
// when locked, and also where the file system has no locks, which must not
// fail the run.
bool LockRefused(int fd, int operation, int& error_number);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_FILE_LOCKS_H_
