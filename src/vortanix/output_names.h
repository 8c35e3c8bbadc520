// Output names of the `vortanix` tool, in the manner of gzip: compressing
// appends ".vtx"; decoding removes it, and a name without it gets ".out"
// instead, so that the output never lands on the input.
#ifndef VORTANIX_VORTANIX_OUTPUT_NAMES_H_
#define VORTANIX_VORTANIX_OUTPUT_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace vortanix {

inline constexpr std::string_view kCompressedSuffix = ".vtx";
inline constexpr std::string_view kDecodedSuffix = ".out";

// True when the file name part of `path` ends in ".vtx" and has something
// before it.
bool HasCompressedSuffix(std::string_view path);

// `path` + ".vtx".
std::string CompressedName(std::string_view path);

// `path` without ".vtx" when it has that suffix, else `path` + ".out".
std::string DecodedName(std::string_view path);

// The output of the stream at `offset` inside the file `path`:
// `path` + "." + the offset in decimal.
std::string StreamOutputName(std::string_view path, uint64_t offset);

// A path that may not be placed below an output directory.
class EPathRefused : public Exception {
 public:
  explicit EPathRefused(std::string message) : Exception(ErrorKind::kUsage, std::move(message)) {}
};

// `path` below `directory`, as --output-dir places outputs: a leading "/" is
// dropped, so that an absolute input lands inside too. Throws EPathRefused for
// a path with a ".." component, which could climb out of `directory`.
std::string UnderDirectory(std::string_view directory, std::string_view path);

// The directory part of `path` (without the last "/"), or "" for a bare name.
std::string_view ParentOf(std::string_view path);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_OUTPUT_NAMES_H_
