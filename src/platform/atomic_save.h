// The atomic save: an output's whole content written where it goes, so that
// a failure or an interrupt leaves the old content whole and no file behind.
#ifndef VORTANIX_PLATFORM_ATOMIC_SAVE_H_
#define VORTANIX_PLATFORM_ATOMIC_SAVE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_metadata.h"
#include "platform/output_questions.h"

namespace vortanix {

class HeldDirectory;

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

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_ATOMIC_SAVE_H_
