/*
 * Builds message text: a relative path joined as text to getcwd, and errno words trimmed at their
 * end.
 */
#include "platform/path_text.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace vortanix {

std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  char cwd[PATH_MAX];
  // Without a current directory, the path is shown as given, still relative.
  if (::getcwd(cwd, sizeof(cwd)) == nullptr) return std::string(path);
  std::string result(cwd);
  // getcwd of the root already ends in a slash, so none is added.
  if (result.back() != '/') result += '/';
  result += path;
  return result;
}

std::string SystemErrorText(int error_number) {
  // The GNU strerror_r: safe on the worker threads of vortanix.
  char buffer[256];
  std::string text = ::strerror_r(error_number, buffer, sizeof(buffer));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                           text.back() == '\t' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace vortanix
