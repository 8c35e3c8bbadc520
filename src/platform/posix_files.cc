#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/errors.h"

namespace vortanix {
namespace {

// Owns a descriptor for the span of one load or save.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now and reports the result, for writes that close() may fail.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? ::close(fd) : 0;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Advisory locks are a courtesy between cooperating processes: a file system
// that has none must not fail the run.
bool LockRefused(int fd, int operation, int& error_number) {
  if (::flock(fd, operation | LOCK_NB) == 0) return false;
  error_number = errno;
  return error_number != ENOLCK && error_number != EOPNOTSUPP && error_number != EINVAL;
}

[[noreturn]] void ThrowCreateError(std::string_view path, int error_number) {
  throw EFCreateError(AbsolutePath(path), SystemErrorText(error_number));
}

// Stores everything or throws EWriteError; partial writes are continued.
void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError();
    data += written;
    size -= static_cast<size_t>(written);
  }
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that a rename must replace: a symbolic link is followed, so the
// link itself stays a link.
std::string ReplaceTarget(const std::string& path) {
  struct stat link_info;
  if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The plain in-place write: create or truncate, then write.
void WriteInPlace(const std::string& path, const uint8_t* data, size_t size) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.Valid()) ThrowCreateError(path, errno);
  int error_number = 0;
  if (LockRefused(fd.Get(), LOCK_EX, error_number)) ThrowCreateError(path, error_number);
  WriteAll(fd.Get(), data, size);
  if (fd.Close() != 0) throw EWriteError();
}

// Renames `temporary` to `target` only if nothing is there yet, so that a file
// created meanwhile by someone else is never replaced. File systems without
// the no-replace rename get a hard link, which fails the same way.
void MoveIntoPlaceUnlessTaken(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  int error_number = errno;
  if (error_number == EINVAL || error_number == ENOSYS || error_number == ENOTSUP) {
    if (::link(temporary.c_str(), target.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return;
    }
    error_number = errno;
  }
  if (error_number == EEXIST) throw EOutputExists(target);
  ThrowCreateError(target, error_number);
}

}  // namespace

std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof(cwd)) == nullptr) return std::string(path);
  std::string result(cwd);
  if (result.back() != '/') result += '/';
  result += path;
  return result;
}

std::string SystemErrorText(int error_number) {
  std::string text = std::strerror(error_number);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                           text.back() == '\t' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

void LoadFile(std::string_view path_view, ByteStream& image) {
  const std::string path(path_view);
  const auto open_error = [&](int error_number) {
    return EFOpenError(AbsolutePath(path), SystemErrorText(error_number));
  };
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) throw open_error(errno);
  struct stat info;
  if (::fstat(fd.Get(), &info) != 0) throw open_error(errno);
  // open(2) accepts a directory for reading; the tool does not.
  if (S_ISDIR(info.st_mode)) throw open_error(EISDIR);
  int error_number = 0;
  if (LockRefused(fd.Get(), LOCK_SH, error_number)) throw open_error(error_number);

  // Checked on the full 64-bit size: a 4 GiB file must not pass as a small one.
  if (info.st_size < 0 || info.st_size > ByteStream::kMaxSize) throw EStreamError();
  image.SetSize(info.st_size);
  image.SetPosition(0);
  uint8_t* out = image.Data();
  size_t left = static_cast<size_t>(info.st_size);
  while (left > 0) {
    const ssize_t got = ::read(fd.Get(), out, left);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw EReadError();
    out += got;
    left -= static_cast<size_t>(got);
  }
}

EOutputExists::EOutputExists(std::string_view path)
    : Exception(std::string(path) + " already exists; not overwritten") {}

bool OutputInTheWay(std::string_view path_view) {
  const std::string path(path_view);
  struct stat link_info;
  if (::lstat(path.c_str(), &link_info) != 0) return false;
  struct stat info;
  // A dangling link counts: writing through it would create its target.
  if (::stat(path.c_str(), &info) != 0) return S_ISLNK(link_info.st_mode);
  return S_ISREG(info.st_mode);
}

bool SameFile(std::string_view a_view, std::string_view b_view) {
  const std::string a(a_view);
  const std::string b(b_view);
  struct stat first;
  struct stat second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void RemoveFile(std::string_view path_view) {
  const std::string path(path_view);
  if (::unlink(path.c_str()) != 0) throw ERemoveError(SystemErrorText(errno));
}

void LoadDescriptor(int fd, ByteStream& image) {
  image.SetSize(0);
  image.SetPosition(0);
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError();
    if (got == 0) break;
    image.Write(chunk, static_cast<int32_t>(got));
  }
  image.SetPosition(0);
}

void WriteDescriptor(int fd, const uint8_t* data, size_t size) {
  WriteAll(fd, data, size);
}

namespace {

// Whether SaveFile writes `path` as it is instead of through a rename, given
// what stat said of it: a device or a FIFO cannot be replaced by a rename, and
// creating through a dangling link is the only way to keep it a link.
bool WrittenInPlace(const std::string& path, bool exists, const struct stat& info) {
  if (exists) return !S_ISREG(info.st_mode);
  struct stat link_info;
  return ::lstat(path.c_str(), &link_info) == 0;
}

}  // namespace

int OpenUnnamedFor(std::string_view path_view, std::string& directory) {
  const std::string path(path_view);
  struct stat info;
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return -1;
  if (WrittenInPlace(path, exists, info)) return -1;
  directory = DirectoryOf(ReplaceTarget(path));
  return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

void SaveFile(std::string_view path_view, const uint8_t* data, size_t size, ExistingOutput existing,
              UnnamedOutput* staged) {
  const std::string path(path_view);
  const bool refuse = existing == ExistingOutput::kRefuse;
  if (refuse && OutputInTheWay(path)) throw EOutputExists(path);
  struct stat info;
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) ThrowCreateError(path, errno);
  if (exists && S_ISDIR(info.st_mode)) ThrowCreateError(path, EISDIR);
  if (WrittenInPlace(path, exists, info)) return WriteInPlace(path, data, size);

  const std::string target = ReplaceTarget(path);
  // The old file is held exclusively until its replacement is in place, so two
  // cooperating writers cannot interleave.
  UniqueFd held;
  if (exists) {
    held = UniqueFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!held.Valid()) ThrowCreateError(path, errno);
    int error_number = 0;
    if (LockRefused(held.Get(), LOCK_EX, error_number)) ThrowCreateError(path, error_number);
  }

  const mode_t mode = exists ? (info.st_mode & 07777) : 0666;
  // A fixed stem: a name built from the output's own would pass the file
  // name length limit for long output names.
  const std::string stem = DirectoryOf(target) + "/.vortanix.";
  const auto temporary_name = [&](unsigned attempt) {
    return stem + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
  };
  std::string temporary;
  UniqueFd out;
  size_t written = 0;
  if (staged != nullptr && staged->Fd >= 0) {
    // Named through /proc, which needs no privilege; where that fails the
    // data is simply written again.
    UniqueFd unnamed(std::exchange(staged->Fd, -1));
    const std::string unnamed_path = "/proc/self/fd/" + std::to_string(unnamed.Get());
    for (unsigned attempt = 0; attempt < 100 && staged->Directory == DirectoryOf(target);
         ++attempt) {
      temporary = temporary_name(attempt);
      if (::linkat(AT_FDCWD, unnamed_path.c_str(), AT_FDCWD, temporary.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        out = std::move(unnamed);
        written = staged->Written;
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  for (unsigned attempt = 0; attempt < 100 && !out.Valid(); ++attempt) {
    temporary = temporary_name(attempt);
    out = UniqueFd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (!out.Valid() && errno != EEXIST) break;
  }
  if (!out.Valid()) {
    const int error_number = errno;
    // A directory that takes no new file while the file itself is writable:
    // fall back to writing the held file in place.
    if (exists && (error_number == EACCES || error_number == EPERM)) {
      if (::ftruncate(held.Get(), 0) != 0) throw EWriteError();
      WriteAll(held.Get(), data, size);
      if (held.Close() != 0) throw EWriteError();
      return;
    }
    ThrowCreateError(path, error_number);
  }
  // The umask applied at creation; an existing file's bits are kept exactly.
  if (exists) (void)::fchmod(out.Get(), mode);

  try {
    WriteAll(out.Get(), data + written, size - written);
    if (out.Close() != 0) throw EWriteError();
    if (refuse) {
      MoveIntoPlaceUnlessTaken(temporary, target);
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
      ThrowCreateError(path, errno);
    }
  } catch (...) {
    out.Reset();
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace vortanix
