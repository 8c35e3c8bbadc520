// Directory trees, for processing them whole: listing the regular files below
// a directory, and creating the directories that outputs go to.
#ifndef VORTANIX_PLATFORM_DIRECTORY_TREE_H_
#define VORTANIX_PLATFORM_DIRECTORY_TREE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/held_directory.h"

namespace vortanix {

// True when `path` names a directory, a symbolic link to one included: a
// path that the user typed is taken as what it leads to.
bool IsDirectory(std::string_view path);

struct TreeFailure {
  std::string Path;
  std::string Message;  // the open message of the tools
};

struct TreeListing {
  std::vector<std::string> Files;
  std::vector<TreeFailure> Failures;  // directories that could not be read
  // The root, held from the start of the walk (not valid when it could not
  // be opened), and each file's path below it, beside Files.
  HeldDirectory Root;
  std::vector<std::string> Below;
};

// Every regular file below the directory `root`, depth first, the names of
// each directory in byte order; paths are `root` joined with the names.
// Symbolic links are never followed, and they, devices, FIFOs and sockets
// are passed over. Each directory is opened from the held root one component
// at a time, so that one replaced by a link meanwhile is not entered. A
// directory that cannot be read is a failure, and the walk goes on with the
// rest.
TreeListing ListRegularFiles(std::string_view root);

// Creates the directory `path` and every missing parent (0777 less the
// umask). Throws EFCreateError naming the directory that could not be made.
void MakeDirectories(std::string_view path);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_DIRECTORY_TREE_H_
