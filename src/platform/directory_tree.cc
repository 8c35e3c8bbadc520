#include "platform/directory_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/errors.h"
#include "platform/held_directory.h"
#include "platform/path_text.h"

namespace vortanix {
namespace {

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// Lists the directory `below` the root; its subdirectories follow in turn.
// Only the root's descriptor stays open for the whole walk.
void Walk(const std::string& root, const std::string& below, TreeListing& listing) {
  const std::string directory = below.empty() ? root : Joined(root, below);
  const auto fail = [&](std::string message) {
    listing.Failures.push_back({directory, std::move(message)});
  };
  const auto fail_with = [&](int error_number) {
    fail(EFOpenError(AbsolutePath(directory), SystemErrorText(error_number)).Message());
  };
  HeldDirectory held;
  try {
    held = listing.Root.Below(below, root);
  } catch (const Exception& error) {
    return fail(error.Message());
  }
  // The stream takes a descriptor of its own, so that `held` stays usable.
  const int stream_fd = ::dup(held.Fd());
  DIR* const stream = stream_fd < 0 ? nullptr : ::fdopendir(stream_fd);
  if (stream == nullptr) {
    const int error_number = errno;
    if (stream_fd >= 0) ::close(stream_fd);
    return fail_with(error_number);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  struct Entry {
    std::string Below;
    bool IsDirectory;
  };
  std::vector<Entry> entries;
  for (const std::string& name : names) {
    struct stat info;
    // Not followed: a link is passed over, whatever it points to.
    if (::fstatat(held.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      entries.push_back({below.empty() ? name : Joined(below, name), S_ISDIR(info.st_mode)});
    }
  }
  // Let go before going down, so that deep trees do not hold a descriptor
  // per level.
  held = HeldDirectory();
  if (read_error != 0) fail_with(read_error);
  for (Entry& entry : entries) {
    if (entry.IsDirectory) {
      Walk(root, entry.Below, listing);
    } else {
      listing.Files.push_back(Joined(root, entry.Below));
      listing.Below.push_back(std::move(entry.Below));
    }
  }
}

}  // namespace

bool IsDirectory(std::string_view path_view) {
  const std::string path(path_view);
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TreeListing ListRegularFiles(std::string_view root_view) {
  const std::string root(root_view);
  TreeListing listing;
  try {
    listing.Root = HeldDirectory::Open(root);
  } catch (const Exception& error) {
    listing.Failures.push_back({root, error.Message()});
    return listing;
  }
  Walk(root, "", listing);
  return listing;
}

void MakeDirectories(std::string_view path) {
  (void)HeldDirectory::Make(path);
}

}  // namespace vortanix
