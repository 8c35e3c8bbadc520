#include "platform/atomic_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "platform/descriptor_io.h"
#include "platform/file_locks.h"
#include "platform/held_directory.h"
#include "platform/interrupts.h"
#include "platform/path_text.h"
#include "platform/system_reason.h"
#include "platform/unique_fd.h"

namespace vortanix {
namespace {

[[noreturn]] void ThrowCreateError(std::string_view path, int error_number) {
  throw EFCreateError(AbsolutePath(path), SystemErrorText(error_number));
}

// close(2) reports write errors that a file system defers to it.
void CloseWritten(UniqueFd& fd) {
  if (fd.Close() != 0) throw BecauseOf<EWriteError>(errno);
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
void WriteInPlace(int directory, const std::string& path, const std::string& shown,
                  const uint8_t* data, size_t size) {
  UniqueFd fd(
      ::openat(directory, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.Valid()) ThrowCreateError(shown, errno);
  int error_number = 0;
  if (LockRefused(fd.Get(), LOCK_EX, error_number)) ThrowCreateError(shown, error_number);
  WriteDescriptor(fd.Get(), data, size);
  CloseWritten(fd);
}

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

namespace {

// The errors of O_TMPFILE that mean "no unnamed files here" rather than a
// directory that refuses every new file.
bool NoUnnamedFiles(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL ||
         error_number == ENOSYS;
}

// fchown first, since it clears the set-ID bits that fchmod then sets.
void ApplyMetadata(int fd, const FileMetadata& metadata) {
  bool kept_owner = ::fchown(fd, metadata.Owner, metadata.Group) == 0;
  if (!kept_owner) (void)::fchown(fd, static_cast<uid_t>(-1), metadata.Group);
  (void)::fchmod(fd, metadata.Mode & (kept_owner ? 07777 : 0777));
  const struct timespec times[2] = {metadata.Accessed, metadata.Modified};
  (void)::futimens(fd, times);
}

// One save: where the name goes, what it replaces, and the file being written.
class Save {
 public:
  Save(std::string path, const SaveRules& rules)
      : path_(std::move(path)),
        rules_(rules),
        dir_(rules.Directory != nullptr ? rules.Directory->Fd() : AT_FDCWD),
        shown_(rules.Directory != nullptr ? std::string(rules.Shown) : path_) {}

  void Run(const uint8_t* data, size_t size, UnnamedOutput* staged);

 private:
  std::string TemporaryName() const {
    // A fixed stem: a name built from the output's own would pass the file
    // name length limit for long output names. The number is drawn anew for
    // every attempt of every thread, so that the saves of one process never
    // meet on a name.
    static std::atomic<uint64_t> drawn{0};
    return DirectoryOf(target_) + "/.vortanix." + std::to_string(::getpid()) + "-" +
           std::to_string(drawn.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
  }
  void OpenNamedTemporary();
  void Fill(const uint8_t* data, size_t size);
  void Rewrite(const uint8_t* data, size_t size);
  void Finish();
  bool LinkUnnamed();
  void RenameNamed();

  // The name that the clean-up of an interrupt can remove, from anywhere.
  std::string Registered() const {
    if (dir_ == AT_FDCWD) return temporary_;
    return "/proc/self/fd/" + std::to_string(dir_) + "/" + temporary_;
  }
  // The path that messages give for `entry`, an entry relative to dir_.
  const std::string& Shown(const std::string& entry) const {
    return dir_ == AT_FDCWD ? entry : shown_;
  }

  const std::string path_;  // relative to dir_
  const SaveRules& rules_;
  const int dir_;
  const std::string shown_;
  std::string target_;     // the entry that the new file becomes
  bool replaces_ = false;  // something stands at target_
  bool keep_bits_ = false;
  mode_t old_bits_ = 0;
  UniqueFd held_;  // the old file, locked
  UniqueFd out_;
  bool named_ = false;  // out_ is a named temporary, not an unnamed file
  std::string temporary_;
  RegisteredTemporary registration_;
};

void Save::Run(const uint8_t* data, size_t size, UnnamedOutput* staged) {
  const bool refuse = rules_.Existing == ExistingOutput::kRefuse;
  if (refuse && OutputInTheWayAt(dir_, path_)) throw EOutputExists(shown_);
  struct stat info;
  const bool exists = ::fstatat(dir_, path_.c_str(), &info, 0) == 0;
  if (!exists && errno != ENOENT) ThrowCreateError(shown_, errno);
  if (exists && S_ISDIR(info.st_mode)) ThrowCreateError(shown_, EISDIR);
  struct stat link_info;
  const bool is_link = ::fstatat(dir_, path_.c_str(), &link_info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISLNK(link_info.st_mode);
  const bool follow = rules_.Link == LinkAtOutput::kFollow;
  if ((exists && !S_ISREG(info.st_mode)) || (!exists && is_link && follow)) {
    return WriteInPlace(dir_, path_, shown_, data, size);
  }

  // Only a path from the current directory is followed to its target.
  target_ = follow && dir_ == AT_FDCWD ? ReplaceTarget(path_) : path_;
  replaces_ = exists || is_link;
  // The old file is held exclusively until its replacement is in place, so
  // two cooperating writers cannot interleave. A link that is itself
  // replaced leaves the file it points to alone.
  if (exists && (follow || !is_link)) {
    held_ = UniqueFd(::openat(dir_, target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!held_.Valid()) ThrowCreateError(shown_, errno);
    int error_number = 0;
    if (LockRefused(held_.Get(), LOCK_EX, error_number)) ThrowCreateError(shown_, error_number);
    keep_bits_ = true;
    old_bits_ = info.st_mode & 07777;
  }

  const std::string directory = DirectoryOf(target_);
  size_t written = 0;
  if (staged != nullptr && staged->Fd >= 0) {
    UniqueFd unnamed(std::exchange(staged->Fd, -1));
    if (staged->Directory == directory) {
      out_ = std::move(unnamed);
      written = staged->Written;
    }
  }
  int error_number = 0;
  if (!out_.Valid()) {
    out_ = UniqueFd(::openat(dir_, directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    error_number = errno;
  }
  if (!out_.Valid() && NoUnnamedFiles(error_number)) {
    OpenNamedTemporary();
    error_number = errno;
  }
  if (!out_.Valid()) {
    // A directory that takes no new file while the file itself is writable.
    if (held_.Valid() && rules_.RewriteWhereNoNewFile &&
        (error_number == EACCES || error_number == EPERM)) {
      return Rewrite(data, size);
    }
    ThrowCreateError(shown_, error_number);
  }

  try {
    Fill(data + written, size - written);
    if (!named_ && !LinkUnnamed()) {
      // No way to name an unnamed file here (no /proc): write it again.
      out_.Reset();
      OpenNamedTemporary();
      if (!out_.Valid()) ThrowCreateError(shown_, errno);
      Fill(data, size);
    }
    if (named_) RenameNamed();
  } catch (...) {
    out_.Reset();
    if (named_) {
      const NamingWindow window;
      ::unlinkat(dir_, temporary_.c_str(), 0);
      registration_.Release();
    }
    throw;
  }
}

void Save::Fill(const uint8_t* data, size_t size) {
  WriteDescriptor(out_.Get(), data, size);
  if (rules_.Metadata != nullptr) {
    ApplyMetadata(out_.Get(), *rules_.Metadata);
  } else if (keep_bits_) {
    // The umask applied at creation; an existing file's bits are kept exactly.
    (void)::fchmod(out_.Get(), old_bits_);
  }
}

void Save::OpenNamedTemporary() {
  const mode_t mode = keep_bits_ ? old_bits_ : 0666;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName();
    const std::string registered = Registered();
    int error_number = 0;
    {
      const NamingWindow window;
      registration_.Register(registered.c_str());
      out_ = UniqueFd(::openat(dir_, temporary_.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      error_number = errno;
      if (!out_.Valid()) registration_.Release();
    }
    if (out_.Valid()) {
      named_ = true;
      return;
    }
    if (error_number != EEXIST) {
      errno = error_number;
      return;
    }
  }
  errno = EEXIST;
}

// The old bytes that a rewrite in place puts back should it fail: the first
// `count` of the held file, read through a descriptor of its own, since the
// held one only writes. Empty where the file cannot be read.
std::vector<uint8_t> KeepOld(int held, size_t count) {
  std::vector<uint8_t> kept;
  if (count == 0) return kept;
  UniqueFd reader(
      ::open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!reader.Valid()) return kept;
  kept.resize(count);
  size_t have = 0;
  try {
    while (have < count) {
      const size_t got = ReadDescriptor(reader.Get(), kept.data() + have, count - have,
                                        static_cast<int64_t>(have));
      if (got == 0) break;
      have += got;
    }
  } catch (const EReadError&) {
    have = 0;
  }
  kept.resize(have);
  return kept;
}

// The old file written over in place, with the interrupts held off
// meanwhile. The old content stays whole unless all of the new one is
// stored: the space for the new content is taken first, so that a full disk
// or a size limit refuses it before a byte changes; the old bytes it covers
// are kept, to be put back should a write fail all the same; and the file is
// cut to the new length only at the end. Nothing inside the window may
// allocate (see NamingWindow), so the failure is thrown after it.
void Save::Rewrite(const uint8_t* data, size_t size) {
  const int fd = held_.Get();
  struct stat info;
  if (::fstat(fd, &info) != 0) throw BecauseOf<EWriteError>(errno);
  const auto old_size = static_cast<size_t>(info.st_size);
  const std::vector<uint8_t> kept = KeepOld(fd, std::min(old_size, size));
  int refused = 0;
  {
    const NamingWindow window;
    if (size > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0) {
      const int error_number = errno;
      if (error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT) {
        refused = error_number;
      } else if (size > old_size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Without fallocate, growing the file still meets a size limit.
        refused = errno;
      }
      if (refused != 0) (void)::ftruncate(fd, static_cast<off_t>(old_size));
    }
    if (refused == 0) {
      refused = StoreAll(fd, data, size, 0);
      if (refused == 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) refused = errno;
      if (refused != 0) {
        (void)StoreAll(fd, kept.data(), kept.size(), 0);
        (void)::ftruncate(fd, static_cast<off_t>(old_size));
      }
    }
  }
  if (refused > 0) throw BecauseOf<EWriteError>(refused);
  if (refused != 0) throw EWriteError();
  CloseWritten(held_);
}

// Gives the unnamed file its name: linked in where nothing is in the way,
// else through a temporary name renamed over the old entry. False when the
// system offers no way to link it.
bool Save::LinkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(out_.Get());
  const bool refuse = rules_.Existing == ExistingOutput::kRefuse;
  int error_number = 0;
  if (!replaces_ || refuse) {
    {
      const NamingWindow window;
      if (::linkat(AT_FDCWD, self.c_str(), dir_, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        error_number = errno;
      }
    }
    if (error_number == 0) return true;
    if (error_number == EEXIST && refuse) throw EOutputExists(Shown(target_));
    if (error_number == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return false;
    // Something appeared meanwhile, and it may be replaced.
    if (error_number != EEXIST) ThrowCreateError(shown_, error_number);
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName();
    const std::string registered = Registered();
    // Each attempt stands alone: the failure of an earlier one says nothing
    // of this one.
    error_number = 0;
    bool linked = false;
    {
      const NamingWindow window;
      registration_.Register(registered.c_str());
      if (::linkat(AT_FDCWD, self.c_str(), dir_, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        linked = true;
        if (::renameat(dir_, temporary_.c_str(), dir_, target_.c_str()) != 0) {
          error_number = errno;
          ::unlinkat(dir_, temporary_.c_str(), 0);
        }
      } else {
        error_number = errno;
      }
      registration_.Release();
    }
    if (linked) {
      if (error_number != 0) ThrowCreateError(shown_, error_number);
      return true;
    }
    if (error_number == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return false;
    if (error_number != EEXIST) ThrowCreateError(shown_, error_number);
  }
  ThrowCreateError(shown_, EEXIST);
}

// The named temporary, complete, renamed into place; without the right to
// replace, only if nothing is there yet (file systems without the
// no-replace rename get a hard link, which fails the same way).
void Save::RenameNamed() {
  CloseWritten(out_);
  const bool refuse = rules_.Existing == ExistingOutput::kRefuse;
  int error_number = 0;
  {
    const NamingWindow window;
    if (!refuse) {
      if (::renameat(dir_, temporary_.c_str(), dir_, target_.c_str()) != 0) error_number = errno;
    } else if (::renameat2(dir_, temporary_.c_str(), dir_, target_.c_str(), RENAME_NOREPLACE) !=
               0) {
      error_number = errno;
      if (error_number == EINVAL || error_number == ENOSYS || error_number == ENOTSUP) {
        error_number =
            ::linkat(dir_, temporary_.c_str(), dir_, target_.c_str(), 0) == 0 ? 0 : errno;
        if (error_number == 0) ::unlinkat(dir_, temporary_.c_str(), 0);
      }
    }
    if (error_number == 0) registration_.Release();
  }
  if (error_number == 0) {
    named_ = false;  // nothing left to remove
    return;
  }
  if (error_number == EEXIST) throw EOutputExists(Shown(target_));
  ThrowCreateError(shown_, error_number);
}

}  // namespace

void SaveFile(std::string_view path, const uint8_t* data, size_t size, const SaveRules& rules,
              UnnamedOutput* staged) {
  Save(std::string(path), rules).Run(data, size, staged);
}

void SaveFile(std::string_view path, const uint8_t* data, size_t size, ExistingOutput existing,
              UnnamedOutput* staged) {
  SaveRules rules;
  rules.Existing = existing;
  SaveFile(path, data, size, rules, staged);
}

}  // namespace vortanix
