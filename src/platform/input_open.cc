/*
 * Opens inputs for reading and loads a whole file by the size fstat reported. OpenForReading
 * returns a bare descriptor, which goes to LockForReading before anything owns it; LoadFile chains
 * the two and then fills the stream in place.
 */
#include "platform/input_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/errors.h"
#include "platform/descriptor_io.h"
#include "platform/file_locks.h"
#include "platform/path_text.h"
#include "platform/unique_fd.h"

namespace vortanix {

int OpenForReading(std::string_view path_view, struct stat& info) {
  const std::string path(path_view);
  const auto refuse = [&](int error_number) {
    return EFOpenError(AbsolutePath(path), SystemErrorText(error_number));
  };
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) throw refuse(errno);
  if (::fstat(fd.Get(), &info) != 0) throw refuse(errno);
  if (S_ISDIR(info.st_mode)) throw refuse(EISDIR);
  // The descriptor is handed out only after every check; a throw above leaves UniqueFd to close
  // it.
  return fd.Release();
}

void LockForReading(int fd, std::string_view path) {
  int error_number = 0;
  if (!LockRefused(fd, LOCK_SH, error_number)) return;
  ::close(fd);
  throw EFOpenError(AbsolutePath(path), SystemErrorText(error_number));
}

void LoadFile(std::string_view path_view, ByteStream& image) {
  struct stat info;
  const int opened = OpenForReading(path_view, info);
  LockForReading(opened, path_view);
  // Wrapped only after the lock succeeds, because LockForReading closes the descriptor itself when
  // it throws.
  UniqueFd fd(opened);

  // Checked on the full 64-bit size: a 4 GiB file must not pass as a small one.
  if (info.st_size < 0 || info.st_size > ByteStream::kMaxSize) throw EStreamError();
  image.SetSize(info.st_size);
  image.SetPosition(0);
  uint8_t* out = image.Data();
  size_t left = static_cast<size_t>(info.st_size);
  while (left > 0) {
    const size_t got = ReadDescriptor(fd.Get(), out, left);
    // A zero read while bytes are still owed means the file ended before the size fstat gave.
    if (got == 0) throw EReadError();
    out += got;
    left -= got;
  }
}

}  // namespace vortanix
