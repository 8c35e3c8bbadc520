// Whole-file loading and saving on this platform, with the tool's messages.
#ifndef VORTANIX_PLATFORM_POSIX_FILES_H_
#define VORTANIX_PLATFORM_POSIX_FILES_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_stream.h"
#include "common/errors.h"

namespace vortanix {

class HeldDirectory;

// `path` as an absolute path: joined as text to the current directory when it
// is relative. Never resolved on disk, since it mostly names a missing file.
std::string AbsolutePath(std::string_view path);

// The system's words for an errno value, without trailing blanks, line breaks
// and ".".
std::string SystemErrorText(int error_number);

// Opens `path` for reading as every input of the tools is opened: read only,
// never as a controlling terminal, a directory refused (open(2) alone accepts
// one). `info` gets what fstat says of it. Returns the descriptor, which the
// caller closes. Throws EFOpenError with the absolute path and the system's
// words.
int OpenForReading(std::string_view path, struct stat& info);

// Takes a shared advisory lock on the input `fd` opened from `path`, so that a
// writer holding the file exclusively makes the open fail (EFOpenError; `fd`
// is closed then). File systems without locks do not fail the run.
void LockForReading(int fd, std::string_view path);

// Reads the whole file into `image` (position 0). The file is held with a
// shared lock while it is read, so a writer holding it exclusively makes the
// open fail. Throws EFOpenError (missing, denied, locked, a directory),
// EStreamError (2 GiB or more), EOutOfMemory, or EReadError when the file
// delivers fewer bytes than its size.
void LoadFile(std::string_view path, ByteStream& image);

// Writes `size` bytes as the whole content of the file at `path`, replacing
// any file there. A regular file (or a new one) is written to a file without
// a name (O_TMPFILE) in the directory of the file it replaces and given its
// name only when complete: linked in directly where nothing is in the way,
// else linked to a temporary name and renamed over the old file. Where the
// file system has no unnamed files, a named temporary file takes its place,
// registered with the interrupt clean-up while it has a name. A failure or
// an interrupt thus leaves the old content whole and no file behind; an
// existing file is held with an exclusive lock meanwhile. Devices, FIFOs and
// sockets are written in place. Throws EFCreateError when the file cannot be
// created, locked or replaced, and EWriteError when the system stores
// nothing more (with the system's reason where it gave one).
//
// With ExistingOutput::kRefuse a regular file, a symbolic link to one or a
// dangling symbolic link at `path` is never replaced: SaveFile throws
// EOutputExists, also when such a file appears while the data is being
// written. Devices and FIFOs are still written in place.
//
// `staged`, when given, holds the first bytes already stored in an unnamed
// file (see OpenUnnamedFor): SaveFile takes its descriptor and names that file
// instead of writing the data from the start, provided it still lies in the
// directory that the name goes to; otherwise it is dropped.
enum class ExistingOutput { kReplace, kRefuse };
enum class LinkAtOutput {
  kFollow,   // the link stays, and the file it points to is replaced (vortanix-dec)
  kReplace,  // the link itself is replaced; the file it points to is never written
};

// What an output takes over from its input: the permission bits, the times,
// and owner and group where the process may set them (the set-user-ID and
// set-group-ID bits only where both could be kept).
struct FileMetadata {
  mode_t Mode = 0;  // st_mode & 07777
  struct timespec Accessed = {};
  struct timespec Modified = {};
  uid_t Owner = 0;
  gid_t Group = 0;
};

struct SaveRules {
  ExistingOutput Existing = ExistingOutput::kReplace;
  LinkAtOutput Link = LinkAtOutput::kFollow;
  // None: a replaced file's permission bits, or 0666 less the umask.
  const FileMetadata* Metadata = nullptr;
  // vortanix-dec's last resort: where the directory takes no new file but
  // the old file may be written, it is rewritten in place (with the
  // interrupts held off, so that an interrupt cannot leave it half-written).
  bool RewriteWhereNoNewFile = true;
  // Where given, the path is a name inside this directory, which stays
  // where it is whatever is renamed meanwhile; messages show `Shown`.
  const HeldDirectory* Directory = nullptr;
  std::string_view Shown;
};

struct UnnamedOutput {
  int Fd = -1;
  std::string Directory;
  size_t Written = 0;
};
void SaveFile(std::string_view path, const uint8_t* data, size_t size, const SaveRules& rules,
              UnnamedOutput* staged = nullptr);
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
  explicit ERemoveError(std::string message) : Exception(ErrorKind::kRemove, std::move(message)) {}
};
void RemoveFile(std::string_view path);
// Removes the entry `name` of `directory` (never a directory).
void RemoveIn(const HeldDirectory& directory, const std::string& name);

// Writes all `size` bytes to descriptor `fd`, continuing partial writes.
// Throws EWriteError when the system stores nothing more, with the system's
// reason where it gave one.
void WriteDescriptor(int fd, const uint8_t* data, size_t size);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_POSIX_FILES_H_
