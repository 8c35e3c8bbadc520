/*
 * Turns paths into what the system resolves them to: realpath's canonical text, or the device and
 * inode pair from stat or lstat.
 */
#include "platform/path_identity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace vortanix {

std::optional<std::string> CanonicalPath(std::string_view path_view) {
  const std::string path(path_view);
  // With a null buffer realpath allocates its result, which must go to free; unique_ptr does that
  // on every return.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<FileIdentity> IdentityOf(std::string_view path_view, FinalLink link) {
  const std::string path(path_view);
  struct stat info;
  const int result =
      link == FinalLink::kFollow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace vortanix
