/*
 * Measures what a batch can use. AvailableMemory reads /proc/meminfo whole and passes the text to
 * MemAvailableOf, which finds the MemAvailable line and turns its kibibytes into bytes.
 * RegularFileSize stats one input on its own, with links followed.
 */
#include "platform/batch_resources.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace vortanix {

std::optional<uint64_t> AvailableMemory() {
  std::ifstream file("/proc/meminfo");
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return MemAvailableOf(text);
}

std::optional<uint64_t> MemAvailableOf(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  for (size_t line = 0; line < meminfo.size();) {
    // The last line may have no newline. Then find gives npos, which is clamped to the text's end,
    // so `line` passes the end and the loop stops.
    const size_t end = std::min(meminfo.find('\n', line), meminfo.size());
    std::string_view text = meminfo.substr(line, end - line);
    line = end + 1;
    if (!text.starts_with(kKey)) continue;
    text.remove_prefix(kKey.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    uint64_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // No digits, or a number too large for 64 bits, makes the line unreadable rather than zero.
    if (error != std::errc() || rest == text.data()) return std::nullopt;
    // The kernel writes it in kibibytes, as "kB".
    const std::string_view unit(rest, static_cast<size_t>(text.data() + text.size() - rest));
    if (unit != " kB") return std::nullopt;
    // For example, "MemAvailable:  8000000 kB" gives 8192000000 bytes. A value above UINT64_MAX /
    // 1024 would wrap when scaled, so it counts as unreadable.
    if (value > UINT64_MAX / 1024) return std::nullopt;
    return value * 1024;
  }
  return std::nullopt;
}

std::optional<uint64_t> RegularFileSize(std::string_view path_view) {
  const std::string path(path_view);
  struct stat info;
  // A negative size is refused here, before the cast to unsigned.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace vortanix
