// Removing a name: an input that --rm lets go once its output is safe.
#ifndef VORTANIX_PLATFORM_FILE_REMOVAL_H_
#define VORTANIX_PLATFORM_FILE_REMOVAL_H_

#include <string>
#include <string_view>
#include <utility>

#include "common/errors.h"

namespace vortanix {

class HeldDirectory;

// Why a name could not be removed: the message is the system's words.
class ERemoveError : public Exception {
 public:
  explicit ERemoveError(std::string message) : Exception(ErrorKind::kRemove, std::move(message)) {}
};

// Removes the name `path`. Throws ERemoveError.
void RemoveFile(std::string_view path);
// Removes the entry `name` of `directory` (never a directory). Throws
// ERemoveError.
void RemoveIn(const HeldDirectory& directory, const std::string& name);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_FILE_REMOVAL_H_
