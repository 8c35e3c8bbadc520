// Whole-file loading and saving on this platform, with the tool's messages.
#ifndef VORTANIX_PLATFORM_POSIX_FILES_H_
#define VORTANIX_PLATFORM_POSIX_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_stream.h"
#include "common/errors.h"

namespace vortanix {

// `path` as an absolute path: joined as text to the current directory when it
// is relative. Never resolved on disk, since it mostly names a missing file.
std::string AbsolutePath(std::string_view path);

// The system's words for an errno value, without trailing blanks, line breaks
// and ".".
std::string SystemErrorText(int error_number);

// Reads the whole file into `image` (position 0). The file is held with a
// shared lock while it is read, so a writer holding it exclusively makes the
// open fail. Throws EFOpenError (missing, denied, locked, a directory),
// EStreamError (2 GiB or more), EOutOfMemory, or EReadError when the file
// delivers fewer bytes than its size.
void LoadFile(std::string_view path, ByteStream& image);

// Writes `size` bytes as the whole content of the file at `path`, replacing
// any file there. A regular file (or a new one) is written to a temporary file
// beside it and renamed into place, so a failure leaves the old content whole;
// an existing file is held with an exclusive lock meanwhile. Devices, FIFOs and
// files in directories that take no new file are written in place. Throws
// EFCreateError when the file cannot be created, locked or replaced, and
// EWriteError when the system stores nothing more.
//
// With ExistingOutput::kRefuse a regular file, a symbolic link to one or a
// dangling symbolic link at `path` is never replaced: SaveFile throws
// EOutputExists, also when such a file appears while the data is being
// written. Devices and FIFOs are still written in place.
//
// `staged`, when given, holds the first bytes already stored in an unnamed
// file (see OpenUnnamedFor): SaveFile takes its descriptor and names that file
// instead of writing a new temporary file from the start, provided it still
// lies in the directory that the rename uses; otherwise it is dropped.
enum class ExistingOutput { kReplace, kRefuse };
struct UnnamedOutput {
  int Fd = -1;
  std::string Directory;
  size_t Written = 0;
};
void SaveFile(std::string_view path, const uint8_t* data, size_t size,
              ExistingOutput existing = ExistingOutput::kReplace, UnnamedOutput* staged = nullptr);

// Opens a file without a name in the directory where SaveFile would put the
// temporary file for `path`, and stores that directory. Returns -1 where
// SaveFile would write in place (devices, FIFOs, dangling links), where
// `path` is no file to replace, or where the file system has no unnamed
// files; nothing in the directory changes either way.
int OpenUnnamedFor(std::string_view path, std::string& directory);

// An output that SaveFile was told not to replace is in the way.
class EOutputExists : public Exception {
 public:
  explicit EOutputExists(std::string_view path);
};

// True when SaveFile with ExistingOutput::kRefuse would refuse `path`.
bool OutputInTheWay(std::string_view path);

// True when both paths name one existing file.
bool SameFile(std::string_view a, std::string_view b);

// Removes the name `path`. Throws ERemoveError, whose message is the system's
// words for why not.
class ERemoveError : public Exception {
 public:
  using Exception::Exception;
};
void RemoveFile(std::string_view path);

// Reads descriptor `fd` up to its end into `image` (position 0). Throws
// EReadError when a read is refused, EStreamError beyond ByteStream::kMaxSize
// and EOutOfMemory.
void LoadDescriptor(int fd, ByteStream& image);

// Writes all `size` bytes to descriptor `fd`, continuing partial writes.
// Throws EWriteError when the system stores nothing more.
void WriteDescriptor(int fd, const uint8_t* data, size_t size);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_POSIX_FILES_H_
