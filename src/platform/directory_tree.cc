#include "platform/directory_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/errors.h"
#include "platform/posix_files.h"

namespace vortanix {
namespace {

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

void Walk(const std::string& directory, TreeListing& listing) {
  const auto fail = [&](int error_number) {
    listing.Failures.push_back(
        {directory, EFOpenError(AbsolutePath(directory), SystemErrorText(error_number)).Message()});
  };
  DIR* const stream = ::opendir(directory.c_str());
  if (stream == nullptr) return fail(errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  std::sort(names.begin(), names.end());
  struct Entry {
    std::string Path;
    bool IsDirectory;
  };
  std::vector<Entry> entries;
  for (const std::string& name : names) {
    struct stat info;
    // Not followed: a link is passed over, whatever it points to.
    if (::fstatat(::dirfd(stream), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      entries.push_back({Joined(directory, name), S_ISDIR(info.st_mode)});
    }
  }
  // Closed before going down, so that deep trees do not hold a descriptor
  // per level.
  ::closedir(stream);
  if (read_error != 0) fail(read_error);
  for (Entry& entry : entries) {
    if (entry.IsDirectory) {
      Walk(entry.Path, listing);
    } else {
      listing.Files.push_back(std::move(entry.Path));
    }
  }
}

}  // namespace

bool IsDirectory(std::string_view path_view) {
  const std::string path(path_view);
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TreeListing ListRegularFiles(std::string_view root) {
  TreeListing listing;
  Walk(std::string(root), listing);
  return listing;
}

void MakeDirectories(std::string_view path_view) {
  const std::string path(path_view);
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      throw EFCreateError(AbsolutePath(part), SystemErrorText(errno));
    }
    if (slash == std::string::npos) break;
  }
  if (!IsDirectory(path)) throw EFCreateError(AbsolutePath(path), SystemErrorText(ENOTDIR));
}

}  // namespace vortanix
