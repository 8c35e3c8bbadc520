// What a tool asks about an output before it saves: whether a file is in the
// way of a save that must not replace one, and whether two paths name one
// file.
#ifndef VORTANIX_PLATFORM_OUTPUT_QUESTIONS_H_
#define VORTANIX_PLATFORM_OUTPUT_QUESTIONS_H_

#include <string>
#include <string_view>

#include "common/errors.h"

namespace vortanix {

// An output that SaveFile was told not to replace is in the way.
class EOutputExists : public Exception {
 public:
  explicit EOutputExists(std::string_view path);
};

// True when SaveFile with ExistingOutput::kRefuse would refuse `path`: a
// regular file, a symbolic link to one or a dangling symbolic link stands
// there.
bool OutputInTheWay(std::string_view path);
// The same for the entry `name` relative to the directory descriptor
// `directory` (AT_FDCWD for the current one).
bool OutputInTheWayAt(int directory, const std::string& name);

// True when both paths name one existing file.
bool SameFile(std::string_view a, std::string_view b);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_OUTPUT_QUESTIONS_H_
