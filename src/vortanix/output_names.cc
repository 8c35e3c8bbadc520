#include "vortanix/output_names.h"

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

}  // namespace vortanix
