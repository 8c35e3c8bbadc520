/*
 * Splits paths by scanning back for the last separator byte; the extension found that way feeds
 * both PathWithoutExtension and DeriveOutputName.
 */
#include "vortanix_dec/path_rules.h"

namespace vortanix {
namespace {

constexpr std::string_view kSeparators = "/\\:";
constexpr std::string_view kExtensionStops = "./\\:";

}  // namespace

std::string_view FileNamePart(std::string_view path) {
  const size_t last = path.find_last_of(kSeparators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string_view ExtensionPart(std::string_view path) {
  const size_t stop = path.find_last_of(kExtensionStops);
  // For "a/b.txt" the last stop is ".", giving ".txt" and the output name "a/b_dec.txt"; for
  // "d.x/f" it is "/", so there is no extension.
  if (stop == std::string_view::npos || path[stop] != '.') return {};
  return path.substr(stop);
}

std::string_view PathWithoutExtension(std::string_view path) {
  return path.substr(0, path.size() - ExtensionPart(path).size());
}

std::string DeriveOutputName(std::string_view path) {
  std::string result(PathWithoutExtension(path));
  result += "_dec";
  result += ExtensionPart(path);
  return result;
}

}  // namespace vortanix
