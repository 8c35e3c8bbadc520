// The error objects of the library and the tools. Every failure travels as
// one of these, carrying its kind (the public ErrorKind) and the final text
// that the user sees; nothing on the way adds to the text, so the message is
// formatted where the failure is found. Code that must tell failures apart
// asks for the kind; the classes below are the places that fix each text.
#ifndef VORTANIX_COMMON_ERRORS_H_
#define VORTANIX_COMMON_ERRORS_H_

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "vortanix/vortanix.h"

namespace vortanix {

// Root of the family that the driver's one handler catches.
class Exception : public std::exception {
 public:
  Exception(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  // A failure of no kind of its own, such as a broken internal check.
  explicit Exception(std::string message) : Exception(ErrorKind::kInternal, std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  ErrorKind Kind() const noexcept { return kind_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  ErrorKind kind_;
  std::string message_;
};

// The word that `vortanix -l` shows in its outcome column for a stream that
// failed so: "corrupt", "too-large", "out-of-memory", "not-vortanix", and one
// word alike for every other kind.
std::string_view FailureWord(ErrorKind kind);

// A read of a stream or of a file found fewer bytes than asked for.
class EReadError : public Exception {
 public:
  EReadError();
};

// The compressed stream is damaged: it ends before its tokens do, or a match
// reaches before the output's start. Its text is the read error's, which is
// how vortanix-dec has always shown it.
class ECorruptStream : public Exception {
 public:
  ECorruptStream();
};

// A write to a stream or to the output file stored nothing more.
class EWriteError : public Exception {
 public:
  EWriteError();
};

// The input file could not be opened. `absolute_path` is the path resolved
// against the current directory, `system_text` the system's words for why.
class EFOpenError : public Exception {
 public:
  EFOpenError(std::string_view absolute_path, std::string_view system_text);
};

// The output file could not be created.
class EFCreateError : public Exception {
 public:
  EFCreateError(std::string_view absolute_path, std::string_view system_text);
};

// Memory ran out while a stream grew. With `needed_bytes`, the text also
// says what the work needed at its peak: "メモリが足りません (needed about
// 192 MiB)", rounded up to whole MiB; vortanix-dec's text has no amount.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
  explicit EOutOfMemory(uint64_t needed_bytes);
};

// The rejection line of vortanix-dec, for a file that is shorter than 48
// bytes or has no magic at 0 or 32.
inline constexpr std::string_view kRejection = "Input file is not a valid Vortanix file!";

// A file that is not a Vortanix file, where a caller reports it as a failure;
// the message is the rejection line.
class ENotVortanix : public Exception {
 public:
  ENotVortanix() : Exception(ErrorKind::kNotVortanix, std::string(kRejection)) {}
};

// A stream would grow beyond its largest size.
class EStreamError : public Exception {
 public:
  EStreamError();
};

// A console read or write was refused. `code` is one of the tool's I/O codes
// (2 file not found, 3 bad name, 4 too many open files, 5 access denied,
// 100 read past end, 101 disk full, 106 not a number); any other code is
// shown as a number.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code);

  // A system error number that has no I/O code of its own: always shown as a
  // number, even where it equals one of the codes above.
  static EInOutError Unlisted(int error_number);

 private:
  explicit EInOutError(std::string message) : Exception(ErrorKind::kConsole, std::move(message)) {}
};

}  // namespace vortanix

#endif  // VORTANIX_COMMON_ERRORS_H_
