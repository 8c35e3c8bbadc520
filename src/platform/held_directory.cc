/*
 * Owns directory descriptors in a move-only wrapper that closes them when destroyed. Open and Make
 * start from a path a user gave and follow symbolic links. Below then walks relative components
 * from a duplicate of the held descriptor, one openat with O_NOFOLLOW at a time, so the held
 * descriptor itself is never moved. Failures throw EFOpenError or EFCreateError naming an absolute
 * path built from the shown text. SplitLast separates a path into a directory to hold and a name
 * to use inside it.
 */
#include "platform/held_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/errors.h"
#include "platform/path_text.h"

namespace vortanix {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Adds a slash only where one is missing, so "a" and "a/" both join with "b" as "a/b"; an empty
// directory gives the bare name.
std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

HeldDirectory::~HeldDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The self-move check matters: without it the descriptor being kept would be closed first.
HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HeldDirectory HeldDirectory::Open(std::string_view path_view, std::string_view shown) {
  const std::string path = path_view.empty() ? std::string(".") : std::string(path_view);
  const int fd = ::open(path.c_str(), kDirectoryFlags);
  if (fd < 0) {
    throw EFOpenError(AbsolutePath(shown.empty() ? std::string_view(path) : shown),
                      SystemErrorText(errno));
  }
  return HeldDirectory(fd);
}

HeldDirectory HeldDirectory::Make(std::string_view path_view) {
  const std::string path = path_view.empty() ? std::string(".") : std::string(path_view);
  // Makes each prefix in turn, starting the search at index 1 so a leading slash is kept: "/x/y"
  // tries "/x" and then "/x/y", where npos gives the whole path and ends the loop.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // EEXIST passes for every prefix; a file in the way then fails at the next mkdir or at the
    // final open with O_DIRECTORY.
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      throw EFCreateError(AbsolutePath(part), SystemErrorText(errno));
    }
    if (slash == std::string::npos) break;
  }
  const int fd = ::open(path.c_str(), kDirectoryFlags);
  if (fd < 0) throw EFCreateError(AbsolutePath(path), SystemErrorText(errno));
  return HeldDirectory(fd);
}

HeldDirectory HeldDirectory::Below(std::string_view relative, std::string_view shown,
                                   bool make) const {
  // Works on a duplicate so that each step can replace `current` without closing this object's
  // descriptor; a failed dup gives -1, which Valid catches.
  HeldDirectory current(::dup(fd_));
  std::string path(shown);
  // Captures `path` by reference, so a message names the component reached so far, not the whole
  // target.
  const auto fail = [&](std::string_view reason) -> Exception {
    if (make) return EFCreateError(AbsolutePath(path), reason);
    return EFOpenError(AbsolutePath(path), reason);
  };
  if (!current.Valid()) throw fail(SystemErrorText(errno));
  for (size_t start = 0; start < relative.size();) {
    // A component with no slash after it ends at the end of the text: "x//y/." yields "x", "", "y"
    // and ".", and the empty and dot ones are skipped.
    const size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string name(relative.substr(start, slash - start));
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    path = Joined(path, name);
    // Makes the component before opening it; EEXIST leaves it to the open to decide whether what
    // is there is a usable directory.
    if (make && ::mkdirat(current.fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
      throw fail(SystemErrorText(errno));
    }
    const int fd = ::openat(current.fd_, name.c_str(), kDirectoryFlags | O_NOFOLLOW);
    if (fd < 0) {
      // Saved first, because the fstatat below can overwrite errno.
      const int error_number = errno;
      struct stat info;
      // Looks at the entry itself, so that a refusal caused by O_NOFOLLOW reads as
      // kLinkNotFollowed rather than as the system's text.
      if (::fstatat(current.fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        throw fail(kLinkNotFollowed);
      }
      throw fail(SystemErrorText(error_number));
    }
    // The move assignment closes the previous step's descriptor, so only one is held at the end.
    current = HeldDirectory(fd);
  }
  return current;
}

SplitPath SplitLast(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // A name directly under the root keeps "/" as its directory: "/x" gives "/" and "x", "a/b" gives
  // "a" and "b", and "x" gives "" and "x".
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

}  // namespace vortanix
