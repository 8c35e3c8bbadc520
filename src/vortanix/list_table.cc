#include "vortanix/list_table.h"

#include <algorithm>
#include <cstdio>

#include "vortanix/name_text.h"

namespace vortanix {
namespace {

constexpr std::array<std::string_view, 9> kHeadings = {"offset",     "decompressed", "widths",
                                                       "compressed", "ratio",        "extent",
                                                       "after",      "outcome",      "name"};
// Text columns are set flush left, numbers flush right.
constexpr std::array<bool, 9> kFlushLeft = {false, false, true, false, false,
                                            false, false, true, true};

std::string Ratio(uint64_t compressed, uint64_t decompressed) {
  if (decompressed == 0) return "---";
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f",
                static_cast<double>(compressed) / static_cast<double>(decompressed));
  return text;
}

}  // namespace

void ListTable::AddFile(const std::vector<ListedStream>& rows, std::string_view name) {
  if (rows.empty()) return;
  ++files_;
  for (const ListedStream& row : rows) {
    Cells cells;
    cells[0] = std::to_string(row.Offset);
    if (row.Header) {
      cells[1] = std::to_string(row.Header->DecompressedSize);
      cells[2] =
          std::to_string(row.Header->DistanceBits) + "/" + std::to_string(row.Header->LengthBits);
      cells[4] = Ratio(row.Compressed, row.Header->DecompressedSize);
      decompressed_ += row.Header->DecompressedSize;
    } else {
      // Nothing of the header was read.
      for (const size_t c : {size_t{1}, size_t{2}, size_t{4}}) cells[c].push_back('-');
    }
    cells[3] = std::to_string(row.Compressed);
    cells[5] = std::to_string(row.Extent);
    cells[6] = std::to_string(row.After);
    cells[7] = row.Outcome;
    cells[8] = NameText(name);
    compressed_ += row.Compressed;
    rows_.push_back(std::move(cells));
  }
}

std::string ListTable::Render() const {
  std::vector<Cells> lines;
  lines.reserve(rows_.size() + 2);
  Cells heading;
  std::copy(kHeadings.begin(), kHeadings.end(), heading.begin());
  lines.push_back(heading);
  lines.insert(lines.end(), rows_.begin(), rows_.end());
  if (rows_.size() > 1) {
    Cells totals;
    totals[1] = std::to_string(decompressed_);
    totals[3] = std::to_string(compressed_);
    totals[4] = Ratio(compressed_, decompressed_);
    const std::string files = std::to_string(files_) + (files_ == 1 ? " file" : " files");
    totals[8] = rows_.size() == files_
                    ? "(totals of " + files + ")"
                    : "(totals of " + std::to_string(rows_.size()) + " streams in " + files + ")";
    lines.push_back(totals);
  }

  std::array<size_t, kColumns> widths{};
  for (const Cells& line : lines) {
    for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], line[c].size());
  }
  std::string text;
  for (const Cells& line : lines) {
    for (size_t c = 0; c < kColumns; ++c) {
      if (c > 0) text.append(2, ' ');
      const size_t pad = widths[c] - line[c].size();
      // The name is last: nothing to line up behind it.
      if (c + 1 == kColumns) {
        text.append(line[c]);
      } else if (kFlushLeft[c]) {
        text.append(line[c]).append(pad, ' ');
      } else {
        text.append(pad, ' ').append(line[c]);
      }
    }
    text.push_back('\n');
  }
  return text;
}

}  // namespace vortanix
