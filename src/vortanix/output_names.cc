/*
 * Builds the tool's output names: the compressed suffix is appended, the decoded name strips it or
 * appends another suffix, a stream output appends its decimal offset, and UnderDirectory joins a
 * path below a directory after checking each of its components.
 */
#include "vortanix/output_names.h"

#include <algorithm>

namespace vortanix {

bool HasCompressedSuffix(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // ".vtx" alone is a name, not a suffix: removing it would leave nothing.
  return name.size() > kCompressedSuffix.size() && name.ends_with(kCompressedSuffix);
}

std::string CompressedName(std::string_view path) {
  return std::string(path) + std::string(kCompressedSuffix);
}

std::string DecodedName(std::string_view path) {
  if (HasCompressedSuffix(path))
    return std::string(path.substr(0, path.size() - kCompressedSuffix.size()));
  return std::string(path) + std::string(kDecodedSuffix);
}

std::string StreamOutputName(std::string_view path, uint64_t offset) {
  return std::string(path) + "." + std::to_string(offset);
}

std::string UnderDirectory(std::string_view directory, std::string_view path) {
  // The loop also runs when start equals path.size(), so the final component is checked too. For
  // "a/..", the second pass takes the text from 2 to 4, which is "..", and throws.
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (path.substr(start, slash - start) == "..") {
      throw EPathRefused("a path with a '..' component is not placed below --output-dir");
    }
    start = slash + 1;
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string joined(directory);
  if (!joined.empty() && !joined.ends_with('/')) joined += '/';
  return joined + std::string(path);
}

std::string_view ParentOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  // A slash at 0, as in "/a", keeps "/" as the parent, since an empty result would mean a bare
  // name.
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace vortanix
