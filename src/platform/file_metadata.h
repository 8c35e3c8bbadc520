// What an output takes over from its input.
#ifndef VORTANIX_PLATFORM_FILE_METADATA_H_
#define VORTANIX_PLATFORM_FILE_METADATA_H_

#include <sys/types.h>
#include <time.h>

namespace vortanix {

// The permission bits, the times, and owner and group where the process may
// set them (the set-user-ID and set-group-ID bits only where both could be
// kept).
struct FileMetadata {
  mode_t Mode = 0;  // st_mode & 07777
  struct timespec Accessed = {};
  struct timespec Modified = {};
  uid_t Owner = 0;
  gid_t Group = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_FILE_METADATA_H_
