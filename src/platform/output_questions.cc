/*
 * Answers questions about an output path by stat alone, opening nothing: whether an entry blocks a
 * no-replace save, and whether two paths reach one device and inode.
 */
#include "platform/output_questions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace vortanix {

EOutputExists::EOutputExists(std::string_view path)
    : Exception(ErrorKind::kCreate, std::string(path) + " already exists; not overwritten") {}

bool OutputInTheWayAt(int directory, const std::string& name) {
  struct stat link_info;
  // Any lstat failure, a missing entry included, counts as nothing in the way.
  if (::fstatat(directory, name.c_str(), &link_info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  struct stat info;
  // A dangling link counts: writing through it would create its target.
  if (::fstatat(directory, name.c_str(), &info, 0) != 0) return S_ISLNK(link_info.st_mode);
  // Reached through links, only a regular file blocks; a directory or device does not.
  return S_ISREG(info.st_mode);
}

bool OutputInTheWay(std::string_view path) {
  return OutputInTheWayAt(AT_FDCWD, std::string(path));
}

bool SameFile(std::string_view a_view, std::string_view b_view) {
  const std::string a(a_view);
  const std::string b(b_view);
  struct stat first;
  struct stat second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace vortanix
