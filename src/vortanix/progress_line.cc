/*
 * Lays out the progress line by trying tails from the richest to the barest and taking the first
 * one that leaves room for the tool prefix, the ": " separator and a usable name. Names are cut in
 * their middle so that their endings stay visible. ByteAmount and Duration format the figures, and
 * Percent rounds down.
 */
#include "vortanix/progress_line.h"

#include <cmath>
#include <cstdio>

#include "vortanix/cli_options.h"
#include "vortanix/name_text.h"
#include "vortanix/terminal_text.h"

namespace vortanix {
namespace {

// A name shorter than this is not worth showing shortened.
constexpr unsigned kShortestName = 8;
constexpr std::string_view kEllipsis = "...";

// `name` within `columns`, shortened in its middle, where the end of a file
// name tells most.
std::string Shortened(const std::string& name, unsigned columns) {
  if (DisplayWidth(name) <= columns) return name;
  const auto ellipsis = static_cast<unsigned>(kEllipsis.size());
  // Where there is no room beyond the ellipsis, only the start of the name is shown.
  if (columns <= ellipsis) return std::string(HeadWithin(name, columns));
  const unsigned room = columns - ellipsis;
  // The tail gets the larger half. For columns 20, room is 17: the tail takes up to 9 columns and
  // the head takes what the tail left, here 8, for 8 + 3 + 9 = 20.
  const std::string_view tail = TailWithin(name, (room + 1) / 2);
  const std::string_view head = HeadWithin(name, room - DisplayWidth(tail));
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

std::string ByteAmount(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  // The loop stops at TiB, which keeps the index in range, so larger amounts show as many TiB.
  while (bytes >= 1024.0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof(text), "%.0f B", bytes);
  } else {
    // From 99.95 on, %.1f would print 100.0 or more, so the amount is shown whole. For example,
    // 1536 bytes gives "1.5 KiB" and 150 MiB gives "150 MiB".
    std::snprintf(text, sizeof(text), bytes < 99.95 ? "%.1f %s" : "%.0f %s", bytes, kUnits[unit]);
  }
  return text;
}

std::string Duration(double seconds) {
  // A negative time counts as zero, and fractions round up, so 0.2 seconds left shows as "0:01"
  // rather than "0:00".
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
  // Because columns 0 returned above, this subtraction cannot wrap around.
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
    // The 2 is the ": " between the name and the tail.
    const unsigned fixed = DisplayWidth(tool) + 2 + DisplayWidth(tail);
    if (fixed >= room) continue;
    const unsigned for_name = room - fixed;
    // A tail that leaves fewer than 8 columns is skipped unless the whole name fits in them. With
    // 5 columns free, "a.txt" is shown in full, but a longer name moves on to a barer tail.
    if (for_name < kShortestName && for_name < DisplayWidth(subject)) continue;
    std::string line = tool;
    line += Shortened(subject, for_name);
    line += ": ";
    line += tail;
    return line;
  }
  // Once no tail leaves room for a name, the name and its separator are dropped.
  if (DisplayWidth(tool) + DisplayWidth(percent) <= room) return tool + percent;
  if (DisplayWidth(percent) <= room) return percent;
  return {};
}

}  // namespace vortanix
