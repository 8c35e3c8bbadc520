// What the system says a path leads to, so that a batch can tell before any
// work whether two of its paths name one file.
#ifndef VORTANIX_PLATFORM_PATH_IDENTITY_H_
#define VORTANIX_PLATFORM_PATH_IDENTITY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortanix {

// A file as the system knows it: one device and inode, whatever its names.
struct FileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
  bool operator<(const FileIdentity& other) const {
    return Device != other.Device ? Device < other.Device : Inode < other.Inode;
  }
};

// The canonical absolute path of an existing `path`: every symbolic link,
// "." and ".." resolved. None where a component is missing or cannot be
// searched.
std::optional<std::string> CanonicalPath(std::string_view path);

// Whether a symbolic link at the end of the path is followed.
enum class FinalLink { kFollow, kNoFollow };

// The identity of the file at `path`: with kFollow of what a final symbolic
// link leads to (as opening it reads), with kNoFollow of the link itself (as
// replacing it replaces). None where there is no such file.
std::optional<FileIdentity> IdentityOf(std::string_view path, FinalLink link);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_PATH_IDENTITY_H_
