// Output names of the `vortanix` tool, in the manner of gzip: compressing
// appends ".vtx"; decoding removes it, and a name without it gets ".out"
// instead, so that the output never lands on the input.
#ifndef VORTANIX_VORTANIX_OUTPUT_NAMES_H_
#define VORTANIX_VORTANIX_OUTPUT_NAMES_H_

#include <string>
#include <string_view>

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

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_OUTPUT_NAMES_H_
