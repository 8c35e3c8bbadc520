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
#include "platform/posix_files.h"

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

// An open input. Regular files are held with a shared lock while open, as
// vortanix-dec holds its input.
class InputFile {
 public:
  // Throws EFOpenError (missing, denied, locked, a directory).
  static InputFile Open(std::string_view path);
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

 private:
  InputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}

  int fd_;
  bool owned_;
  bool ended_ = false;
  std::optional<uint8_t> pending_;
  std::optional<uint64_t> regular_size_;
  std::optional<FileMetadata> metadata_;
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_INPUT_FILE_H_
