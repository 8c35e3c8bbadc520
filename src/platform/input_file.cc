/*
 * Opens inputs, classifies them and later checks that they are still what was opened. LookAtInput
 * stats a path, following links, to tell directories and special files apart. Open and OpenIn both
 * end in Opened. For a regular file, Opened calls LockForReading and records its size and
 * metadata, and for every input it records identity and times. CheckUnchanged and NamedBy compare
 * that record with the open descriptor and with a name. ReadUpTo appends up to a limit to a
 * ByteStream and keeps one byte of lookahead to tell whether the input ends there.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/errors.h"
#include "platform/descriptor_io.h"
#include "platform/input_open.h"
#include "platform/path_text.h"

namespace vortanix {
namespace {

// The file systems whose files are made up as they are read.
constexpr long kProcMagic = 0x9fa0;
constexpr long kSysfsMagic = 0x62656572;

[[noreturn]] void ThrowOpenError(std::string_view path, int error_number) {
  throw EFOpenError(AbsolutePath(path), SystemErrorText(error_number));
}

// f_type is cast to long so that it compares with the constants whatever its declared type.
bool IsPseudoFileSystem(const struct statfs& info) {
  const auto type = static_cast<long>(info.f_type);
  return type == kProcMagic || type == kSysfsMagic;
}

bool OnPseudoFileSystem(const std::string& path) {
  struct statfs info;
  // A statfs that fails counts as not pseudo, so the file is then judged by its stat kind alone.
  return ::statfs(path.c_str(), &info) == 0 && IsPseudoFileSystem(info);
}

bool OnPseudoFileSystem(int fd) {
  struct statfs info;
  return ::fstatfs(fd, &info) == 0 && IsPseudoFileSystem(info);
}

FileState StateOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, info.st_nlink};
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Same(const FileState& a, const FileState& b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         SameTime(a.Modified, b.Modified) && a.Links == b.Links && SameTime(a.Changed, b.Changed);
}

// The open file's content is what it was: as Same, but a changed link
// count excuses the change time it moved.
bool SameContent(const FileState& then, const FileState& now) {
  return then.Device == now.Device && then.Inode == now.Inode && then.Size == now.Size &&
         SameTime(then.Modified, now.Modified) &&
         (then.Links != now.Links || SameTime(then.Changed, now.Changed));
}

}  // namespace

InputFacts LookAtInput(std::string_view path_view) {
  const std::string path(path_view);
  struct stat info;
  // stat follows symbolic links, so the target is classified, with its link count.
  if (::stat(path.c_str(), &info) != 0) ThrowOpenError(path, errno);
  InputFacts facts;
  facts.Links = static_cast<uint64_t>(info.st_nlink);
  if (S_ISDIR(info.st_mode)) {
    facts.Kind = InputKind::kDirectory;
  } else if (!S_ISREG(info.st_mode) || OnPseudoFileSystem(path)) {
    facts.Kind = InputKind::kSpecial;
  }
  return facts;
}

InputFile InputFile::Open(std::string_view path_view) {
  struct stat info;
  return Opened(OpenForReading(path_view, info), path_view);
}

InputFile InputFile::OpenIn(const HeldDirectory& directory, const std::string& name,
                            std::string_view shown, LastLink link) {
  // In refuse mode, O_NOFOLLOW rejects a final symbolic link and O_NONBLOCK keeps a FIFO from
  // stalling the open.
  const bool refuse = link == LastLink::kRefuse;
  // Without blocking where a FIFO has taken a listed file's place.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (refuse ? O_NOFOLLOW | O_NONBLOCK : 0);
  const int fd = ::openat(directory.Fd(), name.c_str(), flags);
  if (fd < 0) {
    const int error_number = errno;
    struct stat info;
    // ELOOP can have other causes, so the entry is checked to confirm that a link refused by
    // O_NOFOLLOW is what stands there.
    if (refuse && error_number == ELOOP &&
        ::fstatat(directory.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      throw EFOpenError(AbsolutePath(shown), kLinkNotFollowed);
    }
    ThrowOpenError(shown, error_number);
  }
  struct stat info;
  // In refuse mode, anything but a regular file means the listed entry was replaced, so
  // EInputChanged is thrown instead of an open error.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || (refuse && !S_ISREG(info.st_mode))) {
    const int error_number = errno;
    const bool directory_now = S_ISDIR(info.st_mode);
    ::close(fd);
    if (refuse) throw EInputChanged();
    ThrowOpenError(shown, directory_now ? EISDIR : error_number);
  }
  // Clears O_NONBLOCK again so that later reads wait as usual.
  if (refuse) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Opened(fd, shown);
}

InputFile InputFile::Opened(int fd, std::string_view shown) {
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    ThrowOpenError(shown, error_number);
  }
  // A file on proc or sysfs is treated as not regular: it gets no lock, size or metadata, so
  // CheckUnchanged and Unlock do nothing for it.
  const bool regular = S_ISREG(info.st_mode) && !OnPseudoFileSystem(fd);
  // Only a regular file can be held against a writer.
  if (regular) LockForReading(fd, shown);
  // Owned, so the destructor closes it; StandardInput is built unowned.
  InputFile input(fd, true);
  // Recorded for every input, so that NamedBy can still compare a FIFO or device by identity.
  input.state_ = StateOf(info);
  if (regular) {
    input.regular_size_ = static_cast<uint64_t>(info.st_size);
    FileMetadata metadata;
    metadata.Mode = info.st_mode & 07777;
    metadata.Accessed = info.st_atim;
    metadata.Modified = info.st_mtim;
    metadata.Owner = info.st_uid;
    metadata.Group = info.st_gid;
    input.metadata_ = metadata;
  }
  return input;
}

void InputFile::CheckUnchanged() const {
  // Only regular inputs have a recorded size, so other inputs are never checked.
  if (!regular_size_) return;
  struct stat info;
  if (::fstat(fd_, &info) != 0 || !SameContent(*state_, StateOf(info))) throw EInputChanged();
}

int InputFile::Release() {
  owned_ = false;
  // The caller now owns the descriptor; clearing owned_ and fd_ stops the destructor from closing
  // it.
  return std::exchange(fd_, -1);
}

void InputFile::Unlock() const {
  if (regular_size_) (void)::flock(fd_, LOCK_UN);
}

bool InputFile::NamedBy(const HeldDirectory& directory, const std::string& name,
                        LastLink link) const {
  if (!state_) return false;
  // With kRefuse the link itself is compared, not its target, as OpenIn opened it.
  const int flags = link == LastLink::kRefuse ? AT_SYMLINK_NOFOLLOW : 0;
  struct stat named;
  if (::fstatat(directory.Fd(), name.c_str(), &named, flags) != 0) return false;
  // What a FIFO or a device shows changes as it is used: only its identity
  // can be compared.
  if (!regular_size_) return named.st_dev == state_->Device && named.st_ino == state_->Inode;
  struct stat open;
  // Unlike CheckUnchanged, both the name and the open descriptor must match the record exactly,
  // link count and change time included.
  return ::fstat(fd_, &open) == 0 && Same(*state_, StateOf(named)) && Same(*state_, StateOf(open));
}

InputFile InputFile::StandardInput() {
  return InputFile(STDIN_FILENO, false);
}

// The moved-from object is left with -1, so its destructor closes nothing.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(other.owned_),
      ended_(other.ended_),
      pending_(other.pending_),
      regular_size_(other.regular_size_),
      metadata_(other.metadata_),
      state_(other.state_) {}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::ReadUpTo(ByteStream& image, int64_t limit) {
  constexpr int64_t kChunk = int64_t{1} << 16;
  if (regular_size_) {
    // A hint only: the file is still read to its end.
    image.Reserve(std::min<int64_t>(limit, static_cast<int64_t>(*regular_size_)));
  }
  // The existing size is kept, so bytes from earlier calls stay and new bytes are appended after
  // them.
  image.SetPosition(0);
  // The byte held back by an earlier call goes in first, which keeps the input in order.
  if (pending_ && image.Size() < limit) {
    const int64_t have = image.Size();
    image.SetSize(have + 1);
    image.Data()[have] = *pending_;
    pending_.reset();
  }
  while (!ended_ && !pending_ && image.Size() < limit) {
    const int64_t have = image.Size();
    const int64_t want = std::min(kChunk, limit - have);
    image.SetSize(have + want);
    size_t got = 0;
    try {
      got = ReadDescriptor(fd_, image.Data() + have, static_cast<size_t>(want));
    } catch (const EReadError&) {
      // On a read error, the size is cut back to the bytes actually held before the error is
      // thrown on.
      image.SetSize(have);
      throw;
    }
    image.SetSize(have + static_cast<int64_t>(got));
    // A read of zero bytes is the end of the input.
    if (got == 0) ended_ = true;
  }
  if (ended_) return true;
  // One byte more tells whether the input goes on; it is kept for a later
  // call with a larger limit.
  uint8_t next;
  // With limit 10, a 10-byte file fills the loop without seeing its end, this read gets 0, and the
  // call returns true. An 11-byte file gives its eleventh byte here, which is kept, and the call
  // returns false; a later call with limit 20 appends that byte first.
  if (ReadDescriptor(fd_, &next, 1) == 0) {
    ended_ = true;
    return true;
  }
  pending_ = next;
  return false;
}

}  // namespace vortanix
