// Path rules of the command-line tool, worked on the characters of a path.
//
// "/", "\" and ":" end a file name; "." starts an extension. The extension is
// found by scanning from the end and stopping at the first ".", "/", "\" or
// ":"; only a "." found that way starts one. Paths are bytes and pass through
// unchanged.
#ifndef VORTANIX_VORTANIX_DEC_PATH_RULES_H_
#define VORTANIX_VORTANIX_DEC_PATH_RULES_H_

#include <string>
#include <string_view>

namespace vortanix {

// Everything after the last separator; the whole path when it has none.
std::string_view FileNamePart(std::string_view path);

// The "." that starts the extension and everything after it; empty when the
// path has no extension.
std::string_view ExtensionPart(std::string_view path);

// Everything before the extension; the whole path when it has none.
std::string_view PathWithoutExtension(std::string_view path);

// The output path beside the input: "_dec" put in front of the extension.
std::string DeriveOutputName(std::string_view path);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_DEC_PATH_RULES_H_
