// The text that file messages show: a path made absolute and the system's
// words for a failure. Only for messages: nothing here touches the disk.
#ifndef VORTANIX_PLATFORM_PATH_TEXT_H_
#define VORTANIX_PLATFORM_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace vortanix {

// `path` as an absolute path: joined as text to the current directory when it
// is relative. Never resolved on disk, since it mostly names a missing file.
std::string AbsolutePath(std::string_view path);

// The system's words for an errno value, without trailing blanks, line breaks
// and ".".
std::string SystemErrorText(int error_number);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_PATH_TEXT_H_
