// A test build's seam: the tools' fault variants are linked with
// -Wl,--wrap=<call> for the system calls below, so each call lands here and
// is either failed on request or passed on to __real_<call>. The shipped
// tools never contain this file.
//
//   VORTANIX_FAULT=<fault>[,<fault>...]
//   <fault> = <service>:<N>[+]:<errno>[:<filter>]
//
// fails the N-th use (with "+", the N-th and every later one) of a service
// with errno (a name such as EIO, or a number). Services group the calls that
// do one thing, so that a test survives a move from paths to descriptors:
//   open (every open), tmpfile (opens with O_TMPFILE), create (opens with
//   O_CREAT), read, write, stat, link, rename, unlink, mkdir, fsync,
//   ftruncate, flock, close, opendir, readdir, alloc (malloc, operator new,
//   anonymous mmap...), thread (pthread_create).
// The filter counts only uses whose path (for a descriptor, the file behind
// it) contains the text; for alloc it is the least size in bytes counted.
// VORTANIX_FAULT_LOG names a file that gets a line per failure injected, so
// a test can tell that its fault really happened.
//
// Nothing here allocates: it runs inside malloc.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// NOLINTBEGIN(bugprone-reserved-identifier): __wrap_ and __real_ are the linker's names.
extern "C" {
// Each __real_ name is the linker's alias for the unwrapped call. The wrappers below reach the
// system through these without coming back through themselves.
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_openat64(int dir, const char* path, int flags, ...);
// These two-argument open entry points take no mode. They are wrapped beside the variadic ones so
// that opens going through either kind are counted.
int __real___open_2(const char* path, int flags);
int __real___open64_2(const char* path, int flags);
int __real___openat_2(int dir, const char* path, int flags);
int __real___openat64_2(int dir, const char* path, int flags);
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t __real_pread64(int fd, void* buffer, size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buffer, size_t count);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
ssize_t __real_pwrite64(int fd, const void* buffer, size_t count, off_t offset);
int __real_stat(const char* path, struct stat* info);
int __real_lstat(const char* path, struct stat* info);
int __real_fstat(int fd, struct stat* info);
int __real_fstatat(int dir, const char* path, struct stat* info, int flags);
int __real_stat64(const char* path, struct stat* info);
int __real_lstat64(const char* path, struct stat* info);
int __real_fstat64(int fd, struct stat* info);
int __real_fstatat64(int dir, const char* path, struct stat* info, int flags);
int __real_link(const char* from, const char* to);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __real_rename(const char* from, const char* to);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
int __real_unlink(const char* path);
int __real_unlinkat(int dir, const char* path, int flags);
int __real_mkdir(const char* path, mode_t mode);
int __real_mkdirat(int dir, const char* path, mode_t mode);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_ftruncate64(int fd, off_t length);
int __real_flock(int fd, int operation);
int __real_close(int fd);
DIR* __real_opendir(const char* path);
DIR* __real_fdopendir(int fd);
struct dirent* __real_readdir(DIR* directory);
struct dirent64* __real_readdir64(DIR* directory);
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_aligned_alloc(size_t alignment, size_t size);
int __real_posix_memalign(void** block, size_t alignment, size_t size);
void* __real_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
void* __real_mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset);
int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*start)(void*), void* argument);
// The mangled names of the global operator new and operator new[], plain and aligned, so that C++
// allocations in the tool are counted as well.
void* __real__Znwm(size_t size);
void* __real__Znam(size_t size);
void* __real__ZnwmSt11align_val_t(size_t size, std::align_val_t alignment);
void* __real__ZnamSt11align_val_t(size_t size, std::align_val_t alignment);
}

namespace {

// The order must match kServiceNames, which is indexed by these values. kServices is both the
// count and the "none" value of Fault::On.
enum Service {
  kOpen,
  kTmpfile,
  kCreate,
  kRead,
  kWrite,
  kStat,
  kLink,
  kRename,
  kUnlink,
  kMkdir,
  kFsync,
  kFtruncate,
  kFlock,
  kClose,
  kOpendir,
  kReaddir,
  kAlloc,
  kThread,
  kServices
};

constexpr const char* kServiceNames[kServices] = {
    "open",  "tmpfile", "create",    "read",  "write", "stat",    "link",    "rename", "unlink",
    "mkdir", "fsync",   "ftruncate", "flock", "close", "opendir", "readdir", "alloc",  "thread"};

struct ErrorName {
  const char* Name;
  int Number;
};
// The errno names that ParseFault accepts; any other error is given by its number.
constexpr ErrorName kErrorNames[] = {{"EPERM", EPERM},   {"ENOENT", ENOENT},
                                     {"EINTR", EINTR},   {"EIO", EIO},
                                     {"EBADF", EBADF},   {"EAGAIN", EAGAIN},
                                     {"ENOMEM", ENOMEM}, {"EACCES", EACCES},
                                     {"EBUSY", EBUSY},   {"EEXIST", EEXIST},
                                     {"EXDEV", EXDEV},   {"ENOTDIR", ENOTDIR},
                                     {"EISDIR", EISDIR}, {"EINVAL", EINVAL},
                                     {"EMFILE", EMFILE}, {"EFBIG", EFBIG},
                                     {"ENOSPC", ENOSPC}, {"EROFS", EROFS},
                                     {"EMLINK", EMLINK}, {"ENAMETOOLONG", ENAMETOOLONG},
                                     {"ENOLCK", ENOLCK}, {"ENOSYS", ENOSYS},
                                     {"ELOOP", ELOOP},   {"EOPNOTSUPP", EOPNOTSUPP},
                                     {"EDQUOT", EDQUOT}, {"EWOULDBLOCK", EWOULDBLOCK}};

// One parsed fault. On stays kServices until a service name matches. From is the 1-based use to
// fail. Filter is zero-filled and NUL-terminated, so it holds at most 127 bytes of text. Uses
// counts matching uses and is atomic, because threads call the wrappers at the same time.
struct Fault {
  Service On = kServices;
  unsigned long From = 0;
  bool Onwards = false;
  int Error = 0;
  char Filter[128] = {};
  size_t LeastSize = 0;
  std::atomic<unsigned long> Uses{0};
};

// A ninth fault in the list makes Configure exit as malformed.
constexpr int kMaxFaults = 8;

// All parsed state lives in fixed arrays, so configuring needs no allocation. An empty Log means
// no log. Active is set only after the whole list has parsed.
struct Faults {
  Fault List[kMaxFaults];
  int Count = 0;
  bool Active = false;
  char Log[256] = {};
};

// Set by the exit handler. From then on Failure passes every call on.
std::atomic<bool> g_exiting{false};

// Parses "<service>:<N>[+]:<errno>[:<filter>]" from [text, end); false when
// malformed.
bool ParseFault(const char* text, const char* end, Fault& fault) {
  // For example, "write:2+:ENOSPC:out" splits into "write", "2+", "ENOSPC" and "out". Only the
  // first three colons split, so a filter may itself contain ':'.
  const char* fields[4] = {};
  size_t lengths[4] = {};
  int count = 0;
  const char* start = text;
  for (const char* at = text;; ++at) {
    if (at == end || (*at == ':' && count < 3)) {
      fields[count] = start;
      lengths[count] = static_cast<size_t>(at - start);
      ++count;
      start = at + 1;
      if (at == end) break;
    }
  }
  // Fewer than three fields is malformed; the fourth field is optional.
  if (count < 3) return false;
  // The service name must match a name in full, so a prefix such as "op" matches nothing.
  for (int service = 0; service < kServices; ++service) {
    if (std::strlen(kServiceNames[service]) == lengths[0] &&
        std::strncmp(kServiceNames[service], fields[0], lengths[0]) == 0) {
      fault.On = static_cast<Service>(service);
    }
  }
  if (fault.On == kServices) return false;
  char* after = nullptr;
  fault.From = std::strtoul(fields[1], &after, 10);
  // The '+' is looked for only while it lies inside the field, so the ':' that ends the field is
  // never mistaken for it.
  if (after < fields[1] + lengths[1] && *after == '+') {
    fault.Onwards = true;
    ++after;
  }
  // Uses are counted from 1. A count of 0 is malformed, and so is any text left over in the field.
  // An empty or non-numeric field also gives 0.
  if (fault.From == 0 || after != fields[1] + lengths[1]) return false;
  // Error stays 0 when no name matches, which sends the field to the numeric path below.
  for (const ErrorName& name : kErrorNames) {
    if (std::strlen(name.Name) == lengths[2] &&
        std::strncmp(name.Name, fields[2], lengths[2]) == 0) {
      fault.Error = name.Number;
    }
  }
  if (fault.Error == 0) {
    // For example, "5" gives errno 5, while "0", "-5" or "5x" are malformed.
    fault.Error = static_cast<int>(std::strtol(fields[2], &after, 10));
    if (fault.Error <= 0 || after != fields[2] + lengths[2]) return false;
  }
  if (count == 4) {
    // For alloc, the fourth field is the least size, read as decimal. For other services it is
    // copied as the filter text, and the zero-filled array keeps it terminated.
    if (fault.On == kAlloc) {
      fault.LeastSize = std::strtoul(fields[3], nullptr, 10);
    } else {
      if (lengths[3] >= sizeof(fault.Filter)) return false;
      std::memcpy(fault.Filter, fields[3], lengths[3]);
    }
  }
  return true;
}

// Registered by Configure with atexit. Once it has run, Failure's flag check passes every call on.
void StopAtExit() {
  g_exiting.store(true);
}

// Reads both variables once. A log path too long for Log with its terminator is dropped, leaving
// no log. An unset or empty VORTANIX_FAULT leaves Active false, so nothing is ever failed.
void Configure(Faults& faults) {
  const char* text = std::getenv("VORTANIX_FAULT");
  const char* log = std::getenv("VORTANIX_FAULT_LOG");
  if (log != nullptr) {
    const size_t length = std::strlen(log);
    if (length < sizeof(faults.Log)) std::memcpy(faults.Log, log, length + 1);
  }
  if (text == nullptr || *text == '\0') return;
  const char* start = text;
  // Splits the list at each ',' and at the terminator. Each piece is parsed straight into the next
  // free Fault.
  for (const char* at = text;; ++at) {
    if (*at != ',' && *at != '\0') continue;
    // Too many faults, or a piece that fails to parse, ends the process at once with status 125.
    // _Exit skips the exit handlers. The unwrapped write keeps the message itself from being
    // faulted.
    if (faults.Count == kMaxFaults || !ParseFault(start, at, faults.List[faults.Count])) {
      static constexpr char kMessage[] = "VORTANIX_FAULT: malformed; see fault_injection.cc\n";
      (void)__real_write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
      std::_Exit(125);
    }
    ++faults.Count;
    if (*at == '\0') break;
    start = at + 1;
  }
  faults.Active = true;
  // Exit handlers (the coverage profile's among them) write files: they must
  // not meet the faults meant for the tool.
  std::atexit(StopAtExit);
}

// Configures on the first call made once the environment exists. The acquire load pairs with the
// release store of 2, so a thread that sees 2 also sees the parsed faults.
Faults* Current() {
  // Before the C library has its environment, nothing is configured yet.
  if (environ == nullptr) return nullptr;
  static Faults faults;
  static std::atomic<int> state{0};  // 0 unset, 1 configuring, 2 ready
  int seen = state.load(std::memory_order_acquire);
  if (seen == 2) return &faults;
  // Only the caller that moves the state from 0 to 1 runs Configure. Any call that finds 1,
  // including one made from inside Configure, gets nullptr and is passed on, so Configure never
  // recurses.
  if (seen == 0 && state.compare_exchange_strong(seen, 1)) {
    Configure(faults);
    state.store(2, std::memory_order_release);
    return &faults;
  }
  // Configuring on this very thread (a call made while parsing) or another.
  return nullptr;
}

// Appends one line of service, use number and errno to the log; "read:3:5" firing gives "read 3
// 5". It uses the unwrapped open, write and close, so logging is neither faulted nor counted. The
// flag lets one thread write at a time, and a failure injected on another thread meanwhile goes
// unlogged.
void Record(const Fault& fault, unsigned long use) {
  static std::atomic<bool> writing{false};
  const Faults* faults = Current();
  if (faults == nullptr || faults->Log[0] == '\0' || writing.exchange(true)) return;
  // O_APPEND puts each line at the end, even when other processes write to the same log.
  const int fd = __real_open(faults->Log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // 64 bytes hold the longest service name with both numbers; snprintf would cut anything
    // longer.
    char line[64];
    const int length =
        std::snprintf(line, sizeof(line), "%s %lu %d\n", kServiceNames[fault.On], use, fault.Error);
    if (length > 0) (void)__real_write(fd, line, static_cast<size_t>(length));
    (void)__real_close(fd);
  }
  writing.store(false);
}

// For alloc the filter text is not used: a use matches when its size is nonzero and at least
// LeastSize, so a LeastSize of 0 takes every nonzero size. For other services an empty filter
// matches every use, and a non-empty one matches when either path contains it.
bool Matches(const Fault& fault, const char* path, const char* other, size_t size) {
  if (fault.On == kAlloc) return size >= fault.LeastSize && size > 0;
  if (fault.Filter[0] == '\0') return true;
  return (path != nullptr && std::strstr(path, fault.Filter) != nullptr) ||
         (other != nullptr && std::strstr(other, fault.Filter) != nullptr);
}

// The errno to fail this use with, or 0 to pass it on.
int Failure(Service service, const char* path = nullptr, const char* other = nullptr,
            size_t size = 0) {
  Faults* faults = Current();
  // Before the faults are ready, or once exit has begun, calls are passed on without being
  // counted.
  if (faults == nullptr || !faults->Active || g_exiting.load(std::memory_order_relaxed)) return 0;
  for (int index = 0; index < faults->Count; ++index) {
    Fault& fault = faults->List[index];
    if (fault.On != service || !Matches(fault, path, other, size)) continue;
    // Uses counts only matching uses, so N means the N-th match, not the N-th call. For example,
    // "read:3+:EIO" passes matches 1 and 2 and fails the third and every later one; without '+'
    // only the third fails.
    const unsigned long use = fault.Uses.fetch_add(1) + 1;
    if (use == fault.From || (fault.Onwards && use > fault.From)) {
      Record(fault, use);
      // The first fault in list order that fires decides the use. Faults after it for the same
      // service are not counted for this use.
      return fault.Error;
    }
  }
  return 0;
}

// The file behind a descriptor, for filters; empty when it cannot be told.
struct FdPath {
  // readlink writes no terminator and returns -1 on failure. The text is cut to 511 bytes, and an
  // error leaves it empty, which no non-empty filter matches.
  explicit FdPath(int fd) {
    char link[40];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, Text, sizeof(Text) - 1);
    Text[length > 0 ? length : 0] = '\0';
  }
  char Text[512];
};

// True when some fault on this service has a filter. Only then is the path behind a descriptor
// looked up.
bool AnyFilter(Service service) {
  const Faults* faults = Current();
  if (faults == nullptr || !faults->Active) return false;
  for (int index = 0; index < faults->Count; ++index) {
    if (faults->List[index].On == service && faults->List[index].Filter[0] != '\0') return true;
  }
  return false;
}

// Skips the /proc lookup when no filter needs it, so an unfiltered fault costs no readlink per
// call.
int DescriptorFailure(Service service, int fd) {
  const Faults* faults = Current();
  if (faults == nullptr || !faults->Active) return 0;
  if (!AnyFilter(service)) return Failure(service);
  const FdPath path(fd);
  return Failure(service, path.Text);
}

// Every open: the services it belongs to, in order; the first that fails wins.
int OpenFailure(const char* path, int flags) {
  int error = Failure(kOpen, path);
  // O_TMPFILE includes O_DIRECTORY's bit, so it is tested as a whole mask, and a plain directory
  // open is no tmpfile use. An O_TMPFILE open is never counted as create. An open already failed
  // as "open" is counted in neither of the later services.
  if (error == 0 && (flags & O_TMPFILE) == O_TMPFILE) error = Failure(kTmpfile, path);
  if (error == 0 && (flags & O_CREAT) != 0 && (flags & O_TMPFILE) != O_TMPFILE) {
    error = Failure(kCreate, path);
  }
  return error;
}

// open reads a mode argument only with O_CREAT or O_TMPFILE. The wrappers fetch it only then, and
// otherwise pass 0, which the real call ignores.
bool NeedsMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Sets errno and returns the call's own failure value, as the real call does when it fails.
template <typename Result>
Result Fail(int error, Result result) {
  errno = error;
  return result;
}

}  // namespace

extern "C" {

// The mode is fetched before the fault check, so a call that is passed on gets the caller's mode
// unchanged.
#define VORTANIX_OPEN(name)                                                 \
  int __wrap_##name(const char* path, int flags, ...) {                     \
    mode_t mode = 0;                                                        \
    if (NeedsMode(flags)) {                                                 \
      va_list arguments;                                                    \
      va_start(arguments, flags);                                           \
      mode = static_cast<mode_t>(va_arg(arguments, int));                   \
      va_end(arguments);                                                    \
    }                                                                       \
    if (const int error = OpenFailure(path, flags)) return Fail(error, -1); \
    return __real_##name(path, flags, mode);                                \
  }
// va_start initialises the list inside the macros, which the analyzer loses
// (here and at each use below).
// NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
VORTANIX_OPEN(open)
// NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
VORTANIX_OPEN(open64)
#undef VORTANIX_OPEN

#define VORTANIX_OPENAT(name)                                               \
  int __wrap_##name(int dir, const char* path, int flags, ...) {            \
    mode_t mode = 0;                                                        \
    if (NeedsMode(flags)) {                                                 \
      va_list arguments;                                                    \
      va_start(arguments, flags);                                           \
      mode = static_cast<mode_t>(va_arg(arguments, int));                   \
      va_end(arguments);                                                    \
    }                                                                       \
    if (const int error = OpenFailure(path, flags)) return Fail(error, -1); \
    return __real_##name(dir, path, flags, mode);                           \
  }
// NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
VORTANIX_OPENAT(openat)
// NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
VORTANIX_OPENAT(openat64)
#undef VORTANIX_OPENAT

int __wrap___open_2(const char* path, int flags) {
  // Counted and filtered by path like the variadic opens; no mode is read.
  if (const int error = OpenFailure(path, flags)) return Fail(error, -1);
  return __real___open_2(path, flags);
}
int __wrap___open64_2(const char* path, int flags) {
  if (const int error = OpenFailure(path, flags)) return Fail(error, -1);
  return __real___open64_2(path, flags);
}
int __wrap___openat_2(int dir, const char* path, int flags) {
  if (const int error = OpenFailure(path, flags)) return Fail(error, -1);
  return __real___openat_2(dir, path, flags);
}
int __wrap___openat64_2(int dir, const char* path, int flags) {
  if (const int error = OpenFailure(path, flags)) return Fail(error, -1);
  return __real___openat64_2(dir, path, flags);
}

// Reads and writes are filtered by the file behind the descriptor, so a filter can single out one
// file whichever descriptor it was opened on.
ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  if (const int error = DescriptorFailure(kRead, fd)) return Fail<ssize_t>(error, -1);
  return __real_read(fd, buffer, count);
}
ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  if (const int error = DescriptorFailure(kRead, fd)) return Fail<ssize_t>(error, -1);
  return __real_pread(fd, buffer, count, offset);
}
ssize_t __wrap_pread64(int fd, void* buffer, size_t count, off_t offset) {
  if (const int error = DescriptorFailure(kRead, fd)) return Fail<ssize_t>(error, -1);
  return __real_pread64(fd, buffer, count, offset);
}
ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (const int error = DescriptorFailure(kWrite, fd)) return Fail<ssize_t>(error, -1);
  return __real_write(fd, buffer, count);
}
ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (const int error = DescriptorFailure(kWrite, fd)) return Fail<ssize_t>(error, -1);
  return __real_pwrite(fd, buffer, count, offset);
}
ssize_t __wrap_pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  if (const int error = DescriptorFailure(kWrite, fd)) return Fail<ssize_t>(error, -1);
  return __real_pwrite64(fd, buffer, count, offset);
}

int __wrap_stat(const char* path, struct stat* info) {
  if (const int error = Failure(kStat, path)) return Fail(error, -1);
  return __real_stat(path, info);
}
int __wrap_lstat(const char* path, struct stat* info) {
  if (const int error = Failure(kStat, path)) return Fail(error, -1);
  return __real_lstat(path, info);
}
int __wrap_stat64(const char* path, struct stat* info) {
  if (const int error = Failure(kStat, path)) return Fail(error, -1);
  return __real_stat64(path, info);
}
int __wrap_lstat64(const char* path, struct stat* info) {
  if (const int error = Failure(kStat, path)) return Fail(error, -1);
  return __real_lstat64(path, info);
}
int __wrap_fstat(int fd, struct stat* info) {
  if (const int error = DescriptorFailure(kStat, fd)) return Fail(error, -1);
  return __real_fstat(fd, info);
}
int __wrap_fstat64(int fd, struct stat* info) {
  if (const int error = DescriptorFailure(kStat, fd)) return Fail(error, -1);
  return __real_fstat64(fd, info);
}
// The filter sees the path as passed. For fstatat that is the name relative to `dir`, so a filter
// has to match that text, not the full path.
int __wrap_fstatat(int dir, const char* path, struct stat* info, int flags) {
  if (const int error = Failure(kStat, path)) return Fail(error, -1);
  return __real_fstatat(dir, path, info, flags);
}
int __wrap_fstatat64(int dir, const char* path, struct stat* info, int flags) {
  if (const int error = Failure(kStat, path)) return Fail(error, -1);
  return __real_fstatat64(dir, path, info, flags);
}

// Both names are offered to the filter, so a fault aimed at either end of a link or rename fires.
int __wrap_link(const char* from, const char* to) {
  if (const int error = Failure(kLink, from, to)) return Fail(error, -1);
  return __real_link(from, to);
}
int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (const int error = Failure(kLink, from, to)) return Fail(error, -1);
  return __real_linkat(from_dir, from, to_dir, to, flags);
}
int __wrap_rename(const char* from, const char* to) {
  if (const int error = Failure(kRename, from, to)) return Fail(error, -1);
  return __real_rename(from, to);
}
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (const int error = Failure(kRename, from, to)) return Fail(error, -1);
  return __real_renameat(from_dir, from, to_dir, to);
}
int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (const int error = Failure(kRename, from, to)) return Fail(error, -1);
  return __real_renameat2(from_dir, from, to_dir, to, flags);
}
int __wrap_unlink(const char* path) {
  if (const int error = Failure(kUnlink, path)) return Fail(error, -1);
  return __real_unlink(path);
}
int __wrap_unlinkat(int dir, const char* path, int flags) {
  if (const int error = Failure(kUnlink, path)) return Fail(error, -1);
  return __real_unlinkat(dir, path, flags);
}
int __wrap_mkdir(const char* path, mode_t mode) {
  if (const int error = Failure(kMkdir, path)) return Fail(error, -1);
  return __real_mkdir(path, mode);
}
int __wrap_mkdirat(int dir, const char* path, mode_t mode) {
  if (const int error = Failure(kMkdir, path)) return Fail(error, -1);
  return __real_mkdirat(dir, path, mode);
}

int __wrap_fsync(int fd) {
  if (const int error = DescriptorFailure(kFsync, fd)) return Fail(error, -1);
  return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
  if (const int error = DescriptorFailure(kFsync, fd)) return Fail(error, -1);
  return __real_fdatasync(fd);
}
int __wrap_ftruncate(int fd, off_t length) {
  if (const int error = DescriptorFailure(kFtruncate, fd)) return Fail(error, -1);
  return __real_ftruncate(fd, length);
}
int __wrap_ftruncate64(int fd, off_t length) {
  if (const int error = DescriptorFailure(kFtruncate, fd)) return Fail(error, -1);
  return __real_ftruncate64(fd, length);
}
int __wrap_flock(int fd, int operation) {
  if (const int error = DescriptorFailure(kFlock, fd)) return Fail(error, -1);
  return __real_flock(fd, operation);
}
// As Linux does for a close that reports a deferred write error: the
// descriptor is gone either way.
int __wrap_close(int fd) {
  const int error = DescriptorFailure(kClose, fd);
  const int result = __real_close(fd);
  return error != 0 ? Fail(error, -1) : result;
}

DIR* __wrap_opendir(const char* path) {
  if (const int error = Failure(kOpendir, path)) return Fail<DIR*>(error, nullptr);
  return __real_opendir(path);
}
DIR* __wrap_fdopendir(int fd) {
  if (const int error = DescriptorFailure(kOpendir, fd)) return Fail<DIR*>(error, nullptr);
  return __real_fdopendir(fd);
}
// The stream's descriptor gives the filter the directory's path. A failure returns nullptr with
// errno set, which a caller that checks errno reads as an error rather than as the end of the
// listing.
struct dirent* __wrap_readdir(DIR* directory) {
  if (const int error = DescriptorFailure(kReaddir, ::dirfd(directory))) {
    return Fail<struct dirent*>(error, nullptr);
  }
  return __real_readdir(directory);
}
struct dirent64* __wrap_readdir64(DIR* directory) {
  if (const int error = DescriptorFailure(kReaddir, ::dirfd(directory))) {
    return Fail<struct dirent64*>(error, nullptr);
  }
  return __real_readdir64(directory);
}

// Each allocation path reports failure its own way. The malloc family returns nullptr and sets
// errno. posix_memalign and pthread_create return the error number. Anonymous mmap returns
// MAP_FAILED. operator new throws std::bad_alloc.
void* __wrap_malloc(size_t size) {
  if (const int error = Failure(kAlloc, nullptr, nullptr, size)) return Fail<void*>(error, nullptr);
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  // calloc is judged by the product of count and size.
  if (const int error = Failure(kAlloc, nullptr, nullptr, count * size)) {
    return Fail<void*>(error, nullptr);
  }
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  if (const int error = Failure(kAlloc, nullptr, nullptr, size)) return Fail<void*>(error, nullptr);
  return __real_realloc(block, size);
}
void* __wrap_aligned_alloc(size_t alignment, size_t size) {
  if (const int error = Failure(kAlloc, nullptr, nullptr, size)) return Fail<void*>(error, nullptr);
  return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
  // posix_memalign reports its error as the return value and leaves errno alone.
  if (const int error = Failure(kAlloc, nullptr, nullptr, size)) return error;
  return __real_posix_memalign(block, alignment, size);
}
void* __wrap_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  // Only anonymous maps count as memory requests; maps of files pass through uncounted.
  if ((flags & MAP_ANONYMOUS) != 0) {
    if (const int error = Failure(kAlloc, nullptr, nullptr, length)) {
      return Fail<void*>(error, MAP_FAILED);
    }
  }
  return __real_mmap(address, length, protection, flags, fd, offset);
}
void* __wrap_mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if ((flags & MAP_ANONYMOUS) != 0) {
    if (const int error = Failure(kAlloc, nullptr, nullptr, length)) {
      return Fail<void*>(error, MAP_FAILED);
    }
  }
  return __real_mmap64(address, length, protection, flags, fd, offset);
}
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*start)(void*), void* argument) {
  // pthread_create returns its error number, so errno is not set here.
  if (const int error = Failure(kThread)) return error;
  return __real_pthread_create(thread, attributes, start, argument);
}

// operator new reports failure only by throwing, so these wrappers throw and set no errno.
void* __wrap__Znwm(size_t size) {
  if (Failure(kAlloc, nullptr, nullptr, size) != 0) throw std::bad_alloc();
  return __real__Znwm(size);
}
void* __wrap__Znam(size_t size) {
  if (Failure(kAlloc, nullptr, nullptr, size) != 0) throw std::bad_alloc();
  return __real__Znam(size);
}
void* __wrap__ZnwmSt11align_val_t(size_t size, std::align_val_t alignment) {
  if (Failure(kAlloc, nullptr, nullptr, size) != 0) throw std::bad_alloc();
  return __real__ZnwmSt11align_val_t(size, alignment);
}
void* __wrap__ZnamSt11align_val_t(size_t size, std::align_val_t alignment) {
  if (Failure(kAlloc, nullptr, nullptr, size) != 0) throw std::bad_alloc();
  return __real__ZnamSt11align_val_t(size, alignment);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
