/*
 * Unlinks a name, given either as a path or as an entry of a held directory, and throws the
 * system's reason as ERemoveError.
 */
#include "platform/file_removal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/held_directory.h"
#include "platform/path_text.h"

namespace vortanix {

void RemoveFile(std::string_view path_view) {
  const std::string path(path_view);
  if (::unlink(path.c_str()) != 0) throw ERemoveError(SystemErrorText(errno));
}

void RemoveIn(const HeldDirectory& directory, const std::string& name) {
  // With flags 0, unlinkat does not remove a directory, so a directory entry fails here as
  // ERemoveError.
  if (::unlinkat(directory.Fd(), name.c_str(), 0) != 0) throw ERemoveError(SystemErrorText(errno));
}

}  // namespace vortanix
