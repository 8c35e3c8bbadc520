// The public library's error kinds against the decoder's endings, for the
// targets that hold vortanix/vortanix.h to the step-by-step decoder.
#ifndef VORTANIX_FUZZ_PUBLIC_ERRORS_H_
#define VORTANIX_FUZZ_PUBLIC_ERRORS_H_

#include <optional>

#include "decode_record.h"
#include "vortanix/vortanix.h"

namespace vortanix::fuzz {

inline const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotVortanix:
      return "kNotVortanix";
    case ErrorKind::kCorrupt:
      return "kCorrupt";
    case ErrorKind::kTooLarge:
      return "kTooLarge";
    case ErrorKind::kRefused:
      return "kRefused";
    case ErrorKind::kOutOfMemory:
      return "kOutOfMemory";
    case ErrorKind::kInternal:
      return "kInternal";
  }
  return "?";
}

// The kind that the library throws for a decode that ends so; nothing for
// the endings that are no failure.
inline std::optional<ErrorKind> KindFor(Ending ending) {
  switch (ending) {
    case Ending::kNotVortanix:
      return ErrorKind::kNotVortanix;
    case Ending::kReadError:
      return ErrorKind::kCorrupt;
    case Ending::kStreamError:
      return ErrorKind::kTooLarge;
    case Ending::kOutOfMemory:
      return ErrorKind::kOutOfMemory;
    default:
      return std::nullopt;
  }
}

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_PUBLIC_ERRORS_H_
