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
#include "platform/system_reason.h"

namespace vortanix {
namespace {

// The file systems whose files are made up as they are read.
constexpr long kProcMagic = 0x9fa0;
constexpr long kSysfsMagic = 0x62656572;

[[noreturn]] void ThrowOpenError(std::string_view path, int error_number) {
  throw EFOpenError(AbsolutePath(path), SystemErrorText(error_number));
}

bool OnPseudoFileSystem(const std::string& path) {
  struct statfs info;
  if (::statfs(path.c_str(), &info) != 0) return false;
  const auto type = static_cast<long>(info.f_type);
  return type == kProcMagic || type == kSysfsMagic;
}

}  // namespace

InputFacts LookAtInput(std::string_view path_view) {
  const std::string path(path_view);
  struct stat info;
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
  const std::string path(path_view);
  struct stat info;
  const int fd = OpenForReading(path, info);
  const bool regular = S_ISREG(info.st_mode) && !OnPseudoFileSystem(path);
  // Only a regular file can be held against a writer.
  if (regular) LockForReading(fd, path);
  InputFile input(fd, true);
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

InputFile InputFile::StandardInput() {
  return InputFile(STDIN_FILENO, false);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(other.owned_),
      ended_(other.ended_),
      pending_(other.pending_),
      regular_size_(other.regular_size_),
      metadata_(other.metadata_) {}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::ReadUpTo(ByteStream& image, int64_t limit) {
  constexpr int64_t kChunk = int64_t{1} << 16;
  if (regular_size_) {
    // A hint only: the file is still read to its end.
    image.Reserve(std::min<int64_t>(limit, static_cast<int64_t>(*regular_size_)));
  }
  image.SetPosition(0);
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
    const ssize_t got = ::read(fd_, image.Data() + have, static_cast<size_t>(want));
    const int error_number = errno;
    image.SetSize(have + std::max<ssize_t>(got, 0));
    if (got < 0 && error_number == EINTR) continue;
    if (got < 0) throw BecauseOf<EReadError>(error_number);
    if (got == 0) ended_ = true;
  }
  if (ended_) return true;
  // One byte more tells whether the input goes on; it is kept for a later
  // call with a larger limit.
  while (!pending_) {
    uint8_t next;
    const ssize_t got = ::read(fd_, &next, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw BecauseOf<EReadError>(errno);
    if (got == 0) {
      ended_ = true;
      return true;
    }
    pending_ = next;
  }
  return false;
}

}  // namespace vortanix
