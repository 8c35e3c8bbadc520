// The public library's error kinds against the decoder's endings, for the
// targets that hold vortanix/vortanix.h to the step-by-step decoder. KindFor
// is the targets' own statement of which ending is which kind, kept apart
// from the library's on purpose: an independent oracle, not a copy.
#ifndef VORTANIX_FUZZ_PUBLIC_ERRORS_H_
#define VORTANIX_FUZZ_PUBLIC_ERRORS_H_

#include <optional>

#include "common/errors.h"
#include "decode_record.h"
#include "vortanix/vortanix.h"

namespace vortanix::fuzz {

// The kind's name in a failed check's message.
inline const char* KindName(ErrorKind kind) {
  // The library's words are NUL-terminated literals.
  return FailureWord(kind).data();
}

// The kind that the library throws for a decode that ends so; nothing for
// the endings that are no failure.
inline std::optional<ErrorKind> KindFor(Ending ending) {
  switch (ending) {
    case Ending::kNotVortanix:
      return ErrorKind::kNotVortanix;
    case Ending::kCorrupt:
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
