/*
 * Asks the kernel, through the /proc/self/exe link, where the running executable lives.
 */
#include "platform/process.h"

#include <unistd.h>
#include <climits>

namespace vortanix {

std::string OwnExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  // A failed or empty readlink gives an empty string.
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace vortanix
