// Inputs of the `vortanix` tool, read by reading until their end, never by
// their size: pipes, FIFOs, devices and the files of /proc and /sys say
// nothing true about their length.
#ifndef VORTANIX_PLATFORM_INPUT_FILE_H_
#define VORTANIX_PLATFORM_INPUT_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "platform/file_metadata.h"
#include "platform/held_directory.h"

namespace vortanix {

enum class InputKind {
  kRegular,
  kDirectory,
  // A FIFO, a device, a socket, or a file of /proc or /sys: read only when
  // asked for, since opening it may block and its size is no length.
  kSpecial,
};

struct InputFacts {
  InputKind Kind = InputKind::kRegular;
  uint64_t Links = 1;  // hard links to the file
};

// What stat says of `path`, before anything opens it. Throws EFOpenError,
// with the system's words for why, when stat fails.
InputFacts LookAtInput(std::string_view path);

// A regular input that is not what it was when it was opened: another
// size, other times, or another file under its name.
class EInputChanged : public Exception {
 public:
  EInputChanged() : Exception(ErrorKind::kRead, "changed while it was read") {}
};

// What fstat said of a regular file when it was opened: the same file,
// unchanged, still shows all of it.
struct FileState {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  struct timespec Modified = {};
  struct timespec Changed = {};
  nlink_t Links = 0;
};

// How the last component of an input's name is taken.
enum class LastLink {
  kFollow,  // a path the user typed: a symbolic link leads to its file
  kRefuse,  // a file found in a tree: a link is refused, and anything but a
            // regular file (which it was when the tree was listed) is a change
};

// An open input. Regular files are held with a shared lock while open, as
// vortanix-dec holds its input.
class InputFile {
 public:
  // Throws EFOpenError (missing, denied, locked, a directory).
  static InputFile Open(std::string_view path);
  // The entry `name` of `directory`; `shown` is the path for messages.
  // Throws EFOpenError, and EInputChanged (kRefuse) for a file that is no
  // longer a regular file.
  static InputFile OpenIn(const HeldDirectory& directory, const std::string& name,
                          std::string_view shown, LastLink link);
  static InputFile StandardInput();

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  ~InputFile();

  // For a regular file: its size, permission bits, times and owner, as
  // fstat gave them when it was opened.
  const std::optional<uint64_t>& RegularSize() const { return regular_size_; }
  const std::optional<FileMetadata>& Metadata() const { return metadata_; }

  // Appends to `image` until the input ends or `image` holds `limit` bytes.
  // True when the input ended there; false when `image` holds `limit` bytes
  // and at least one more byte follows (kept for a later call). The position of
  // `image` is left at 0. Throws EReadError (with the system's reason),
  // EOutOfMemory and EStreamError.
  bool ReadUpTo(ByteStream& image, int64_t limit);

  // Throws EInputChanged when the regular file now differs in size or
  // modification or change time from what it was at the open. A name given
  // or taken (a link count changed) moves the change time alone, and then
  // only size and modification time tell. Nothing for other inputs, which
  // cannot be asked.
  void CheckUnchanged() const;

  // The descriptor, which stays the object's.
  int Fd() const { return fd_; }

  // Hands the descriptor over to the caller, who closes it; the object is
  // left without one.
  int Release();

  // Lets go of the shared lock once the file is read: the file stays open to
  // be checked, and its own output may replace it (`-f -o FILE FILE`).
  void Unlock() const;

  // True when `name` in `directory` (looked at as `link` says) is still the
  // file opened and, for a regular file, shows it unchanged. False for
  // standard input.
  bool NamedBy(const HeldDirectory& directory, const std::string& name, LastLink link) const;

 private:
  static InputFile Opened(int fd, std::string_view shown);

  InputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}

  int fd_;
  bool owned_;
  bool ended_ = false;
  std::optional<uint8_t> pending_;
  std::optional<uint64_t> regular_size_;
  std::optional<FileMetadata> metadata_;
  std::optional<FileState> state_;  // every named input
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_INPUT_FILE_H_
