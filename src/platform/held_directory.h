// A directory held by its descriptor, so that the names inside it are
// opened, looked at and removed relative to it and never named again by a
// path that a rename or a symbolic link could have turned elsewhere.
#ifndef VORTANIX_PLATFORM_HELD_DIRECTORY_H_
#define VORTANIX_PLATFORM_HELD_DIRECTORY_H_

#include <string>
#include <string_view>

namespace vortanix {

// The reason given when a symbolic link stands where a directory is walked
// without following links (below a tree given to -r, below --output-dir).
inline constexpr std::string_view kLinkNotFollowed = "a symbolic link, not followed here";

class HeldDirectory {
 public:
  HeldDirectory() = default;
  ~HeldDirectory();
  HeldDirectory(HeldDirectory&& other) noexcept;
  HeldDirectory& operator=(HeldDirectory&& other) noexcept;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // The directory `path` ("" is the current one), symbolic links followed,
  // as a path a user typed is taken. Throws EFOpenError, naming `shown`
  // where given, else `path`.
  static HeldDirectory Open(std::string_view path, std::string_view shown = {});

  // As Open, making `path` and every missing parent first (0777 less the
  // umask). Throws EFCreateError naming the directory that could not be made.
  static HeldDirectory Make(std::string_view path);

  // The directory `relative` below this one, opened one component at a time,
  // never through a symbolic link ("" is this one). With `make`, missing
  // components are made. `shown` is the path that messages give for this
  // directory. Throws EFOpenError (EFCreateError with `make`); a symbolic
  // link on the way is refused with kLinkNotFollowed.
  HeldDirectory Below(std::string_view relative, std::string_view shown, bool make = false) const;

  int Fd() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  explicit HeldDirectory(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The directory part of `path` ("" for a bare name) and its last component.
struct SplitPath {
  std::string Directory;
  std::string Name;
};
SplitPath SplitLast(std::string_view path);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_HELD_DIRECTORY_H_
