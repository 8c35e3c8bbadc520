// Opening an input as every input of the tools is opened, and vortanix-dec's
// load of a whole file by its size, with the tools' messages.
#ifndef VORTANIX_PLATFORM_INPUT_OPEN_H_
#define VORTANIX_PLATFORM_INPUT_OPEN_H_

#include <sys/stat.h>

#include <string_view>

#include "common/byte_stream.h"

namespace vortanix {

// Opens `path` for reading: read only, never as a controlling terminal, a
// directory refused (open(2) alone accepts one). `info` gets what fstat says
// of it. Returns the descriptor, which the caller closes. Throws EFOpenError
// with the absolute path and the system's words.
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

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_INPUT_OPEN_H_
