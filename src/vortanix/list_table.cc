/*
 * Keeps the -l rows as compact records and renders them as an aligned table. AddRows turns each
 * ListedStream into a Row, stores its escaped name and outcome word once and points to them by
 * index, and adds to the running totals. AddFile feeds AddRows with file numbers of its own.
 * RenderTo builds each row's cells twice, first for the column widths and then for the padded text
 * it hands out in pieces, and Render joins those pieces.
 */
#include "vortanix/list_table.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "vortanix/name_text.h"

namespace vortanix {
namespace {

// The order here is the cell index that CellsOf and TotalsCells use: 0 is the offset and 8 is the
// name.
constexpr std::array<std::string_view, 9> kHeadings = {"offset",     "decompressed", "widths",
                                                       "compressed", "ratio",        "extent",
                                                       "after",      "outcome",      "name"};
// Text columns are set flush left, numbers flush right.
constexpr std::array<bool, 9> kFlushLeft = {false, false, true, false, false,
                                            false, false, true, true};

std::string Ratio(uint64_t compressed, uint64_t decompressed) {
  // Avoids dividing by zero. For example, 500 compressed of 1000 gives "0.500", while 0
  // decompressed shows "---".
  if (decompressed == 0) return "---";
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f",
                static_cast<double>(compressed) / static_cast<double>(decompressed));
  return text;
}

}  // namespace

// Counting down from the largest size_t gives consecutive AddFile calls distinct numbers, so each
// call opens a new file and name even when two names are alike.
void ListTable::AddFile(const std::vector<ListedStream>& rows, std::string_view name) {
  // Numbers of their own, apart from what AddRows is given.
  AddRows(std::numeric_limits<size_t>::max() - next_file_++, rows, name);
}

void ListTable::AddRows(size_t file, const std::vector<ListedStream>& rows, std::string_view name) {
  // An empty list opens no file, so such a file adds no name and is not counted in the totals.
  if (rows.empty()) return;
  // Only a change of number opens a new file: a number that comes back after another one is
  // counted and named again.
  if (last_file_ != file) {
    ++files_;
    last_file_ = file;
    names_.push_back(NameText(name));
  }
  for (const ListedStream& listed : rows) {
    Row row{};
    row.Offset = listed.Offset;
    row.Compressed = listed.Compressed;
    row.After = listed.After;
    row.Extent = listed.Extent;
    row.Name = static_cast<uint32_t>(names_.size() - 1);
    row.HasHeader = listed.Header.has_value();
    if (listed.Header) {
      row.Decompressed = listed.Header->DecompressedSize;
      row.DistanceBits = listed.Header->DistanceBits;
      row.LengthBits = listed.Header->LengthBits;
      // Rows without a header add nothing to the decompressed total, though their compressed size
      // is still added below.
      decompressed_ += listed.Header->DecompressedSize;
    }
    const auto known = std::find(outcomes_.begin(), outcomes_.end(), listed.Outcome);
    // Taken before the push, so a new word gets index size(), the place it is about to take.
    row.Outcome = static_cast<uint8_t>(known - outcomes_.begin());
    if (known == outcomes_.end()) {
      // A handful of words: a wrong one past 255 would be a fault here.
      if (outcomes_.size() > std::numeric_limits<uint8_t>::max())
        throw std::length_error("outcomes");
      outcomes_.push_back(listed.Outcome);
    }
    compressed_ += listed.Compressed;
    rows_.push_back(row);
  }
}

ListTable::Cells ListTable::CellsOf(const Row& row) const {
  Cells cells;
  cells[0] = std::to_string(row.Offset);
  if (row.HasHeader) {
    cells[1] = std::to_string(row.Decompressed);
    cells[2] = std::to_string(row.DistanceBits) + "/" + std::to_string(row.LengthBits);
    cells[4] = Ratio(row.Compressed, row.Decompressed);
  } else {
    // Nothing of the header was read.
    for (const size_t c : {size_t{1}, size_t{2}, size_t{4}}) cells[c].push_back('-');
  }
  cells[3] = std::to_string(row.Compressed);
  cells[5] = std::to_string(row.Extent);
  cells[6] = std::to_string(row.After);
  cells[7] = outcomes_[row.Outcome];
  cells[8] = names_[row.Name];
  return cells;
}

ListTable::Cells ListTable::TotalsCells() const {
  Cells totals;
  totals[1] = std::to_string(decompressed_);
  totals[3] = std::to_string(compressed_);
  totals[4] = Ratio(compressed_, decompressed_);
  const std::string files = std::to_string(files_) + (files_ == 1 ? " file" : " files");
  // When there are as many rows as files, each file has one row: "(totals of 2 files)". Otherwise
  // the label reads, for example, "(totals of 7 streams in 2 files)".
  totals[8] = rows_.size() == files_
                  ? "(totals of " + files + ")"
                  : "(totals of " + std::to_string(rows_.size()) + " streams in " + files + ")";
  return totals;
}

std::string ListTable::Render() const {
  std::string text;
  RenderTo([&](std::string_view piece) { text.append(piece); });
  return text;
}

void ListTable::RenderTo(const std::function<void(std::string_view piece)>& write) const {
  constexpr size_t kPiece = size_t{64} << 10;
  Cells heading;
  std::copy(kHeadings.begin(), kHeadings.end(), heading.begin());
  // A single row is its own total, so the totals row appears only from two rows on.
  const bool totals = rows_.size() > 1;
  const auto widen = [](std::array<size_t, kColumns>& widths, const Cells& line) {
    for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], line[c].size());
  };
  // Two passes over the records: the widths, then the text.
  std::array<size_t, kColumns> widths{};
  // The headings count too, so no column is narrower than its heading.
  widen(widths, heading);
  for (const Row& row : rows_) widen(widths, CellsOf(row));
  if (totals) widen(widths, TotalsCells());

  std::string text;
  const auto put = [&](const Cells& line) {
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
    // Pieces end only at line ends and hold at least 64 KiB, except the last one.
    if (text.size() >= kPiece) {
      write(text);
      text.clear();
    }
  };
  put(heading);
  for (const Row& row : rows_) put(CellsOf(row));
  if (totals) put(TotalsCells());
  if (!text.empty()) write(text);
}

}  // namespace vortanix
