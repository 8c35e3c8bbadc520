#include "vortanix/progress_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "vortanix/cli_options.h"
#include "vortanix/name_text.h"

namespace vortanix {
namespace {

// A name shorter than this is not worth showing shortened.
constexpr unsigned kShortestName = 8;
constexpr std::string_view kEllipsis = "...";

// One UTF-8 character of `text` at `at`: its code point (U+FFFD for a
// malformed byte) and its length in bytes.
struct Character {
  uint32_t CodePoint;
  size_t Length;
};

Character Decode(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  uint32_t code = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    code = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0x80) {
    return {0xFFFD, 1};
  }
  if (length > 1 && lead >= 0xF8) return {0xFFFD, 1};
  if (at + length > text.size()) return {0xFFFD, 1};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

unsigned ColumnsOf(uint32_t code) {
  if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F)) return 0;
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                    (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                    (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The first characters of `text` that fit `columns`.
std::string_view Head(std::string_view text, unsigned columns) {
  size_t at = 0;
  unsigned used = 0;
  while (at < text.size()) {
    const Character c = Decode(text, at);
    if (used + ColumnsOf(c.CodePoint) > columns) break;
    used += ColumnsOf(c.CodePoint);
    at += c.Length;
  }
  return text.substr(0, at);
}

// The last characters of `text` that fit `columns`.
std::string_view Tail(std::string_view text, unsigned columns) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size(); at += Decode(text, at).Length) starts.push_back(at);
  unsigned used = 0;
  size_t from = text.size();
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const unsigned width = ColumnsOf(Decode(text, *it).CodePoint);
    if (used + width > columns) break;
    used += width;
    from = *it;
  }
  return text.substr(from);
}

// `name` within `columns`, shortened in its middle, where the end of a file
// name tells most.
std::string Shortened(const std::string& name, unsigned columns) {
  if (DisplayWidth(name) <= columns) return name;
  const auto ellipsis = static_cast<unsigned>(kEllipsis.size());
  if (columns <= ellipsis) return std::string(Head(name, columns));
  const unsigned room = columns - ellipsis;
  const std::string_view tail = Tail(name, (room + 1) / 2);
  const std::string_view head = Head(name, room - DisplayWidth(tail));
  return std::string(head) + std::string(kEllipsis) + std::string(tail);
}

std::string Percent(const ProgressFigures& figures) {
  const double fraction =
      figures.Total == 0 ? 0.0
                         : static_cast<double>(figures.Done) / static_cast<double>(figures.Total);
  // Rounded down, so that 100% means done.
  return std::to_string(static_cast<unsigned>(std::floor(fraction * 100.0))) + "%";
}

}  // namespace

unsigned DisplayWidth(std::string_view text) {
  unsigned width = 0;
  for (size_t at = 0; at < text.size();) {
    const Character c = Decode(text, at);
    width += ColumnsOf(c.CodePoint);
    at += c.Length;
  }
  return width;
}

std::string ByteAmount(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  while (bytes >= 1024.0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof(text), "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof(text), bytes < 99.95 ? "%.1f %s" : "%.0f %s", bytes, kUnits[unit]);
  }
  return text;
}

std::string Duration(double seconds) {
  const auto whole = static_cast<unsigned long long>(seconds < 0 ? 0 : std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof(text), "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof(text), "%llu:%02llu", whole / 60, whole % 60);
  }
  return text;
}

std::string FormatProgressLine(const ProgressFigures& figures, unsigned columns) {
  if (columns == 0) return {};
  const unsigned room = columns - 1;
  std::string percent = Percent(figures);
  const std::string counts = ByteAmount(static_cast<double>(figures.Done)) + " of " +
                             ByteAmount(static_cast<double>(figures.Total)) + " (" + percent + ")";
  const std::string rate = figures.Rate ? ByteAmount(*figures.Rate) + "/s" : "";
  const std::string left = figures.SecondsLeft ? Duration(*figures.SecondsLeft) + " left" : "";
  const auto join = [](std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
      if (part.empty()) continue;
      if (!text.empty()) text += ", ";
      text += part;
    }
    return text;
  };
  // From the richest layout to the barest.
  const std::string tails[] = {join({counts, rate, left}), join({counts, left}),
                               join({percent, left}), percent};
  const std::string tool = std::string(kToolName) + ": ";
  const std::string subject = NameText(figures.Subject);
  for (const std::string& tail : tails) {
    const unsigned fixed = DisplayWidth(tool) + 2 + DisplayWidth(tail);
    if (fixed >= room) continue;
    const unsigned for_name = room - fixed;
    if (for_name < kShortestName && for_name < DisplayWidth(subject)) continue;
    std::string line = tool;
    line += Shortened(subject, for_name);
    line += ": ";
    line += tail;
    return line;
  }
  if (DisplayWidth(tool) + DisplayWidth(percent) <= room) return tool + percent;
  if (DisplayWidth(percent) <= room) return percent;
  return {};
}

}  // namespace vortanix
